/*
 * Loads, holds and writes a digital ID: a private key with its certificate and any CA
 * certificates, kept with the PKCS#12 structure they came from and the password that opened it.
 * Bytes are tried as DER PKCS#12 first. If that fails, they are read as PEM (a key followed by
 * certificates), which is rebuilt into a PKCS#12 so both paths end in the same state. Every open
 * calls destroy() first, and the fields are set only after a full success. When the MAC check
 * fails, trial decryption of the contents decides between a wrong password and a damaged file.
 */
#include "crypto/QDigitalID.h"

#include "crypto/CryptoFile.h"
#include "crypto/QOpenSSL.h"
#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstring>

namespace {

// Trace category passed to every TRACE_SCOPE in this file.
constexpr int Category = ModeExpert;

// Registered at static initialisation so QDigitalID can be carried in QVariant and queued signal
// connections under this name.
const int metaTypeId = qRegisterMetaType<QDigitalID>("QDigitalID");

// The password as OpenSSL takes it (UTF-8, zero-terminated), wiped when no longer needed.
class PasswordBytes
{
public:
    explicit PasswordBytes(const QString& password) : m_bytes(password.toUtf8()) {}
    // Wipes the UTF-8 copy before its buffer is released. QByteArray keeps its data
    // zero-terminated, so get() is a valid C string.
    ~PasswordBytes() { OPENSSL_cleanse(m_bytes.data(), static_cast<size_t>(m_bytes.size())); }
    PasswordBytes(const PasswordBytes&) = delete;
    PasswordBytes& operator=(const PasswordBytes&) = delete;

    const char* get() const { return m_bytes.constData(); }
    int length() const { return m_bytes.size(); }

private:
    QByteArray m_bytes;
};

// Hands OpenSSL the password we were given and never falls back to asking on a terminal.
int givenPassword(char* buffer, int size, int, void* password)
{
    // Copies at most `size` bytes and returns the count, so no terminator is needed. A 40-byte
    // password with a 1024-byte buffer gives 40. The read/write flag is ignored.
    const auto* text = static_cast<const char*>(password);
    const int length = qMin(size, static_cast<int>(std::strlen(text)));
    std::memcpy(buffer, text, static_cast<size_t>(length));
    return length;
}

int noPassword(char*, int, int, void*)
{
    // Returning zero means no password, so an encrypted PEM item fails instead of prompting.
    return 0;
}

void logOpenSslError()
{
    char text[256] = {};
    // The message is truncated to the 255 characters the buffer holds.
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    LOG_ERROR << "PKCS12_parse error: " << text;
}

// OpenSSL 3 has no function codes: a MAC that does not verify is told by library and reason alone.
std::uint32_t classifyFailure()
{
    // Peeked, not taken, so logOpenSslError() still takes and logs this same earliest error.
    const unsigned long error = ERR_peek_error();
    const bool wrongPassword =
        ERR_GET_LIB(error) == ERR_LIB_PKCS12 && ERR_GET_REASON(error) == PKCS12_R_MAC_VERIFY_FAILURE;
    logOpenSslError();
    // Drops the remaining queued errors so later checks do not see them.
    ERR_clear_error();
    return wrongPassword ? static_cast<std::uint32_t>(WrongPassword)
                         : static_cast<std::uint32_t>(InvalidFormat);
}

// Opened: something decrypted with the password. Closed: nothing did. Damaged: a part could not be
// unpacked at all.
enum class Contents
{
    Opened,
    Closed,
    Damaged,
};

// Whether the password opens an encrypted part of the structure (its certificates or its key). A
// wrong password fails the padding or gives no valid structure; parts that cannot even be unpacked
// mean a damaged file whatever the password.
Contents readContents(PKCS12* structure, const char* pass, int length)
{
    // A structure whose authenticated safes cannot be unpacked is damaged whatever the password.
    const Pkcs7StackPtr safes(PKCS12_unpack_authsafes(structure));
    if (!safes) {
        return Contents::Damaged;
    }
    for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i) {
        PKCS7* safe = sk_PKCS7_value(safes.get(), i);
        const int kind = OBJ_obj2nid(safe->type);
        if (kind == NID_pkcs7_encrypted) {
            // One encrypted safe that decrypts is enough to prove the password right; a failure
            // moves on to the next safe.
            if (SafeBagStackPtr(PKCS12_unpack_p7encdata(safe, pass, length))) {
                return Contents::Opened;
            }
            continue;
        }
        // Safes of any other type are skipped.
        if (kind != NID_pkcs7_data) {
            continue;
        }
        const SafeBagStackPtr bags(PKCS12_unpack_p7data(safe));
        if (!bags) {
            return Contents::Damaged;
        }
        for (int j = 0; j < sk_PKCS12_SAFEBAG_num(bags.get()); ++j) {
            const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags.get(), j);
            // Only shrouded key bags are encrypted inside a plain data safe; other bag types prove
            // nothing either way.
            if (PKCS12_SAFEBAG_get_nid(bag) == NID_pkcs8ShroudedKeyBag &&
                Pkcs8KeyInfoPtr(PKCS12_decrypt_skey(bag, pass, length))) {
                return Contents::Opened;
            }
        }
    }
    // Also reached when the file has no encrypted part at all. The MAC failure is then still
    // reported as a wrong password.
    return Contents::Closed;
}

