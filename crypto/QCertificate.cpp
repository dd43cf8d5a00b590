/*
 * Loads X.509 certificates from DER, PEM or PKCS#7 bytes or files into one owned leaf certificate
 * plus a stack of carried certificates, and exposes the names, dates, key data and usages the rest
 * of the program shows. The leaf may be read without its public key; keyed() then reads the same
 * saved bytes in full, once, on first demand. Field getters use the leaf as read, while key work
 * (modulus, signature checks, OCSP) goes through keyed(). Every open and adopt calls destroy()
 * first, so a failed read leaves an empty object. validate() runs verifyPath(), anchored at
 * self-signed carried certificates, and then an OCSP query sent with the carried certificate that
 * really issued the leaf.
 */
#include "crypto/QCertificate.h"

#include "common/KeylessCertificate.h"
#include "crypto/CryptoFile.h"
#include "crypto/OcspCheckRequest.h"
#include "crypto/OcspResult.h"
#include "crypto/QOpenSSL.h"
#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <QCoreApplication>
#include <QCryptographicHash>

namespace {

// Trace category passed to every TRACE_SCOPE here; most methods also store their result code in
// that scope's `result`.
constexpr int Category = ModeExpert;

// Certificates never carry encrypted PEM blocks; a block that claims to be encrypted must not make
// OpenSSL ask for a pass phrase on the terminal.
int noPassword(char*, int, int, void*)
{
    // A zero-length pass phrase makes OpenSSL give up on the encrypted block, so the read returns
    // null instead of waiting for input.
    return 0;
}

// Pairs an extended-key-usage purpose's NID with the bit extendedKeyUsage() sets for it.
struct ExtendedUsageBit
{
    int nid;
    int bit;
};

// The bits start at 0x200, above the nine key-usage bits 0x1 to 0x100 that keyUsage() returns, so
// the two masks never overlap; serverAuth plus clientAuth gives 0x600.
constexpr ExtendedUsageBit ExtendedUsageBits[] = {
    {NID_server_auth, 0x200},    {NID_client_auth, 0x400},     {NID_code_sign, 0x800},
    {NID_email_protect, 0x1000}, {NID_ipsecEndSystem, 0x2000}, {NID_ipsecTunnel, 0x4000},
    {NID_ipsecUser, 0x8000},     {NID_time_stamp, 0x10000},    {NID_OCSP_sign, 0x20000},
};

// Both RSA NIDs give "RSA"; any NID not listed, NID_undef included, gives the translated
// "Undefined".
QString keyTypeName(int nid)
{
    switch (nid) {
    case NID_rsaEncryption:
    case NID_rsa:
        return QStringLiteral("RSA");
    case NID_dhKeyAgreement:
        return QStringLiteral("KEY Agreement");
    case NID_dsaWithSHA:
        return QStringLiteral("DSA-SHA");
    case NID_dsa_2:
        return QStringLiteral("DSA-old");
    case NID_dsaWithSHA1_2:
        return QStringLiteral("DSA-SHA1-old");
    case NID_dsaWithSHA1:
        return QStringLiteral("DSA-SHA1");
    case NID_dsa:
        return QStringLiteral("DSA");
    case NID_X9_62_id_ecPublicKey:
        return QStringLiteral("ECDSA");
    default:
        return QCoreApplication::translate("QCertificate", "Undefined");
    }
}

// The next certificate of the input, read without its public key when `keyless` (see
// KeylessCertificate), else in full. Null at the end of the input or when what follows is no
// certificate.
X509Ptr readCertificate(BIO* bio, bool der, bool keyless)
{
    // With `keyless`, a pre-made object from KeylessCertificate is the read's target, so the
    // reader fills that object instead of allocating its own.
    X509* into = keyless ? KeylessCertificate::newCertificate() : nullptr;
    X509* read = der ? d2i_X509_bio(bio, &into) : PEM_read_bio_X509(bio, &into, noPassword, nullptr);
    // On success `read` is that same object and the returned pointer owns it; on failure the
    // target is freed here (X509_free of null does nothing).
    if (read == nullptr) {
        X509_free(into);
    }
    return X509Ptr(read);
}

// The first certificate of `source` read in full, public key and all: OpenSSL's own read of the
// same bytes. Null when it cannot be read.
X509Ptr readInFull(const QByteArray& source, bool der)
{
    // DER goes straight to KeylessCertificate::withKey; PEM is read from a new memory BIO with
    // keyless off.
    if (der) {
        return KeylessCertificate::withKey(reinterpret_cast<const unsigned char*>(source.constData()),
                                           source.size());
    }
    const BioPtr bio(BIO_new_mem_buf(source.constData(), source.size()));
    X509Ptr full(bio ? readCertificate(bio.get(), false, false) : nullptr);
    // A failed read is answered only by the null result; the queue is emptied so that later
    // OpenSSL calls do not pick up its errors.
    ERR_clear_error();
    return full;
}

// A stack that lends its entries: freeing it leaves the certificates alone.
struct BorrowedStackDeleter
{
    // sk_X509_free releases only the stack itself, never its entries, so the stack can list
    // certificates that another stack owns.
    void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }
};
using BorrowedStack = std::unique_ptr<STACK_OF(X509), BorrowedStackDeleter>;

