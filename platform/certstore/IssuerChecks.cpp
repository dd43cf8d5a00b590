#include "platform/certstore/IssuerChecks.h"

#include <openssl/asn1.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

namespace {

EvpPkeyPtr fromParameters(const char* type, const OsslParamBldPtr& build)
{
    const OsslParamPtr parameters(OSSL_PARAM_BLD_to_param(build.get()));
    const EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
    EVP_PKEY* key = nullptr;
    if (!parameters || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, parameters.get()) != 1) {
        return nullptr;
    }
    return EvpPkeyPtr(key);
}

// A non-negative INTEGER of an ASN.1 SEQUENCE's members.
BignumPtr positiveInteger(const STACK_OF(ASN1_TYPE) * members, int index)
{
    const ASN1_TYPE* member = sk_ASN1_TYPE_value(members, index);
    if (member == nullptr || ASN1_TYPE_get(member) != V_ASN1_INTEGER ||
        ASN1_STRING_type(member->value.integer) != V_ASN1_INTEGER) {
        return nullptr;
    }
    return BignumPtr(ASN1_INTEGER_to_BN(member->value.integer, nullptr));
}

// RSAPublicKey ::= SEQUENCE { modulus INTEGER, publicExponent INTEGER }, and nothing after it.
EvpPkeyPtr rsaKey(const unsigned char* bytes, int length)
{
    const unsigned char* cursor = bytes;
    const Asn1SequencePtr members(d2i_ASN1_SEQUENCE_ANY(nullptr, &cursor, length));
    if (!members || cursor != bytes + length || sk_ASN1_TYPE_num(members.get()) != 2) {
        return nullptr;
    }
    const BignumPtr modulus = positiveInteger(members.get(), 0);
    const BignumPtr exponent = positiveInteger(members.get(), 1);
    const OsslParamBldPtr build(OSSL_PARAM_BLD_new());
    if (!modulus || !exponent || !build ||
        OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, modulus.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, exponent.get()) != 1) {
        return nullptr;
    }
    return fromParameters("RSA", build);
}

// An EC point on the named curve of the algorithm's parameters. Explicit curve parameters, and the
// SM2 curve (a key type of its own), are left to the full reading.
EvpPkeyPtr ecKey(const X509_ALGOR* algorithm, const unsigned char* bytes, int length)
{
    int parameterType = V_ASN1_UNDEF;
    const void* parameter = nullptr;
    X509_ALGOR_get0(nullptr, &parameterType, &parameter, algorithm);
    if (parameterType != V_ASN1_OBJECT || parameter == nullptr) {
        return nullptr;
    }
    const int curve = OBJ_obj2nid(static_cast<const ASN1_OBJECT*>(parameter));
    const char* curveName = OBJ_nid2sn(curve);
    const OsslParamBldPtr build(OSSL_PARAM_BLD_new());
    if (curve == NID_undef || curve == NID_sm2 || curveName == nullptr || !build ||
        OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, curveName, 0) != 1 ||
        OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, bytes, static_cast<size_t>(length)) !=
            1) {
        return nullptr;
    }
    return fromParameters("EC", build);
}

// Whether the key is of the kind the subject's signature algorithm names, as X509_check_issued asks.
bool keyMatchesSignature(const EVP_PKEY* issuerKey, const X509* subject)
{
    const ASN1_OBJECT* algorithm = nullptr;
    X509_ALGOR_get0(&algorithm, nullptr, nullptr, X509_get0_tbs_sigalg(subject));
    int keyType = NID_undef;
    if (OBJ_find_sigid_algs(OBJ_obj2nid(algorithm), nullptr, &keyType) == 0) {
        return false;
    }
    return EVP_PKEY_is_a(issuerKey, OBJ_nid2sn(keyType)) != 0 ||
           (EVP_PKEY_is_a(issuerKey, "RSA") != 0 && keyType == NID_rsassaPss);
}

// Whether the issuer's key usage, where it has one, allows what the subject needs of it: signing
// certificates, or for a proxy certificate a digital signature.
bool signingAllowed(X509* issuer, X509* subject)
{
    if ((X509_get_extension_flags(issuer) & EXFLAG_KUSAGE) == 0) {
        return true;
    }
    const uint32_t needed = (X509_get_extension_flags(subject) & EXFLAG_PROXY) != 0 ? KU_DIGITAL_SIGNATURE
                                                                                     : KU_KEY_CERT_SIGN;
    return (X509_get_key_usage(issuer) & needed) != 0;
}

// Reads the header of a SEQUENCE of definite length that lies within `room` bytes.
bool sequenceHeader(const unsigned char** cursor, long room, long* contentLength)
{
    int tag = 0;
    int tagClass = 0;
    const int read = ASN1_get_object(cursor, contentLength, &tag, &tagClass, room);
    // 0x80: an error or a length beyond the bytes; 0x01: an indefinite length, which DER has not.
    return (read & 0x81) == 0 && tag == V_ASN1_SEQUENCE && tagClass == V_ASN1_UNIVERSAL;
}

