/*
 * Provides Windows certificate store calls over OpenSSL: system stores are folders of .cer files
 * with .ini key bindings beside them, and memory stores live only in the process. Stores,
 * certificate contexts and chains are shared objects reached through handle tables; a context
 * holds its entry and its store, so both stay alive after CertCloseStore while the context is
 * open. Decoded certificates are kept per folder by file stamp and shared by every store that
 * reads the same file, while bindings, entries and reference counts change only under one layer
 * mutex. Chains are built from the current user's and local machine's ROOT, CA and MY stores plus
 * an optional extra store.
 */
#include "platform/certstore/CertStore.h"

#include "common/KeylessCertificate.h"
#include "common/OpenSslPtr.h"
#include "platform/certstore/HandleTable.h"
#include "platform/certstore/IssuerChecks.h"
#include "platform/certstore/KeyBindingFile.h"
#include "platform/certstore/KeyFiles.h"
#include "platform/certstore/StoreFiles.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace wincrypt_compat {

namespace {

// A larger .cer file fails to read and is skipped like a missing one; binding files have their own
// 64 KiB limit.
constexpr size_t MaxCertificateFileSize = 1024 * 1024;
// Counts the starting certificate too, so a chain holds at most ten elements.
constexpr DWORD MaxChainLength = 10;
// The low word of an encoding type names the certificate encoding; the high word may carry a
// message encoding, which is ignored.
constexpr DWORD CertEncodingMask = 0x0000FFFF;

// One certificate as read and decoded. Its bytes never change: a store file that changes is read
// anew into another one, so the stores opened before and after may share it.
struct StoredCertificate
{
    // Shared with whoever keeps the bytes of a listing (CertSharedEncoding).
    std::shared_ptr<const std::vector<BYTE>> der;
    // Read without its public key (KeylessCertificate): most certificates of a store are only
    // listed. Names, serial and dates come from here.
    X509Ptr x509;
    // The same certificate with its key, read from `der` under the layer's mutex the first time an
    // export needs it (keyed()).
    X509Ptr withKey;
    // Its public key, made under the layer's mutex the first time a chain needs it (publicKeyOf()).
    EvpPkeyPtr publicKey;
    // Set before the first attempt, so a certificate whose key cannot be read is not tried again
    // on every chain walk.
    bool publicKeyMade = false;
    // The certificates whose keys verified this one's signature (signatureVerifiedBy()). Neither
    // certificate ever changes, so the answer holds for as long as the issuer's certificate lives;
    // a weak reference keeps it from being taken for another certificate read later in its place.
    std::vector<std::weak_ptr<const StoredCertificate>> verifiedBy;
    // SHA-1 of the DER bytes, taken at decoding. CERT_FIND_SHA1_HASH matches it,
    // CERT_SHA1_HASH_PROP_ID returns it, and in upper-case hex it names the files of a certificate
    // added to a system store.
    std::array<BYTE, 20> sha1{};
};

// One certificate as a store holds it. The certificate never changes; the binding does, under the
// layer's mutex.
struct CertEntry
{
    // Shared with other entries of the same bytes: a copy made by copyEntry, or a later reading of
    // an unchanged file.
    std::shared_ptr<StoredCertificate> stored;
    // Empty when no key container is bound; for a store entry it is mirrored by the .ini file.
    std::optional<KeyBinding> binding;
    // Path without extension of the .cer/.ini pair; empty for a memory store or no store.
    std::string base;
};

} // namespace

// State behind one store handle. A memory store has no folder and writes nothing; readOnly comes
// from CERT_STORE_READONLY_FLAG and blocks adds and binding changes. Entries keep the folder's
// sorted order, with added certificates appended or put in place of the one they replace.
struct CertStoreState
{
    bool memory = false;
    bool readOnly = false;
    std::string folder;
    std::vector<std::shared_ptr<CertEntry>> entries;
};

