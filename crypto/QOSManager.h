#pragma once

#include "crypto/LibraryInfo.h"
#include "crypto/OSInformation.h"
#include "crypto/SmartCardInfo.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>
#include <string>

class StoreCertificateSummary;
class QDigitalID;
class QSystemCertificate;
class TokenCertificateLookup;

namespace wincrypt_compat {
struct CERT_CONTEXT;
struct CertStoreState;
}

// The services the program asks of the operating system, all static and stateless.
class QOSManager
{
public:
    // --- Registry, smart-card and system information --------------------------------------------
    // Registry reads go to the middleware's product key, HKEY_LOCAL_MACHINE
    // "SOFTWARE\Wow6432Node\Brondel\Tarnwick\2.0", in the 32-bit view.

    // A REG_SZ or REG_EXPAND_SZ value (unexpanded); empty when missing. Another type logs an error
    // (InvalidFormat) and gives an empty text.
    static QString getStringInRegistry(const char* valueName);
    // A REG_DWORD value; 0 when missing. Another type logs an error (InvalidFormat) and gives 0.
    static unsigned getIntegerInRegistry(const char* valueName);

    // Appends one record per subkey of the product key's "Cards" (atr = "Mask", atrMask = "Model",
    // at most 16 bytes each). A value that cannot be read is logged and left empty. 0 after a
    // complete walk (also when the key is missing), else the status that cut the walk short.
    static int enumerateProductSmartCards(QVector<SmartCardInfo>& cards);
    // The same over "...\Microsoft\Cryptography\Calais\SmartCards": "ATR" and "ATRMask" (at most
    // MAX_ATR_SIZE bytes each) and "Crypto Provider".
    static int enumerateSupportedSmartCards(QVector<SmartCardInfo>& cards);

    // 0 with the ATR of the card in the named reader, else 1 (`atr` then unchanged). Names longer
    // than 199 characters or holding a NUL are refused rather than cut.
    static int getSmartCardInfo(QString readerName, QByteArray& atr);

    // Appends one record per component file of the middleware, looked for in the system directory.
    // Returns 0.
    static int enumerateLibrariesInfos(QVector<LibraryInfo>& libraries);

    // 0 with name, kernel version and architecture; 1 when the system cannot be asked.
    static int getOSInformation(OSInformation& information);

    // --- Certificate stores ---------------------------------------------------------------------
    // The "MY", "CA" and "ROOT" stores of the current user and the local machine. Operations that
    // look in both locations take the current user's store first. `tokenCache` may be null.

    // Appends a record for each "MY" certificate of both locations, each certificate once (the
    // current user's copy wins). The list owns the records. Returns 0.
    static std::uint32_t enumerateSystemCertificates(QList<QSystemCertificate*>& list,
                                                     TokenCertificateLookup* tokenCache);
    // What the Digital IDs list shows of the same certificates, in the same order, each handed to
    // `take` as it is read. No certificate is decoded again or copied: the texts are read from the
    // stores' decoded certificates and the bytes are shared with them. Returns 0.
    static std::uint32_t listPersonalCertificates(TokenCertificateLookup* tokenCache,
                                                  const std::function<void(StoreCertificateSummary&&)>& take);
    // Appends a CA record (with the name of the store that holds it) for each certificate above the
    // current user's "MY" certificate with that SHA-1 in its chain. 0, or 0x80001000 when the
    // certificate is not there.
    static std::uint32_t enumerateSystemCACertificates(QByteArray sha1, QList<QSystemCertificate*>& list,
                                                       TokenCertificateLookup* tokenCache);
    // The certificates (DER) of the "ROOT" stores of both locations: the roots the user trusts.
    static QList<QByteArray> trustedRootCertificates();
    // The translated name of the CA store ("ROOT" before "CA") that holds the certificate, as
    // UTF-8; empty when neither does.
    static QByteArray findSystemCertificate(const wincrypt_compat::CERT_CONTEXT* context);
    // The current user's "MY" certificate with that SHA-1 and its private key, as a digital ID:
    // 0; 0x80001000 (not in the store), 0x80001009 (no private key), 0x80001008 (the key may not be
    // exported, or the export failed).
    static std::uint32_t findSystemDigitalID(QByteArray sha1, QDigitalID* out);

