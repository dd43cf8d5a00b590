#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Whole-file reads and writes for certificates, attribute certificates and digital IDs.
class CryptoFile
{
public:
    // Larger files are no certificate material; refusing them early keeps a wrong pick from
    // loading gigabytes.
    static constexpr qint64 MaxSize = 32 * 1024 * 1024;

    // 0; 0x80001004 when the file cannot be opened or is no regular file (a folder, a FIFO or a
    // device, none of them waited on); 0x80001003 when it is larger than MaxSize. A link to a file
    // is read.
    static std::uint32_t read(const QString& path, QByteArray& bytes);
    // Writes through a temporary file that replaces the target only when every byte is on disk, so
    // a failed write never leaves a truncated file behind; 0 or 0x80001004, with the system's error
    // number in `fileError` when one is given. `secret` content is readable by the owner only;
    // other content keeps the rights of the file it replaces.
    static std::uint32_t write(const QString& path, const QByteArray& bytes, bool secret, int* fileError = nullptr);
    // Creates the file, readable by the owner only, where no file of that name exists: 0, 0x80001005
    // when one does (it stays as it is, also when it appeared after the name was chosen),
    // 0x80001004 otherwise (the error number in `fileError`). The name appears only once every byte
    // is on disk.
    static std::uint32_t createSecret(const QString& path, const QByteArray& bytes, int* fileError = nullptr);
};