// The signed part of a certificate's encoding: the first member of its outer SEQUENCE, header and
// all. Null when the bytes are not a SEQUENCE that starts with one.
const unsigned char* signedPart(const unsigned char* der, size_t length, long* partLength)
{
    const unsigned char* cursor = der;
    long contentLength = 0;
    if (!sequenceHeader(&cursor, static_cast<long>(length), &contentLength)) {
        return nullptr;
    }
    const unsigned char* part = cursor;
    if (!sequenceHeader(&cursor, contentLength, &contentLength)) {
        return nullptr;
    }
    *partLength = static_cast<long>(cursor - part) + contentLength;
    return part;
}

} // namespace

EvpPkeyPtr IssuerChecks::publicKey(const X509* certificate)
{
    EvpPkeyPtr key;
    if (EVP_PKEY* read = X509_get0_pubkey(certificate)) {
        EVP_PKEY_up_ref(read);
        key.reset(read);
        return key;
    }
    ASN1_OBJECT* algorithmObject = nullptr;
    const unsigned char* bytes = nullptr;
    int length = 0;
    X509_ALGOR* algorithm = nullptr;
    const X509_PUBKEY* publicKeyInfo = X509_get_X509_PUBKEY(certificate);
    if (publicKeyInfo != nullptr &&
        X509_PUBKEY_get0_param(&algorithmObject, &bytes, &length, &algorithm, publicKeyInfo) == 1 &&
        bytes != nullptr && length > 0) {
        switch (OBJ_obj2nid(algorithmObject)) {
        case NID_rsaEncryption:
            key = rsaKey(bytes, length);
            break;
        case NID_X9_62_id_ecPublicKey:
            key = ecKey(algorithm, bytes, length);
            break;
        default:
            break;
        }
    }
    // X509_get0_pubkey of a certificate read without its key leaves an error behind.
    ERR_clear_error();
    return key;
}

bool IssuerChecks::issued(X509* issuer, const EVP_PKEY* issuerKey, X509* subject)
{
    if (issuerKey == nullptr ||
        X509_NAME_cmp(X509_get_subject_name(issuer), X509_get_issuer_name(subject)) != 0) {
        return false;
    }
    // Reading the flags decodes each certificate's extensions once; a certificate whose extensions
    // do not decode is no part of a path, as in X509_check_issued. (X509_check_purpose would also
    // fail the first time for want of a fingerprint, which a certificate read without its key, in a
    // library context without digests, has none of.)
    if ((X509_get_extension_flags(issuer) & EXFLAG_INVALID) != 0 ||
        (X509_get_extension_flags(subject) & EXFLAG_INVALID) != 0) {
        ERR_clear_error();
        return false;
    }
    const AuthorityKeyIdPtr authority(
        static_cast<AUTHORITY_KEYID*>(X509_get_ext_d2i(subject, NID_authority_key_identifier, nullptr, nullptr)));
    const bool result = X509_check_akid(issuer, authority.get()) == X509_V_OK &&
                        keyMatchesSignature(issuerKey, subject) && signingAllowed(issuer, subject);
    ERR_clear_error();
    return result;
}

bool IssuerChecks::signatureVerifies(const X509* subject, const unsigned char* der, size_t length, EVP_PKEY* key)
{
    const ASN1_BIT_STRING* signature = nullptr;
    const X509_ALGOR* algorithm = nullptr;
    X509_get0_signature(&signature, &algorithm, subject);
    long partLength = 0;
    const unsigned char* part = der != nullptr ? signedPart(der, length, &partLength) : nullptr;
    if (key == nullptr || signature == nullptr || algorithm == nullptr || part == nullptr ||
        X509_ALGOR_cmp(algorithm, X509_get0_tbs_sigalg(subject)) != 0) {
        return false;
    }
    // As a value of type ANY a SEQUENCE keeps its encoding as it was read, so the signature is
    // checked over exactly the bytes that were signed, in the library's own context.
    const unsigned char* cursor = part;
    const Asn1TypePtr signedBytes(d2i_ASN1_TYPE(nullptr, &cursor, partLength));
    const bool verified = signedBytes && ASN1_TYPE_get(signedBytes.get()) == V_ASN1_SEQUENCE &&
                          cursor == part + partLength &&
                          ASN1_item_verify_ex(ASN1_ITEM_rptr(ASN1_ANY), algorithm, signature, signedBytes.get(),
                                              nullptr, key, nullptr, nullptr) == 1;
    ERR_clear_error();
    return verified;
}