// Reads one named big-number parameter of an RSA key through the provider interface and returns
// BNToBuffer's bytes; empty for a null key, any non-RSA key or a missing parameter.
QByteArray rsaParameter(const EVP_PKEY* key, const char* name)
{
    if (key == nullptr || !EVP_PKEY_is_a(key, "RSA")) {
        return {};
    }
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &raw) != 1) {
        ERR_clear_error();
        return {};
    }
    // EVP_PKEY_get_bn_param allocated the BIGNUM; this wrapper frees it once the bytes are taken.
    const BignumPtr value(raw);
    return QOpenSSL::BNToBuffer(value.get());
}

// The bits of an rsaEncryption key's modulus as its RSAPublicKey encodes it, 0 for any other key
// and for an encoding OpenSSL might not take (those are left to OpenSSL's own decoding).
int rsaModulusBits(const X509_PUBKEY* subjectKey)
{
    // The algorithm OID and the raw key bytes come straight from the SubjectPublicKeyInfo; nothing
    // is decoded through a provider.
    ASN1_OBJECT* algorithm = nullptr;
    const unsigned char* bytes = nullptr;
    int length = 0;
    if (subjectKey == nullptr ||
        X509_PUBKEY_get0_param(&algorithm, &bytes, &length, nullptr, subjectKey) != 1 ||
        OBJ_obj2nid(algorithm) != NID_rsaEncryption || bytes == nullptr) {
        return 0;
    }
    // RSAPublicKey ::= SEQUENCE { modulus INTEGER, publicExponent INTEGER }, nothing after it.
    const unsigned char* cursor = bytes;
    long content = 0;
    int tag = 0;
    int tagClass = 0;
    // A clean constructed header yields exactly V_ASN1_CONSTRUCTED; an error or indefinite length
    // sets other bits. The end check requires the SEQUENCE to fill the key bytes exactly, so
    // trailing bytes also give 0.
    const int header = ASN1_get_object(&cursor, &content, &tag, &tagClass, length);
    if (header != V_ASN1_CONSTRUCTED || tag != V_ASN1_SEQUENCE || tagClass != V_ASN1_UNIVERSAL ||
        cursor + content != bytes + length) {
        ERR_clear_error();
        return 0;
    }
    // The modulus is read first and the exponent from whatever follows; the exponent is tried only
    // when the modulus parsed.
    const Asn1IntegerPtr modulus(d2i_ASN1_INTEGER(nullptr, &cursor, content));
    const Asn1IntegerPtr exponent(
        modulus ? d2i_ASN1_INTEGER(nullptr, &cursor, bytes + length - cursor) : nullptr);
    // The type checks turn away negative INTEGERs (V_ASN1_NEG_INTEGER), and the cursor must land
    // exactly at the end.
    if (!modulus || !exponent || cursor != bytes + length || ASN1_STRING_type(modulus.get()) != V_ASN1_INTEGER ||
        ASN1_STRING_type(exponent.get()) != V_ASN1_INTEGER) {
        ERR_clear_error();
        return 0;
    }
    const BignumPtr value(ASN1_INTEGER_to_BN(modulus.get(), nullptr));
    // BN_num_bits counts from the highest set bit, so a 2048-bit modulus whose DER needs a leading
    // zero byte (257 content bytes) still gives 2048.
    return value ? BN_num_bits(value.get()) : 0;
}

} // namespace

QCertificate::QCertificate() = default;
QCertificate::~QCertificate() = default;
QCertificate::QCertificate(QCertificate&& other) noexcept = default;
QCertificate& QCertificate::operator=(QCertificate&& other) noexcept = default;

// Returns 0 and empties the object: full copy, leaf and carried stack.
std::uint32_t QCertificate::destroy()
{
    TRACE_SCOPE(Category);
    // The full copy goes with the leaf, so keyed() can never return a certificate from earlier
    // contents.
    m_keyed.reset();
    pX509.reset();
    caCertificates.reset();
    scope.result = 0;
    return 0;
}

bool QCertificate::isEmpty() const
{
    return !pX509;
}

X509* QCertificate::getX509() const
{
    return keyed();
}

// Returns the leaf itself when it was read with its key, that is when m_keyed is null; otherwise
// the full reread of the saved bytes.
X509* QCertificate::keyed() const
{
    if (!m_keyed) {
        return pX509.get();
    }
    // call_once makes the reread run a single time even under concurrent callers; every later call
    // reuses its result, failed or not.
    std::call_once(m_keyed->once, [this] { m_keyed->x509 = readInFull(m_keyed->source, m_keyed->der); });
    // A copy that cannot be made leaves the certificate as read: its key is then unreadable.
    return m_keyed->x509 ? m_keyed->x509.get() : pX509.get();
}

