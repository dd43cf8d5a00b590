/*
 * Declares the attribute-certificate and attribute-syntax types to OpenSSL through its ASN.1
 * templates, from which IMPLEMENT_ASN1_FUNCTIONS generates the d2i, i2d, new and free functions.
 * On these it builds PEM reading and writing, accessors for the issuer name, serial and version,
 * and verification. verifyAttributeCertificate checks the validity period first, then looks up the
 * issuer by name among the context's untrusted certificates, then checks the signature over the
 * info part with that issuer's key. Last, it verifies the issuer's own chain through the same
 * context, and it returns the code of the first step that fails.
 */
#include "crypto/X509AC.h"

#include <openssl/err.h>

// The template macros are statements without a closing semicolon, which the formatter cannot lay
// out.
// clang-format off
ASN1_SEQUENCE(X509AC_ISSUER_SERIAL) = {
    ASN1_SEQUENCE_OF(X509AC_ISSUER_SERIAL, issuer, GENERAL_NAME),
    ASN1_SIMPLE(X509AC_ISSUER_SERIAL, serial, ASN1_INTEGER),
    ASN1_OPT(X509AC_ISSUER_SERIAL, issuerUniqueID, ASN1_BIT_STRING),
} ASN1_SEQUENCE_END(X509AC_ISSUER_SERIAL)

ASN1_SEQUENCE(X509AC_OBJECT_DIGESTINFO) = {
    ASN1_SIMPLE(X509AC_OBJECT_DIGESTINFO, type, ASN1_ENUMERATED),
    ASN1_OPT(X509AC_OBJECT_DIGESTINFO, othertype, ASN1_OBJECT),
    ASN1_SIMPLE(X509AC_OBJECT_DIGESTINFO, algor, X509_ALGOR),
    ASN1_SIMPLE(X509AC_OBJECT_DIGESTINFO, digest, ASN1_BIT_STRING),
} ASN1_SEQUENCE_END(X509AC_OBJECT_DIGESTINFO)

ASN1_SEQUENCE(X509AC_HOLDER) = {
    ASN1_IMP_OPT(X509AC_HOLDER, baseCertID, X509AC_ISSUER_SERIAL, 0),
    ASN1_IMP_SEQUENCE_OF_OPT(X509AC_HOLDER, entity, GENERAL_NAME, 1),
    ASN1_IMP_OPT(X509AC_HOLDER, objectDigestInfo, X509AC_OBJECT_DIGESTINFO, 2),
} ASN1_SEQUENCE_END(X509AC_HOLDER)

ASN1_SEQUENCE(X509AC_V2FORM) = {
    ASN1_SEQUENCE_OF_OPT(X509AC_V2FORM, issuer, GENERAL_NAME),
    ASN1_IMP_OPT(X509AC_V2FORM, baseCertID, X509AC_ISSUER_SERIAL, 0),
    ASN1_IMP_OPT(X509AC_V2FORM, digest, X509AC_OBJECT_DIGESTINFO, 1),
} ASN1_SEQUENCE_END(X509AC_V2FORM)

ASN1_CHOICE(X509AC_ISSUER) = {
    ASN1_SEQUENCE_OF(X509AC_ISSUER, d.v1Form, GENERAL_NAME),
    ASN1_IMP(X509AC_ISSUER, d.v2Form, X509AC_V2FORM, 0),
} ASN1_CHOICE_END(X509AC_ISSUER)

ASN1_SEQUENCE(X509AC_VAL) = {
    ASN1_SIMPLE(X509AC_VAL, notBefore, ASN1_GENERALIZEDTIME),
    ASN1_SIMPLE(X509AC_VAL, notAfter, ASN1_GENERALIZEDTIME),
} ASN1_SEQUENCE_END(X509AC_VAL)

ASN1_SEQUENCE(X509AC_INFO) = {
    ASN1_SIMPLE(X509AC_INFO, version, ASN1_INTEGER),
    ASN1_SIMPLE(X509AC_INFO, holder, X509AC_HOLDER),
    ASN1_SIMPLE(X509AC_INFO, issuer, X509AC_ISSUER),
    ASN1_SIMPLE(X509AC_INFO, algor, X509_ALGOR),
    ASN1_SIMPLE(X509AC_INFO, serial, ASN1_INTEGER),
    ASN1_SIMPLE(X509AC_INFO, validity, X509AC_VAL),
    ASN1_SEQUENCE_OF(X509AC_INFO, attributes, X509_ATTRIBUTE),
    ASN1_OPT(X509AC_INFO, issuerUniqueID, ASN1_BIT_STRING),
    ASN1_SEQUENCE_OF_OPT(X509AC_INFO, extensions, X509_EXTENSION),
} ASN1_SEQUENCE_END(X509AC_INFO)

