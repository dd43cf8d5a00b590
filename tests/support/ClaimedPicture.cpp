#include "tests/support/ClaimedPicture.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>
#include <array>
#include <cstdint>

namespace KeysteadTest {

namespace {

// The CRC-32 every PNG chunk ends with (ISO 3309, reflected, as zlib computes it).
std::uint32_t crc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<std::uint8_t>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

QByteArray bigEndian(std::uint32_t value)
{
    std::array<char, 4> bytes{};
    qToBigEndian(value, bytes.data());
    return QByteArray(bytes.data(), int(bytes.size()));
}

QByteArray chunk(const char* type, const QByteArray& data)
{
    const QByteArray typed = QByteArray(type) + data;
    return bigEndian(std::uint32_t(data.size())) + typed + bigEndian(crc32(typed));
}

} // namespace

QByteArray pngClaiming(QSize size)
{
    QByteArray header = bigEndian(std::uint32_t(size.width())) + bigEndian(std::uint32_t(size.height()));
    header.append("\x08\x00\x00\x00\x00", 5); // 8-bit grey, deflate, adaptive filters, not interlaced
    // The first row: its filter byte and one grey byte per pixel. qCompress puts the length before
    // the zlib stream, which the PNG does not carry.
    const QByteArray row(size.width() + 1, '\0');
    const QByteArray data = qCompress(row).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", data) +
           chunk("IEND", QByteArray());
}

QByteArray pictureOf(QSize size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace KeysteadTest