// Replaces the contents with deep copies of `certificate` and of each entry of `cas`, in their
// order. The copies are built aside and installed only if every one succeeds, so on OpenSslFailure
// the object stays empty. A null `cas` leaves no carried stack; an empty one leaves an empty
// stack.
std::uint32_t QCertificate::open(X509* certificate, STACK_OF(X509) * cas)
{
    TRACE_SCOPE(Category);
    destroy();
    if (certificate == nullptr) {
        scope.result = static_cast<int>(NothingToProcess);
        return NothingToProcess;
    }
    X509Ptr copy(QOpenSSL::copyX509(certificate));
    X509StackPtr carried;
    if (cas != nullptr) {
        carried.reset(sk_X509_new_null());
        for (int i = 0; carried && i < sk_X509_num(cas); ++i) {
            X509Ptr ca(QOpenSSL::copyX509(sk_X509_value(cas, i)));
            // The stack takes ownership only after the push succeeds, so `ca` is released only
            // then; on failure `ca` frees its copy and `carried` frees the ones already pushed.
            if (!ca || sk_X509_push(carried.get(), ca.get()) <= 0) {
                carried.reset();
                break;
            }
            ca.release();
        }
    }
    if (!copy || (cas != nullptr && !carried)) {
        scope.result = static_cast<int>(OpenSslFailure);
        return OpenSslFailure;
    }
    pX509 = std::move(copy);
    caCertificates = std::move(carried);
    scope.result = 0;
    return 0;
}

// Takes over an already parsed certificate. When it has no public key, its DER is kept so that
// keyed() can read the key later. A null certificate or empty DER gives InvalidFormat and an empty
// object.
std::uint32_t QCertificate::adopt(X509Ptr keyless, const QByteArray& der)
{
    TRACE_SCOPE(Category);
    destroy();
    if (!keyless || der.isEmpty()) {
        scope.result = static_cast<int>(InvalidFormat);
        return InvalidFormat;
    }
    pX509 = std::move(keyless);
    if (X509_get0_pubkey(pX509.get()) == nullptr) {
        m_keyed = std::make_unique<KeyedCopy>();
        m_keyed->source = der;
        m_keyed->der = true;
    }
    scope.result = 0;
    return 0;
}

std::uint32_t QCertificate::open(const QByteArray& bytes, int format)
{
    TRACE_SCOPE(Category);
    destroy();
    // Empty input is refused before parsing, which readBytes relies on because it reads the first
    // byte.
    const std::uint32_t result =
        bytes.isEmpty() ? static_cast<std::uint32_t>(InvalidFormat) : readBytes(bytes, format);
    scope.result = static_cast<int>(result);
    return result;
}

std::uint32_t QCertificate::readBytes(const QByteArray& bytes, int format)
{
    const BioPtr bio(BIO_new_mem_buf(bytes.constData(), bytes.size()));
    if (!bio) {
        return OpenSslFailure;
    }
    // A first byte of 0x30 (the DER SEQUENCE tag) picks DER for the whole input, anything else
    // PEM; a PEM file starting with "-----" (0x2D) goes the PEM way.
    const bool der = static_cast<unsigned char>(bytes.at(0)) == 0x30;
    // FormatCertificate reads certificates one after another until the reader returns null; the
    // first becomes the leaf and the rest are appended to the carried stack.
    if (format == FormatCertificate) {
        if (!der) {
            LOG_DEBUG << "Certificate format: PEM.";
        }
        for (;;) {
            // The carried certificates verify the first one: they are read whole.
            const bool first = !pX509;
            X509Ptr certificate = readCertificate(bio.get(), der, first);
            if (!certificate) {
                break;
            }
            if (first && X509_get0_pubkey(certificate.get()) == nullptr) {
                // Read without its key (or with a key nothing can decode): asked for, it is read
                // again in full from the same bytes.
                m_keyed = std::make_unique<KeyedCopy>();
                // The whole input is saved, and readInFull reads its first certificate, which is
                // the leaf.
                m_keyed->source = bytes;
                m_keyed->der = der;
            }
            ERR_clear_error();
            append(std::move(certificate));
        }
    } else {
        LOG_DEBUG << "Certificate format: PKCS7.";
        const Pkcs7Ptr bundle(der ? d2i_PKCS7_bio(bio.get(), nullptr)
                                  : PEM_read_bio_PKCS7(bio.get(), nullptr, noPassword, nullptr));
        if (bundle) {
            LOG_DEBUG << "Construct CA certificate stack.";
            STACK_OF(X509)* certificates = nullptr;
            const int type = OBJ_obj2nid(bundle->type);
            if (type == NID_pkcs7_signed && bundle->d.sign != nullptr) {
                certificates = bundle->d.sign->cert;
            } else if (type == NID_pkcs7_signedAndEnveloped && bundle->d.signed_and_enveloped != nullptr) {
                certificates = bundle->d.signed_and_enveloped->cert;
            }
            // sk_X509_num of a null stack is -1, so a bundle without certificates skips the loop.
            for (int i = 0; i < sk_X509_num(certificates); ++i) {
                append(X509Ptr(QOpenSSL::copyX509(sk_X509_value(certificates, i))));
            }
        }
    }
    // The reader's end-of-input and parse errors are answered by the result code.
    ERR_clear_error();
    // Success needs only a leaf: a PEM certificate followed by unreadable text still returns 0,
    // with the tail ignored.
    return pX509 ? 0 : static_cast<std::uint32_t>(InvalidFormat);
}

