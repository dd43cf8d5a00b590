/*
 * Reads and writes whole certificate files. Reads go through RegularFile, capped at MaxSize, and
 * writes go through FileWriter, either replacing the target or creating it only where none exists.
 * Each failure is reduced to a 32-bit code, and for writes the system's error number is handed
 * back when the caller asks for it.
 */
#include "crypto/CryptoFile.h"

#include "common/RegularFile.h"
#include "foundation/AppResult.h"
#include "foundation/FileWriter.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

std::uint32_t CryptoFile::read(const QString& path, QByteArray& bytes)
{
    bytes.clear();
    // The user may pick anything in the file dialog: a FIFO is refused rather than waited on, a
    // device rather than read forever.
    RegularFile file(QFile::encodeName(path).toStdString(), RegularFile::Links::Follow);
    std::string content;
    // Only an oversized file maps to InvalidFormat. Every other failure maps to FileAccess, and
    // `bytes` stays empty because it was cleared first.
    if (!file.readAll(content, static_cast<std::size_t>(MaxSize))) {
        return file.status() == RegularFile::Status::TooLarge ? static_cast<std::uint32_t>(InvalidFormat)
                                                              : static_cast<std::uint32_t>(FileAccess);
    }
    bytes = QByteArray::fromStdString(content);
    return 0;
}

std::uint32_t CryptoFile::write(const QString& path, const QByteArray& bytes, bool secret, int* fileError)
{
    // Secret content gets mode 0600, owner read and write only, whatever the old file had.
    const int error = secret ? FileWriter::replace(path, bytes, S_IRUSR | S_IWUSR)
                             : FileWriter::replaceKeepingMode(path, bytes);
    if (fileError != nullptr) {
        *fileError = error;
    }
    return error == 0 ? 0u : static_cast<std::uint32_t>(FileAccess);
}

std::uint32_t CryptoFile::createSecret(const QString& path, const QByteArray& bytes, int* fileError)
{
    const int error = FileWriter::create(path, bytes, S_IRUSR | S_IWUSR);
    if (fileError != nullptr) {
        *fileError = error;
    }
    if (error == 0) {
        return 0;
    }
    // EEXIST alone becomes AlreadyExists, so a caller can tell "the name is taken" apart from any
    // other write failure.
    return error == EEXIST ? static_cast<std::uint32_t>(AlreadyExists) : static_cast<std::uint32_t>(FileAccess);
}
