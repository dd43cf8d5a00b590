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

    // 0; 0x80001004 when the file cannot be opened; 0x80001003 when it is larger than MaxSize.
    static std::uint32_t read(const QString& path, QByteArray& bytes);
    // Writes through a temporary file that replaces the target only when every byte is written, so
    // a short write never leaves a truncated file behind; 0 or 0x80001004. `secret` content is
    // created readable by the owner only.
    static std::uint32_t write(const QString& path, const QByteArray& bytes, bool secret);
};