// The first non-null certificate becomes the leaf and each later one goes to the back of the
// carried stack. When the stack cannot be made or the push fails, `certificate` frees it on
// return.
void QCertificate::append(X509Ptr certificate)
{
    if (!certificate) {
        return;
    }
    if (!pX509) {
        pX509 = std::move(certificate);
        return;
    }
    if (!caCertificates) {
        LOG_DEBUG << "Construct CA certificate stack.";
        caCertificates.reset(sk_X509_new_null());
    }
    if (caCertificates && sk_X509_push(caCertificates.get(), certificate.get()) > 0) {
        certificate.release();
        LOG_DEBUG << "It was inserted CA certificate.";
    }
}

std::uint32_t QCertificate::open(const QString& path)
{
    TRACE_SCOPE(Category);
    destroy();
    LOG_DEBUG << "Opening certificate.";
    QByteArray bytes;
    // Any read error, FileAccess among them, is returned as it is, with the object left empty.
    const std::uint32_t read = CryptoFile::read(path, bytes);
    if (read == FileAccess) {
        LOG_DEBUG << "Cannot read from file.";
    }
    if (read != 0) {
        scope.result = static_cast<int>(read);
        return read;
    }
    LOG_DEBUG << "Open certificate contents with appropriate format depending on the file extension.";
    // ".p7b" found in any case, at any position after the first character, picks FormatBundle:
    // "Chain.P7B" gives index 5, while a bare ".p7b" gives -1 and is read as certificates.
    const int format =
        path.toLower().indexOf(QLatin1String(".p7b"), 1) > 0 ? FormatBundle : FormatCertificate;
    const std::uint32_t result = open(bytes, format);
    scope.result = static_cast<int>(result);
    return result;
}

// Puts a copy of `ca`'s full certificate at the front of the carried stack; the caller keeps `ca`.
// A null or empty `ca` gives NothingToProcess.
std::uint32_t QCertificate::addCACertificate(QCertificate* ca)
{
    TRACE_SCOPE(Category);
    if (ca == nullptr || ca->isEmpty()) {
        scope.result = static_cast<int>(NothingToProcess);
        return NothingToProcess;
    }
    X509Ptr copy(QOpenSSL::copyX509(ca->getX509()));
    if (!caCertificates) {
        caCertificates.reset(sk_X509_new_null());
    }
    // On failure `copy` frees itself; the stack stays as it was, apart from being created empty.
    if (!copy || !caCertificates || sk_X509_unshift(caCertificates.get(), copy.get()) <= 0) {
        scope.result = static_cast<int>(OpenSslFailure);
        return OpenSslFailure;
    }
    copy.release();
    scope.result = 0;
    return 0;
}

// Appends to `out` rather than replacing it: the leaf first, then, when `withCAs`, each carried
// certificate in stack order, all in `format`.
std::uint32_t QCertificate::save(QByteArray& out, bool withCAs, int format) const
{
    TRACE_SCOPE(Category);
    if (!pX509) {
        scope.result = static_cast<int>(NothingToProcess);
        return NothingToProcess;
    }
    QByteArray bytes = QOpenSSL::X509ToBuffer(pX509.get(), format);
    for (int i = 0; withCAs && i < sk_X509_num(caCertificates.get()); ++i) {
        bytes += QOpenSSL::X509ToBuffer(sk_X509_value(caCertificates.get(), i), format);
    }
    out += bytes;
    scope.result = 0;
    return 0;
}

std::uint32_t QCertificate::save(const QString& path, bool withCAs, int format, int* fileError) const
{
    TRACE_SCOPE(Category);
    QByteArray bytes;
    std::uint32_t result = save(bytes, withCAs, format);
    if (result == 0) {
        // The file is written only when encoding succeeded; otherwise save's code
        // (NothingToProcess) is returned.
        result = CryptoFile::write(path, bytes, false, fileError);
    }
    scope.result = static_cast<int>(result);
    return result;
}

QByteArray QCertificate::data() const
{
    TRACE_SCOPE(Category);
    return QOpenSSL::X509ToBuffer(pX509.get(), FormatCertificate);
}

// `kind` 1 picks SHA-1 and any other value MD5, both over data(); no leaf gives an empty result.
QByteArray QCertificate::digest(int kind) const
{
    TRACE_SCOPE(Category);
    const QByteArray der = data();
    if (der.isEmpty()) {
        return {};
    }
    return QCryptographicHash::hash(der, kind == 1 ? QCryptographicHash::Sha1 : QCryptographicHash::Md5);
}

// For an RSA key, the SHA-1 of BNToBuffer's modulus bytes; for any other key, the SHA-1 of the
// public key bit string's contents. Empty when there is no leaf or no key bits.
QByteArray QCertificate::PKCS11ID() const
{
    TRACE_SCOPE(Category);
    LOG_DEBUG << "Get ID from certificate. ID consists in modulus from public key.";
    const QByteArray rsaModulus = modulus();
    if (!rsaModulus.isEmpty()) {
        return QCryptographicHash::hash(rsaModulus, QCryptographicHash::Sha1);
    }
    // Any other key (an EC CA's, most often) by the bytes of its public key: SHA-1 of nothing
    // would give every such certificate one identifier.
    const ASN1_BIT_STRING* publicKeyBits = pX509 ? X509_get0_pubkey_bitstr(keyed()) : nullptr;
    if (publicKeyBits == nullptr) {
        return {};
    }
    return QCryptographicHash::hash(
        QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(publicKeyBits)),
                   ASN1_STRING_length(publicKeyBits)),
        QCryptographicHash::Sha1);
}