// A MAC that does not verify comes from a wrong password or from a change to the protected bytes.
// Only the right password decrypts the contents, so contents that open (or that are broken in
// themselves) tell a damaged file from a wrong password. An empty password is tried both ways
// OpenSSL tries it for the MAC.
bool damagedUnderTheMac(PKCS12* structure, const PasswordBytes& pass)
{
    // An empty password is tried as null and as "" (both with length 0); if either opens the
    // contents, the MAC failure means damage.
    const bool damaged = pass.length() == 0
                             ? readContents(structure, nullptr, 0) != Contents::Closed ||
                                   readContents(structure, "", 0) != Contents::Closed
                             : readContents(structure, pass.get(), pass.length()) != Contents::Closed;
    // Discards the errors left by the failed trial decryptions.
    ERR_clear_error();
    return damaged;
}

} // namespace

QDigitalID::QDigitalID() = default;

QDigitalID::~QDigitalID() = default;

QDigitalID::QDigitalID(const QDigitalID& other)
{
    // Copies by parsing a copy of the other's structure with its password; copying an empty ID
    // gives an empty one.
    if (other.p12) {
        open(other.p12.get(), other.password);
    }
}

QDigitalID& QDigitalID::operator=(const QDigitalID& other)
{
    if (this != &other) {
        // Copy and then move, so a failing copy never leaves this object half-assigned.
        QDigitalID copy(other);
        *this = std::move(copy);
    }
    return *this;
}

QDigitalID::QDigitalID(QDigitalID&& other) noexcept = default;
QDigitalID& QDigitalID::operator=(QDigitalID&& other) noexcept = default;

std::uint32_t QDigitalID::destroy()
{
    TRACE_SCOPE(Category);
    // The password is kept; it is replaced only when a later open succeeds.
    key.reset();
    x509.reset();
    caCertificates.reset();
    p12.reset();
    scope.result = 0;
    return 0;
}

std::uint32_t QDigitalID::parse(Pkcs12Ptr structure, const QString& newPassword)
{
    ERR_clear_error();
    EVP_PKEY* rawKey = nullptr;
    X509* rawCertificate = nullptr;
    STACK_OF(X509)* rawCas = nullptr;
    const PasswordBytes pass(newPassword);
    // PKCS12_parse returns 1 on success; the outputs are wrapped right after so whatever it
    // allocated is freed on every return.
    const bool parsed = PKCS12_parse(structure.get(), pass.get(), &rawKey, &rawCertificate, &rawCas) == 1;
    EvpPkeyPtr parsedKey(rawKey);
    X509Ptr parsedCertificate(rawCertificate);
    X509StackPtr parsedCas(rawCas);
    if (!parsed) {
        const std::uint32_t failure = classifyFailure();
        // Only a wrong-password verdict is checked further, so a file altered under its MAC is
        // reported as damaged.
        if (failure == WrongPassword && damagedUnderTheMac(structure.get(), pass)) {
            LOG_ERROR << "The PKCS#12 file is damaged: its contents do not match its MAC.";
            return InvalidFormat;
        }
        return failure;
    }
    // A digital ID is a key with its certificate; a structure without either is not one.
    if (!parsedKey || !parsedCertificate) {
        return InvalidFormat;
    }
    // Committed only after both checks pass.
    p12 = std::move(structure);
    key = std::move(parsedKey);
    x509 = std::move(parsedCertificate);
    caCertificates = std::move(parsedCas);
    password = newPassword;
    return 0;
}