ASN1_SEQUENCE(X509AC) = {
    ASN1_SIMPLE(X509AC, info, X509AC_INFO),
    ASN1_SIMPLE(X509AC, algor, X509_ALGOR),
    ASN1_SIMPLE(X509AC, signature, ASN1_BIT_STRING),
} ASN1_SEQUENCE_END(X509AC)

ASN1_SEQUENCE(SvceAuthInfo) = {
    ASN1_SIMPLE(SvceAuthInfo, service, GENERAL_NAME),
    ASN1_SIMPLE(SvceAuthInfo, ident, GENERAL_NAME),
    ASN1_OPT(SvceAuthInfo, authInfo, ASN1_OCTET_STRING),
} ASN1_SEQUENCE_END(SvceAuthInfo)

ASN1_CHOICE(IetfAttrSyntaxV) = {
    ASN1_SIMPLE(IetfAttrSyntaxV, value.octets, ASN1_OCTET_STRING),
    ASN1_SIMPLE(IetfAttrSyntaxV, value.oid, ASN1_OBJECT),
    ASN1_SIMPLE(IetfAttrSyntaxV, value.string, ASN1_UTF8STRING),
} ASN1_CHOICE_END(IetfAttrSyntaxV)

ASN1_SEQUENCE(IetfAttrSyntax) = {
    ASN1_IMP_SEQUENCE_OF_OPT(IetfAttrSyntax, policyAuthority, GENERAL_NAME, 0),
    ASN1_SEQUENCE_OF(IetfAttrSyntax, values, IetfAttrSyntaxV),
} ASN1_SEQUENCE_END(IetfAttrSyntax)

// roleName is a GeneralName, itself a CHOICE, so its tag can only be explicit.
ASN1_SEQUENCE(RoleSyntax) = {
    ASN1_IMP_SEQUENCE_OF_OPT(RoleSyntax, roleAuthority, GENERAL_NAME, 0),
    ASN1_EXP(RoleSyntax, roleName, GENERAL_NAME, 1),
} ASN1_SEQUENCE_END(RoleSyntax)

IMPLEMENT_ASN1_FUNCTIONS(X509AC)
IMPLEMENT_ASN1_FUNCTIONS(SvceAuthInfo)
IMPLEMENT_ASN1_FUNCTIONS(IetfAttrSyntax)
IMPLEMENT_ASN1_FUNCTIONS(RoleSyntax)
    // clang-format on

    namespace
{
    // The PEM type label: reading takes only blocks with this label, and writing puts it in the
    // BEGIN and END lines.
    constexpr char PemLabel[] = "ATTRIBUTE CERTIFICATE";
} // namespace

X509AC* PEM_read_bio_X509AC(BIO* bio, X509AC** out, pem_password_cb* callback, void* userData)
{
    // The generic PEM reader takes the decoder as d2i_of_void, hence the casts; when `out` is not
    // null the decoded certificate is also stored there.
    return static_cast<X509AC*>(PEM_ASN1_read_bio(reinterpret_cast<d2i_of_void*>(d2i_X509AC), PemLabel, bio,
                                                  reinterpret_cast<void**>(out), callback, userData));
}

int PEM_write_bio_X509AC(BIO* bio, const X509AC* certificate)
{
    // No cipher, passphrase or callback is given, so the block is always written unencrypted.
    return PEM_ASN1_write_bio(reinterpret_cast<i2d_of_void*>(i2d_X509AC), PemLabel, bio, certificate, nullptr,
                              nullptr, 0, nullptr, nullptr);
}

namespace {

X509_NAME* firstDirectoryName(const GENERAL_NAMES* names)
{
    // A null stack counts as empty, since its count is then -1; names of other types, such as URIs
    // or e-mail addresses, are skipped.
    for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        if (name != nullptr && name->type == GEN_DIRNAME) {
            return name->d.directoryName;
        }
    }
    return nullptr;
}

} // namespace

X509_NAME* X509AC_get0_issuerName(const X509AC* ac)
{
    if (ac == nullptr || ac->info == nullptr || ac->info->issuer == nullptr) {
        return nullptr;
    }
    const X509AC_ISSUER* issuer = ac->info->issuer;
    // Type holds the index of the CHOICE alternative the decoder took: 1 is the [0]-tagged v2Form,
    // 0 the bare v1Form sequence. The issuerName inside v2Form is optional, so it may be null and
    // then yields no name.
    if (issuer->type == 1) {
        return issuer->d.v2Form == nullptr ? nullptr : firstDirectoryName(issuer->d.v2Form->issuer);
    }
    return firstDirectoryName(issuer->d.v1Form);
}

ASN1_INTEGER* X509AC_get0_serial(const X509AC* ac)
{
    if (ac == nullptr || ac->info == nullptr) {
        return nullptr;
    }
    return ac->info->serial;
}