QString QCertificate::version() const
{
    TRACE_SCOPE(Category);
    if (!pX509) {
        return {};
    }
    // The version field counts from zero, so a v3 certificate (value 2) reads "V3".
    return QStringLiteral("V%1").arg(X509_get_version(pX509.get()) + 1);
}

QByteArray QCertificate::serialNumber() const
{
    TRACE_SCOPE(Category);
    return pX509 ? QOpenSSL::ASNIntegerToBuffer(X509_get0_serialNumber(pX509.get())) : QByteArray();
}

QDateTime QCertificate::issuingDate() const
{
    TRACE_SCOPE(Category);
    return pX509 ? QOpenSSL::ASNGetDateTime(X509_get0_notBefore(pX509.get())) : QDateTime();
}

QDateTime QCertificate::expirationDate() const
{
    TRACE_SCOPE(Category);
    return pX509 ? QOpenSSL::ASNGetDateTime(X509_get0_notAfter(pX509.get())) : QDateTime();
}

int QCertificate::daysToExpire() const
{
    TRACE_SCOPE(Category);
    // daysTo counts midnights crossed and goes negative after expiry; with no leaf the expiry
    // QDateTime is invalid, so daysTo gives 0.
    return static_cast<int>(QDateTime::currentDateTime().daysTo(expirationDate().toLocalTime()));
}

QByteArray QCertificate::issuerData() const
{
    TRACE_SCOPE(Category);
    return pX509 ? QOpenSSL::X509NameToASNBuffer(X509_get_issuer_name(pX509.get())) : QByteArray();
}

QByteArray QCertificate::subjectData() const
{
    TRACE_SCOPE(Category);
    return pX509 ? QOpenSSL::X509NameToASNBuffer(X509_get_subject_name(pX509.get())) : QByteArray();
}

namespace {

// Turns each code string into an int, with 0 for any code that is not a number; `values` is
// appended to in step with `nids`.
std::uint32_t nameEntries(const X509_NAME* name, QList<int>& nids, QStringList& values)
{
    QStringList codes;
    QOpenSSL::ASNGetStrings(name, codes, values);
    for (const QString& code : codes) {
        nids << code.toInt();
    }
    return 0;
}

} // namespace

std::uint32_t QCertificate::issuer(QList<int>& nids, QStringList& values) const
{
    TRACE_SCOPE(Category);
    scope.result = 0;
    // With no leaf, 0 is returned and both lists are left untouched.
    return pX509 ? nameEntries(X509_get_issuer_name(pX509.get()), nids, values) : 0;
}

std::uint32_t QCertificate::subject(QList<int>& nids, QStringList& values) const
{
    TRACE_SCOPE(Category);
    scope.result = 0;
    return pX509 ? nameEntries(X509_get_subject_name(pX509.get()), nids, values) : 0;
}

QString QCertificate::firstValue(const X509_NAME* name, int nid) const
{
    // The first entry with `nid`; allValues below joins every entry, so CNs "A" and "B" give "A /
    // B".
    return name == nullptr ? QString() : QOpenSSL::ASNGetStringItem(name, nid);
}

QString QCertificate::allValues(const X509_NAME* name, int nid) const
{
    return name == nullptr ? QString() : QOpenSSL::ASNGetStringItems(name, nid).join(QStringLiteral(" / "));
}

