// The store readers of QOSManager and the helpers that the writers and key services share.

#include "crypto/QOSManager.h"

#include "common/KeylessCertificate.h"
#include "crypto/CertStorePtr.h"
#include "crypto/QDigitalID.h"
#include "crypto/QOpenSSL.h"
#include "crypto/QSystemCertificate.h"
#include "crypto/StoreCertificateSummary.h"
#include "crypto/TokenCertificateLookup.h"
#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMultiHash>
#include <QSet>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace wc = wincrypt_compat;

namespace {

// Reads certificates from the "MY", "CA" and "ROOT" system stores of the current user and the
// local machine and turns them into QSystemCertificate records or list summaries. It also holds
// the error reporting, name reading and key-binding checks that the writers and key services
// share. Store access goes through visitSystemStores, which tries the current user before the
// local machine, and forEachSystemStoreCertificate, which walks every certificate of each store it
// opens. The "MY" readers look each certificate up by digest in an optional token cache to take
// its labels, and test its key binding with hasComputerKey. findSystemDigitalID exports one
// certificate with its private key as PKCS#12 under a random one-time password and opens that into
// a QDigitalID.
constexpr int Category = ModeExpert;

const char16_t MyStore[] = u"MY";
const char16_t CaStore[] = u"CA";
const char16_t RootStore[] = u"ROOT";

// extraFlags is ORed into the location. The default encoding is 0.
CertStorePtr openSystemStore(const char16_t* name, wc::DWORD location, wc::DWORD encoding = 0,
                             wc::DWORD extraFlags = 0)
{
    return CertStorePtr(
        wc::CertOpenStore(wc::CERT_STORE_PROV_SYSTEM_W, encoding, nullptr, location | extraFlags, name));
}

// Finds the first certificate whose SHA-1 hash equals the given bytes; an empty holder means none
// matched or the search failed. The blob only points into sha1, which outlives the call.
CertContextPtr findBySha1(wc::CertStoreState* store, const QByteArray& sha1)
{
    const wc::CRYPT_HASH_BLOB blob{static_cast<wc::DWORD>(sha1.size()),
                                   reinterpret_cast<const wc::BYTE*>(sha1.constData())};
    return CertContextPtr(wc::CertFindCertificateInStore(
        store, wc::X509_ASN_ENCODING | wc::PKCS_7_ASN_ENCODING, 0, wc::CERT_FIND_SHA1_HASH, &blob, nullptr));
}

// No terminator is added here; std::u16string keeps one after its data, so c_str() gives a
// terminated wide string.
std::u16string wideOf(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

// A password that exists for one export and re-import only; it never leaves the process.
QString transferPassword()
{
    // Sixteen random bytes become a 32-character lowercase hex password. A failed RAND_bytes
    // returns an empty string, which findSystemDigitalID treats as a failure, and the raw bytes
    // are wiped once the hex text exists.
    unsigned char random[16];
    if (RAND_bytes(random, sizeof(random)) != 1) {
        return {};
    }
    const QString password =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(random), 16).toHex());
    OPENSSL_cleanse(random, sizeof(random));
    return password;
}

} // namespace

// The current user is always visited before the local machine. A store that cannot be opened is
// skipped without logging, and the walk stops at the first visit that returns true, which is also
// the result.
bool visitSystemStores(const char16_t* name,
                       const std::function<bool(wc::CertStoreState* store, std::uint32_t location)>& visit)
{
    for (const wc::DWORD location :
         {wc::CERT_SYSTEM_STORE_CURRENT_USER, wc::CERT_SYSTEM_STORE_LOCAL_MACHINE}) {
        const CertStorePtr store = openSystemStore(name, location);
        if (store && visit(store.get(), location)) {
            return true;
        }
    }
    return false;
}

void forEachSystemStoreCertificate(const char16_t* name,
                                   const std::function<void(const wc::CERT_CONTEXT* context)>& visit)
{
    // The visitor returns false so that both locations are always walked; a certificate present in
    // both stores reaches visit twice.
    visitSystemStores(name, [&](wc::CertStoreState* store, std::uint32_t) {
        const wc::CERT_CONTEXT* context = nullptr;
        // Each call is given the previous context, as the enumeration requires, and the loop ends
        // when it returns null.
        while ((context = wc::CertEnumCertificatesInStore(store, context)) != nullptr) {
            visit(context);
        }
        return false;
    });
}