std::uint32_t QDigitalID::open(PKCS12* source, const QString& newPassword)
{
    TRACE_SCOPE(Category);
    destroy();
    if (source == nullptr) {
        scope.result = static_cast<int>(NothingToProcess);
        return NothingToProcess;
    }
    // Works on its own copy, so the caller keeps ownership of `source`.
    Pkcs12Ptr copy(QOpenSSL::copyPKCS12(source));
    const std::uint32_t result =
        copy ? parse(std::move(copy), newPassword) : static_cast<std::uint32_t>(InvalidFormat);
    scope.result = static_cast<int>(result);
    return result;
}

std::uint32_t QDigitalID::open(const QByteArray& bytes, const QString& newPassword)
{
    TRACE_SCOPE(Category);
    destroy();
    // Empty input is refused before any OpenSSL read.
    if (bytes.isEmpty()) {
        scope.result = static_cast<int>(InvalidFormat);
        return InvalidFormat;
    }
    const BioPtr bio(BIO_new_mem_buf(bytes.constData(), bytes.size()));
    if (!bio) {
        scope.result = static_cast<int>(OpenSslFailure);
        return OpenSslFailure;
    }
    LOG_DEBUG << "Lenght: " << bytes.size();
    LOG_DEBUG << "Try parsing DigitalID in DER to Internal";
    ERR_clear_error();
    // DER PKCS#12 is tried first; on failure the error is logged and the same bytes are read as
    // PEM.
    Pkcs12Ptr structure(d2i_PKCS12_bio(bio.get(), nullptr));
    std::uint32_t result = 0;
    if (structure) {
        result = parse(std::move(structure), newPassword);
    } else {
        logOpenSslError();
        ERR_clear_error();
        LOG_DEBUG << "Try parsing in PEM";
        result = readPem(bytes, newPassword);
    }
    scope.result = static_cast<int>(result);
    return result;
}

std::uint32_t QDigitalID::readPem(const QByteArray& bytes, const QString& newPassword)
{
    // A fresh BIO, so the PEM read starts at the first byte.
    const BioPtr bio(BIO_new_mem_buf(bytes.constData(), bytes.size()));
    if (!bio) {
        return OpenSslFailure;
    }
    const PasswordBytes pass(newPassword);
    ERR_clear_error();
    // An encrypted PEM key is decrypted with the given password; failure goes through the same
    // classification as PKCS#12.
    EvpPkeyPtr pemKey(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, givenPassword, const_cast<char*>(pass.get())));
    if (!pemKey) {
        return classifyFailure();
    }
    // The reader stops right after the key, so the certificate must follow it.
    X509Ptr pemCertificate(PEM_read_bio_X509(bio.get(), nullptr, noPassword, nullptr));
    if (!pemCertificate) {
        ERR_clear_error();
        return InvalidFormat;
    }
    X509StackPtr pemCas;
    // Reads certificates until a read fails. Each is pushed and then released, because the stack
    // owns it from then on.
    for (X509Ptr ca(PEM_read_bio_X509(bio.get(), nullptr, noPassword, nullptr)); ca;
         ca.reset(PEM_read_bio_X509(bio.get(), nullptr, noPassword, nullptr))) {
        // The stack is created only for the first extra certificate, so input with none leaves
        // pemCas null.
        if (!pemCas) {
            pemCas.reset(sk_X509_new_null());
        }
        if (!pemCas || sk_X509_push(pemCas.get(), ca.get()) <= 0) {
            ERR_clear_error();
            return OpenSslFailure;
        }
        ca.release();
    }
    // Clears the error left by the last read, which always fails at the end of the input.
    ERR_clear_error();
    // Refuses a key that does not belong to the certificate.
    Pkcs12Ptr built(
        PKCS12_create(pass.get(), nullptr, pemKey.get(), pemCertificate.get(), pemCas.get(), 0, 0, 0, 0, 0));
    if (!built) {
        logOpenSslError();
        ERR_clear_error();
        return InvalidFormat;
    }
    p12 = std::move(built);
    key = std::move(pemKey);
    x509 = std::move(pemCertificate);
    caCertificates = std::move(pemCas);
    password = newPassword;
    return 0;
}