// Defines a const getter for one attribute of the issuer or subject name; `side` is pasted into
// X509_get_issuer_name or X509_get_subject_name, and no leaf passes null, which both readers turn
// into an empty string.
#define KSU_NAME_GETTER(method, side, nid, kind)                                                             \
    QString QCertificate::method() const                                                                     \
    {                                                                                                        \
        TRACE_SCOPE(Category);                                                                               \
        return kind(pX509 ? X509_get_##side##_name(pX509.get()) : nullptr, nid);                             \
    }

// Issuer attributes; issuerCommonName is written out so that it can share issuerCommonNameOf,
// which gives only the first CN, while subjectCommonName below joins all of them.
KSU_NAME_GETTER(issuerBusinessCategory, issuer, NID_businessCategory, firstValue)
QString QCertificate::issuerCommonName() const
{
    TRACE_SCOPE(Category);
    return issuerCommonNameOf(pX509.get());
}

KSU_NAME_GETTER(issuerCountry, issuer, NID_countryName, firstValue)
KSU_NAME_GETTER(issuerDomainComponent, issuer, NID_domainComponent, allValues)
KSU_NAME_GETTER(issuerHouseIdentifier, issuer, NID_houseIdentifier, firstValue)
KSU_NAME_GETTER(issuerLocality, issuer, NID_localityName, firstValue)
KSU_NAME_GETTER(issuerOrganization, issuer, NID_organizationName, firstValue)
KSU_NAME_GETTER(issuerOrganizationUnit, issuer, NID_organizationalUnitName, firstValue)
KSU_NAME_GETTER(issuerPostalAddress, issuer, NID_postalAddress, firstValue)
KSU_NAME_GETTER(issuerPostalCode, issuer, NID_postalCode, firstValue)
KSU_NAME_GETTER(issuerStateorProvince, issuer, NID_stateOrProvinceName, firstValue)
KSU_NAME_GETTER(issuerStreetAddress, issuer, NID_streetAddress, firstValue)
KSU_NAME_GETTER(issuerTelephoneNumber, issuer, NID_telephoneNumber, firstValue)
KSU_NAME_GETTER(issuerUPN, issuer, NID_ms_upn, firstValue)

KSU_NAME_GETTER(subjectBusinessCategory, subject, NID_businessCategory, firstValue)
KSU_NAME_GETTER(subjectCommonName, subject, NID_commonName, allValues)
KSU_NAME_GETTER(subjectCountry, subject, NID_countryName, firstValue)
KSU_NAME_GETTER(subjectDomainComponent, subject, NID_domainComponent, allValues)
KSU_NAME_GETTER(subjectHouseIdentifier, subject, NID_houseIdentifier, firstValue)
KSU_NAME_GETTER(subjectLocality, subject, NID_localityName, firstValue)
KSU_NAME_GETTER(subjectOrganization, subject, NID_organizationName, firstValue)
KSU_NAME_GETTER(subjectOrganizationUnit, subject, NID_organizationalUnitName, firstValue)
KSU_NAME_GETTER(subjectPostalAddress, subject, NID_postalAddress, firstValue)
KSU_NAME_GETTER(subjectPostalCode, subject, NID_postalCode, firstValue)
KSU_NAME_GETTER(subjectStateorProvince, subject, NID_stateOrProvinceName, firstValue)
KSU_NAME_GETTER(subjectStreetAddress, subject, NID_streetAddress, firstValue)
KSU_NAME_GETTER(subjectTelephoneNumber, subject, NID_telephoneNumber, firstValue)
KSU_NAME_GETTER(subjectUPN, subject, NID_ms_upn, firstValue)

#undef KSU_NAME_GETTER

QStringList QCertificate::subjectEmails() const
{
    TRACE_SCOPE(Category);
    return pX509 ? QOpenSSL::ASNGetStringItems(X509_get_subject_name(pX509.get()), NID_pkcs9_emailAddress)
                 : QStringList();
}

QString QCertificate::subjectLabel() const
{
    TRACE_SCOPE(Category);
    return subjectLabelOf(pX509.get());
}

// Static, so it works on any X509: all subject CNs joined with " / ", else the first email
// address, else empty.
QString QCertificate::subjectLabelOf(const X509* certificate)
{
    if (certificate == nullptr) {
        return {};
    }
    const X509_NAME* subject = X509_get_subject_name(certificate);
    const QString commonName =
        QOpenSSL::ASNGetStringItems(subject, NID_commonName).join(QStringLiteral(" / "));
    if (!commonName.isEmpty()) {
        return commonName;
    }
    return QOpenSSL::ASNGetStringItem(subject, NID_pkcs9_emailAddress);
}

QString QCertificate::issuerCommonNameOf(const X509* certificate)
{
    return certificate == nullptr
               ? QString()
               : QOpenSSL::ASNGetStringItem(X509_get_issuer_name(certificate), NID_commonName);
}

QByteArray QCertificate::modulus() const
{
    TRACE_SCOPE(Category);
    LOG_DEBUG << "Get modulus of the public key.";
    // Through keyed(), since the leaf may have been read without its key.
    const EVP_PKEY* key = pX509 ? X509_get0_pubkey(keyed()) : nullptr;
    if (key == nullptr || !EVP_PKEY_is_a(key, "RSA")) {
        // Drops the errors left by failed key decoding, so they are not read by later OpenSSL
        // calls.
        ERR_clear_error();
        LOG_DEBUG << "It was not possible get the public key or type is not RSA.";
        return {};
    }
    LOG_DEBUG << "The public key is of type 'RSA'.";
    return rsaParameter(key, OSSL_PKEY_PARAM_RSA_N);
}

QByteArray QCertificate::publicExponent() const
{
    TRACE_SCOPE(Category);
    // rsaParameter checks for a null or non-RSA key itself; the queue is cleared of any decoding
    // error.
    const EVP_PKEY* key = pX509 ? X509_get0_pubkey(keyed()) : nullptr;
    ERR_clear_error();
    return rsaParameter(key, OSSL_PKEY_PARAM_RSA_E);
}

QString QCertificate::sizeAndTypePubKey() const
{
    TRACE_SCOPE(Category);
    // An RSA key's size is its modulus's, read from the certificate's bytes: decoding the key takes
    // OpenSSL's provider decoders, most of the cost of showing a certificate.
    const int rsaBits = pX509 ? rsaModulusBits(X509_get_X509_PUBKEY(pX509.get())) : 0;
    // Example: a 2048-bit RSA key gives "RSA (2048 bits)" without touching keyed().
    if (rsaBits > 0) {
        return keyTypeName(NID_rsaEncryption) + QCoreApplication::translate("QCertificate", " (%1 bits)").arg(rsaBits);
    }
    // Non-RSA keys, and RSA encodings rsaModulusBits turned away, fall back to OpenSSL's decoding
    // of the full certificate.
    const EVP_PKEY* key = pX509 ? X509_get0_pubkey(keyed()) : nullptr;
    ERR_clear_error();
    int nid = NID_undef;
    int bits = 0;
    if (key != nullptr) {
        // The algorithm as the certificate names it, so the older DSA identifiers keep their names.
        ASN1_OBJECT* algorithm = nullptr;
        // The name comes from the algorithm OID as written, so a key tagged NID_dsa_2 shows
        // "DSA-old"; with no key at all the text is "Undefined (0 bits)".
        if (X509_PUBKEY_get0_param(&algorithm, nullptr, nullptr, nullptr,
                                   X509_get_X509_PUBKEY(keyed())) == 1) {
            nid = OBJ_obj2nid(algorithm);
        }
        bits = EVP_PKEY_get_bits(key);
    }
    return keyTypeName(nid) + QCoreApplication::translate("QCertificate", " (%1 bits)").arg(bits);
}

int QCertificate::keyUsage() const
{
    TRACE_SCOPE(Category);
    if (!pX509) {
        return 0;
    }
    const Asn1BitStringPtr usage(
        static_cast<ASN1_BIT_STRING*>(X509_get_ext_d2i(pX509.get(), NID_key_usage, nullptr, nullptr)));
    ERR_clear_error();
    int bits = 0;
    // Bit n of the result is bit n of the KeyUsage bit string for n from 0 to 8: digitalSignature
    // (0) with keyEncipherment (2) gives 0x5. A missing or undecodable extension gives 0.
    for (int bit = 0; usage && bit < 9; ++bit) {
        if (ASN1_BIT_STRING_get_bit(usage.get(), bit) != 0) {
            bits |= 1 << bit;
        }
    }
    return bits;
}

int QCertificate::extendedKeyUsage() const
{
    TRACE_SCOPE(Category);
    if (!pX509) {
        return 0;
    }
    const ExtendedKeyUsagePtr purposes(
        static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(pX509.get(), NID_ext_key_usage, nullptr, nullptr)));
    ERR_clear_error();
    int bits = 0;
    // Purposes not in ExtendedUsageBits add nothing; a missing or undecodable extension gives 0.
    for (int i = 0; purposes && i < sk_ASN1_OBJECT_num(purposes.get()); ++i) {
        const int nid = OBJ_obj2nid(sk_ASN1_OBJECT_value(purposes.get(), i));
        for (const ExtendedUsageBit& known : ExtendedUsageBits) {
            if (known.nid == nid) {
                bits |= known.bit;
            }
        }
    }
    return bits;
}

