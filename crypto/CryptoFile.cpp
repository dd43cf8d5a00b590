#include "crypto/CryptoFile.h"

#include "foundation/AppResult.h"

#include <QFile>
#include <QSaveFile>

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