std::uint32_t QDigitalID::open(const QString& path, const QString& newPassword)
{
    TRACE_SCOPE(Category);
    destroy();
    QByteArray bytes;
    // A file read failure is returned as it is, without trying to parse.
    std::uint32_t result = CryptoFile::read(path, bytes);
    if (result == 0) {
        result = open(bytes, newPassword);
    }
    scope.result = static_cast<int>(result);
    return result;
}

QCertificate QDigitalID::certificate() const
{
    TRACE_SCOPE(Category);
    QCertificate result;
    if (x509) {
        // Empty QCertificate when no certificate is held; otherwise it copies the certificate and
        // CAs it is given.
        result.open(x509.get(), caCertificates.get());
    }
    return result;
}

QPrivateKey QDigitalID::privateKey() const
{
    TRACE_SCOPE(Category);
    QPrivateKey result;
    if (key) {
        result.open(key.get());
    }
    return result;
}

std::uint32_t QDigitalID::addCACertificate(QCertificate* ca)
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
    // Inserted at the front, matching QCertificate's order where parent() takes the first carried
    // CA. The copy is released only after the stack takes it.
    if (!copy || !caCertificates || sk_X509_unshift(caCertificates.get(), copy.get()) <= 0) {
        scope.result = static_cast<int>(OpenSslFailure);
        return OpenSslFailure;
    }
    copy.release();
    scope.result = 0;
    return 0;
}

std::uint32_t QDigitalID::save(QByteArray& out, const QString& newPassword, const QString& friendlyName) const
{
    TRACE_SCOPE(Category);
    // Saving needs both the key and the certificate.
    if (!key || !x509) {
        scope.result = static_cast<int>(OpenSslFailure);
        return OpenSslFailure;
    }
    const PasswordBytes pass(newPassword);
    const QByteArray name = friendlyName.toUtf8();
    ERR_clear_error();
    // Zero for every algorithm and count: OpenSSL 3's defaults, not the weak RC2-40 / 1-iteration
    // MAC set of older releases.
    const Pkcs12Ptr built(PKCS12_create(pass.get(), name.isEmpty() ? nullptr : name.constData(), key.get(),
                                        x509.get(), caCertificates.get(), 0, 0, 0, 0, 0));
    unsigned char* der = nullptr;
    // i2d_PKCS12 allocates `der`, which is freed once copied into `out`.
    const int length = built ? i2d_PKCS12(built.get(), &der) : 0;
    if (length <= 0) {
        ERR_clear_error();
        scope.result = static_cast<int>(OpenSslFailure);
        return OpenSslFailure;
    }
    out = QByteArray(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    scope.result = 0;
    return 0;
}

std::uint32_t QDigitalID::save(const QString& path, const QString& newPassword,
                               const QString& friendlyName) const
{
    TRACE_SCOPE(Category);
    QByteArray bytes;
    // The file is written only when encoding succeeded.
    std::uint32_t result = save(bytes, newPassword, friendlyName);
    if (result == 0) {
        LOG_DEBUG << "File Path: " << path;
        result = CryptoFile::write(path, bytes, true);
    }
    scope.result = static_cast<int>(result);
    return result;
}
