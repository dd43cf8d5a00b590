/*
 * Builds the byte strings that picture tests feed to a reader. PNGs are put together chunk by
 * chunk with a CRC-32 computed here, and their pixel data come from repeatedStream, which deflates
 * one unit after a full flush and copies its compressed bytes so that gigabytes inflate from
 * megabytes. pngOfZeros works out the raw row bytes for the header it writes, and
 * pngOfKindInflatingTo makes the IDAT inflate to exactly that many zeros. JPEGs come from Qt's
 * writer or straight from libjpeg. hostilePictures pairs each crafted file with the message a test
 * expects.
 */
#include "tests/support/ClaimedPicture.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <zlib.h>
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace KeysteadTest {

namespace {

// The CRC-32 every PNG chunk ends with (ISO 3309, reflected, as zlib computes it).
std::uint32_t crc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<std::uint8_t>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            // The mask 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so
            // the reflected polynomial is XORed in only after shifting out a one bit.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

QByteArray bigEndian(std::uint32_t value)
{
    std::array<char, 4> bytes{};
    // Most significant byte first, as PNG lengths and sizes are stored: 13 becomes 00 00 00 0D.
    qToBigEndian(value, bytes.data());
    return QByteArray(bytes.data(), int(bytes.size()));
}

QByteArray chunk(const char* type, const QByteArray& data)
{
    const QByteArray typed = QByteArray(type) + data;
    // The length counts only the data, while the CRC covers type and data: an empty IEND is length
    // 0 followed by the CRC of the four letters "IEND".
    return bigEndian(std::uint32_t(data.size())) + typed + bigEndian(crc32(typed));
}

// Deflates the input through the stream with the flush, appending what comes out.
QByteArray deflated(z_stream& stream, const QByteArray& input, int flush)
{
    QByteArray out;
    // zlib's next_in is not const, but deflate only reads through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    stream.avail_in = uInt(input.size());
    std::array<char, 1 << 16> buffer{};
    do {
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = uInt(buffer.size());
        deflate(&stream, flush);
        out.append(buffer.data(), int(buffer.size() - stream.avail_out));
    } while (stream.avail_out == 0);
    return out;
}

// A stream (zlib, or gzip with `windowBits` 31) that inflates to `head`, then `unit` `times` over:
// after a full flush a deflated unit depends on nothing before it, so its deflated form is repeated.
// The trailer is the one of `head` and one unit.
QByteArray repeatedStream(const QByteArray& head, const QByteArray& unit, qint64 times, int windowBits)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    // The three calls share one stream, so their order is the order of the output: head, one unit,
    // then the finish with its trailer.
    const QByteArray start = deflated(stream, head, Z_FULL_FLUSH);
    const QByteArray repeated = deflated(stream, unit, Z_FULL_FLUSH);
    const QByteArray end = deflated(stream, QByteArray(), Z_FINISH);
    deflateEnd(&stream);
    QByteArray out = start;
    out.reserve(int(start.size() + repeated.size() * times + end.size()));
    for (qint64 i = 0; i < times; ++i) {
        out.append(repeated);
    }
    // The unit's bytes appear `times` times, but the trailer still describes head plus a single
    // unit. The PNG path overwrites the Adler-32 afterwards; gzipOfSpaces keeps the trailer as
    // made.
    return out + end;
}

} // namespace