namespace {

// The object behind a PCCERT_CONTEXT. Its CERT_CONTEXT fields point into the entry's DER bytes,
// which `entry` keeps alive, and `store` keeps the store state alive after its handle is closed.
struct ContextObject : CERT_CONTEXT
{
    std::shared_ptr<CertEntry> entry;
    std::shared_ptr<CertStoreState> store;
    // One for the caller that received the context; CertDuplicateCertificateContext adds one and
    // releaseContext takes one away, dropping the handle at zero.
    int references = 1;
    // Where the entry stood in the store's entries when it was found: the next step of an
    // enumeration starts there instead of looking for the entry again.
    size_t position = 0;
};

// The object behind a PCCERT_CHAIN_CONTEXT: a single simple chain whose element list points into
// `elements`, each element holding one context reference.
struct ChainObject : CERT_CHAIN_CONTEXT
{
    CERT_SIMPLE_CHAIN simple{};
    CERT_SIMPLE_CHAIN* simplePointer = nullptr;
    std::vector<CERT_CHAIN_ELEMENT> elements;
    std::vector<CERT_CHAIN_ELEMENT*> elementPointers;
};

// Entries, bindings and reference counts of every store share this lock; the calls are short and
// the program makes few of them, so one lock keeps the rules simple.
std::mutex& layerMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Function-local statics are built on first use, so the tables exist before any call whatever the
// order of static initialisation.
HandleTable<CertStoreState>& stores()
{
    static HandleTable<CertStoreState> table;
    return table;
}

HandleTable<ContextObject>& contexts()
{
    static HandleTable<ContextObject> table;
    return table;
}

HandleTable<ChainObject>& chains()
{
    static HandleTable<ChainObject> table;
    return table;
}

// Clears OpenSSL's error queue so a later call does not find errors left here, records the code
// for GetLastError, and returns false so a caller can write return fail(...).
bool fail(DWORD code)
{
    ERR_clear_error();
    SetLastError(code);
    return false;
}

template <typename T>
T* failNull(DWORD code)
{
    fail(code);
    return nullptr;
}

std::shared_ptr<StoredCertificate> decodeCertificate(const BYTE* der, size_t length)
{
    // Callers turn a null result into CRYPT_E_ASN1_BADTAG, or skip the file when reading a folder.
    if (der == nullptr || length == 0) {
        return nullptr;
    }
    const unsigned char* cursor = der;
    X509Ptr x509 = KeylessCertificate::fromDer(&cursor, static_cast<long>(length));
    // Trailing bytes mean the input was something else that merely starts with a certificate.
    if (!x509 || cursor != der + length) {
        ERR_clear_error();
        return nullptr;
    }
    auto stored = std::make_shared<StoredCertificate>();
    // The bytes are copied, so the caller's buffer may be freed once this returns.
    stored->der = std::make_shared<const std::vector<BYTE>>(der, der + length);
    stored->x509 = std::move(x509);
    size_t digestLength = 0;
    // A digest failure drops the certificate, so every stored certificate carries its hash.
    if (EVP_Q_digest(nullptr, "SHA1", nullptr, der, length, stored->sha1.data(), &digestLength) != 1) {
        return nullptr;
    }
    return stored;
}

std::shared_ptr<CertEntry> parseCertificate(const BYTE* der, size_t length)
{
    std::shared_ptr<StoredCertificate> stored = decodeCertificate(der, length);
    if (!stored) {
        return nullptr;
    }
    auto entry = std::make_shared<CertEntry>();
    entry->stored = std::move(stored);
    return entry;
}

// The entry's certificate with its public key; the caller holds the layer's mutex.
X509* keyed(const CertEntry& entry)
{
    StoredCertificate& stored = *entry.stored;
    if (!stored.withKey) {
        stored.withKey =
            KeylessCertificate::withKey(stored.der->data(), static_cast<long>(stored.der->size()));
    }
    // Falls back to the certificate read without its key when the full read fails, so the result
    // is never null.
    return stored.withKey ? stored.withKey.get() : stored.x509.get();
}

// The entry's public key, made from its parameters where it can be (IssuerChecks::publicKey), else
// taken from the certificate read in full; null when it has none that OpenSSL reads. The caller holds
// the layer's mutex.
EVP_PKEY* publicKeyOf(const CertEntry& entry)
{
    StoredCertificate& stored = *entry.stored;
    // The parameters are tried first; the full read of the certificate is needed only when they
    // give no key.
    if (!stored.publicKeyMade) {
        stored.publicKeyMade = true;
        stored.publicKey = IssuerChecks::publicKey(stored.x509.get());
        if (!stored.publicKey) {
            stored.publicKey = IssuerChecks::publicKey(keyed(entry));
        }
    }
    return stored.publicKey.get();
}

// Whether `issuer` issued `subject`, by names, key identifiers, key usage and the kind of key; the
// signature is not checked. The caller holds the layer's mutex.
bool issuedBy(const CertEntry& issuer, const CertEntry& subject)
{
    // Uses the issuer's key so the kind of key can be checked; the signature itself is left to
    // signatureVerifiedBy.
    return IssuerChecks::issued(issuer.stored->x509.get(), publicKeyOf(issuer), subject.stored->x509.get());
}

// Whether the key of `issuer` verifies the signature of `subject`. A signature that verified is not
// checked again: a chain is walked each time a certificate's path is shown. The caller holds the
// layer's mutex.
bool signatureVerifiedBy(const CertEntry& issuer, const CertEntry& subject)
{
    StoredCertificate& signedOne = *subject.stored;
    const std::shared_ptr<const StoredCertificate> key = issuer.stored;
    const auto isIssuer = [&](const std::weak_ptr<const StoredCertificate>& kept) {
        // Compares ownership rather than pointer values: true only when `kept` was made from this
        // very StoredCertificate object.
        return !kept.owner_before(key) && !key.owner_before(kept);
    };
    if (std::any_of(signedOne.verifiedBy.begin(), signedOne.verifiedBy.end(), isIssuer)) {
        return true;
    }
    if (!IssuerChecks::signatureVerifies(signedOne.x509.get(), signedOne.der->data(), signedOne.der->size(),
                                         publicKeyOf(issuer))) {
        return false;
    }
    // Issuers whose certificates are gone are dropped as another is added.
    signedOne.verifiedBy.erase(std::remove_if(signedOne.verifiedBy.begin(), signedOne.verifiedBy.end(),
                                              [](const auto& kept) { return kept.expired(); }),
                               signedOne.verifiedBy.end());
    // After the pruning above, the list holds only issuers still alive, plus this one.
    signedOne.verifiedBy.push_back(key);
    return true;
}

// The certificate itself is shared: it never changes.
std::shared_ptr<CertEntry> copyEntry(const CertEntry& source)
{
    auto copy = std::make_shared<CertEntry>();
    // base stays empty; CertAddCertificateContextToStore sets it for a folder store.
    copy->stored = source.stored;
    copy->binding = source.binding;
    return copy;
}

PCCERT_CONTEXT newContext(const std::shared_ptr<CertEntry>& entry,
                          const std::shared_ptr<CertStoreState>& store, size_t position = 0)
{
    auto object = std::make_shared<ContextObject>();
    // position is the entry's index in the store. Contexts made outside a search keep 0, which
    // CertFindCertificateInStore checks before relying on it.
    object->position = position;
    object->dwCertEncodingType = X509_ASN_ENCODING;
    object->pbCertEncoded = entry->stored->der->data();
    object->cbCertEncoded = static_cast<DWORD>(entry->stored->der->size());
    // The raw address of the store state; null for a context from CertCreateCertificateContext.
    object->hCertStore = store.get();
    object->entry = entry;
    object->store = store;
    return contexts().add(std::move(object));
}

void releaseContext(PCCERT_CONTEXT context)
{
    // A context that is not in the table is ignored.
    const std::shared_ptr<ContextObject> object = contexts().find(static_cast<const ContextObject*>(context));
    if (!object) {
        return;
    }
    std::unique_lock<std::mutex> lock(layerMutex());
    // The count changes only under the layer mutex; the table removal at zero runs after the mutex
    // is released.
    if (--object->references > 0) {
        return;
    }
    lock.unlock();
    contexts().remove(object.get());
}

std::shared_ptr<ContextObject> findContext(PCCERT_CONTEXT context)
{
    return contexts().find(static_cast<const ContextObject*>(context));
}

std::string upperName(const std::string& name)
{
    // Store names become folder names in upper case, so "my" and "My" open the folder MY.
    std::string upper = name;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper;
}

bool validStoreName(const std::string& name)
{
    // "." and ".." would name the stores folder or its parent; the allowed characters leave no
    // room for a slash. Names over 64 characters are rejected.
    if (name.empty() || name.size() > 64 || name == "." || name == "..") {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    });
}

bool predefinedStore(const std::string& upper)
{
    // These three open even when their folder is missing and CERT_STORE_OPEN_EXISTING_FLAG is set.
    return upper == "MY" || upper == "CA" || upper == "ROOT";
}

std::string hexUpper(const std::array<BYTE, 20>& bytes)
{
    // 20 bytes become 40 upper-case hex digits, the file name of a certificate added to a system
    // store.
    std::string hex = files::hexOf(bytes.data(), bytes.size());
    return upperName(hex);
}

