#include "crypto/CryptoFile.h"

#include "foundation/AppResult.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <unistd.h>

std::uint32_t CryptoFile::read(const QString& path, QByteArray& bytes)
{
    bytes.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return FileAccess;
    }
    if (file.size() > MaxSize) {
        return InvalidFormat;
    }
    bytes = file.read(MaxSize + 1);
    if (bytes.size() > MaxSize) {
        bytes.clear();
        return InvalidFormat;
    }
    return 0;
}

std::uint32_t CryptoFile::write(const QString& path, const QByteArray& bytes, bool secret)
{
    QSaveFile file(path);
    // Unbuffered, so a short write shows in write()'s count: through Qt's buffer, a write cut short
    // by a full disk or a size limit ends in a commit that still reports success.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return FileAccess;
    }
    if (secret && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return FileAccess;
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return FileAccess;
    }
    return file.commit() ? 0u : static_cast<std::uint32_t>(FileAccess);
}

std::uint32_t CryptoFile::createSecret(const QString& path, const QByteArray& bytes)
{
    // The content goes to a temporary file (made 0600) beside the target, which then gets the
    // target's name as a second link: linking never replaces, unlike a rename.
    QTemporaryFile temporary(QFileInfo(path).absolutePath() + QStringLiteral("/.keystead-XXXXXX"));
    if (!temporary.open()) {
        return FileAccess;
    }
    if (temporary.write(bytes) != bytes.size() || !temporary.flush() || ::fsync(temporary.handle()) != 0) {
        return FileAccess;
    }
    if (::link(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        return errno == EEXIST ? static_cast<std::uint32_t>(AlreadyExists) : static_cast<std::uint32_t>(FileAccess);
    }
    // The temporary name goes with the object; the file stays under the target's name.
    return 0;
}