int QCertificate::getExtensionsNumber() const
{
    TRACE_SCOPE(Category);
    // The count is never negative, even if OpenSSL reports an error.
    return pX509 ? qMax(0, X509_get_ext_count(pX509.get())) : 0;
}

QByteArray QCertificate::getUrlOCSP() const
{
    TRACE_SCOPE(Category);
    QString url;
    // Stops at the first authorityInfoAccess extension that yields a non-null location; the result
    // is converted to the local 8-bit encoding.
    for (int i = 0; pX509 && url.isNull() && i < X509_get_ext_count(pX509.get()); ++i) {
        X509_EXTENSION* extension = X509_get_ext(pX509.get(), i);
        if (OBJ_obj2nid(X509_EXTENSION_get_object(extension)) == NID_info_access) {
            url = parse_authorityInfoAccess_ext(extension);
        }
    }
    return url.toLocal8Bit();
}

QString QCertificate::parse_authorityInfoAccess_ext(X509_EXTENSION* extension)
{
    TRACE_SCOPE(Category);
    if (extension == nullptr) {
        return {};
    }
    // Decoding failure leaves `access` null, so the loop is skipped and a null string is returned.
    const AuthorityInfoAccessPtr access(static_cast<AUTHORITY_INFO_ACCESS*>(X509V3_EXT_d2i(extension)));
    ERR_clear_error();
    QString location;
    for (int i = 0; access && i < sk_ACCESS_DESCRIPTION_num(access.get()); ++i) {
        const ACCESS_DESCRIPTION* description = sk_ACCESS_DESCRIPTION_value(access.get(), i);
        if (OBJ_obj2nid(description->method) != NID_ad_OCSP) {
            continue;
        }
        QStringList codes;
        QStringList texts;
        // Each OCSP entry replaces the previous one, so the last OCSP access description's first
        // text wins.
        QOpenSSL::get_GeneralName(description->location, codes, texts);
        if (!texts.isEmpty()) {
            location = texts.first();
        }
    }
    return location;
}

