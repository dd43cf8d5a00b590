/*
 * Bridges OpenSSL and Qt value types: a one-time start-up that installs freeing hooks, loads
 * providers and fixes OpenSSL's options, then stateless helpers that turn ASN.1 strings, times,
 * integers, names and general names into Qt texts and bytes. The helpers serialise through memory
 * BIOs or a two-pass i2d call, first to size and then to fill a buffer. Copies of certificates,
 * keys and PKCS#12 bundles go through a DER round trip. Name and general-name readers append
 * matching code and text rows to two caller lists, so the lists stay the same length. OpenSSL
 * errors raised on the way are cleared rather than left for the caller.
 */
#include "crypto/QOpenSSL.h"

#include "common/OpenSslPtr.h"
#include "crypto/X509AC.h"
#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/opensslv.h>
#include <openssl/pem.h>
#include <openssl/provider.h>

#include <QCoreApplication>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <malloc.h>
#include <mutex>
#include <vector>

namespace {

// Name attributes listed for the viewers, in this order: CN, OU, O, L, ST, C, e-mail, telephone,
// domain component, Microsoft UPN.
constexpr int NameAttributeOrder[] = {NID_commonName,          NID_organizationalUnitName,
                                      NID_organizationName,    NID_localityName,
                                      NID_stateOrProvinceName, NID_countryName,
                                      NID_pkcs9_emailAddress,  NID_telephoneNumber,
                                      NID_domainComponent,     NID_ms_upn};

// Copies what has been written to a memory BIO into a QByteArray, so the bytes outlive the BIO; a
// BIO with nothing written gives an empty array.
QByteArray pendingBytes(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    if (size <= 0 || data == nullptr) {
        return {};
    }
    return QByteArray(data, static_cast<int>(size));
}

// A zero byte ends the text, as it always has for these names.
QString textUpToZero(const unsigned char* data, int length)
{
    // A null pointer or a non-positive length gives a null QString, which callers treat as empty
    // text.
    if (data == nullptr || length <= 0) {
        return {};
    }
    QByteArray bytes(reinterpret_cast<const char*>(data), length);
    const int zero = bytes.indexOf('\0');
    if (zero >= 0) {
        bytes.truncate(zero);
    }
    return QString::fromUtf8(bytes);
}

int twoDigits(const QByteArray& text, int at)
{
    // Reads the two characters at `at` as a decimal number, so "07" gives 7; it gives -1 when
    // fewer than two characters remain or either one is not a digit, which lets callers spot a
    // missing field.
    if (at + 1 >= text.size()) {
        return -1;
    }
    const char high = text.at(at);
    const char low = text.at(at + 1);
    if (high < '0' || high > '9' || low < '0' || low > '9') {
        return -1;
    }
    return (high - '0') * 10 + (low - '0');
}

bool allDigits(const QByteArray& text, int count)
{
    // The caller must make sure `text` holds at least `count` bytes; the date parser checks the
    // length before calling.
    for (int i = 0; i < count; ++i) {
        if (text.at(i) < '0' || text.at(i) > '9') {
            return false;
        }
    }
    return true;
}

QString ipAddressText(const ASN1_OCTET_STRING* address)
{
    const unsigned char* bytes = ASN1_STRING_get0_data(address);
    const int length = ASN1_STRING_length(address);
    // Four bytes give the four decimal numbers joined by dots; any length other than 4 or 16 gives
    // the translated word "invalid".
    if (bytes != nullptr && length == 4) {
        return QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
    }
    if (bytes != nullptr && length == 16) {
        QString text;
        for (int group = 0; group < 8; ++group) {
            const int value = (bytes[2 * group] << 8) | bytes[2 * group + 1];
            text += QStringLiteral(":%1 ").arg(value);
        }
        return text;
    }
    return QCoreApplication::translate("QOpenSSL", "invalid");
}

// The providers stay loaded for the life of the process. Constructed after OpenSSL registered its
// own exit clean-up, this is destroyed just before it, so the providers are released in order and
// leak checkers see nothing left behind.
struct LoadedProviders
{
    // Holds only the providers that loaded, in the order they were loaded.
    std::vector<OSSL_PROVIDER*> loaded;