// What a store file was when it was read. A file whose inode, size and times are unchanged holds
// the same bytes: the layer's own writes replace a file (a new inode), and any other write moves
// its change time, which no one can set back.
struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileStamp& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// The stamp of a regular file (not a link: the reader does not follow one); none otherwise.
std::optional<FileStamp> stampOf(const std::string& path)
{
    struct stat info
    {
    };
    // lstat reports a symbolic link as itself, so a link gets no stamp and is read as absent.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// What the layer read of one store folder the last time, file by file: a store is read at every
// opening, and a folder of thousands of certificates is then read and decoded again only where a
// file changed. Certificates that left the folder leave the record at the next reading.
struct FolderRecord
{
    std::mutex mutex;
    std::map<std::string, std::pair<FileStamp, std::shared_ptr<StoredCertificate>>> certificates;
    std::map<std::string, std::pair<FileStamp, std::optional<KeyBinding>>> bindings;
};

std::shared_ptr<FolderRecord> folderRecord(const std::string& folder)
{
    // The map is guarded by its own mutex; each record then has a separate mutex for its readings.
    // Records stay for the life of the process.
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<FolderRecord>> records;
    std::lock_guard<std::mutex> lock(mutex);
    // operator[] makes an empty slot the first time a folder is seen.
    std::shared_ptr<FolderRecord>& record = records[folder];
    if (!record) {
        record = std::make_shared<FolderRecord>();
    }
    return record;
}

// The certificate of a store file, decoded when the file changed since the folder's last reading.
// What the last reading made of a file that changed is let go before the file is read again, so
// that a folder whose every file changed never holds the old and the new certificates at once.
std::shared_ptr<StoredCertificate> readCertificateFile(const std::string& path, FolderRecord& was,
                                                       FolderRecord& now)
{
    const std::optional<FileStamp> stamp = stampOf(path);
    const auto known = was.certificates.find(path);
    if (known != was.certificates.end()) {
        // An unchanged file reuses the decoded certificate and carries its record into the new
        // reading.
        if (stamp && known->second.first == *stamp) {
            now.certificates.emplace(path, known->second);
            return known->second.second;
        }
        // A changed or vanished file leaves the old record at once, so its certificate can be
        // freed before the new one is decoded when no store still holds it.
        was.certificates.erase(known);
    }
    if (!stamp) {
        return nullptr;
    }
    std::string der;
    if (!files::readFile(path, der, MaxCertificateFileSize)) {
        return nullptr;
    }
    std::shared_ptr<StoredCertificate> stored = decodeCertificate(reinterpret_cast<const BYTE*>(der.data()), der.size());
    // A file that fails to decode is not recorded, so the next reading tries it again.
    if (stored) {
        // Stamped before the read: a change under way shows at the next reading.
        now.certificates.emplace(path, std::make_pair(*stamp, stored));
    }
    return stored;
}

std::optional<KeyBinding> readBindingFile(const std::string& path, FolderRecord& was, FolderRecord& now)
{
    const std::optional<FileStamp> stamp = stampOf(path);
    if (!stamp) {
        return std::nullopt;
    }
    const auto known = was.bindings.find(path);
    // A changed binding's old record is not dropped early; it stays in `was` until the reading
    // ends.
    if (known != was.bindings.end() && known->second.first == *stamp) {
        now.bindings.emplace(path, known->second);
        return known->second.second;
    }
    std::string text;
    if (!files::readFile(path, text, 64 * 1024)) {
        return std::nullopt;
    }
    std::optional<KeyBinding> binding = parseKeyBinding(text);
    // A file that fails to parse is recorded too, with no binding, so it is not parsed again until
    // it changes.
    now.bindings.emplace(path, std::make_pair(*stamp, binding));
    return binding;
}

// Reads a system store's folder. A missing folder is an empty store.
DWORD loadStore(CertStoreState& store)
{
    std::error_code error;
    // Any failure to get the status, not only absence, gives a status that exists() rejects, so
    // the store opens empty.
    const std::filesystem::file_status status = std::filesystem::status(store.folder, error);
    if (!std::filesystem::exists(status)) {
        return ERROR_SUCCESS;
    }
    if (!std::filesystem::is_directory(status)) {
        // Something other than a folder at that path fails the opening.
        return ERROR_PATH_NOT_FOUND;
    }
    std::vector<std::string> names;
    std::set<std::string> bindings;
    std::filesystem::directory_iterator it(store.folder, error);
    if (error) {
        return files::statusFromErrno(error.value(), ERROR_ACCESS_DENIED);
    }
    for (const std::filesystem::directory_entry& file : it) {
        const std::string name = file.path().filename().string();
        // A name needs at least one character before its four-character extension; a file named
        // just ".cer" is skipped.
        if (name.size() <= 4) {
            continue;
        }
        const std::string extension = name.substr(name.size() - 4);
        if (extension == ".cer") {
            names.push_back(name.substr(0, name.size() - 4));
        } else if (extension == ".ini") {
            bindings.insert(name.substr(0, name.size() - 4));
        }
    }
    // Sorting gives every reading of a folder the same entry order.
    std::sort(names.begin(), names.end());
    // One reading of a folder at a time: another thread that opens the same store meanwhile waits
    // for this reading and takes what it decoded.
    const std::shared_ptr<FolderRecord> record = folderRecord(store.folder);
    std::lock_guard<std::mutex> lock(record->mutex);
    FolderRecord now;
    for (const std::string& name : names) {
        const std::string base = store.folder + "/" + name;
        std::shared_ptr<StoredCertificate> stored = readCertificateFile(base + ".cer", *record, now);
        if (!stored) {
            continue;
        }
        auto entry = std::make_shared<CertEntry>();
        entry->stored = std::move(stored);
        entry->base = base;
        // An .ini file is read only when its .cer partner is read; one without a certificate is
        // never read.
        if (bindings.count(name) != 0) {
            entry->binding = readBindingFile(base + ".ini", *record, now);
        }
        store.entries.push_back(std::move(entry));
    }
    // Replacing the record drops every file that vanished or failed to decode since the last
    // reading.
    record->certificates = std::move(now.certificates);
    record->bindings = std::move(now.bindings);
    return ERROR_SUCCESS;
}

std::shared_ptr<CertStoreState> openSystemStore(DWORD location, const std::string& name, DWORD flags,
                                                DWORD& status)
{
    status = ERROR_SUCCESS;
    const std::string root = files::storeRoot();
    if (root.empty()) {
        status = ERROR_PATH_NOT_FOUND;
        return nullptr;
    }
    const std::string upper = upperName(name);
    auto store = std::make_shared<CertStoreState>();
    store->readOnly = (flags & CERT_STORE_READONLY_FLAG) != 0;
    // Any location other than LocalMachine maps to CurrentUser: "my" opened for the current user
    // is "<root>/stores/CurrentUser/MY".
    store->folder = root + "/stores/" +
                    (location == CERT_SYSTEM_STORE_LOCAL_MACHINE ? "LocalMachine" : "CurrentUser") + "/" +
                    upper;
    struct stat info
    {
    };
    // With CERT_STORE_OPEN_EXISTING_FLAG, a missing folder of any other name fails with
    // ERROR_FILE_NOT_FOUND. Otherwise loadStore opens a missing folder as an empty store, and the
    // folder is made only when a certificate is added.
    if ((flags & CERT_STORE_OPEN_EXISTING_FLAG) != 0 && !predefinedStore(upper) &&
        ::stat(store->folder.c_str(), &info) != 0) {
        status = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    status = loadStore(*store);
    return status == ERROR_SUCCESS ? store : nullptr;
}

// Writes the entry's pair of files: the binding first, so a certificate never shows up bound to
// a container its binding file no longer names.
DWORD persistEntry(const CertEntry& entry)
{
    DWORD status = entry.binding ? files::writeFileAtomic(entry.base + ".ini",
                                                          formatKeyBinding(*entry.binding), S_IRUSR | S_IWUSR)
                                 : files::removeFile(entry.base + ".ini");
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // When this write fails, the .ini file written just before stays on disk.
    return files::writeFileAtomic(entry.base + ".cer",
                                  std::string(entry.stored->der->begin(), entry.stored->der->end()),
                                  S_IRUSR | S_IWUSR);
}

DWORD persistBinding(const CertEntry& entry)
{
    // Entries without a file base, in memory stores or made from bytes, keep their binding only in
    // memory.
    if (entry.base.empty()) {
        return ERROR_SUCCESS;
    }
    return entry.binding ? files::writeFileAtomic(entry.base + ".ini", formatKeyBinding(*entry.binding),
                                                  S_IRUSR | S_IWUSR)
                         : files::removeFile(entry.base + ".ini");
}

bool matches(const CertEntry& a, const CertEntry& b)
{
    const X509* first = a.stored->x509.get();
    const X509* second = b.stored->x509.get();
    // Issuer name and serial number identify a certificate when adding to a store, so two
    // encodings with the same pair count as one.
    return X509_NAME_cmp(X509_get_issuer_name(first), X509_get_issuer_name(second)) == 0 &&
           ASN1_INTEGER_cmp(X509_get0_serialNumber(first), X509_get0_serialNumber(second)) == 0;
}

bool sameBytes(const CertEntry& a, const CertEntry& b)
{
    // Shared certificates compare equal by pointer, without comparing bytes.
    return a.stored == b.stored || *a.stored->der == *b.stored->der;
}

std::string utf8Of(const ASN1_STRING* value)
{
    unsigned char* text = nullptr;
    const int length = ASN1_STRING_to_UTF8(&text, value);
    // A failed conversion gives empty text.
    if (length < 0 || text == nullptr) {
        return {};
    }
    std::string out(reinterpret_cast<char*>(text), static_cast<size_t>(length));
    OPENSSL_free(text);
    return out;
}

std::string simpleDisplayName(X509* x509)
{
    const X509_NAME* subject = X509_get_subject_name(x509);
    // The first attribute found wins, in this order: subject "O=Alpha, OU=Beta" gives "Beta",
    // since the unit is tried before the organisation.
    for (const int nid :
         {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
        const int index = X509_NAME_get_index_by_NID(subject, nid, -1);
        if (index >= 0) {
            return utf8Of(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
        }
    }
    // With none of those attributes, the first email of subjectAltName is used, then the subject's
    // first entry, else empty text.
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x509, NID_subject_alt_name, nullptr, nullptr));
    std::string email;
    for (int i = 0; names != nullptr && i < sk_GENERAL_NAME_num(names); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        if (name->type == GEN_EMAIL) {
            email = utf8Of(name->d.rfc822Name);
            break;
        }
    }
    GENERAL_NAMES_free(names);
    if (!email.empty()) {
        return email;
    }
    if (X509_NAME_entry_count(subject) > 0) {
        return utf8Of(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, 0)));
    }
    return {};
}

