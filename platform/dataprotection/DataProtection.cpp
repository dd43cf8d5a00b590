#include "platform/dataprotection/DataProtection.h"

#include "common/FileDescriptor.h"
#include "common/OpenSslPtr.h"
#include "common/RegularFile.h"
#include "common/TemporaryFile.h"
#include "common/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr int KeySize = 32;
constexpr int NonceSize = 12;
constexpr int TagSize = 16;

// Holds the key for the length of one call and wipes it afterwards.
class KeyBuffer
{
public:
    KeyBuffer() { bytes.fill(0); }
    ~KeyBuffer() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    KeyBuffer(const KeyBuffer&) = delete;
    KeyBuffer& operator=(const KeyBuffer&) = delete;

    std::array<unsigned char, KeySize> bytes;
};

// A key file is accepted only as a regular file of exactly the key size that no other user can
// read; a link planted in its place is never followed.
enum class KeyFile
{
    Read,
    Missing,
    Unusable,
};

KeyFile readKeyFile(const QByteArray& path, KeyBuffer& key)
{
    const RegularFile file(path.toStdString(), RegularFile::Links::Refuse);
    if (file.status() == RegularFile::Status::Missing) {
        return KeyFile::Missing;
    }
    const struct stat& info = file.info();
    if (!file.isOpen() || info.st_size != KeySize || info.st_uid != ::geteuid() ||
        (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return KeyFile::Unusable;
    }
    return file.descriptor().readExactly(key.bytes.data(), key.bytes.size()) ? KeyFile::Read
                                                                             : KeyFile::Unusable;
}

// Writes a fresh key next to its final name and links it into place, so a second process that
// races us either wins with its own complete key or finds ours complete; never a half-written one.
bool createKeyFile(const QByteArray& path)
{
    KeyBuffer fresh;
    if (RAND_bytes(fresh.bytes.data(), KeySize) != 1) {
        return false;
    }
    TemporaryFile temporary(path.toStdString());
    return temporary.write(fresh.bytes.data(), fresh.bytes.size(), S_IRUSR | S_IWUSR) &&
           (temporary.linkAsTarget() || errno == EEXIST);
}

bool ensureKeyFolder(const QString& folder)
{
    if (!QDir().mkpath(folder)) {
        return false;
    }
    return ::chmod(QFile::encodeName(folder).constData(), S_IRWXU) == 0;
}

bool loadKey(KeyBuffer& key, bool createIfMissing)
{
    const QString keyPath = dataProtectionKeyPath();
    const QByteArray nativePath = QFile::encodeName(keyPath);
    // A damaged or foreign key file is never replaced: that would silently orphan every value
    // protected under it, and the user can remove it deliberately instead.
    const KeyFile state = readKeyFile(nativePath, key);
    if (state != KeyFile::Missing) {
        return state == KeyFile::Read;
    }
    if (!createIfMissing || !ensureKeyFolder(QFileInfo(keyPath).absolutePath()) ||
        !createKeyFile(nativePath)) {
        return false;
    }
    return readKeyFile(nativePath, key) == KeyFile::Read;
}

} // namespace

QString dataProtectionKeyPath()
{
    return QFile::decodeName(QByteArray::fromStdString(userDataFolder())) + QStringLiteral("/dpapi.key");
}

QByteArray protectForCurrentUser(const QByteArray& plain)
{
    KeyBuffer key;
    if (!loadKey(key, true)) {
        return {};
    }
    std::array<unsigned char, NonceSize> nonce{};
    if (RAND_bytes(nonce.data(), NonceSize) != 1) {
        return {};
    }
    EvpCipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    const QByteArray magic = dataProtectionMagic();
    QByteArray cipher(plain.size() + 16, '\0');
    int length = 0;
    int finalLength = 0;
    std::array<unsigned char, TagSize> tag{};
    // The magic is authenticated too, so a blob cannot be relabelled as another format version.
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &length,
                          reinterpret_cast<const unsigned char*>(magic.constData()), magic.size()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()), &length,
                          reinterpret_cast<const unsigned char*>(plain.constData()), plain.size()) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()) + length,
                            &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize, tag.data()) != 1) {
        return {};
    }
    cipher.resize(length + finalLength);

    QByteArray blob = magic;
    blob.append(reinterpret_cast<const char*>(nonce.data()), NonceSize);
    blob.append(cipher);
    blob.append(reinterpret_cast<const char*>(tag.data()), TagSize);
    return blob;
}

bool unprotectForCurrentUser(const QByteArray& blob, QByteArray* out)
{
    if (out) {
        out->clear();
    }
    const QByteArray magic = dataProtectionMagic();
    if (!out || blob.size() < magic.size() + NonceSize + TagSize || !blob.startsWith(magic)) {
        return false;
    }
    KeyBuffer key;
    // Reading never creates a key: a fresh key could not open an old blob anyway.
    if (!loadKey(key, false)) {
        return false;
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(blob.constData()) + magic.size();
    const auto* cipher = nonce + NonceSize;
    const int cipherSize = blob.size() - magic.size() - NonceSize - TagSize;
    std::array<unsigned char, TagSize> tag{};
    std::copy(cipher + cipherSize, cipher + cipherSize + TagSize, tag.begin());

    EvpCipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    QByteArray plain(cipherSize + 16, '\0');
    int length = 0;
    int finalLength = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &length,
                          reinterpret_cast<const unsigned char*>(magic.constData()), magic.size()) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, cipher,
                          cipherSize) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + length,
                            &finalLength) != 1) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return false;
    }
    plain.resize(length + finalLength);
    *out = std::move(plain);
    return true;
}

} // namespace Platform