    ~LoadedProviders()
    {
        // Unloads in reverse, so the last provider loaded is the first one released.
        for (auto provider = loaded.rbegin(); provider != loaded.rend(); ++provider) {
            OSSL_PROVIDER_unload(*provider);
        }
    }
};

// OpenSSL frees some buffers that held a password without clearing them (its PKCS#12 key derivation
// keeps the password, repeated, in one), so a PKCS#12 file's password could be read from freed
// memory long after the file was written. Every block OpenSSL frees, or moves to grow it, is
// cleared first.
void clearedFree(void* block, const char*, int)
{
    if (block != nullptr) {
        // malloc_usable_size covers the whole block, including slack past the size first asked
        // for, so every byte OpenSSL might have written is wiped.
        OPENSSL_cleanse(block, malloc_usable_size(block));
        std::free(block);
    }
}

void* plainMalloc(size_t size, const char*, int)
{
    return std::malloc(size);
}

void* clearedRealloc(void* block, size_t size, const char* file, int line)
{
    // A null block behaves like malloc, as realloc does.
    if (block == nullptr) {
        return std::malloc(size);
    }
    if (size == 0) {
        clearedFree(block, file, line);
        return nullptr;
    }
    const size_t held = malloc_usable_size(block);
    // A block that already has room keeps its place, so nothing is freed and nothing needs
    // clearing; shrinking always ends here.
    if (size <= held) {
        return block;
    }
    // Growing moves the data by hand rather than with realloc, so the old block is wiped before
    // release. For example, a block with 24 usable bytes asked to hold 40 gets a new 40-byte
    // block; the 24 bytes are copied and the old block is cleared and freed. If malloc fails, the
    // old block stays untouched and null is returned.
    void* moved = std::malloc(size);
    if (moved != nullptr) {
        std::memcpy(moved, block, held);
        clearedFree(block, file, line);
    }
    return moved;
}

} // namespace

int QOpenSSL::initialize()
{
    TRACE_SCOPE(4);
    // call_once runs start-up a single time even when several threads call in at once; every later
    // call returns the outcome stored by that first run.
    static std::once_flag once;
    static int outcome = 0;
    std::call_once(once, [] {
        // Possible only before OpenSSL allocated anything.
        if (CRYPTO_set_mem_functions(plainMalloc, clearedRealloc, clearedFree) != 1) {
            LOG_WARN << "OpenSSL was in use before its start-up: the memory it frees is not cleared.";
        }
        // Without NO_LOAD_CONFIG OpenSSL 3 reads the system configuration on first use, and a broken
        // or foreign configuration must not change what this program can open.
        const uint64_t options = OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS |
                                 OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_LOAD_CONFIG;
        // If the library itself fails to start, no provider is loaded and the failure is kept for
        // every caller.
        if (OPENSSL_init_crypto(options, nullptr) != 1) {
            outcome = OpenSslFailure;
            return;
        }
        // Loading any provider by name switches the implicit default provider off, so "default" is
        // loaded beside "legacy", which older PKCS#12 files (RC2-40, 3DES) need.
        static LoadedProviders providers;
        // A provider that fails marks the outcome as a failure, but the loop still tries the rest,
        // so a missing "legacy" does not stop "default" from loading.
        for (const char* name : {"default", "legacy"}) {
            OSSL_PROVIDER* provider = OSSL_PROVIDER_load(nullptr, name);
            if (provider == nullptr) {
                LOG_WARN << "OpenSSL provider could not be loaded:" << name;
                outcome = OpenSslFailure;
                continue;
            }
            providers.loaded.push_back(provider);
        }
        // Drops errors queued during start-up so they are not reported against the caller's first
        // OpenSSL operation.
        ERR_clear_error();
    });
    scope.result = outcome;
    return outcome;
}

void QOpenSSL::printInformation()
{
    TRACE_SCOPE(4);
    LOG_DEBUG << "Print OpenSSL and SSLeay information";
    // Logs the version of the library loaded at run time; the text logged next is the version of
    // the headers this was built with.
    LOG_DEBUG << "OpenSSL version number: " << static_cast<qulonglong>(OpenSSL_version_num());
    LOG_DEBUG << "OpenSSL version text: " << OPENSSL_VERSION_TEXT;
    LOG_DEBUG << "OpenSSL version ptext: "
              << " part of " OPENSSL_VERSION_TEXT;
    // OpenSSL 3 keeps no shared-library version history.
    LOG_DEBUG << "SHLIB version history: "
              << "";
    LOG_DEBUG << "SHLIB version number: " << OPENSSL_SHLIB_VERSION;
    LOG_DEBUG << "SSLeay version: " << OpenSSL_version(OPENSSL_VERSION);
    LOG_DEBUG << "SSLeay: " << OpenSSL_version(OPENSSL_CFLAGS);
    LOG_DEBUG << "SSLeay: " << OpenSSL_version(OPENSSL_BUILT_ON);
    LOG_DEBUG << "SSLeay: " << OpenSSL_version(OPENSSL_PLATFORM);
    LOG_DEBUG << "SSLeay: " << OpenSSL_version(OPENSSL_DIR);
}