// Reads the thread's last error and logs it in hex after the message. It then logs the text
// errorText gives for that code, if any, and returns the code so that callers can use it as their
// result.
std::uint32_t printLastError(QString message)
{
    TRACE_SCOPE(Category);
    wc::DWORD code = wc::GetLastError();
    // A step that failed without leaving a code must still fail.
    if (code == wc::ERROR_SUCCESS) {
        code = wc::E_FAIL;
    }
    LOG_WARN << message << QString(" ERROR CryptoApi (0x%1).").arg(hexCode(code));
    const std::string text = wc::errorText(code);
    if (!text.empty()) {
        LOG_ERROR << QString::fromStdString(text);
    }
    scope.result = static_cast<int>(code);
    return code;
}

// Reads the key-provider property in two calls: the first, with a null buffer, learns its size,
// and the second fills a buffer of that size. A certificate without the property gives an empty
// string without logging.
QString getKeyProviderInfoField(const wc::CERT_CONTEXT* context, KeyProviderField field)
{
    wc::DWORD size = 0;
    if (!wc::CertGetCertificateContextProperty(context, wc::CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) {
        return {};
    }
    // Whole 64-bit words keep the structure at the start of the buffer aligned.
    std::vector<std::uint64_t> buffer((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t), 0);
    if (!wc::CertGetCertificateContextProperty(context, wc::CERT_KEY_PROV_INFO_PROP_ID, buffer.data(),
                                               &size)) {
        printLastError("It was not possible get the object property CERT_KEY_PROV_INFO_PROP_ID");
        return {};
    }
    const auto* info = reinterpret_cast<const wc::CRYPT_KEY_PROV_INFO*>(buffer.data());
    switch (field) {
    case KeyProviderField::ContainerName:
        // A null name pointer gives an empty string rather than a failure.
        return info->pwszContainerName != nullptr ? QString::fromUtf16(info->pwszContainerName) : QString();
    case KeyProviderField::ProviderName:
        return info->pwszProvName != nullptr ? QString::fromUtf16(info->pwszProvName) : QString();
    case KeyProviderField::ProviderType:
        // Numbers come back as decimal text, which is why hasComputerKey compares the type with
        // "1" and converts it back with toUInt.
        return QString::number(info->dwProvType);
    case KeyProviderField::KeySpec:
        return QString::number(info->dwKeySpec);
    }
    return {};
}

QString readCertificateContextString(const wc::CERT_CONTEXT* context, const char* typeParameter,
                                     std::uint32_t flags, std::uint32_t nameType)
{
    TRACE_SCOPE(Category);
    // Most names fit the first buffer: one call instead of asking for the length first.
    char16_t first[128];
    // The count includes the terminator, so a 10-character name returns 11, and 10 units are
    // copied below.
    const wc::DWORD written = wc::CertGetNameStringW(context, nameType, flags, typeParameter, first, 128);
    // Zero is a failure. An empty name returns 1 and so becomes an empty QString in the branch
    // below.
    if (written == 0) {
        return {};
    }
    // A count of 128 means the name may have been cut to fit, so its full length is asked for and
    // the name is read again.
    if (written < 128) {
        return QString::fromUtf16(first, static_cast<int>(written) - 1);
    }
    const wc::DWORD length = wc::CertGetNameStringW(context, nameType, flags, typeParameter, nullptr, 0);
    if (length == 0) {
        return {};
    }
    std::u16string buffer(length, u'\0');
    // The result of this call is not checked; the string is read up to its first NUL.
    wc::CertGetNameStringW(context, nameType, flags, typeParameter, buffer.data(), length);
    return QString::fromUtf16(buffer.c_str());
}

// Tells whether the container named by the certificate's key binding holds a key under the default
// provider of the binding's type.
bool hasComputerKey(const wc::CERT_CONTEXT* context)
{
    LOG_DEBUG << "Check if the Digital ID has a private key";
    // Most certificates have no binding: one look at the property says so.
    wc::DWORD size = 0;
    if (!wc::CertGetCertificateContextProperty(context, wc::CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) {
        return false;
    }
    const QString container = getKeyProviderInfoField(context, KeyProviderField::ContainerName);
    const QString providerType = getKeyProviderInfoField(context, KeyProviderField::ProviderType);
    const QString provider = getKeyProviderInfoField(context, KeyProviderField::ProviderName);
    const QString keySpec = getKeyProviderInfoField(context, KeyProviderField::KeySpec);
    // Only the container and the type are required. A missing key spec becomes 0 through toUInt in
    // CryptGetUserKey.
    if (container.isEmpty() || providerType.isEmpty()) {
        return false;
    }
    LOG_DEBUG << "Container Name: " << container;
    LOG_DEBUG << "Provider Name: " << provider;
    LOG_DEBUG << "Key Spec: " << keySpec;
    if (providerType == QLatin1String("1")) {
        LOG_INFO << "Provider Type: CALG_SHA1";
    } else {
        LOG_INFO << "Provider Type: CALG_SHA_256";
    }
    // The container is looked up in the default provider of its type, whatever provider the
    // binding names: a token's provider does not count as a key of this computer.
    const std::u16string containerName = wideOf(container);
    wc::HCRYPTPROV handle = nullptr;
    if (!wc::CryptAcquireContextW(&handle, containerName.c_str(), nullptr, providerType.toUInt(), 0)) {
        printLastError("[CAPI] Error while acquiring context.");
        return false;
    }
    // Both handles are kept in holders until the function returns.
    const CryptProviderPtr providerHandle(handle);
    LOG_INFO << "Get a handle to the provider with SUCCESS.";
    LOG_DEBUG << "Getting a key pair.";
    wc::HCRYPTKEY key = nullptr;
    if (!wc::CryptGetUserKey(providerHandle.get(), keySpec.toUInt(), &key)) {
        printLastError("[CAPI] Error while acquiring User Key.");
        return false;
    }
    const CryptKeyPtr keyHandle(key);
    LOG_INFO << "[CAPI] A signature key is available.";
    return true;
}

// Builds a record on the heap for one store certificate and hands ownership to the caller. A null
// context, or a certificate that cannot be opened, gives null.
QSystemCertificate* getSystemCertificate(const wc::CERT_CONTEXT* context, bool isCA,
                                         TokenCertificateLookup* tokenCache)
{
    TRACE_SCOPE(Category);
    if (context == nullptr) {
        return nullptr;
    }
    auto record = std::make_unique<QSystemCertificate>();
    const QByteArray encoded(reinterpret_cast<const char*>(context->pbCertEncoded),
                             static_cast<int>(context->cbCertEncoded));
    // Only an encoding of exactly X509_ASN_ENCODING is opened as a single certificate; X.509
    // combined with PKCS#7 is opened as a bundle.
    const int format =
        context->dwCertEncodingType == wc::X509_ASN_ENCODING ? FormatCertificate : FormatBundle;
    // The store decoded the certificate when it read it: taken as it is, not decoded again.
    X509Ptr decoded = format == FormatCertificate ? wc::CertDecodedCertificate(context) : nullptr;
    // adopt is given the decoded form together with the bytes, open only the bytes and the format;
    // any non-zero result drops the record.
    const std::uint32_t opened =
        decoded ? record->certificate->adopt(std::move(decoded), encoded) : record->certificate->open(encoded, format);
    if (opened != 0) {
        return nullptr;
    }
    record->isCA = isCA;
    record->hasCapiPrivateKey = hasComputerKey(context);
    // The digest is the key used for the token cache lookup below.
    record->digest = record->certificate->digest(1);
    const QSharedPointer<QSystemCertificate> cached =
        tokenCache != nullptr ? tokenCache->findCertificate(record->digest) : nullptr;
    // A certificate known to the token cache takes its label, token label, flags and slot from
    // there. Otherwise the token fields are zero, and the label is the store's display name.
    if (cached) {
        record->label = cached->label;
        record->tokenLabel = cached->tokenLabel;
        record->tokenFlags = cached->tokenFlags;
        record->slotId = cached->slotId;
    } else {
        record->tokenFlags = 0;
        record->slotId = 0;
        record->label = readCertificateContextString(context, nullptr, 0, wc::CERT_NAME_SIMPLE_DISPLAY_TYPE);
    }
    return record.release();
}

// Appends a record for each "MY" certificate of both locations. A record passes to the list only
// when add returns 0; otherwise the unique_ptr deletes it. Always returns 0, also when no store
// opens.
std::uint32_t QOSManager::enumerateSystemCertificates(QList<QSystemCertificate*>& list,
                                                      TokenCertificateLookup* tokenCache)
{
    TRACE_SCOPE(Category);
    UniqueCertificateList unique(list);
    forEachSystemStoreCertificate(MyStore, [&](const wc::CERT_CONTEXT* context) {
        std::unique_ptr<QSystemCertificate> record(getSystemCertificate(context, false, tokenCache));
        if (record && unique.add(record.get()) == 0) {
            record.release();
        }
    });
    scope.result = 0;
    return 0;
}

namespace {

// The list's texts of one store certificate; false when it cannot be read.
bool describe(const wc::CERT_CONTEXT* context, const QDate& today, StoreCertificateSummary& id)
{
    // The store's own decoded form is tried first.
    X509Ptr decoded = wc::CertDecodedCertificate(context);
    if (!decoded) {
        // A layer without the store's own decoding: the bytes are read here, without the key.
        const unsigned char* cursor = context->pbCertEncoded;
        decoded = KeylessCertificate::fromDer(&cursor, static_cast<long>(context->cbCertEncoded));
        if (!decoded) {
            return false;
        }
    }
    id.issuedTo = QCertificate::subjectLabelOf(decoded.get());
    id.issuedBy = QCertificate::issuerCommonNameOf(decoded.get());
    const QDateTime end = QOpenSSL::ASNGetDateTime(X509_get0_notAfter(decoded.get()));
    // daysToExpire counts calendar days between today and the local expiry date: a certificate
    // ending tomorrow at 00:30 gives 1 even though fewer than 24 hours remain. An invalid date
    // sets only the expiration text.
    if (end.isValid()) {
        const qint64 seconds = end.toSecsSinceEpoch();
        id.expiration = localDateTimeText(seconds);
        id.daysToExpire = static_cast<int>(today.daysTo(localDateOf(seconds)));
    } else {
        id.expiration = localDateTimeText(end);
    }
    // Reads the key binding and the display name straight from the store context.
    id.hasCapiPrivateKey = hasComputerKey(context);
    id.storeLabel = readCertificateContextString(context, nullptr, 0, wc::CERT_NAME_SIMPLE_DISPLAY_TYPE);
    if (id.storeLabel == id.issuedTo) {
        // One text for both, as most names are.
        id.storeLabel = id.issuedTo;
    }
    return true;
}

// One text for each of the texts that repeat across a store, such as its issuers' names.
const QString& shared(QSet<QString>& texts, const QString& text)
{
    // insert returns the element already in the set when an equal text is present, so equal issuer
    // names share one QString's data. The reference points into the set and is copied by the
    // caller at once.
    return *texts.insert(text);
}

} // namespace

// Calls take once for each distinct certificate in the "MY" stores of both locations, moving its
// summary in.
std::uint32_t QOSManager::listPersonalCertificates(TokenCertificateLookup* tokenCache,
                                                   const std::function<void(StoreCertificateSummary&&)>& take)
{
    TRACE_SCOPE(Category);
    // Dates follow the time zone as it is now; then each is converted without reading it again.
    tzset();
    const QDate today = localDateOf(QDateTime::currentSecsSinceEpoch());
    // Each certificate once, the current user's copy first: found by its digest, confirmed byte for
    // byte.
    QMultiHash<QByteArray, std::shared_ptr<const std::vector<unsigned char>>> listed;
    QSet<QString> issuers;
    forEachSystemStoreCertificate(MyStore, [&](const wc::CERT_CONTEXT* context) {
        StoreCertificateSummary id;
        unsigned char sha1[20];
        wc::DWORD length = sizeof(sha1);
        // The shared encoded bytes are what a later copy is compared against.
        id.encoded = wc::CertSharedEncoding(context);
        // A certificate whose bytes or SHA-1 property cannot be read is skipped.
        if (!id.encoded ||
            !wc::CertGetCertificateContextProperty(context, wc::CERT_SHA1_HASH_PROP_ID, sha1, &length)) {
            return;
        }
        id.digest = QByteArray(reinterpret_cast<const char*>(sha1), static_cast<int>(length));
        const auto same = listed.equal_range(id.digest);
        // An equal digest alone is not enough: only identical bytes count as a repeat, so two
        // different certificates with the same SHA-1 are both listed.
        if (std::any_of(same.first, same.second, [&](const auto& bytes) { return *bytes == *id.encoded; })) {
            return;
        }
        // A certificate that cannot be described is not recorded in listed, so a later copy of it
        // is tried again.
        if (!describe(context, today, id)) {
            return;
        }
        id.issuedBy = shared(issuers, id.issuedBy);
        const QSharedPointer<QSystemCertificate> cached =
            tokenCache != nullptr ? tokenCache->findCertificate(id.digest) : nullptr;
        // cached.data() is null when there is no cache or no entry for the digest.
        id.takePlace(cached.data());
        // The bytes are recorded before the move, which empties id.
        listed.insert(id.digest, id.encoded);
        take(std::move(id));
    });
    scope.result = 0;
    return 0;
}

namespace {

// The "ROOT" and "CA" stores of both locations, each opened when first asked for and kept for the
// lookups of one chain: reading a store's folder costs more than finding a certificate in it. A
// store that cannot be opened is tried again, and said so, at each lookup.
class CaStoreLookup
{
public:
    // The translated name of the store ("ROOT" before "CA") that holds the certificate, as UTF-8;
    // empty when neither does.
    QByteArray storeNameOf(const wc::CERT_CONTEXT* context)
    {
        TRACE_NAMED_SCOPE(Category, "findSystemCertificate", "QOSManager");
        struct Store
        {
            const char16_t* name;
            const char* displayName;
        };
        const Store stores[] = {
            {RootStore, QT_TRANSLATE_NOOP("QObject", "Trusted Root CA's")},
            {CaStore, QT_TRANSLATE_NOOP("QObject", "Intermediate CA's")},
        };
        // slot walks the four holders in a fixed order: ROOT user, ROOT machine, CA user, CA
        // machine, so a store gets the same slot at every lookup.
        int slot = 0;
        for (const Store& candidate : stores) {
            for (const wc::DWORD location :
                 {wc::CERT_SYSTEM_STORE_CURRENT_USER, wc::CERT_SYSTEM_STORE_LOCAL_MACHINE}) {
                CertStorePtr& store = m_opened[slot++];
                if (!store) {
                    store = openSystemStore(candidate.name, location);
                }
                if (!store) {
                    printLastError("[CAPI] CertOpenStore failed.");
                    continue;
                }
                // CERT_FIND_EXISTING matches a stored certificate equal to the given context.
                const CertContextPtr found(wc::CertFindCertificateInStore(
                    store.get(), wc::X509_ASN_ENCODING | wc::PKCS_7_ASN_ENCODING, 0, wc::CERT_FIND_EXISTING,
                    context, nullptr));
                if (!found) {
                    // Not in this store is the answer for every store but the one that holds it: only
                    // a lookup that could not be made is logged.
                    if (wc::GetLastError() != wc::CRYPT_E_NOT_FOUND) {
                        printLastError("[CAPI] CertFindCertificateInStore failed.");
                    }
                    continue;
                }
                // The first match in that order wins: a certificate held by the machine's ROOT
                // store and the user's CA store is reported as a trusted root.
                return QCoreApplication::translate("QObject", candidate.displayName).toUtf8();
            }
        }
        return {};
    }

private:
    // One holder per store and location, indexed by slot and filled by storeNameOf when first
    // needed.
    CertStorePtr m_opened[4];
};

} // namespace

// Finds the certificate with the given SHA-1 in the current user's "MY" store, builds its chain,
// and appends a record for each certificate above it, tagged with the CA store that holds it. A
// missing store or certificate returns NotInWindowsStore; a failed chain build is logged and
// returns 0 with nothing added.
std::uint32_t QOSManager::enumerateSystemCACertificates(QByteArray sha1, QList<QSystemCertificate*>& list,
                                                        TokenCertificateLookup* tokenCache)
{
    TRACE_SCOPE(Category);
    LOG_DEBUG << "Enumerating System CA Certificates...";
    const CertStorePtr store = openSystemStore(MyStore, wc::CERT_SYSTEM_STORE_CURRENT_USER);
    if (!store) {
        scope.result = static_cast<int>(NotInWindowsStore);
        return NotInWindowsStore;
    }
    LOG_DEBUG << QString("%1 store was open successfully").arg("MY");
    const CertContextPtr certificate = findBySha1(store.get(), sha1);
    if (!certificate) {
        scope.result = static_cast<int>(NotInWindowsStore);
        return NotInWindowsStore;
    }
    LOG_DEBUG << QString("It trying to find certificate in %1 store").arg("MY");
    // Only the size member is set; every other member is zero-initialised.
    const wc::CERT_CHAIN_PARA parameters{sizeof(wc::CERT_CHAIN_PARA)};
    const wc::CERT_CHAIN_CONTEXT* rawChain = nullptr;
    // A null engine selects the default chain engine, and the certificate's own store is passed as
    // the additional store to search.
    if (!wc::CertGetCertificateChain(nullptr, certificate.get(), nullptr, certificate->hCertStore,
                                     &parameters, 0, nullptr, &rawChain)) {
        printLastError("[CAPI] CertGetCertificateChain failed. ERROR CryptoApi (0x%1)");
        scope.result = 0;
        return 0;
    }
    const CertChainPtr chain(rawChain);
    // Only the first simple chain is read. Element 0 is the certificate itself, so the loop starts
    // at 1: a chain of three elements adds up to two records.
    const wc::CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    LOG_DEBUG << QString("It was found %1 certificates on chain").arg(simple->cElement - 1);
    // One lookup object serves the whole chain, so a store opened for one element is reused for
    // the next.
    CaStoreLookup caStores;
    for (wc::DWORD i = 1; i < simple->cElement; ++i) {
        LOG_DEBUG << "Load CA Certificate into QSystemCertificate object";
        const wc::CERT_CONTEXT* element = simple->rgpElement[i]->pCertContext;
        std::unique_ptr<QSystemCertificate> record(getSystemCertificate(element, true, tokenCache));
        if (!record) {
            continue;
        }
        record->systemStore = caStores.storeNameOf(element);
        // A return of 0 hands the record to the list; any other value leaves it to the unique_ptr,
        // which deletes it.
        if (addUniqueCertificate(list, record.get()) == 0) {
            record.release();
        }
    }
    scope.result = 0;
    return 0;
}

// Returns the DER bytes of every "ROOT" certificate of both locations, so a certificate held in
// both appears twice. The trace result is the count.
QList<QByteArray> QOSManager::trustedRootCertificates()
{
    TRACE_SCOPE(Category);
    QList<QByteArray> roots;
    forEachSystemStoreCertificate(RootStore, [&](const wc::CERT_CONTEXT* context) {
        roots.append(QByteArray(reinterpret_cast<const char*>(context->pbCertEncoded),
                                static_cast<int>(context->cbCertEncoded)));
    });
    scope.result = roots.size();
    return roots;
}

QByteArray QOSManager::findSystemCertificate(const wc::CERT_CONTEXT* context)
{
    // A new lookup is made for each call, so no opened store carries over from one call to the
    // next.
    return CaStoreLookup().storeNameOf(context);
}

// Exports the current user's "MY" certificate with the given SHA-1, together with its private key,
// as PKCS#12 and opens it into out. The steps run in order: find the certificate, acquire its key
// (NoPrivateKey on failure), copy it alone into a memory store, export, open.
std::uint32_t QOSManager::findSystemDigitalID(QByteArray sha1, QDigitalID* out)
{
    TRACE_SCOPE(Category);
    const auto finish = [&](std::uint32_t result) {
        scope.result = static_cast<int>(result);
        return result;
    };
    if (out == nullptr) {
        return finish(NothingToProcess);
    }
    const CertStorePtr store = openSystemStore(MyStore, wc::CERT_SYSTEM_STORE_CURRENT_USER);
    if (!store) {
        printLastError("[CAPI] CertOpenStore failed.");
        return finish(NotInWindowsStore);
    }
    const CertContextPtr certificate = findBySha1(store.get(), sha1);
    if (!certificate) {
        printLastError("[CAPI] CertFindCertificateInStore failed.");
        return finish(NotInWindowsStore);
    }

    LOG_DEBUG << "Check if the Digital ID has a private key";
    wc::HCRYPTPROV rawProvider = nullptr;
    wc::DWORD keySpec = 0;
    bool callerMustFree = false;
    if (!wc::CryptAcquireCertificatePrivateKey(certificate.get(), 0, nullptr, &rawProvider, &keySpec,
                                               &callerMustFree)) {
        printLastError("Error in CryptAcquireCertificatePrivateKey. Error = %1");
        return finish(NoPrivateKey);
    }
    // The provider is kept only when the call says the caller must free it; otherwise the holder
    // stays empty.
    const CryptProviderPtr provider(callerMustFree ? rawProvider : nullptr);

    // Exporting a memory store that holds only this certificate keeps the other "MY" certificates
    // out of the PKCS#12.
    const CertStorePtr memory(wc::CertOpenStore(wc::CERT_STORE_PROV_MEMORY, 0, nullptr, 0, nullptr));
    if (!memory || !wc::CertAddCertificateContextToStore(memory.get(), certificate.get(),
                                                         wc::CERT_STORE_ADD_USE_EXISTING, nullptr)) {
        printLastError("[CAPI] The memory store for the export could not be made.");
        return finish(KeyNotExportable);
    }
    const QString password = transferPassword();
    const std::u16string widePassword = wideOf(password);
    const wc::DWORD flags = wc::EXPORT_PRIVATE_KEYS | wc::PKCS12_INCLUDE_EXTENDED_PROPERTIES;
    wc::CRYPT_DATA_BLOB blob{0, nullptr};
    // An empty password from a failed random draw fails before any export. This first call, with a
    // null pbData, only sets cbData to the size needed.
    if (password.isEmpty() ||
        !wc::PFXExportCertStoreEx(memory.get(), &blob, widePassword.c_str(), nullptr, flags)) {
        printLastError("[CAPI] PFXExportCertStoreEx failed.");
        return finish(KeyNotExportable);
    }
    // The blob holds the private key: it is wiped before its memory is given back.
    std::vector<wc::BYTE> buffer(blob.cbData);
    // The deleter runs on every return below. Declared after buffer, it is destroyed first, so the
    // bytes are wiped while buffer still owns them.
    const std::unique_ptr<std::vector<wc::BYTE>, void (*)(std::vector<wc::BYTE>*)> wipe(
        &buffer, [](std::vector<wc::BYTE>* bytes) { OPENSSL_cleanse(bytes->data(), bytes->size()); });
    blob.pbData = buffer.data();
    if (!wc::PFXExportCertStoreEx(memory.get(), &blob, widePassword.c_str(), nullptr, flags)) {
        printLastError("[CAPI] PFXExportCertStoreEx failed.");
        return finish(KeyNotExportable);
    }
    // fromRawData does not copy: bytes points into buffer, which lives until after open returns.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(blob.pbData), static_cast<int>(blob.cbData));
    // Any non-zero result from open becomes KeyNotExportable.
    return finish(out->open(bytes, password) == 0 ? 0 : static_cast<std::uint32_t>(KeyNotExportable));
}