// The candidate that issued `subject`: by name and key identifiers, preferring one whose key
// verifies the signature when several qualify (a renewed CA keeps its name).
// The caller holds the layer's mutex.
std::optional<std::pair<std::shared_ptr<CertEntry>, std::shared_ptr<CertStoreState>>>
findIssuer(const CertEntry& subject, const std::vector<std::shared_ptr<CertStoreState>>& pool,
           const std::vector<const CertEntry*>& chain)
{
    // The first candidate that qualifies is kept as a fallback in case no candidate's key verifies
    // the signature.
    std::optional<std::pair<std::shared_ptr<CertEntry>, std::shared_ptr<CertStoreState>>> first;
    const StoredCertificate& signedOne = *subject.stored;
    // The pool's order decides between candidates: the first one whose key verifies the signature
    // is returned at once.
    for (const std::shared_ptr<CertStoreState>& store : pool) {
        for (const std::shared_ptr<CertEntry>& candidate : store->entries) {
            // Only a certificate of the issuer's name needs its key for the checks below.
            if (X509_NAME_cmp(X509_get_subject_name(candidate->stored->x509.get()),
                              X509_get_issuer_name(signedOne.x509.get())) != 0) {
                continue;
            }
            // A certificate already in the chain, by its bytes, is skipped, so certificates that
            // sign each other cannot make the walk loop.
            const bool inChain = std::any_of(chain.begin(), chain.end(),
                                             [&](const CertEntry* e) { return sameBytes(*e, *candidate); });
            if (inChain || !issuedBy(*candidate, subject)) {
                continue;
            }
            if (signatureVerifiedBy(*candidate, subject)) {
                ERR_clear_error();
                return std::make_pair(candidate, store);
            }
            if (!first) {
                first = std::make_pair(candidate, store);
            }
        }
    }
    ERR_clear_error();
    return first;
}

} // namespace

HCERTSTORE CertOpenStore(DWORD storeProvider, DWORD encodingType, HCRYPTPROV provider, DWORD flags,
                         const void* parameter)
{
    // A memory store ignores the parameter and flags and starts empty.
    if (storeProvider == CERT_STORE_PROV_MEMORY) {
        auto store = std::make_shared<CertStoreState>();
        store->memory = true;
        return stores().add(std::move(store));
    }
    if (storeProvider != CERT_STORE_PROV_SYSTEM_W) {
        return failNull<CertStoreState>(E_INVALIDARG);
    }
    // Only the current user's and local machine's stores have folders.
    const DWORD location = flags & CERT_SYSTEM_STORE_LOCATION_MASK;
    if (location != CERT_SYSTEM_STORE_CURRENT_USER && location != CERT_SYSTEM_STORE_LOCAL_MACHINE) {
        return failNull<CertStoreState>(E_INVALIDARG);
    }
    // The name becomes a folder name, so only plain names are accepted.
    const std::string name = utf8FromWide(static_cast<const WCHAR*>(parameter));
    if (!validStoreName(name)) {
        return failNull<CertStoreState>(E_INVALIDARG);
    }
    DWORD status = ERROR_SUCCESS;
    std::shared_ptr<CertStoreState> store = openSystemStore(location, name, flags, status);
    if (!store) {
        return failNull<CertStoreState>(status);
    }
    return stores().add(std::move(store));
}

