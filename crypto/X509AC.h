#pragma once

#include <openssl/asn1t.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>

// Attribute certificates (RFC 3281 / RFC 5755) and the attribute value syntaxes the viewers show.
// OpenSSL 3.0 has no type for them, so they are declared here with the library's ASN.1 templates;
// the library then decodes, encodes, creates and frees them.

struct X509AC_ISSUER_SERIAL
{
    GENERAL_NAMES* issuer;
    ASN1_INTEGER* serial;
    ASN1_BIT_STRING* issuerUniqueID;
};

struct X509AC_OBJECT_DIGESTINFO
{
    ASN1_ENUMERATED* type;
    ASN1_OBJECT* othertype;
    X509_ALGOR* algor;
    ASN1_BIT_STRING* digest;
};

struct X509AC_HOLDER
{
    X509AC_ISSUER_SERIAL* baseCertID;
    GENERAL_NAMES* entity;
    X509AC_OBJECT_DIGESTINFO* objectDigestInfo;
};

struct X509AC_V2FORM
{
    GENERAL_NAMES* issuer;
    X509AC_ISSUER_SERIAL* baseCertID;
    X509AC_OBJECT_DIGESTINFO* digest;
};

struct X509AC_ISSUER
{
    int type; // 0 v1Form, 1 v2Form
    union {
        GENERAL_NAMES* v1Form;
        X509AC_V2FORM* v2Form;
    } d;
};

struct X509AC_VAL
{
    ASN1_GENERALIZEDTIME* notBefore;
    ASN1_GENERALIZEDTIME* notAfter;
};

struct X509AC_INFO
{
    ASN1_INTEGER* version;
    X509AC_HOLDER* holder;
    X509AC_ISSUER* issuer;
    X509_ALGOR* algor;
    ASN1_INTEGER* serial;
    X509AC_VAL* validity;
    STACK_OF(X509_ATTRIBUTE) * attributes;
    ASN1_BIT_STRING* issuerUniqueID;
    STACK_OF(X509_EXTENSION) * extensions;
};

struct X509AC
{
    X509AC_INFO* info;
    X509_ALGOR* algor;
    ASN1_BIT_STRING* signature;
};

struct SvceAuthInfo
{
    GENERAL_NAME* service;
    GENERAL_NAME* ident;
    ASN1_OCTET_STRING* authInfo;
};

struct IetfAttrSyntaxV
{
    int type; // 0 octets, 1 oid, 2 string
    union {
        ASN1_OCTET_STRING* octets;
        ASN1_OBJECT* oid;
        ASN1_UTF8STRING* string;
    } value;
};

DEFINE_STACK_OF(IetfAttrSyntaxV)

struct IetfAttrSyntax
{
    GENERAL_NAMES* policyAuthority;
    STACK_OF(IetfAttrSyntaxV) * values;
};

struct RoleSyntax
{
    GENERAL_NAMES* roleAuthority;
    GENERAL_NAME* roleName;
};

DECLARE_ASN1_ITEM(X509AC_ISSUER_SERIAL)
DECLARE_ASN1_ITEM(X509AC_OBJECT_DIGESTINFO)
DECLARE_ASN1_ITEM(X509AC_HOLDER)
DECLARE_ASN1_ITEM(X509AC_V2FORM)
DECLARE_ASN1_ITEM(X509AC_ISSUER)
DECLARE_ASN1_ITEM(X509AC_VAL)
DECLARE_ASN1_ITEM(X509AC_INFO)
DECLARE_ASN1_ITEM(IetfAttrSyntaxV)

DECLARE_ASN1_FUNCTIONS(X509AC)
DECLARE_ASN1_FUNCTIONS(SvceAuthInfo)
DECLARE_ASN1_FUNCTIONS(IetfAttrSyntax)
DECLARE_ASN1_FUNCTIONS(RoleSyntax)

// PEM with the label "ATTRIBUTE CERTIFICATE".
X509AC* PEM_read_bio_X509AC(BIO* bio, X509AC** out, pem_password_cb* callback, void* userData);
int PEM_write_bio_X509AC(BIO* bio, const X509AC* certificate);

// Number given to an attribute whose OID OpenSSL does not know; outside the library's NID range.
constexpr int NID_unknownAttribute = 10008;

// Results of verifyAttributeCertificate; 0 is success.
enum AttributeCertificateCheckResult : int
{
    AcCheckOk = 0,
    AcNoIssuerName = 0x901,
    AcNoSubjectName = 0x902,
    AcNotBeforeUnreadable = 0x903,
    AcNotAfterUnreadable = 0x904,
    AcNotYetValid = 0x905,
    AcExpired = 0x906,
    AcBadCertificateStack = 0x907,
    AcIssuerNotFound = 0x908,
    AcIssuerKeyUnreadable = 0x909,
    AcBadSignature = 0x910,
    AcIssuerChainInvalid = 0x911,
};

// The first directoryName among the issuer's names (v2Form issuerName, else v1Form); null when there
// is none. Owned by the attribute certificate.
X509_NAME* X509AC_get0_issuerName(const X509AC* ac);
// info.serial; owned by the attribute certificate.
ASN1_INTEGER* X509AC_get0_serial(const X509AC* ac);
// info.version + 1 (2 for the version field 1); 0 for a null certificate.
unsigned X509AC_get_versionNumber(const X509AC* ac);

// Checks validity period, issuer, signature and the issuer's chain. `ctx` must be initialised with
// the trust store and the candidate issuers as its untrusted certificates; on success its
// certificate is the issuer found. Progress lines go to `out`, the stack error to `err`.
int verifyAttributeCertificate(X509_STORE_CTX* ctx, X509AC* ac, FILE* out = stdout, FILE* err = stderr);