namespace {

// A PNG of the header's kind whose data inflate to `zeros` zero bytes.
QByteArray pngOfKindInflatingTo(QSize size, qint64 zeros, int bitDepth, int colourType, bool interlaced)
{
    // The largest unit of at most 1 MiB that the zeros are a whole number of.
    qint64 times = 1;
    // The smallest count of copies whose unit divides the zeros and fits in 1 MiB. For 2 GiB this
    // is 2048 units of 1 MiB; for 10,100 zeros it is 1, and 0 zeros gives one empty unit.
    while (zeros % times != 0 || zeros / times > (1 << 20)) {
        ++times;
    }
    // windowBits 15 is the zlib format that IDAT uses, with nothing before the repeated zeros.
    QByteArray data = repeatedStream(QByteArray(), QByteArray(int(zeros / times), '\0'), times, 15);
    // Adler-32 of zeros: its sum of bytes stays 1, its sum of sums counts them.
    qToBigEndian(std::uint32_t((zeros % 65521) << 16 | 1), data.data() + data.size() - 4);
    QByteArray header = bigEndian(std::uint32_t(size.width())) + bigEndian(std::uint32_t(size.height()));
    header.append(char(bitDepth));
    header.append(char(colourType));
    header.append("\x00\x00", 2); // deflate, adaptive filters
    header.append(interlaced ? '\x01' : '\x00');
    // The signature, then IHDR, IDAT and IEND, with no other chunk.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", data) +
           chunk("IEND", QByteArray());
}

// The bytes the rows of a picture take before compression, filter bytes included (each of Adam7's
// seven passes with rows of its own when interlaced).
qint64 rawRowBytes(QSize size, int bitsPerPixel, bool interlaced)
{
    // One filter byte per row plus the pixel bits rounded up to bytes. At 100 x 100 and 8 bits
    // that is 100 rows of 101, 10,100 bytes. An empty pass has no rows and so no filter bytes.
    const auto rows = [bitsPerPixel](qint64 w, qint64 h) { return w == 0 ? 0 : h * (1 + (w * bitsPerPixel + 7) / 8); };
    if (!interlaced) {
        return rows(size.width(), size.height());
    }
    struct Pass
    {
        int x, y, stepX, stepY;
    };
    // Adam7's start column, start row and steps for each pass, in pass order.
    const Pass passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    qint64 total = 0;
    for (const Pass& pass : passes) {
        // The columns the pass takes, rounded up. In a width of 3, the pass starting at column 4
        // takes none.
        const qint64 columns = size.width() > pass.x ? (size.width() - pass.x + pass.stepX - 1) / pass.stepX : 0;
        const qint64 height = size.height() > pass.y ? (size.height() - pass.y + pass.stepY - 1) / pass.stepY : 0;
        total += rows(columns, height);
    }
    return total;
}

} // namespace

QByteArray pngInflatingTo(QSize size, qint64 zeros, bool interlaced)
{
    return pngOfKindInflatingTo(size, zeros, 8, 0, interlaced);
}

QByteArray pngOfZeros(QSize size, int bitDepth, int colourType, bool interlaced)
{
    int channels = 1;
    // PNG colour types 2 (RGB), 4 (grey and alpha) and 6 (RGBA) have more than one channel; grey
    // (0) and palette (3) fall to the default of one.
    switch (colourType) {
    case 2:
        channels = 3;
        break;
    case 4:
        channels = 2;
        break;
    case 6:
        channels = 4;
        break;
    default:
        break;
    }
    return pngOfKindInflatingTo(size, rawRowBytes(size, channels * bitDepth, interlaced), bitDepth, colourType,
                                interlaced);
}

QByteArray pngWithInflatingChunks(QSize size, int texts, qint64 bytesEach)
{
    constexpr int Unit = 1 << 20;
    // The remainder of spaces goes first and whole mebibytes are repeated: 3 MiB and 5 bytes
    // deflate as 5 spaces, then three units of 1 MiB.
    const QByteArray spaces = repeatedStream(QByteArray(int(bytesEach % Unit), ' '), QByteArray(Unit, ' '),
                                             bytesEach / Unit, 15);
    // Each chunk holds a keyword, its terminating zero and compression method 0, then the deflated
    // spaces. The iCCP appears once and the zTXt `texts` times.
    QByteArray inserted = chunk("iCCP", QByteArray("profile\0\0", 9) + spaces);
    const QByteArray text = chunk("zTXt", QByteArray("Comment\0\0", 9) + spaces);
    for (int i = 0; i < texts; ++i) {
        inserted += text;
    }
    QByteArray png = pngOfZeros(size, 8, 0, false);
    // The 8-byte signature plus IHDR's 12 bytes of length, type and CRC plus its 13 bytes of data,
    // so the chunks go between IHDR and IDAT.
    const int afterHeader = 8 + 12 + 13;
    return png.insert(afterHeader, inserted);
}