bool CertCloseStore(HCERTSTORE store, DWORD flags)
{
    // Closing drops only the handle; contexts taken from the store keep its state alive. The flags
    // are ignored.
    return stores().remove(store) ? true : fail(ERROR_INVALID_HANDLE);
}

PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE store, PCCERT_CONTEXT previous)
{
    // Enumeration is a search that matches any certificate; `previous` is released the same way.
    return CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_ANY, nullptr, previous);
}

PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE store, DWORD encodingType, DWORD findFlags,
                                          DWORD findType, const void* parameter, PCCERT_CONTEXT previous)
{
    const std::shared_ptr<CertStoreState> state = stores().find(store);
    // The previous context is looked up before it is released, so its entry and position can still
    // be read after its last reference is gone.
    const std::shared_ptr<ContextObject> previousObject =
        previous != nullptr ? findContext(previous) : nullptr;
    if (previous != nullptr) {
        // From here `previous` is released on every path, the failures below included, so the
        // caller must not free it again.
        releaseContext(previous);
    }
    if (!state) {
        return failNull<const CERT_CONTEXT>(ERROR_INVALID_HANDLE);
    }
    std::shared_ptr<ContextObject> existing;
    if (findType == CERT_FIND_EXISTING) {
        existing = findContext(static_cast<PCCERT_CONTEXT>(parameter));
        if (!existing) {
            return failNull<const CERT_CONTEXT>(E_INVALIDARG);
        }
    }
    const auto* hash = static_cast<const CRYPT_HASH_BLOB*>(parameter);
    // A null pointer is accepted only with a length of 0, which then matches nothing because every
    // stored hash is 20 bytes.
    if (findType == CERT_FIND_SHA1_HASH &&
        (hash == nullptr || (hash->pbData == nullptr && hash->cbData != 0))) {
        return failNull<const CERT_CONTEXT>(E_INVALIDARG);
    }
    if (findType != CERT_FIND_ANY && findType != CERT_FIND_SHA1_HASH && findType != CERT_FIND_EXISTING) {
        return failNull<const CERT_CONTEXT>(E_INVALIDARG);
    }

    std::shared_ptr<CertEntry> found;
    size_t index = 0;
    {
        std::lock_guard<std::mutex> lock(layerMutex());
        if (previousObject) {
            const std::vector<std::shared_ptr<CertEntry>>& entries = state->entries;
            // An enumeration goes on from where its previous certificate stood, unless the store
            // has changed under it since.
            const size_t position = previousObject->position;
            // The fast path: a previous context found at index 3 that is still there resumes at 4.
            // Otherwise the entry is searched for, and an entry no longer in the store sets the
            // index to the end, so nothing more is found.
            if (position < entries.size() && entries[position] == previousObject->entry) {
                index = position + 1;
            } else {
                const auto at = std::find(entries.begin(), entries.end(), previousObject->entry);
                index = at == entries.end() ? entries.size() : static_cast<size_t>(at - entries.begin()) + 1;
            }
        }
        for (; index < state->entries.size(); ++index) {
            const std::shared_ptr<CertEntry>& entry = state->entries[index];
            if (findType == CERT_FIND_ANY ||
                (findType == CERT_FIND_SHA1_HASH && hash->cbData == entry->stored->sha1.size() &&
                 std::memcmp(hash->pbData, entry->stored->sha1.data(), entry->stored->sha1.size()) == 0) ||
                (findType == CERT_FIND_EXISTING && sameBytes(*entry, *existing->entry))) {
                found = entry;
                break;
            }
        }
    }
    if (!found) {
        // The end of an enumeration, like any miss, returns null with CRYPT_E_NOT_FOUND.
        return failNull<const CERT_CONTEXT>(CRYPT_E_NOT_FOUND);
    }
    // The index is recorded so the next step of an enumeration starts right after it.
    return newContext(found, state, index);
}

PCCERT_CONTEXT CertCreateCertificateContext(DWORD encodingType, const BYTE* encoded, DWORD encodedLength)
{
    if ((encodingType & CertEncodingMask) != X509_ASN_ENCODING) {
        return failNull<const CERT_CONTEXT>(E_INVALIDARG);
    }
    std::shared_ptr<CertEntry> entry = parseCertificate(encoded, encodedLength);
    if (!entry) {
        return failNull<const CERT_CONTEXT>(CRYPT_E_ASN1_BADTAG);
    }
    // Without a store, hCertStore is null and a binding set on this context stays in memory.
    return newContext(entry, nullptr);
}

PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context)
{
    const std::shared_ptr<ContextObject> object = findContext(context);
    if (!object) {
        return failNull<const CERT_CONTEXT>(E_INVALIDARG);
    }
    std::lock_guard<std::mutex> lock(layerMutex());
    ++object->references;
    return context;
}

X509Ptr CertDecodedCertificate(PCCERT_CONTEXT context)
{
    const std::shared_ptr<ContextObject> object = findContext(context);
    // An extra reference on the shared certificate, read without its key, so freeing the returned
    // pointer releases only that reference.
    if (!object || X509_up_ref(object->entry->stored->x509.get()) != 1) {
        return nullptr;
    }
    return X509Ptr(object->entry->stored->x509.get());
}

std::shared_ptr<const std::vector<BYTE>> CertSharedEncoding(PCCERT_CONTEXT context)
{
    const std::shared_ptr<ContextObject> object = findContext(context);
    // Returns the shared bytes themselves, so a caller may keep them after the context is freed.
    return object ? object->entry->stored->der : nullptr;
}

bool CertFreeCertificateContext(PCCERT_CONTEXT context)
{
    if (context == nullptr) {
        // Freeing null is a no-op that succeeds.
        return true;
    }
    if (!findContext(context)) {
        return fail(E_INVALIDARG);
    }
    releaseContext(context);
    return true;
}