QString QOpenSSL::asn1StringToText(const ASN1_STRING* value)
{
    if (value == nullptr) {
        return {};
    }
    // The library's conversion reads BMP, Universal and T61 strings correctly; types it cannot
    // convert fall back to their bytes. Its errors are ours to drop, not the caller's to see.
    ERR_set_mark();
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    ERR_pop_to_mark();
    // A negative length means the conversion failed; the raw bytes, cut at the first zero, are
    // decoded as UTF-8 instead.
    if (length < 0) {
        return textUpToZero(ASN1_STRING_get0_data(value), ASN1_STRING_length(value));
    }
    const QString text = textUpToZero(utf8, length);
    OPENSSL_free(utf8);
    // A conversion that worked always yields a non-null QString, even when the text is empty.
    return text.isNull() ? QStringLiteral("") : text;
}

QDateTime QOpenSSL::ASNGetDateTime(const ASN1_TIME* time)
{
    TRACE_SCOPE(4);
    if (time == nullptr) {
        return {};
    }
    const QByteArray text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(time)),
                          ASN1_STRING_length(time));
    LOG_TRACE << "Date: " << QString::fromLatin1(text);
    // Shorter than ten characters cannot hold YYMMDDhhmm, the shortest form accepted.
    if (text.size() < 10) {
        return {};
    }

    int year = 0;
    int at = 0;
    // Texts longer than 13 characters are taken as GeneralizedTime with a four-digit year; others
    // are taken as UTCTime with a two-digit year. The first 12 or 10 characters must all be
    // digits.
    if (text.size() > 13) {
        if (!allDigits(text, 12)) {
            return {};
        }
        year = twoDigits(text, 0) * 100 + twoDigits(text, 2);
        at = 4;
    } else {
        if (!allDigits(text, 10)) {
            return {};
        }
        const int shortYear = twoDigits(text, 0);
        // Two-digit years are split at 50, so 49 gives 2049 and 50 gives 1950.
        year = shortYear < 50 ? 2000 + shortYear : 1900 + shortYear;
        at = 2;
    }
    const int month = twoDigits(text, at);
    const int day = twoDigits(text, at + 2);
    const int hour = twoDigits(text, at + 4);
    const int minute = twoDigits(text, at + 6);
    // Seconds are optional: when the characters after the minutes are not two digits, twoDigits
    // gives -1, and this turns it into 0.
    const int second = qMax(0, twoDigits(text, at + 8));
    if (month < 1 || month > 12) {
        return {};
    }
    const QDate date(year, month, day);
    const QTime clock(hour, minute, second);
    // Days or times out of range, such as a 31st of a 30-day month or hour 24, give an invalid
    // QDateTime rather than a clamped one.
    if (!date.isValid() || !clock.isValid()) {
        return {};
    }
    return QDateTime(date, clock, Qt::UTC);
}

QString QOpenSSL::ASNGetStringItem(const X509_NAME* name, int nid)
{
    TRACE_SCOPE(4);
    if (name == nullptr) {
        return {};
    }
    // Only the first entry with this NID is read; ASNGetStringItems collects them all.
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0) {
        return {};
    }
    return asn1StringToText(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
}