QByteArray pngOfOneColour(QSize size)
{
    return pngOfZeros(size, 8, 0, false);
}

QByteArray interlacedPngOfOneColour(QSize size)
{
    return pngOfZeros(size, 8, 0, true);
}

QByteArray gzipOfSpaces(const QByteArray& head, qint64 spaces)
{
    constexpr int Unit = 1 << 20;
    // Leftover spaces follow the head before the repeated units; windowBits 31 asks zlib for gzip
    // framing.
    const QByteArray tail(int(spaces % Unit), ' ');
    return repeatedStream(head + tail, QByteArray(Unit, ' '), spaces / Unit, 31);
}

namespace {

QByteArray littleEndian(quint32 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i) {
        // Least significant byte first, for the ICO fields.
        out.append(char(value >> (8 * i)));
    }
    return out;
}

} // namespace

QList<HostilePicture> hostilePictures(const QString& outside)
{
    // 20,000 rows of 20,001 bytes each, so 400,020,000 zeros, which the repeated stream keeps
    // small.
    const QByteArray large = pngOfOneColour({20000, 20000});
    // An icon directory of one entry (256 x 256 as its header says, 32 bits a pixel), the PNG after it.
    QByteArray ico = littleEndian(0, 2) + littleEndian(1, 2) + littleEndian(1, 2);
    // Width and height bytes of 0, no palette and a reserved byte, then one plane, 32 bits, the
    // PNG's size, and offset 22: the 6-byte directory header plus one 16-byte entry.
    ico += QByteArray(4, '\0') + littleEndian(1, 2) + littleEndian(32, 2) + littleEndian(quint32(large.size()), 4) +
           littleEndian(22, 4);
    ico += large;
    // A GIF of one transparent pixel, its logical screen made 16,000 x 16,000.
    const QByteArray gif("GIF89a\x80\x3e\x80\x3e\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00\x00"
                         "\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                         43);
    const QByteArray svgHead = "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                               "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"100\" height=\"100\">";
    const QByteArray inlineSvg = svgHead + "<image width=\"100\" height=\"100\" xlink:href=\"data:image/png;base64," +
                                 large.toBase64() + "\"/></svg>";
    // The first image names the outside path; the second names a file by a relative name.
    const QByteArray namingSvg = svgHead + "<image width=\"100\" height=\"100\" xlink:href=\"" +
                                 outside.toUtf8() + "\"/><image width=\"10\" height=\"10\" xlink:href=\"pic.png\"/></svg>";
    QByteArray damaged = pngClaiming({100, 100});
    // The two bytes after the IDAT type are the zlib header; zeroing them makes the stream fail to
    // start.
    damaged.replace(damaged.indexOf("IDAT") + 4, 2, QByteArray(2, '\0')); // no zlib header

    const QString notShown = QStringLiteral("a picture in %1 format, which is not shown (only PNG, JPEG and BMP are)");
    const QString scanLimit = QStringLiteral("a JPEG of more than 32 scans");
    // Each entry gives a description, the bytes and the message expected for them.
    return {
        {"an ICO holding a PNG of 20,000 x 20,000", ico, notShown.arg("ICO")},
        {"a GIF of a 16,000 x 16,000 screen", gif, notShown.arg("GIF")},
        {"an SVG holding a PNG of 20,000 x 20,000", inlineSvg, notShown.arg("SVG")},
        {"an SVG naming pictures outside its folder", namingSvg, notShown.arg("SVG")},
        {"a gzip SVG inflating to 4 GB", gzipOfSpaces(svgHead, qint64(4) << 30), notShown.arg("SVGZ")},
        {"a PNG of 100 x 100 whose data inflate to 2 GB", pngInflatingTo({100, 100}, qint64(2) << 30),
         "its data inflate to more than the rows of its 100 x 100 pixels"},
        {"a PNG whose data are damaged", damaged, "its data are damaged"},
        {"a PNG whose data end early", pngClaiming({100, 100}), "its data end before its last row"},
        {"a JPEG whose 10,000 scans follow a stray byte", jpegOfRepeatedScans({1024, 1024}, 10000, true), scanLimit},
    };
}

QByteArray pngClaiming(QSize size)
{
    QByteArray header = bigEndian(std::uint32_t(size.width())) + bigEndian(std::uint32_t(size.height()));
    header.append("\x08\x00\x00\x00\x00", 5); // 8-bit grey, deflate, adaptive filters, not interlaced
    // The first row: its filter byte and one grey byte per pixel. qCompress puts the length before
    // the zlib stream, which the PNG does not carry.
    const QByteArray row(size.width() + 1, '\0');
    // qCompress puts a 4-byte length before the stream, which mid(4) drops. Only the first row is
    // present, so at 100 x 100 the data hold 101 of the 10,100 bytes.
    const QByteArray data = qCompress(row).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", data) +
           chunk("IEND", QByteArray());
}

QByteArray jpegOfRepeatedScans(QSize size, int scans, bool strayByte)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray progressive;
    QBuffer buffer(&progressive);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    const QByteArray startOfScan("\xff\xda", 2);
    const int lastScan = progressive.lastIndexOf(startOfScan);
    // The scan runs from the last start-of-scan marker up to the two-byte end marker, which is
    // left out.
    const QByteArray scan = progressive.mid(lastScan, progressive.size() - 2 - lastScan);
    QByteArray out = progressive.left(progressive.size() - 2); // without its end marker
    if (strayByte) {
        // The zero byte goes just before the first scan marker.
        out.insert(out.indexOf(startOfScan), '\0');
    }
    // Scans the writer already made count toward `scans`; when it made that many or more, nothing
    // is appended.
    const int more = scans - progressive.count(startOfScan);
    out.reserve(out.size() + std::max(0, more) * scan.size() + 2);
    for (int i = 0; i < more; ++i) {
        out += scan;
    }
    return out + QByteArray("\xff\xd9", 2);
}