bool CertAddCertificateContextToStore(HCERTSTORE store, PCCERT_CONTEXT context, DWORD disposition,
                                      PCCERT_CONTEXT* stored)
{
    if (stored != nullptr) {
        *stored = nullptr;
    }
    const std::shared_ptr<CertStoreState> state = stores().find(store);
    if (!state) {
        return fail(ERROR_INVALID_HANDLE);
    }
    const std::shared_ptr<ContextObject> object = findContext(context);
    if (!object) {
        return fail(E_INVALIDARG);
    }
    // Any disposition other than these four is rejected before the store is looked at.
    if (disposition != CERT_STORE_ADD_NEW && disposition != CERT_STORE_ADD_USE_EXISTING &&
        disposition != CERT_STORE_ADD_REPLACE_EXISTING && disposition != CERT_STORE_ADD_NEWER) {
        return fail(E_INVALIDARG);
    }
    // The read-only check comes before any search for a duplicate.
    if (state->readOnly) {
        return fail(E_ACCESSDENIED);
    }

    std::shared_ptr<CertEntry> result;
    {
        std::lock_guard<std::mutex> lock(layerMutex());
        const CertEntry& incoming = *object->entry;
        const auto match =
            std::find_if(state->entries.begin(), state->entries.end(),
                         [&](const std::shared_ptr<CertEntry>& e) { return matches(*e, incoming); });
        const bool exists = match != state->entries.end();
        // A certificate of the same issuer and serial number blocks CERT_STORE_ADD_NEW.
        if (exists && disposition == CERT_STORE_ADD_NEW) {
            return fail(CRYPT_E_EXISTS);
        }
        // CERT_STORE_ADD_NEWER replaces only when the incoming notBefore is strictly later; an
        // equal or earlier date fails with CRYPT_E_EXISTS.
        if (exists && disposition == CERT_STORE_ADD_NEWER &&
            ASN1_TIME_compare(X509_get0_notBefore(incoming.stored->x509.get()),
                              X509_get0_notBefore((*match)->stored->x509.get())) <= 0) {
            return fail(CRYPT_E_EXISTS);
        }
        if (exists && disposition == CERT_STORE_ADD_USE_EXISTING) {
            CertEntry& kept = **match;
            // The stored certificate is kept; it takes the incoming binding only when it has none,
            // and the binding is taken back when writing it fails.
            if (!kept.binding && incoming.binding) {
                kept.binding = incoming.binding;
                const DWORD status = persistBinding(kept);
                if (status != ERROR_SUCCESS) {
                    kept.binding.reset();
                    return fail(status);
                }
            }
            result = *match;
        } else {
            // Replacing, adding newer or adding a new certificate makes a fresh entry sharing the
            // certificate, so later binding changes in the store do not reach the source context's
            // entry.
            std::shared_ptr<CertEntry> added = copyEntry(incoming);
            if (!added) {
                return fail(NTE_FAIL);
            }
            if (!state->memory) {
                // Files are named by the certificate's hash, whatever file the certificate came
                // from: "<folder>/<40 hex digits>".
                added->base = state->folder + "/" + hexUpper(added->stored->sha1);
                DWORD status = files::makePrivateFolder(state->folder);
                if (status == ERROR_SUCCESS) {
                    status = persistEntry(*added);
                }
                // On failure the store's entries are left as they were.
                if (status != ERROR_SUCCESS) {
                    return fail(status);
                }
                // A replaced certificate of another file name leaves no file behind.
                if (exists && (*match)->base != added->base) {
                    files::removeFile((*match)->base + ".cer");
                    files::removeFile((*match)->base + ".ini");
                }
            }
            // The replacement takes the old entry's index. An enumeration whose previous context
            // holds the old entry no longer finds it and ends.
            if (exists) {
                *match = added;
            } else {
                state->entries.push_back(added);
            }
            result = added;
        }
    }
    // The new context is made after the mutex is released, with position 0.
    if (stored != nullptr) {
        *stored = newContext(result, state);
    }
    return true;
}

bool CertGetCertificateContextProperty(PCCERT_CONTEXT context, DWORD propertyId, void* data,
                                       DWORD* dataLength)
{
    const std::shared_ptr<ContextObject> object = findContext(context);
    if (!object || dataLength == nullptr) {
        return fail(E_INVALIDARG);
    }
    if (propertyId == CERT_SHA1_HASH_PROP_ID) {
        // Taken when the certificate was read: it never changes.
        const std::array<BYTE, 20>& sha1 = object->entry->stored->sha1;
        const DWORD needed = static_cast<DWORD>(sha1.size());
        // With data null only the size, 20, is reported and the call succeeds; a buffer too small
        // gets the size and ERROR_MORE_DATA.
        if (data != nullptr && *dataLength < needed) {
            *dataLength = needed;
            return fail(ERROR_MORE_DATA);
        }
        if (data != nullptr) {
            std::memcpy(data, sha1.data(), sha1.size());
        }
        *dataLength = needed;
        return true;
    }
    if (propertyId != CERT_KEY_PROV_INFO_PROP_ID) {
        return fail(CRYPT_E_NOT_FOUND);
    }
    std::optional<KeyBinding> binding;
    {
        std::lock_guard<std::mutex> lock(layerMutex());
        // The binding is copied under the lock; the rest works on that copy.
        binding = object->entry->binding;
    }
    if (!binding) {
        return fail(CRYPT_E_NOT_FOUND);
    }
    const std::u16string container = wideFromUtf8(binding->containerName);
    const std::u16string provider = wideFromUtf8(binding->providerName);
    // Lengths include the terminators: a container name of 5 characters takes 6 WCHARs. An empty
    // provider name takes no space and gets a null pointer.
    const size_t containerBytes = (container.size() + 1) * sizeof(WCHAR);
    const size_t providerBytes = provider.empty() ? 0 : (provider.size() + 1) * sizeof(WCHAR);
    const size_t needed = sizeof(CRYPT_KEY_PROV_INFO) + containerBytes + providerBytes;
    if (data == nullptr) {
        *dataLength = static_cast<DWORD>(needed);
        return true;
    }
    if (*dataLength < needed) {
        *dataLength = static_cast<DWORD>(needed);
        return fail(ERROR_MORE_DATA);
    }
    auto* bytes = static_cast<BYTE*>(data);
    auto* info = static_cast<CRYPT_KEY_PROV_INFO*>(data);
    // Layout: the structure, then the container name, then the provider name, all in the caller's
    // buffer, so the pointers stay valid as long as that buffer does.
    auto* containerText = reinterpret_cast<WCHAR*>(bytes + sizeof(CRYPT_KEY_PROV_INFO));
    std::memcpy(containerText, container.c_str(), containerBytes);
    WCHAR* providerText = nullptr;
    if (!provider.empty()) {
        providerText = reinterpret_cast<WCHAR*>(bytes + sizeof(CRYPT_KEY_PROV_INFO) + containerBytes);
        std::memcpy(providerText, provider.c_str(), providerBytes);
    }
    *info = CRYPT_KEY_PROV_INFO{containerText, providerText,    binding->providerType, binding->flags, 0,
                                nullptr,       binding->keySpec};
    *dataLength = static_cast<DWORD>(needed);
    return true;
}