QStringList QOpenSSL::ASNGetStringItems(const X509_NAME* name, int nid)
{
    TRACE_SCOPE(4);
    QStringList values;
    if (name == nullptr) {
        return values;
    }
    // Passing the previous index makes the lookup resume after it, so entries are visited once
    // each in the order the name holds them, and the loop ends at -1.
    for (int index = X509_NAME_get_index_by_NID(name, nid, -1); index >= 0;
         index = X509_NAME_get_index_by_NID(name, nid, index)) {
        values << asn1StringToText(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
    }
    return values;
}

int QOpenSSL::ASNGetStrings(const X509_NAME* name, QStringList& codes, QStringList& texts)
{
    TRACE_SCOPE(4);
    if (name == nullptr) {
        return 0;
    }
    // Rows follow NameAttributeOrder, not the order in the name; attributes outside that list are
    // left out. Each code is the NID in decimal, and the return value is always 0.
    for (const int nid : NameAttributeOrder) {
        for (int index = X509_NAME_get_index_by_NID(name, nid, -1); index >= 0;
             index = X509_NAME_get_index_by_NID(name, nid, index)) {
            codes << QString::number(nid);
            texts << asn1StringToText(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
        }
    }
    return 0;
}

QByteArray QOpenSSL::ASNIntegerToBuffer(const ASN1_INTEGER* value)
{
    TRACE_SCOPE(4);
    if (value == nullptr) {
        return {};
    }
    const BignumPtr number(ASN1_INTEGER_to_BN(value, nullptr));
    // Zero gives an empty array, like a null input. BN_bn2bin writes only the magnitude,
    // big-endian with no leading zero bytes, so 65537 gives the three bytes 01 00 01.
    if (!number || BN_is_zero(number.get())) {
        ERR_clear_error();
        return {};
    }
    QByteArray bytes(BN_num_bytes(number.get()), '\0');
    BN_bn2bin(number.get(), reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}

QByteArray QOpenSSL::ASNIntegerToASNBuffer(const ASN1_INTEGER* value)
{
    TRACE_SCOPE(4);
    if (value == nullptr) {
        return {};
    }
    // The first call with a null output only measures the DER length; the second writes into a
    // buffer of exactly that size and moves `out` past what it wrote.
    const int length = i2d_ASN1_INTEGER(value, nullptr);
    if (length <= 0) {
        return {};
    }
    QByteArray bytes(length, '\0');
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    i2d_ASN1_INTEGER(value, &out);
    return bytes;
}

QByteArray QOpenSSL::ASNOctect_stringToASNBuffer(const ASN1_OCTET_STRING* value)
{
    TRACE_SCOPE(4);
    if (value == nullptr) {
        return {};
    }
    const int length = i2d_ASN1_OCTET_STRING(value, nullptr);
    if (length <= 0) {
        return {};
    }
    QByteArray bytes(length, '\0');
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    i2d_ASN1_OCTET_STRING(value, &out);
    return bytes;
}

QByteArray QOpenSSL::ASNOBJECT_stringToASNBuffer(const ASN1_OBJECT* object)
{
    TRACE_SCOPE(4);
    if (object == nullptr) {
        return {};
    }
    char text[128] = {};
    // The last argument asks for dotted numeric form, never the short or long name.
    if (OBJ_obj2txt(text, sizeof text, object, 1) <= 0) {
        return {};
    }
    return QByteArray(text);
}

QByteArray QOpenSSL::BNToBuffer(const BIGNUM* number)
{
    TRACE_SCOPE(4);
    LOG_DEBUG << "Converter BIGNUM to buffer.";
    if (number == nullptr) {
        LOG_DEBUG << "BIGNUM is NULL.";
        return {};
    }
    // A zero BIGNUM has zero bytes, so it also gives an empty array.
    QByteArray bytes(BN_num_bytes(number), '\0');
    BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}

QByteArray QOpenSSL::X509NameToASNBuffer(const X509_NAME* name)
{
    TRACE_SCOPE(4);
    if (name == nullptr) {
        return {};
    }
    const int length = i2d_X509_NAME(name, nullptr);
    if (length <= 0) {
        return {};
    }
    QByteArray bytes(length, '\0');
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    i2d_X509_NAME(name, &out);
    return bytes;
}

QByteArray QOpenSSL::X509ToBuffer(X509* certificate, int format)
{
    TRACE_SCOPE(4);
    if (certificate == nullptr) {
        return {};
    }
    const BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio) {
        return {};
    }
    // FormatCertificate selects DER; every other format value writes PEM.
    const int written = format == FormatCertificate ? i2d_X509_bio(bio.get(), certificate)
                                                    : PEM_write_bio_X509(bio.get(), certificate);
    if (written != 1) {
        ERR_clear_error();
        return {};
    }
    return pendingBytes(bio.get());
}

QByteArray QOpenSSL::X509ACToBuffer(X509AC* certificate, int format)
{
    TRACE_SCOPE(4);
    if (certificate == nullptr) {
        return {};
    }
    const BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio) {
        return {};
    }
    // DER goes through the X509AC ASN.1 item template; PEM goes through the PEM writer for X509AC.
    const int written = format == FormatCertificate
                            ? ASN1_item_i2d_bio(ASN1_ITEM_rptr(X509AC), bio.get(), certificate)
                            : PEM_write_bio_X509AC(bio.get(), certificate);
    if (written != 1) {
        ERR_clear_error();
        return {};
    }
    return pendingBytes(bio.get());
}

X509* QOpenSSL::copyX509(X509* certificate)
{
    TRACE_SCOPE(4);
    if (certificate == nullptr) {
        return nullptr;
    }
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    if (length <= 0) {
        ERR_clear_error();
        return nullptr;
    }
    // d2i advances the pointer it is given, so a separate pointer is used to keep `der` for
    // freeing.
    const unsigned char* in = der;
    X509* copy = d2i_X509(nullptr, &in, length);
    OPENSSL_free(der);
    return copy;
}

EVP_PKEY* QOpenSSL::copyPKey(EVP_PKEY* key)
{
    TRACE_SCOPE(4);
    if (key == nullptr) {
        return nullptr;
    }
    unsigned char* der = nullptr;
    const int length = i2d_PrivateKey(key, &der);
    if (length <= 0) {
        ERR_clear_error();
        return nullptr;
    }
    const unsigned char* in = der;
    // The key type is detected from the encoding, so any type that i2d_PrivateKey wrote can be
    // read back.
    EVP_PKEY* copy = d2i_AutoPrivateKey(nullptr, &in, length);
    // The encoding holds the private key in clear.
    OPENSSL_clear_free(der, static_cast<size_t>(length));
    if (copy == nullptr) {
        ERR_clear_error();
    }
    return copy;
}

PKCS12* QOpenSSL::copyPKCS12(PKCS12* p12)
{
    TRACE_SCOPE(4);
    if (p12 == nullptr) {
        return nullptr;
    }
    unsigned char* der = nullptr;
    const int length = i2d_PKCS12(p12, &der);
    if (length <= 0) {
        ERR_clear_error();
        return nullptr;
    }
    const unsigned char* in = der;
    PKCS12* copy = d2i_PKCS12(nullptr, &in, length);
    OPENSSL_free(der);
    return copy;
}

int QOpenSSL::get_GeneralName(const GENERAL_NAME* name, QStringList& codes, QStringList& texts)
{
    TRACE_SCOPE(4);
    if (name == nullptr) {
        return 0;
    }
    QString code;
    QString text;
    switch (name->type) {
    case GEN_OTHERNAME: {
        const OTHERNAME* other = name->d.otherName;
        if (other == nullptr) {
            break;
        }
        // The code is the dotted OID of the other-name type, or "0" when it cannot be written out.
        code = QString::fromLatin1(ASNOBJECT_stringToASNBuffer(other->type_id));
        if (code.isEmpty()) {
            code = QStringLiteral("0");
        }
        const ASN1_TYPE* value = other->value;
        // Booleans, NULL and OIDs carry no string; every other type keeps its bytes in asn1_string.
        if (value != nullptr && value->type != V_ASN1_BOOLEAN && value->type != V_ASN1_NULL &&
            value->type != V_ASN1_OBJECT) {
            text = asn1StringToText(value->value.asn1_string);
        }
        break;
    }
    case GEN_EMAIL:
    case GEN_DNS:
    case GEN_URI: {
        const ASN1_IA5STRING* value = name->d.ia5;
        code = QString::number(name->type);
        // These are read as raw bytes, cut at the first zero, without going through the library's
        // string conversion.
        text = textUpToZero(ASN1_STRING_get0_data(value), ASN1_STRING_length(value));
        break;
    }
    case GEN_X400:
    case GEN_EDIPARTY:
        code = QString::number(name->type);
        text = QCoreApplication::translate("QOpenSSL", "unsupported");
        break;
    case GEN_DIRNAME:
        // A directory name adds one row per listed attribute, with NID codes, instead of one row
        // for the whole name.
        return ASNGetStrings(name->d.directoryName, codes, texts);
    case GEN_IPADD:
        // "7" and "8" are the GEN_IPADD and GEN_RID values, so these codes match those produced by
        // QString::number(name->type) above.
        code = QStringLiteral("7");
        text = ipAddressText(name->d.iPAddress);
        break;
    case GEN_RID:
        code = QStringLiteral("8");
        text = QString::fromLatin1(ASNOBJECT_stringToASNBuffer(name->d.registeredID));
        break;
    default:
        break;
    }
    // A row with no code or no text, such as an unknown type or an other-name whose value is a
    // boolean, is left out, so the two lists stay the same length.
    if (code.isEmpty() || text.isEmpty()) {
        return 0;
    }
    codes << code;
    texts << text;
    LOG_DEBUG << "KEY: " << code << " VALUE: " << text;
    return 0;
}

int QOpenSSL::get_GeneralNames(const GENERAL_NAMES* names, QStringList& codes, QStringList& texts)
{
    TRACE_SCOPE(4);
    // Each entry appends to the caller's lists; `texts` also holds anything the caller put there
    // before this call.
    for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
        get_GeneralName(sk_GENERAL_NAME_value(names, i), codes, texts);
        if (texts.isEmpty()) {
            LOG_DEBUG << "It there isn't GeneralNames to show";
            continue;
        }
        LOG_DEBUG << "Print GeneralNames:";
        for (const QString& value : texts) {
            LOG_DEBUG << "Value: " << value;
        }
    }
    return 0;
}