QByteArray progressiveFullColourJpeg(QSize size, bool cmyk)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = JDIMENSION(size.width());
    info.image_height = JDIMENSION(size.height());
    info.input_components = cmyk ? 4 : 3;
    info.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    for (int i = 0; i < info.num_components; ++i) {
        // Sampling factors of 1 on every component keep all colour planes at full resolution.
        info.comp_info[i].h_samp_factor = 1;
        info.comp_info[i].v_samp_factor = 1;
    }
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(size.width()) * std::size_t(info.input_components));
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < size.width(); ++x) {
            JSAMPLE* pixel = row.data() + std::size_t(x) * std::size_t(info.input_components);
            // A gradient across the width: at width 256, column 128 gets 127.
            pixel[0] = JSAMPLE(x * 255 / size.width());
            pixel[1] = JSAMPLE(info.next_scanline * 255 / info.image_height);
            pixel[2] = 128;
            if (cmyk) {
                pixel[3] = 200;
            }
        }
        JSAMPROW rows[] = {row.data()};
        // libjpeg takes the rows one at a time while next_scanline moves on.
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char*>(out), int(outSize));
    // jpeg_mem_dest allocated the buffer, so it is released with free after the copy.
    std::free(out);
    return bytes;
}

QByteArray pngHeaderWithEmptyChunks(QSize size, qint64 bytes)
{
    QByteArray header = bigEndian(std::uint32_t(size.width())) + bigEndian(std::uint32_t(size.height()));
    header.append("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, deflate, adaptive filters, not interlaced
    // An ancillary, private chunk type, which a reader passes over.
    const QByteArray empty = chunk("prVt", QByteArray());
    QByteArray out = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header);
    out.reserve(int(out.size() + bytes + empty.size()));
    // Each empty chunk is 12 bytes, so the fill is rounded up: 100 bytes take 9 chunks, 108 bytes.
    // No IDAT or IEND follows.
    for (qint64 filled = 0; filled < bytes; filled += empty.size()) {
        out += empty;
    }
    return out;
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