bool CertSetCertificateContextProperty(PCCERT_CONTEXT context, DWORD propertyId, DWORD flags,
                                       const void* data)
{
    const std::shared_ptr<ContextObject> object = findContext(context);
    if (!object || propertyId != CERT_KEY_PROV_INFO_PROP_ID) {
        return fail(E_INVALIDARG);
    }
    std::optional<KeyBinding> binding;
    // Null data clears the binding and removes the .ini file.
    if (data != nullptr) {
        const auto* info = static_cast<const CRYPT_KEY_PROV_INFO*>(data);
        // Provider parameters are not supported: a non-zero count is rejected.
        if (info->cProvParam != 0) {
            return fail(E_INVALIDARG);
        }
        binding = KeyBinding{utf8FromWide(info->pwszContainerName), utf8FromWide(info->pwszProvName),
                             info->dwProvType, info->dwFlags, info->dwKeySpec};
    }
    // A context without a store, made from bytes, is never read-only.
    if (object->store && object->store->readOnly) {
        return fail(E_ACCESSDENIED);
    }
    std::lock_guard<std::mutex> lock(layerMutex());
    CertEntry& entry = *object->entry;
    std::optional<KeyBinding> before = entry.binding;
    entry.binding = binding;
    // The entry is shared by every context taken from it, so all of them see the new binding.
    const DWORD status = persistBinding(entry);
    if (status != ERROR_SUCCESS) {
        entry.binding = before;
        return fail(status);
    }
    return true;
}

DWORD CertGetNameStringW(PCCERT_CONTEXT context, DWORD type, DWORD flags, const void* typeParameter,
                         WCHAR* name, DWORD nameLength)
{
    const std::shared_ptr<ContextObject> object = findContext(context);
    std::u16string text;
    // An unknown context records the error, yet the call goes on with empty text and returns 1;
    // any type other than the simple display name also gives empty text.
    if (!object) {
        SetLastError(E_INVALIDARG);
    } else if (type == CERT_NAME_SIMPLE_DISPLAY_TYPE) {
        text = wideFromUtf8(simpleDisplayName(object->entry->stored->x509.get()));
    }
    // A size query returns the text's length in characters plus the terminator.
    if (name == nullptr || nameLength == 0) {
        return static_cast<DWORD>(text.size() + 1);
    }
    // Text that does not fit is cut: nameLength 4 and "abcdef" copy "abc" and a terminator,
    // returning 4.
    const size_t copied = std::min<size_t>(text.size(), nameLength - 1);
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(copied), name);
    name[copied] = 0;
    return static_cast<DWORD>(copied + 1);
}

bool CertGetCertificateChain(HCERTCHAINENGINE engine, PCCERT_CONTEXT context, const FILETIME* time,
                             HCERTSTORE additionalStore, const CERT_CHAIN_PARA* parameters, DWORD flags,
                             void* reserved, PCCERT_CHAIN_CONTEXT* chain)
{
    if (chain == nullptr) {
        return fail(E_INVALIDARG);
    }
    *chain = nullptr;
    const std::shared_ptr<ContextObject> start = findContext(context);
    if (!start) {
        return fail(E_INVALIDARG);
    }
    std::vector<std::shared_ptr<CertStoreState>> pool;
    // Six system stores are read in this order, and issuers are looked for in the same order; a
    // store that fails to open is left out.
    for (const DWORD location : {CERT_SYSTEM_STORE_CURRENT_USER, CERT_SYSTEM_STORE_LOCAL_MACHINE}) {
        for (const char* name : {"ROOT", "CA", "MY"}) {
            DWORD status = ERROR_SUCCESS;
            std::shared_ptr<CertStoreState> store = openSystemStore(location, name, 0, status);
            if (store) {
                pool.push_back(std::move(store));
            }
        }
    }
    // The extra store is searched last; an unknown handle fails the whole call.
    if (additionalStore != nullptr) {
        std::shared_ptr<CertStoreState> extra = stores().find(additionalStore);
        if (!extra) {
            return fail(E_INVALIDARG);
        }
        pool.push_back(std::move(extra));
    }

    std::vector<std::pair<std::shared_ptr<CertEntry>, std::shared_ptr<CertStoreState>>> found;
    {
        std::lock_guard<std::mutex> lock(layerMutex());
        std::vector<const CertEntry*> walked{start->entry.get()};
        const CertEntry* current = start->entry.get();
        // The walk stops at a self-issued certificate, at MaxChainLength elements, or when no
        // issuer is found: leaf, intermediate and a self-issued root give three elements.
        while (walked.size() < MaxChainLength && !issuedBy(*current, *current)) {
            auto issuer = findIssuer(*current, pool, walked);
            if (!issuer) {
                break;
            }
            walked.push_back(issuer->first.get());
            current = issuer->first.get();
            found.push_back(std::move(*issuer));
        }
        ERR_clear_error();
    }

    auto object = std::make_shared<ChainObject>();
    // The element list is sized before any pointer into it is taken, because growing the vector
    // would move the elements.
    object->elements.resize(found.size() + 1);
    // The first element adds a reference to the caller's own context; the others are new contexts
    // tied to the store each issuer came from.
    object->elements[0] =
        CERT_CHAIN_ELEMENT{sizeof(CERT_CHAIN_ELEMENT), CertDuplicateCertificateContext(context)};
    for (size_t i = 0; i < found.size(); ++i) {
        object->elements[i + 1] =
            CERT_CHAIN_ELEMENT{sizeof(CERT_CHAIN_ELEMENT), newContext(found[i].first, found[i].second)};
    }
    for (CERT_CHAIN_ELEMENT& element : object->elements) {
        object->elementPointers.push_back(&element);
    }
    object->simple = CERT_SIMPLE_CHAIN{sizeof(CERT_SIMPLE_CHAIN), static_cast<DWORD>(object->elements.size()),
                                       object->elementPointers.data()};
    object->simplePointer = &object->simple;
    object->cbSize = sizeof(CERT_CHAIN_CONTEXT);
    object->cChain = 1;
    object->rgpChain = &object->simplePointer;
    *chain = chains().add(std::move(object));
    return true;
}

void CertFreeCertificateChain(PCCERT_CHAIN_CONTEXT chain)
{
    // An unknown chain is ignored.
    const std::shared_ptr<ChainObject> object = chains().find(static_cast<const ChainObject*>(chain));
    if (!object) {
        return;
    }
    for (const CERT_CHAIN_ELEMENT& element : object->elements) {
        // Each element gives back its one reference, so the caller's context returns to the count
        // it had before the chain.
        releaseContext(element.pCertContext);
    }
    chains().remove(object.get());
}