// Builds a certificate whose leaf is a copy of the first carried certificate and whose carried
// stack copies the rest, in order; empty when nothing is carried. With a single carried
// certificate `rest` stays null and the result carries nothing.
QCertificate QCertificate::parent() const
{
    TRACE_SCOPE(Category);
    QCertificate result;
    const int count = sk_X509_num(caCertificates.get());
    if (count <= 0) {
        return result;
    }
    BorrowedStack rest;
    if (count > 1) {
        rest.reset(sk_X509_new_null());
        for (int i = 1; rest && i < count; ++i) {
            // `rest` only lends the pointers; open() copies them, so the result owns its
            // certificates independently of this one.
            sk_X509_push(rest.get(), sk_X509_value(caCertificates.get(), i));
        }
    }
    result.open(sk_X509_value(caCertificates.get(), 0), rest.get());
    return result;
}

int QCertificate::isCACertificate(QCertificate* candidate) const
{
    TRACE_SCOPE(Category);
    if (!pX509) {
        LOG_DEBUG << "pX509 is NULL";
        return 1;
    }
    if (candidate == nullptr || candidate->isEmpty()) {
        return 1;
    }
    // Only the signature is checked, with the candidate's full key; names and extensions are not
    // compared.
    EVP_PKEY* key = X509_get0_pubkey(candidate->getX509());
    const bool issued = key != nullptr && X509_verify(keyed(), key) == 1;
    ERR_clear_error();
    return issued ? 0 : 1;
}

// The first carried certificate that X509_check_issued accepts as the leaf's issuer and whose key
// verifies the leaf's signature; null when there is none or no leaf.
X509* QCertificate::carriedIssuer() const
{
    for (int i = 0; pX509 && i < sk_X509_num(caCertificates.get()); ++i) {
        X509* candidate = sk_X509_value(caCertificates.get(), i);
        EVP_PKEY* key = X509_get0_pubkey(candidate);
        if (X509_check_issued(candidate, keyed()) == X509_V_OK && key != nullptr &&
            X509_verify(keyed(), key) == 1) {
            ERR_clear_error();
            return candidate;
        }
    }
    ERR_clear_error();
    return nullptr;
}

std::uint32_t QCertificate::verifyPath() const
{
    TRACE_SCOPE(Category);
    // The chain is anchored at the self-signed certificates among the carried ones; the others are
    // untrusted intermediates, so a certificate from an intermediate CA verifies whatever order its
    // chain arrived in.
    X509StorePtr store(X509_STORE_new());
    X509StoreCtxPtr context(X509_STORE_CTX_new());
    bool ready = pX509 && store && context;
    for (int i = 0; ready && i < sk_X509_num(caCertificates.get()); ++i) {
        X509* carried = sk_X509_value(caCertificates.get(), i);
        // With signature checking on, only carried certificates that really sign themselves become
        // trust anchors.
        if (X509_self_signed(carried, 1) == 1) {
            ready = X509_STORE_add_cert(store.get(), carried) == 1;
        }
    }
    // The whole carried stack, anchors included, is also given as untrusted chain material.
    // Failure to allocate, add or initialise, or a missing leaf, returns NothingToProcess.
    ready = ready && X509_STORE_CTX_init(context.get(), store.get(), keyed(), caCertificates.get()) == 1;
    if (!ready) {
        ERR_clear_error();
        scope.result = static_cast<int>(NothingToProcess);
        return NothingToProcess;
    }
    // On failure the result is the X509_V_ERR code itself, not an application code.
    if (X509_verify_cert(context.get()) != 1) {
        int error = X509_STORE_CTX_get_error(context.get());
        // A failed run must never read as success.
        if (error == X509_V_OK) {
            error = X509_V_ERR_UNSPECIFIED;
        }
        LOG_WARN << X509_verify_cert_error_string(error);
        ERR_clear_error();
        scope.result = error;
        return static_cast<std::uint32_t>(error);
    }
    scope.result = 0;
    return 0;
}

std::uint32_t QCertificate::validate() const
{
    TRACE_SCOPE(Category);
    const std::uint32_t path = verifyPath();
    if (path != 0) {
        scope.result = static_cast<int>(path);
        return path;
    }
    // OCSP runs only after the chain passed; a certificate naming no OCSP responder counts as
    // OcspGood.
    const std::uint32_t result =
        getUrlOCSP().isEmpty() ? static_cast<std::uint32_t>(OcspGood) : verifyCertificate();
    scope.result = static_cast<int>(result);
    return result;
}

std::uint32_t QCertificate::verifyCertificate() const
{
    TRACE_SCOPE(Category);
    // The status is asked about this certificate of the carried certificate that really issued it.
    X509* issuer = carriedIssuer();
    if (issuer == nullptr) {
        scope.result = static_cast<int>(OcspNoIssuer);
        return OcspNoIssuer;
    }
    // The request is not signed; an empty address is passed on and refused by the client.
    OcspCheckRequest request;
    // The store is initialised first, then its CA text is set to the issuer alone, and the leaf is
    // sent as keyed() reads it in full.
    QOpenSSL::spc_init_x509store(request.store);
    request.url = getUrlOCSP();
    request.certificate = keyed();
    request.issuer = issuer;
    request.store.caFileText = QOpenSSL::X509ToBuffer(issuer, FormatBundle);
    const std::uint32_t result = QOpenSSL::spc_verify_via_ocsp(&request, OcspCheckCertificate);
    scope.result = static_cast<int>(result);
    return result;
}