unsigned X509AC_get_versionNumber(const X509AC* ac)
{
    if (ac == nullptr || ac->info == nullptr) {
        return 0;
    }
    // The field holds the version minus one, so a v2 certificate stores 1.
    return static_cast<unsigned>(ASN1_INTEGER_get(ac->info->version) + 1);
}

int verifyAttributeCertificate(X509_STORE_CTX* ctx, X509AC* ac, FILE* out, FILE* err)
{
    // A missing context, certificate, info or validity is reported with the issuer-name code.
    if (ctx == nullptr || ac == nullptr || ac->info == nullptr || ac->info->validity == nullptr) {
        return AcNoIssuerName;
    }

    const X509AC_VAL* validity = ac->info->validity;
    // X509_cmp_current_time returns 0 when the time cannot be read, 1 when it lies after now and
    // -1 when it does not, so the not-before time must give -1 to pass.
    const int notBefore = X509_cmp_current_time(validity->notBefore);
    if (notBefore == 0) {
        std::fprintf(out, "Error in not-before field\n");
        return AcNotBeforeUnreadable;
    }
    if (notBefore > 0) {
        std::fprintf(out, "Attribute certificate not yet valid\n");
        return AcNotYetValid;
    }
    const int notAfter = X509_cmp_current_time(validity->notAfter);
    if (notAfter == 0) {
        std::fprintf(out, "Error in not-after field \n");
        return AcNotAfterUnreadable;
    }
    // Expired means the not-after time lies at or before now, which gives -1.
    if (notAfter < 0) {
        std::fprintf(out, "Attribute certificate expired \n");
        return AcExpired;
    }
    std::fprintf(out, "Attribute certificate validity period is ok \n");

    const X509_NAME* issuerName = X509AC_get0_issuerName(ac);
    if (issuerName == nullptr) {
        std::fprintf(out, "Error getting AC issuer name \n");
        return AcNoIssuerName;
    }

    STACK_OF(X509)* untrusted = X509_STORE_CTX_get0_untrusted(ctx);
    // The candidate issuers are the context's untrusted certificates. A context without any gives
    // a count of 0 and fails below with AcIssuerNotFound.
    const int count = untrusted == nullptr ? 0 : sk_X509_num(untrusted);
    std::fprintf(out, "Untrusted chain holds %i certs\n", count);

    X509* issuer = nullptr;
    // The first candidate whose subject equals the issuer name wins, and the loop condition stops
    // there. A null entry aborts the whole search.
    for (int i = 0; i < count && issuer == nullptr; ++i) {
        X509* candidate = sk_X509_value(untrusted, i);
        if (candidate == nullptr) {
            std::fprintf(err, "Error getting cert from stack\n");
            return AcBadCertificateStack;
        }
        const X509_NAME* subject = X509_get_subject_name(candidate);
        if (subject == nullptr) {
            std::fprintf(out, "Error getting cert subject name, AAAAAHHH\n");
            return AcNoSubjectName;
        }
        // The one-line subject only feeds the log; X509_NAME_oneline cuts it to 127 characters
        // plus the NUL.
        char oneLine[128] = {};
        X509_NAME_oneline(subject, oneLine, sizeof oneLine);
        std::fprintf(out, "got issuer name from cert \n");
        std::fprintf(out, "Issuer cert subject: %s \n", oneLine);
        if (X509_NAME_cmp(subject, issuerName) == 0) {
            issuer = candidate;
        }
    }
    if (issuer == nullptr) {
        std::fprintf(out, "Unable to find issuer certificate \n");
        return AcIssuerNotFound;
    }
    std::fprintf(out, "Found issuer certificate \n");

    // A get0 result: the key belongs to the issuer certificate and is not freed here.
    EVP_PKEY* issuerKey = X509_get0_pubkey(issuer);
    if (issuerKey == nullptr) {
        // A failed OpenSSL call leaves entries in the thread's error queue; clearing them keeps a
        // later, unrelated call from reporting them.
        ERR_clear_error();
        std::fprintf(out, "Error getting pub key from issuer cert\n");
        return AcIssuerKeyUnreadable;
    }
    // The signature covers the DER encoding of the info part. That part is re-encoded through the
    // X509AC_INFO template and checked with the outer algorithm and the issuer's key; only 1 means
    // a match.
    if (ASN1_item_verify(ASN1_ITEM_rptr(X509AC_INFO), ac->algor, ac->signature, ac->info, issuerKey) <= 0) {
        ERR_clear_error();
        std::fprintf(out, "Error verifying AC signature\n");
        return AcBadSignature;
    }
    std::fprintf(out, "AC signature verified\n");

    // The context's certificate becomes the issuer found, so X509_verify_cert builds and checks
    // the issuer's chain from the untrusted set up to the trust store.
    X509_STORE_CTX_set_cert(ctx, issuer);
    if (X509_verify_cert(ctx) <= 0) {
        ERR_clear_error();
        return AcIssuerChainInvalid;
    }
    return AcCheckOk;
}