bool PFXExportCertStoreEx(HCERTSTORE store, CRYPT_DATA_BLOB* blob, const WCHAR* password, void* reserved,
                          DWORD flags)
{
    const std::shared_ptr<CertStoreState> state = stores().find(store);
    if (!state) {
        return fail(ERROR_INVALID_HANDLE);
    }
    if (blob == nullptr) {
        return fail(E_INVALIDARG);
    }
    std::vector<std::shared_ptr<CertEntry>> entries;
    std::vector<std::optional<KeyBinding>> bindings;
    // The certificates with their keys: the key of the digital ID is matched with its certificate.
    std::vector<X509*> certificates;
    {
        std::lock_guard<std::mutex> lock(layerMutex());
        // Entries, bindings and certificates are taken under the lock; key files are read after it
        // is released.
        entries = state->entries;
        for (const std::shared_ptr<CertEntry>& entry : entries) {
            bindings.push_back(entry->binding);
            // keyed() may read the full certificate here, under the lock it needs.
            certificates.push_back(keyed(*entry));
        }
    }
    if (entries.empty()) {
        return fail(CRYPT_E_NOT_FOUND);
    }

    // The first entry is used when no key is chosen.
    size_t main = 0;
    EvpPkeyPtr key;
    // Keys are looked for only with EXPORT_PRIVATE_KEYS, and the search stops at the first
    // exportable key.
    for (size_t i = 0; i < entries.size() && !key && (flags & EXPORT_PRIVATE_KEYS) != 0; ++i) {
        if (!bindings[i]) {
            continue;
        }
        keyfiles::ProviderChoice choice;
        bool exportable = false;
        EvpPkeyPtr candidate;
        keyfiles::KeyState keyState = keyfiles::KeyState::Missing;
        if (keyfiles::chooseProvider(bindings[i]->providerName, bindings[i]->providerType, choice) ==
                ERROR_SUCCESS &&
            keyfiles::isKeySpec(bindings[i]->keySpec)) {
            keyState = keyfiles::loadKey(keyfiles::containerFolder(choice, bindings[i]->containerName),
                                         bindings[i]->keySpec, candidate, exportable);
        }
        // A missing key is skipped, unless REPORT_NO_PRIVATE_KEY makes it fail the whole export
        // with NTE_NO_KEY.
        if (keyState != keyfiles::KeyState::Present) {
            if ((flags & REPORT_NO_PRIVATE_KEY) != 0) {
                return fail(NTE_NO_KEY);
            }
            continue;
        }
        // Likewise, a key that may not be exported fails the export only under
        // REPORT_NOT_ABLE_TO_EXPORT_PRIVATE_KEY.
        if (!exportable) {
            if ((flags & REPORT_NOT_ABLE_TO_EXPORT_PRIVATE_KEY) != 0) {
                return fail(NTE_BAD_KEY_STATE);
            }
            continue;
        }
        main = i;
        key = std::move(candidate);
    }

    X509StackPtr others(sk_X509_new_null());
    if (!others) {
        return fail(NTE_FAIL);
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i == main) {
            continue;
        }
        // The stack owns and later frees the copies; X509_free accepts null when the copy failed.
        X509* copy = X509_dup(certificates[i]);
        if (copy == nullptr || sk_X509_push(others.get(), copy) == 0) {
            X509_free(copy);
            return fail(NTE_FAIL);
        }
    }
    const std::string passwordText = utf8FromWide(password);
    // A null password passes no password text to OpenSSL, while an empty one passes "".
    Pkcs12Ptr p12(PKCS12_create(password != nullptr ? passwordText.c_str() : nullptr, nullptr, key.get(),
                                certificates[main], others.get(), 0, 0, 0, 0, 0));
    if (!p12) {
        return fail(NTE_FAIL);
    }
    unsigned char* der = nullptr;
    const int length = i2d_PKCS12(p12.get(), &der);
    if (length <= 0 || der == nullptr) {
        return fail(NTE_FAIL);
    }
    // The blob carries the private key: it is wiped before its memory goes back.
    const auto wipe = [&] {
        OPENSSL_cleanse(der, static_cast<size_t>(length));
        OPENSSL_free(der);
    };
    const auto needed = static_cast<DWORD>(length);
    // A size query reports the length and wipes the encoding.
    if (blob->pbData == nullptr) {
        blob->cbData = needed;
        wipe();
        return true;
    }
    // A blob that is too small gets the needed length and ERROR_MORE_DATA.
    if (blob->cbData < needed) {
        blob->cbData = needed;
        wipe();
        return fail(ERROR_MORE_DATA);
    }
    std::memcpy(blob->pbData, der, needed);
    blob->cbData = needed;
    wipe();
    return true;
}

bool CryptAcquireCertificatePrivateKey(PCCERT_CONTEXT context, DWORD flags, void* reserved,
                                       HCRYPTPROV* provider, DWORD* keySpec, bool* callerMustFree)
{
    const std::shared_ptr<ContextObject> object = findContext(context);
    if (!object || provider == nullptr) {
        return fail(E_INVALIDARG);
    }
    *provider = nullptr;
    std::optional<KeyBinding> binding;
    {
        std::lock_guard<std::mutex> lock(layerMutex());
        binding = object->entry->binding;
    }
    if (!binding) {
        return fail(CRYPT_E_NO_KEY_PROPERTY);
    }
    const std::u16string container = wideFromUtf8(binding->containerName);
    const std::u16string providerName = wideFromUtf8(binding->providerName);
    HCRYPTPROV acquired = nullptr;
    // Errors from CryptAcquireContextW come back as that call left them.
    if (!CryptAcquireContextW(&acquired, container.c_str(),
                              providerName.empty() ? nullptr : providerName.c_str(), binding->providerType,
                              0)) {
        return false;
    }
    HCRYPTKEY key = nullptr;
    // The key handle only shows that a key of this spec exists; it is destroyed at once.
    if (!CryptGetUserKey(acquired, binding->keySpec, &key)) {
        const DWORD status = GetLastError();
        CryptReleaseContext(acquired, 0);
        return fail(status);
    }
    CryptDestroyKey(key);
    *provider = acquired;
    if (keySpec != nullptr) {
        *keySpec = binding->keySpec;
    }
    // Always true here: the caller releases the provider with CryptReleaseContext.
    if (callerMustFree != nullptr) {
        *callerMustFree = true;
    }
    return true;
}

void* CryptMemAlloc(DWORD size)
{
    // A request for zero bytes becomes one byte, so it still gets its own allocation rather than a
    // possible null.
    return std::malloc(size == 0 ? 1 : size);
}

void CryptMemFree(void* memory)
{
    std::free(memory);
}

} // namespace wincrypt_compat
