/*
 * Holds one parsed attribute certificate (X509AC) with a list of CA certificates copied from
 * QCertificate objects, and reads its fields for display as parallel lists of codes and texts.
 * open parses DER when the first byte is 0x30 and PEM otherwise; the readers return empty values
 * or NothingToProcess when nothing is loaded. Attribute values are encoded back to DER and decoded
 * into their syntax structures by the helpers in the anonymous namespace, each result owned by a
 * FreeWith pointer. validate first asks an OCSP responder about the certificate through
 * verifyCertificate and, only when that answers OcspGood, checks it against a store built from the
 * carried CAs. Each traced method also reports its return value through scope.result.
 */
#include "crypto/QACertificate.h"

#include "crypto/CryptoFile.h"
#include "crypto/OcspCheckRequest.h"
#include "crypto/OcspResult.h"
#include "crypto/QCertificate.h"
#include "crypto/QOpenSSL.h"
#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"

#include <openssl/err.h>
#include <openssl/objects.h>

#include <QCoreApplication>
#include <QCryptographicHash>

namespace {

// The trace category given to every TRACE_SCOPE in this file.
constexpr int Category = ModeExpert;
// Token and worker code hands attribute certificates around by reference in queued calls.
const int metaTypeId = qRegisterMetaType<QACertificate>("QACertificate");
// Both registrations run during static initialisation; the ints keep the ids only so that the
// calls happen before any queued call needs the type names.
const int referenceTypeId = qRegisterMetaType<QACertificate>("QACertificate&");
// Compared as dotted text with the output of ASNOBJECT_stringToASNBuffer in getFriendlyName, as a
// second way to recognise the friendly name besides the PKCS#9 NID.
constexpr char FriendlyNameOid[] = "2.16.76.2.3.6.4";

// Adapts a C free function to a unique_ptr deleter, so a decoded structure is freed when its
// holder leaves scope, including on the continue and break paths in getAttributes.
template <typename T, void (*Free)(T*)>
struct FreeWith
{
    void operator()(T* p) const { Free(p); }
};
using SvceAuthInfoPtr = std::unique_ptr<SvceAuthInfo, FreeWith<SvceAuthInfo, SvceAuthInfo_free>>;
using IetfAttrSyntaxPtr = std::unique_ptr<IetfAttrSyntax, FreeWith<IetfAttrSyntax, IetfAttrSyntax_free>>;
using RoleSyntaxPtr = std::unique_ptr<RoleSyntax, FreeWith<RoleSyntax, RoleSyntax_free>>;

// Each text is spelt out in its translate call: lupdate takes only literals there into the
// translation files, and a text it never saw would stay English in every language.
QString presentText()
{
    return QCoreApplication::translate("QACertificate", "Present");
}

QString infoUnknownText()
{
    // Shown where an IETF value is null or of a kind that ietfValueText does not read.
    return QCoreApplication::translate("QACertificate", "Info Unknown");
}

// Attribute certificates never come as encrypted PEM; no pass phrase is ever asked for.
int noPassword(char*, int, int, void*)
{
    // Returning a length of 0 gives the PEM reader no pass phrase, so an encrypted block fails to
    // read instead of prompting.
    return 0;
}

QString oldestErrorText()
{
    // ERR_error_string_n cuts the text to fit the 256 bytes and ends it with a NUL; ERR_peek_error
    // leaves the error queued, so callers still clear the queue afterwards.
    char text[256] = {};
    ERR_error_string_n(ERR_peek_error(), text, sizeof text);
    return QString::fromLatin1(text);
}

QString serialText(const ASN1_INTEGER* serial)
{
    // Used for the baseCertID serials that the holder and issuer lists append after their names.
    return toColonHex(QOpenSSL::ASNIntegerToASNBuffer(serial));
}

QByteArray typeDer(const ASN1_TYPE* value)
{
    // A null value gives empty bytes, which every caller takes as nothing to decode.
    if (value == nullptr) {
        return {};
    }
    // With der null, i2d_ASN1_TYPE allocates the buffer; it is copied into the QByteArray and
    // freed at once, so no OpenSSL memory leaves this function.
    unsigned char* der = nullptr;
    const int length = i2d_ASN1_TYPE(value, &der);
    // A length of zero or less means encoding failed; the error is cleared so that a later
    // ERR_peek_error does not report it.
    if (length <= 0) {
        ERR_clear_error();
        return {};
    }
    QByteArray bytes(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    return bytes;
}

// Attribute values are ANY; their syntax is read from their DER.
template <typename T>
T* decodeValue(const ASN1_TYPE* value, const ASN1_ITEM* item)
{
    // An ANY value cannot be read as its syntax directly, so it is encoded to DER and decoded
    // again with the given item; the caller owns what is returned and gets null on empty or
    // unparsable input.
    const QByteArray der = typeDer(value);
    if (der.isEmpty()) {
        return nullptr;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(der.constData());
    auto* decoded = reinterpret_cast<T*>(ASN1_item_d2i(nullptr, &in, der.size(), item));
    if (decoded == nullptr) {
        ERR_clear_error();
    }
    return decoded;
}

ASN1_TYPE* attributeValue(X509_ATTRIBUTE* attribute, int j)
{
    // A null attribute gives null, so callers can chain straight into typeDer, which turns null
    // into empty bytes.
    return attribute == nullptr ? nullptr : X509_ATTRIBUTE_get0_type(attribute, j);
}

// The one TLV an extension value holds: false when it does not parse; `constructed` tells a
// SEQUENCE or SET from a string.
bool innerTlv(const ASN1_OCTET_STRING* value, bool& constructed, QByteArray& content)
{
    if (value == nullptr) {
        return false;
    }
    const unsigned char* in = ASN1_STRING_get0_data(value);
    long length = 0;
    int tag = 0;
    int tagClass = 0;
    // Reads only the header of the first TLV; the tag itself is not checked, so any primitive type
    // is accepted. Example: an extension value 04 03 41 42 43 gives constructed false and content
    // "ABC", while 30 ... gives constructed true and is refused by the callers. Bit 0x80 of info
    // marks a header that does not parse.
    const int info = ASN1_get_object(&in, &length, &tag, &tagClass, ASN1_STRING_length(value));
    if ((info & 0x80) != 0) {
        ERR_clear_error();
        return false;
    }
    constructed = (info & V_ASN1_CONSTRUCTED) != 0;
    content = QByteArray(reinterpret_cast<const char*>(in), static_cast<int>(length));
    return true;
}

QString textUpToZero(const QByteArray& bytes)
{
    // Stops at the first NUL: the bytes "abc\0def" give "abc"; bytes without a NUL are taken
    // whole.
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

QString ietfValueText(const IetfAttrSyntaxV* value)
{
    if (value == nullptr) {
        return infoUnknownText();
    }
    switch (value->type) {
    case 0: {
        // The content octets, not their DER: the text a user reads has no tag and length bytes.
        const ASN1_OCTET_STRING* octets = value->value.octets;
        return textUpToZero(QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(octets)),
                                       ASN1_STRING_length(octets)));
    }
    // The OID is shown in the dotted text form that ASNOBJECT_stringToASNBuffer returns.
    case 1:
        return QString::fromLatin1(QOpenSSL::ASNOBJECT_stringToASNBuffer(value->value.oid));
    case 2: {
        // UTF8String content is UTF-8 already; any detour through Latin-1 would lose every
        // character beyond it.
        const ASN1_UTF8STRING* text = value->value.string;
        return QString::fromUtf8(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                                 ASN1_STRING_length(text));
    }
    default:
        return infoUnknownText();
    }
}

} // namespace

// Starts with no certificate and no CA list, so isNull is true until open succeeds.
QACertificate::QACertificate() = default;

QACertificate::~QACertificate()
{
    LOG_TRACE << "QACertificate::~QACertificate().";
    // Frees the certificate and every carried CA certificate.
    destroy();
}

// The copy goes through operator=, so the deep copy is written once; the members start empty, so
// the destroy call there has nothing to free.
QACertificate::QACertificate(const QACertificate& other)
{
    *this = other;
}

QACertificate& QACertificate::operator=(const QACertificate& other)
{
    if (this == &other) {
        return *this;
    }
    // The old certificate and CA list are released before copying, so a copy that fails leaves
    // this object null rather than half old and half new.
    destroy();
    if (other.pX509) {
        // ASN1_item_dup copies by DER round trip, so the two objects share no X509AC structure.
        pX509.reset(static_cast<X509AC*>(ASN1_item_dup(ASN1_ITEM_rptr(X509AC), other.pX509.get())));
    }
    if (other.caCertificates) {
        caCertificates.reset(sk_X509_new_null());
        // If the new stack cannot be allocated, the loop does not run and the copy has no CA list.
        // Each copy passes to the stack only when the push succeeds (a result above 0); otherwise
        // X509Ptr frees it. The order is kept, which matters because verifyCertificate uses the
        // last entry and validate the first.
        for (int i = 0; caCertificates && i < sk_X509_num(other.caCertificates.get()); ++i) {
            X509Ptr copy(QOpenSSL::copyX509(sk_X509_value(other.caCertificates.get(), i)));
            if (copy && sk_X509_push(caCertificates.get(), copy.get()) > 0) {
                copy.release();
            }
        }
    }
    return *this;
}

// The unique_ptr members move, leaving the source null, so its isNull is true afterwards.
QACertificate::QACertificate(QACertificate&& other) noexcept = default;
QACertificate& QACertificate::operator=(QACertificate&& other) noexcept = default;

void QACertificate::destroy()
{
    TRACE_SCOPE(Category);
    pX509.reset();
    caCertificates.reset();
}

bool QACertificate::isNull() const
{
    return !pX509;
}

std::uint32_t QACertificate::open(const QByteArray& data, int format)
{
    TRACE_SCOPE(Category);
    // Cleared first: a failed open leaves the object null instead of holding the previous
    // certificate.
    destroy();
    // Only FormatCertificate is read here; any other format, or empty data, returns InvalidFormat
    // with nothing loaded.
    if (data.isEmpty() || format != FormatCertificate) {
        scope.result = static_cast<int>(InvalidFormat);
        return InvalidFormat;
    }
    // 0x30 is the DER SEQUENCE tag that begins an X509AC encoding; any other first byte is read as
    // PEM text.
    if (static_cast<unsigned char>(data.at(0)) == 0x30) {
        const auto* in = reinterpret_cast<const unsigned char*>(data.constData());
        pX509.reset(d2i_X509AC(nullptr, &in, data.size()));
    } else {
        BioPtr bio(BIO_new_mem_buf(data.constData(), data.size()));
        if (bio) {
            pX509.reset(PEM_read_bio_X509AC(bio.get(), nullptr, noPassword, nullptr));
        }
    }
    // Whichever parser ran, its errors are cleared, so a failed parse leaves no error in the queue
    // for later readers.
    ERR_clear_error();
    const std::uint32_t result = pX509 ? 0u : static_cast<std::uint32_t>(InvalidFormat);
    scope.result = static_cast<int>(result);
    return result;
}

std::uint32_t QACertificate::open(const QString& path)
{
    TRACE_SCOPE(Category);
    destroy();
    QByteArray bytes;
    const std::uint32_t read = CryptoFile::read(path, bytes);
    if (read != 0) {
        scope.result = static_cast<int>(read);
        return read;
    }
    LOG_DEBUG << "Data Attribute certificate: " << bytes.toBase64();
    // The position must be above 0: "c:/a.P7B" is lowered and matches at 4, giving FormatBundle,
    // which open(data, format) answers with InvalidFormat.
    const int format = path.toLower().indexOf(QLatin1String(".p7b")) > 0 ? FormatBundle : FormatCertificate;
    const std::uint32_t result = open(bytes, format);
    scope.result = static_cast<int>(result);
    return result;
}

std::uint32_t QACertificate::save(QByteArray& out, int format) const
{
    TRACE_SCOPE(Category);
    // Appends to `out` rather than replacing it; the result is 0 whatever X509ACToBuffer yields.
    out += QOpenSSL::X509ACToBuffer(pX509.get(), format);
    scope.result = 0;
    return 0;
}

std::uint32_t QACertificate::save(const QString& path, int format, int* fileError) const
{
    TRACE_SCOPE(Category);
    QByteArray bytes;
    save(bytes, format);
    // Writing into `bytes` always returns 0, so the result here is the file write's.
    const std::uint32_t result = CryptoFile::write(path, bytes, false, fileError);
    scope.result = static_cast<int>(result);
    return result;
}

QByteArray QACertificate::data() const
{
    TRACE_SCOPE(Category);
    return QOpenSSL::X509ACToBuffer(pX509.get(), FormatCertificate);
}

QByteArray QACertificate::digest(int kind) const
{
    TRACE_SCOPE(Category);
    // Hashes the DER encoding; when no certificate gives any DER, the digest is empty.
    const QByteArray der = data();
    if (der.isEmpty()) {
        return {};
    }
    // Kind 1 selects SHA-1 (20 bytes); every other kind gives MD5 (16 bytes).
    return QCryptographicHash::hash(der, kind == 1 ? QCryptographicHash::Sha1 : QCryptographicHash::Md5);
}

std::uint32_t QACertificate::addCACertificate(QCertificate* ca)
{
    TRACE_SCOPE(Category);
    // The CA is copied, so the QCertificate keeps its own. Insertion at index 0 puts the newest
    // first: adding A then B gives [B, A], so validate trusts B and verifyCertificate asks about A
    // as the OCSP issuer.
    X509Ptr copy(ca != nullptr ? QOpenSSL::copyX509(ca->getX509()) : nullptr);
    if (copy) {
        if (!caCertificates) {
            caCertificates.reset(sk_X509_new_null());
        }
        if (caCertificates && sk_X509_insert(caCertificates.get(), copy.get(), 0) > 0) {
            copy.release();
        }
    }
    // Returns 0 even when `ca` is null or the copy or insert failed.
    scope.result = 0;
    return 0;
}

QString QACertificate::version() const
{
    TRACE_SCOPE(Category);
    if (!pX509) {
        return {};
    }
    return QStringLiteral("V%1").arg(X509AC_get_versionNumber(pX509.get()));
}

QByteArray QACertificate::getSerialNumber() const
{
    TRACE_SCOPE(Category);
    return QOpenSSL::ASNIntegerToBuffer(X509AC_get0_serial(pX509.get()));
}

QDateTime QACertificate::getNotBefore() const
{
    TRACE_SCOPE(Category);
    // A certificate without a validity structure gives a null QDateTime instead of a dereference
    // of null.
    if (!pX509 || pX509->info->validity == nullptr) {
        return {};
    }
    return QOpenSSL::ASNGetDateTime(pX509->info->validity->notBefore);
}

QDateTime QACertificate::getNotAfter() const
{
    TRACE_SCOPE(Category);
    if (!pX509 || pX509->info->validity == nullptr) {
        return {};
    }
    return QOpenSSL::ASNGetDateTime(pX509->info->validity->notAfter);
}

std::uint32_t QACertificate::getHolder(QStringList& codes, QStringList& texts) const
{
    TRACE_SCOPE(Category);
    // Entity names are preferred; only a holder without them falls back to the baseCertID, whose
    // issuer names are followed by one SerialCode entry carrying the serial.
    const X509AC_HOLDER* holder = pX509 ? pX509->info->holder : nullptr;
    if (holder != nullptr && holder->entity != nullptr) {
        QOpenSSL::get_GeneralNames(holder->entity, codes, texts);
        scope.result = 0;
        return 0;
    }
    if (holder != nullptr && holder->baseCertID != nullptr) {
        QOpenSSL::get_GeneralNames(holder->baseCertID->issuer, codes, texts);
        codes << QString::fromLatin1(SerialCode);
        texts << serialText(holder->baseCertID->serial);
        scope.result = 0;
        return 0;
    }
    // With no holder form present, the lists stay unchanged.
    scope.result = static_cast<int>(NothingToProcess);
    return NothingToProcess;
}

std::uint32_t QACertificate::getIssuer(QStringList& codes, QStringList& texts) const
{
    TRACE_SCOPE(Category);
    const X509AC_ISSUER* issuer = pX509 ? pX509->info->issuer : nullptr;
    // A v1Form issuer (which RFC 5755 forbids) is shown by its names.
    if (issuer != nullptr && issuer->type == 0 && sk_GENERAL_NAME_num(issuer->d.v1Form) > 0) {
        QOpenSSL::get_GeneralNames(issuer->d.v1Form, codes, texts);
        scope.result = 0;
        return 0;
    }
    // Type 1 selects the v2Form branch of the union; its issuer names are used first and its
    // baseCertID only when there are none.
    const X509AC_V2FORM* form = issuer != nullptr && issuer->type == 1 ? issuer->d.v2Form : nullptr;
    if (form != nullptr && sk_GENERAL_NAME_num(form->issuer) > 0) {
        QOpenSSL::get_GeneralNames(form->issuer, codes, texts);
        scope.result = 0;
        return 0;
    }
    if (form != nullptr && form->baseCertID != nullptr) {
        QOpenSSL::get_GeneralNames(form->baseCertID->issuer, codes, texts);
        codes << QString::fromLatin1(SerialCode);
        texts << serialText(form->baseCertID->serial);
        scope.result = 0;
        return 0;
    }
    scope.result = static_cast<int>(NothingToProcess);
    return NothingToProcess;
}

QString QACertificate::getHolder_entityName() const
{
    TRACE_SCOPE(Category);
    const X509AC_HOLDER* holder = pX509 ? pX509->info->holder : nullptr;
    if (holder == nullptr || holder->entity == nullptr) {
        return {};
    }
    QStringList codes;
    QStringList texts;
    QOpenSSL::get_GeneralNames(holder->entity, codes, texts);
    // Only the first general name is shown; a holder whose entity yields no names shows the
    // translated "Invalid entity name".
    return texts.isEmpty() ? QCoreApplication::translate("QACertificate", "Invalid entity name")
                           : texts.first();
}

QString QACertificate::getHolder_baseCertificateID() const
{
    TRACE_SCOPE(Category);
    const X509AC_HOLDER* holder = pX509 ? pX509->info->holder : nullptr;
    if (holder == nullptr || holder->baseCertID == nullptr) {
        return {};
    }
    return serialText(holder->baseCertID->serial);
}

QByteArray QACertificate::getOwner() const
{
    const X509AC_HOLDER* holder = pX509 ? pX509->info->holder : nullptr;
    if (holder != nullptr && holder->entity != nullptr) {
        // toLatin1 replaces characters outside Latin-1 with '?'; with no holder form at all, the
        // owner is the literal "User".
        return getHolder_entityName().toLatin1();
    }
    if (holder != nullptr && holder->baseCertID != nullptr) {
        return getHolder_baseCertificateID().toLatin1();
    }
    return QByteArrayLiteral("User");
}

const STACK_OF(X509_EXTENSION) * QACertificate::extensions() const
{
    // The stack may be null; sk_X509_EXTENSION_num then returns -1, so the loops over it run zero
    // times.
    return pX509 ? pX509->info->extensions : nullptr;
}

QByteArray QACertificate::getFriendlyName() const
{
    TRACE_SCOPE(Category);
    const STACK_OF(X509_EXTENSION)* list = extensions();
    for (int i = 0; i < sk_X509_EXTENSION_num(list); ++i) {
        const X509_EXTENSION* extension = sk_X509_EXTENSION_value(list, i);
        const ASN1_OBJECT* object = X509_EXTENSION_get_object(const_cast<X509_EXTENSION*>(extension));
        // An extension counts if it has the PKCS#9 friendlyName NID or the dotted OID; only PKCS#9
        // matches are logged.
        const bool pkcs9 = OBJ_obj2nid(object) == NID_friendlyName;
        if (!pkcs9 && QOpenSSL::ASNOBJECT_stringToASNBuffer(object) != FriendlyNameOid) {
            continue;
        }
        bool constructed = false;
        QByteArray name;
        // An unparsable or constructed value is passed over and the search goes on; the first
        // primitive one is returned as its raw content bytes, with no decoding of the string type.
        if (!innerTlv(X509_EXTENSION_get_data(const_cast<X509_EXTENSION*>(extension)), constructed, name) ||
            constructed) {
            if (pkcs9) {
                LOG_DEBUG << "Friendly Name not recognize.";
            }
            continue;
        }
        if (pkcs9) {
            LOG_DEBUG << "Friendly Name = " << name;
        }
        return name;
    }
    return {};
}

QByteArray QACertificate::getUrlOCSP() const
{
    TRACE_SCOPE(Category);
    const STACK_OF(X509_EXTENSION)* list = extensions();
    QString url;
    // The outer loop stops after the first access-information extension that yields a URL; within
    // that extension the inner loop goes on, so of two OCSP entries A then B, the URL is B.
    for (int i = 0; url.isEmpty() && i < sk_X509_EXTENSION_num(list); ++i) {
        X509_EXTENSION* extension = sk_X509_EXTENSION_value(list, i);
        if (OBJ_obj2nid(X509_EXTENSION_get_object(extension)) != NID_info_access) {
            continue;
        }
        // A value that does not parse gives null, so the inner loop runs zero times; its error is
        // cleared here.
        const AuthorityInfoAccessPtr access(static_cast<AUTHORITY_INFO_ACCESS*>(X509V3_EXT_d2i(extension)));
        ERR_clear_error();
        for (int k = 0; k < sk_ACCESS_DESCRIPTION_num(access.get()); ++k) {
            const ACCESS_DESCRIPTION* description = sk_ACCESS_DESCRIPTION_value(access.get(), k);
            if (OBJ_obj2nid(description->method) != NID_ad_OCSP) {
                continue;
            }
            QStringList codes;
            QStringList texts;
            QOpenSSL::get_GeneralName(description->location, codes, texts);
            if (!texts.isEmpty() && !texts.first().isEmpty()) {
                url = texts.first();
            }
        }
    }
    if (url.isEmpty()) {
        return {};
    }
    // The URL is turned into bytes by the local 8-bit encoding of this computer.
    const QByteArray local = url.toLocal8Bit();
    LOG_DEBUG << "URL: " << local;
    return local;
}

int QACertificate::getAttributesNumber() const
{
    return pX509 ? sk_X509_ATTRIBUTE_num(pX509->info->attributes) : 0;
}

X509_ATTRIBUTE* QACertificate::getAttribute(int i) const
{
    // Any index is accepted; one outside the list gives null, which the callers map to 0 values or
    // empty results.
    if (!pX509 || i < 0 || i >= sk_X509_ATTRIBUTE_num(pX509->info->attributes)) {
        return nullptr;
    }
    return sk_X509_ATTRIBUTE_value(pX509->info->attributes, i);
}

int QACertificate::getAttributeValuesNumber(int i) const
{
    const X509_ATTRIBUTE* attribute = getAttribute(i);
    return attribute == nullptr ? 0 : X509_ATTRIBUTE_count(attribute);
}

int QACertificate::getAttributeNID(int i) const
{
    const X509_ATTRIBUTE* attribute = getAttribute(i);
    int nid = attribute == nullptr
                  ? NID_undef
                  : OBJ_obj2nid(X509_ATTRIBUTE_get0_object(const_cast<X509_ATTRIBUTE*>(attribute)));
    // Every OID that OpenSSL has no NID for maps to NID_unknownAttribute, so callers get one
    // number for all of them.
    if (nid == NID_undef) {
        nid = NID_unknownAttribute;
    }
    LOG_DEBUG << "NID: " << nid;
    return nid;
}

QString QACertificate::getAttributeOid(int i) const
{
    X509_ATTRIBUTE* attribute = getAttribute(i);
    if (attribute == nullptr) {
        return {};
    }
    return QString::fromLatin1(QOpenSSL::ASNOBJECT_stringToASNBuffer(X509_ATTRIBUTE_get0_object(attribute)));
}

QByteArray QACertificate::getAttributeValue(int i, int j) const
{
    // The DER of value j, whole with its tag and length; empty when the attribute or the value
    // does not exist.
    return typeDer(attributeValue(getAttribute(i), j));
}

std::uint32_t QACertificate::getAttributes(QStringList& codes, QStringList& texts, QStringList& subCodes,
                                           QStringList& subTexts, int i, int nid) const
{
    TRACE_SCOPE(Category);
    X509_ATTRIBUTE* attribute = getAttribute(i);
    // A missing attribute gives a count of 0, so the loops below run zero times.
    const int count = attribute == nullptr ? 0 : X509_ATTRIBUTE_count(attribute);
    switch (nid) {
    case NID_id_aca_authenticationInfo:
        // For each value that parses: its index goes to codes; the ident names, a ServiceCode
        // marker with empty text, and the service names go to the sub lists; AuthInfoCode is added
        // when authInfo is present. A value that does not parse adds nothing.
        for (int k = 0; k < count; ++k) {
            const SvceAuthInfoPtr info(
                decodeValue<SvceAuthInfo>(attributeValue(attribute, k), ASN1_ITEM_rptr(SvceAuthInfo)));
            if (!info) {
                LOG_DEBUG << "Not possible to parse attribute.";
                continue;
            }
            codes << QString::fromLatin1(ValueIndexCode);
            texts << QString::number(k);
            QOpenSSL::get_GeneralName(info->ident, subCodes, subTexts);
            subCodes << QString::fromLatin1(ServiceCode);
            subTexts << QString();
            QOpenSSL::get_GeneralName(info->service, subCodes, subTexts);
            if (info->authInfo != nullptr) {
                codes << QString::fromLatin1(AuthInfoCode);
                texts << presentText();
            }
        }
        break;
    case NID_id_aca_accessIdentity:
        for (int k = 0; k < count; ++k) {
            // Unlike authenticationInfo, the index is added before parsing, so a value that does
            // not parse still shows its index with no further entries.
            codes << QString::fromLatin1(ValueIndexCode);
            texts << QString::number(k);
            const SvceAuthInfoPtr info(
                decodeValue<SvceAuthInfo>(attributeValue(attribute, k), ASN1_ITEM_rptr(SvceAuthInfo)));
            if (!info) {
                LOG_DEBUG << "Not possible to parse attribute.";
                continue;
            }
            codes << QString::fromLatin1(IdentCode);
            texts << (info->ident != nullptr ? presentText()
                                             : QCoreApplication::translate("QACertificate", "Not Present"));
            subCodes << QString::fromLatin1(ServiceCode);
            subTexts << presentText();
            QOpenSSL::get_GeneralName(info->service, subCodes, subTexts);
            if (info->authInfo != nullptr) {
                // authInfo in an access identity is only logged; the lists show nothing of it.
                LOG_DEBUG << "Present...is an error! it should not be present.";
            }
        }
        break;
    case NID_id_aca_chargingIdentity:
    case NID_id_aca_group: {
        // Only the first value is decoded; with no value, typeDer gives empty, decoding gives
        // null, and only the log line follows.
        const IetfAttrSyntaxPtr syntax(
            decodeValue<IetfAttrSyntax>(attributeValue(attribute, 0), ASN1_ITEM_rptr(IetfAttrSyntax)));
        if (!syntax) {
            LOG_DEBUG << (nid == NID_id_aca_chargingIdentity
                              ? "chargingIdentity, Not possible to parse attribute."
                              : "Not possible to parse attribute. NID_id_aca_group. ietfattrsyntax is NULL.");
            break;
        }
        if (syntax->policyAuthority != nullptr) {
            codes << QString::fromLatin1(PolicyAuthorityCode);
            // A charging identity shows "Present" beside its policy authority; a group shows an
            // empty text there.
            texts << (nid == NID_id_aca_chargingIdentity ? presentText() : QString());
            QOpenSSL::get_GeneralNames(syntax->policyAuthority, subCodes, subTexts);
        }
        // One IetfValueCode entry per value, in the order of the SEQUENCE.
        for (int k = 0; k < sk_IetfAttrSyntaxV_num(syntax->values); ++k) {
            codes << QString::fromLatin1(IetfValueCode);
            texts << ietfValueText(sk_IetfAttrSyntaxV_value(syntax->values, k));
        }
        break;
    }
    default:
        // Any other attribute shows only its first value, as hex of its whole DER including tag
        // and length.
        if (count > 0) {
            codes << QString::fromLatin1(OtherAttributeCode);
            texts << toColonHex(typeDer(attributeValue(attribute, 0)));
        }
        break;
    }
    // Returns 0 in every case, including values that did not parse.
    scope.result = 0;
    return 0;
}

std::uint32_t QACertificate::getRole(QStringList& codes, QStringList& texts, QStringList& authorityCodes,
                                     QStringList& authorityTexts, X509_ATTRIBUTE* attribute, int j) const
{
    // Decodes value j as a RoleSyntax; the role name goes to codes and texts and the role
    // authority names to their own lists, so a caller can tell them apart.
    const RoleSyntaxPtr role(
        decodeValue<RoleSyntax>(attributeValue(attribute, j), ASN1_ITEM_rptr(RoleSyntax)));
    if (!role) {
        LOG_FATAL << "Error in initalization of the variables = " << oldestErrorText();
        LOG_DEBUG << "Not possible to parse attribute.";
        ERR_clear_error();
        // A value that does not parse also returns 0, with every list unchanged.
        return 0;
    }
    if (role->roleName != nullptr) {
        QOpenSSL::get_GeneralName(role->roleName, codes, texts);
        if (!texts.isEmpty()) {
            LOG_DEBUG << "Last Role = " << texts.last();
        }
    } else {
        LOG_DEBUG << "Role Name isn't present.";
    }
    if (role->roleAuthority != nullptr) {
        QOpenSSL::get_GeneralNames(role->roleAuthority, authorityCodes, authorityTexts);
    } else {
        LOG_DEBUG << "Role Authotrity isn't present.";
    }
    return 0;
}

std::uint32_t QACertificate::getHolderData(QStringList& codes, QStringList& texts, X509_ATTRIBUTE* attribute,
                                           int j) const
{
    LOG_DEBUG << "Number of HolderData values: "
              << (attribute == nullptr ? 0 : X509_ATTRIBUTE_count(attribute));
    // The value is a SET OF GeneralName; read as the SEQUENCE OF that GeneralNames is, on a copy so
    // the held certificate (and its signature) stays as it is.
    QByteArray der = typeDer(attributeValue(attribute, j));
    GeneralNamesPtr names;
    if (!der.isEmpty()) {
        // Only the tag byte changes, and its length bytes stay the same: 31 0A ... becomes 30 0A
        // ..., which d2i_GENERAL_NAMES reads.
        der[0] = 0x30;
        const auto* in = reinterpret_cast<const unsigned char*>(der.constData());
        names.reset(d2i_GENERAL_NAMES(nullptr, &in, der.size()));
    }
    if (!names) {
        LOG_FATAL << "Error in initalization of the variables = " << oldestErrorText();
        LOG_DEBUG << "Not possible to parse attribute.";
        ERR_clear_error();
        // A value that does not parse returns 0 with the lists unchanged, as in getRole.
        return 0;
    }
    QOpenSSL::get_GeneralNames(names.get(), codes, texts);
    return 0;
}

int QACertificate::getExtensionsNumber() const
{
    // A null stack counts as -1 and is reported as 0.
    return sk_X509_EXTENSION_num(extensions()) > 0 ? sk_X509_EXTENSION_num(extensions()) : 0;
}

std::uint32_t QACertificate::getExtension(QStringList& names, QStringList& values, int i) const
{
    TRACE_SCOPE(Category);
    const STACK_OF(X509_EXTENSION)* list = extensions();
    X509_EXTENSION* extension =
        i >= 0 && i < sk_X509_EXTENSION_num(list) ? sk_X509_EXTENSION_value(list, i) : nullptr;
    bool constructed = false;
    QByteArray content;
    // Only primitive values are shown; a value that does not parse, a constructed one (SEQUENCE or
    // SET), or an index outside the list returns NothingToProcess with the lists unchanged.
    if (extension == nullptr || !innerTlv(X509_EXTENSION_get_data(extension), constructed, content) ||
        constructed) {
        scope.result = static_cast<int>(NothingToProcess);
        return NothingToProcess;
    }
    const ASN1_OBJECT* object = X509_EXTENSION_get_object(extension);
    const int nid = OBJ_obj2nid(object);
    const QString dotted = QString::fromLatin1(QOpenSSL::ASNOBJECT_stringToASNBuffer(object));
    const char* longName = OBJ_nid2ln(nid);
    // OBJ_nid2ln gives "undefined" for NID_undef, so an OID without a NID is named by its dotted
    // form instead.
    const QString name =
        longName == nullptr || qstrcmp(longName, "undefined") == 0 ? dotted : QString::fromLatin1(longName);
    names << name;
    // The content is shown as text up to its first NUL, whatever string type its tag names.
    values << textUpToZero(content);
    LOG_DEBUG << "Extension name: " << name;
    LOG_DEBUG << "Extension ID: " << nid;
    LOG_DEBUG << "OID: " << dotted;
    scope.result = 0;
    return 0;
}

// The result is inverted: 0 when the candidate's public key verifies the signature over the
// certificate's info, 1 otherwise. No certificate, a null or empty candidate, or a candidate
// without a key all give 1.
int QACertificate::isCACertificate(QCertificate* candidate) const
{
    TRACE_SCOPE(Category);
    if (!pX509) {
        LOG_DEBUG << "pX509 is NULL";
        return 1;
    }
    EVP_PKEY* key =
        candidate != nullptr && !candidate->isEmpty() ? X509_get0_pubkey(candidate->getX509()) : nullptr;
    if (key == nullptr) {
        ERR_clear_error();
        return 1;
    }
    // ASN1_item_verify returns 1 only when the signature verifies; 0 and -1 both fall through to
    // the refusal.
    if (ASN1_item_verify(ASN1_ITEM_rptr(X509AC_INFO), pX509->algor, pX509->signature, pX509->info, key) ==
        1) {
        return 0;
    }
    LOG_FATAL << "Certificate is not CA " << oldestErrorText();
    ERR_clear_error();
    return 1;
}

std::uint32_t QACertificate::verifyCertificate() const
{
    TRACE_SCOPE(Category);
    // A null stack counts as -1, so having no CA list and having an empty one both end in
    // OcspNoIssuer.
    const int carried = sk_X509_num(caCertificates.get());
    if (carried <= 0) {
        LOG_WARN
            << "It was not possible verify the certificate against ocsp, because the CA Certificate was not "
               "found";
        scope.result = static_cast<int>(OcspNoIssuer);
        return OcspNoIssuer;
    }
    LOG_DEBUG << "The stack of AC certificates has = " << carried << " certificates.";
    // The last entry is the first CA added, since addCACertificate inserts each new one at the
    // front.
    X509* issuer = sk_X509_value(caCertificates.get(), carried - 1);
    OcspCheckRequest request;
    // Gives every store field its starting value before the fields below replace some of them.
    QOpenSSL::spc_init_x509store(request.store);
    request.url = getUrlOCSP();
    request.attributeCertificate = pX509.get();
    request.issuer = issuer;
    // The responder's signature is verified against this issuer alone, passed as text in
    // FormatBundle.
    request.store.caFileText = QOpenSSL::X509ToBuffer(issuer, FormatBundle);
    // Kind 2 makes the check read the attributeCertificate field, not the certificate field.
    const std::uint32_t result = QOpenSSL::spc_verify_via_ocsp(&request, OcspCheckAttributeCertificate);
    scope.result = static_cast<int>(result);
    return result;
}

std::uint32_t QACertificate::validate() const
{
    TRACE_SCOPE(Category);
    std::uint32_t result = verifyCertificate();
    // Any answer but OcspGood, a revocation or a connection failure among them, is returned as it
    // is, and no path check runs.
    if (result != OcspGood) {
        scope.result = static_cast<int>(result);
        return result;
    }
    X509StorePtr store(X509_STORE_new());
    X509StoreCtxPtr context(X509_STORE_CTX_new());
    // Only entry 0 (the newest CA) is trusted by the store; the whole list is passed as untrusted
    // certificates. The && chain stops at the first failure, and any failure returns
    // NothingToProcess.
    const bool ready = pX509 && store && context &&
                       X509_STORE_add_cert(store.get(), sk_X509_value(caCertificates.get(), 0)) == 1 &&
                       X509_STORE_CTX_init(context.get(), store.get(), nullptr, caCertificates.get()) == 1;
    if (!ready) {
        ERR_clear_error();
        scope.result = static_cast<int>(NothingToProcess);
        return NothingToProcess;
    }
    const int check = verifyAttributeCertificate(context.get(), pX509.get());
    // AcCheckOk becomes OcspGood, so success has one code across both stages; any other check
    // number is returned unchanged.
    result = check == AcCheckOk ? static_cast<std::uint32_t>(OcspGood) : static_cast<std::uint32_t>(check);
    scope.result = static_cast<int>(result);
    return result;
}