    // --- Software keys and signing --------------------------------------------------------------

    // Signs the term with the key of the "MY" certificate with that SHA-1 (current user, then local
    // machine), first rebinding a certificate of another provider type to the RSA/AES provider.
    // 0, 0x80001000, 0x8000101C or a code of signData; `signature` is replaced by what signData
    // produced once it ran. `certificate` is not used.
    static std::uint32_t signTerm(std::string term, std::string& signature, QByteArray certificate,
                                  QByteArray sha1);
};

// The version of a component file as "a.b.c.d"; empty when it has none.
QString getLibraryVersion(QString path);

// --- Certificate stores (shared by the readers, the writers and the key services) ---------------

// Hands the current user's and then the local machine's system store of that name (such as u"MY")
// to `visit` with its location, passing over one that does not open, until `visit` returns true.
// True when it did.
bool visitSystemStores(
    const char16_t* name,
    const std::function<bool(wincrypt_compat::CertStoreState* store, std::uint32_t location)>& visit);

// Each certificate of the current user's and then the local machine's system store of that name.
void forEachSystemStoreCertificate(
    const char16_t* name, const std::function<void(const wincrypt_compat::CERT_CONTEXT* context)>& visit);

// Whether a key of this computer is bound to the certificate: its binding names a container of the
// default provider of its type that holds the key.
bool hasComputerKey(const wincrypt_compat::CERT_CONTEXT* context);

// The record of a store certificate, owned by the caller; null when the certificate cannot be read.
QSystemCertificate* getSystemCertificate(const wincrypt_compat::CERT_CONTEXT* context, bool isCA,
                                         TokenCertificateLookup* tokenCache);

// Logs the last store or key error after `message` and returns its code; 0x80004005 when the
// failing call left no code, so a failure never reads as success.
std::uint32_t printLastError(QString message);

enum class KeyProviderField
{
    ContainerName,
    ProviderName,
    ProviderType, // decimal text
    KeySpec,      // decimal text
};

// One field of the certificate's key binding; empty when it has none.
QString getKeyProviderInfoField(const wincrypt_compat::CERT_CONTEXT* context, KeyProviderField field);

// The certificate's name of that type; empty when it has none.
QString readCertificateContextString(const wincrypt_compat::CERT_CONTEXT* context, const char* typeParameter,
                                     std::uint32_t flags, std::uint32_t nameType);

// --- Certificate store writers -------------------------------------------------------------------
// Each returns 0 or the code of the step that failed. A certificate that is already stored counts
// as success. Names of more than 255 characters (or holding a NUL) are refused with 87.

// Puts a token certificate into the current user's "MY", bound to the token's container in the
// named provider, replacing an earlier copy and its binding.
std::uint32_t registerCertificateInStore(QByteArray der, QString containerName, QString providerName);
// Puts a CA certificate into the current user's "ROOT" (rootStore) or "CA" store. These are
// keystead's own stores: nothing here touches the system's trust settings.
std::uint32_t setCaCertificateInRootStore(QByteArray der, bool rootStore);
// Puts an enrolled certificate into the current user's "MY", bound to the software key container,
// unless the store holds the same or a newer copy.
std::uint32_t setCertificateInMyStore(QByteArray der, QString containerName);

// --- Software keys and signing -------------------------------------------------------------------

// Opens or creates the container of the RSA/AES provider, takes its signature key or makes an
// exportable one of `bits` bits, and appends the big-endian modulus and public exponent. 0 or the
// failing step's code; an existing key of another size gives 0x80090004 (it is not reused).
std::uint32_t generatekeyPair(QList<QByteArray>& out, unsigned bits, QString containerName);
// Hashes (SHA-1 for PROV_RSA_FULL, else SHA-256) and signs with the container's key, checks the
// signature with the exported public key and appends it most significant byte first. An empty
// provider name selects the default provider of the type. 0 or the failing step's code.
std::uint32_t signData(QByteArray data, QByteArray& signature, QString containerName, QString providerName,
                       unsigned providerType, unsigned keySpec);
// Rebinds the certificate's key to the Microsoft RSA/AES provider (type 24), keeping container
// and key spec; on a store's certificate the change is stored. True when it was.
bool setKeyProviderToEnhancedRsaAes(const wincrypt_compat::CERT_CONTEXT* context);
