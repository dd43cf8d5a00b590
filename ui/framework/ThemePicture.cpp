#include "ui/framework/ThemePicture.h"

#include "foundation/BrandingFile.h"
#include "foundation/Folders.h"
#include "ui/framework/JpegDecoder.h"
#include "ui/framework/PngDecoder.h"
#include "ui/framework/ThemePictures.h"

#include <QBuffer>
#include <QImageReader>
#include <QSize>
#include <array>
#include <climits>

namespace {

void logLeftOut(const QString& path, const QString& reason)
{
    BrandingFile::logLeftOut(path, BrandingFile::Kind::Picture, reason);
}

// The format of the bytes when it is one the program takes, found from their first bytes.
QByteArray takenFormat(const QByteArray& bytes)
{
    if (PngDecoder::isPng(bytes)) {
        return QByteArrayLiteral("png");
    }
    if (JpegDecoder::isJpeg(bytes)) {
        return QByteArrayLiteral("jpeg");
    }
    if (bytes.startsWith("BM")) {
        return QByteArrayLiteral("bmp");
    }
    return {};
}

quint16 littleEndian16(const QByteArray& bytes, int at)
{
    return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8);
}

// An icon or cursor directory: its kind (1 or 2) and at least one entry.
bool isIconDirectory(const QByteArray& bytes, char kind)
{
    return bytes.size() >= 6 && bytes.startsWith(QByteArray("\0\0", 2) + kind + '\0') && littleEndian16(bytes, 4) > 0;
}

// A TGA has no signature: its header is taken as one when each field holds a value TGA has.
bool isTga(const QByteArray& bytes)
{
    if (bytes.size() < 18) {
        return false;
    }
    const int mapType = quint8(bytes[1]);
    const int imageType = quint8(bytes[2]);
    const int depth = quint8(bytes[16]);
    const bool knownType = imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 ||
                           imageType == 10 || imageType == 11;
    const bool knownDepth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    return mapType <= 1 && knownType && knownDepth && littleEndian16(bytes, 12) > 0 && littleEndian16(bytes, 14) > 0;
}

// An SVG drawing: text whose first element, after any XML declaration, comments or document type,
// is within its first KB and is <svg.
bool isSvg(const QByteArray& bytes)
{
    const QByteArray head = bytes.left(1024).trimmed();
    return head.startsWith('<') && head.contains("<svg");
}

// The name of a picture format the program does not show, by the first bytes its files begin with
// (never by what a reader would make of the rest); empty when they are no picture format's.
QString formatByFirstBytes(const QByteArray& bytes)
{
    struct Magic
    {
        const char* bytes;
        int size;
        const char* name;
    };
    static const std::array<Magic, 13> magics{{
        {"GIF87a", 6, "GIF"},
        {"GIF89a", 6, "GIF"},
        {"II*\0", 4, "TIFF"},
        {"MM\0*", 4, "TIFF"},
        {"icns", 4, "ICNS"},
        {"\x1f\x8b", 2, "SVGZ"}, // gzip, as an SVGZ drawing is
        {"/* XPM */", 9, "XPM"},
        {"#define", 7, "XBM"},
        {"P1", 2, "PBM"},
        {"P4", 2, "PBM"},
        {"P2", 2, "PGM"},
        {"P5", 2, "PGM"},
        {"P3", 2, "PPM"},
    }};
    for (const Magic& magic : magics) {
        if (bytes.startsWith(QByteArray::fromRawData(magic.bytes, magic.size))) {
            return QString::fromLatin1(magic.name);
        }
    }
    if (bytes.startsWith("P6")) {
        return QStringLiteral("PPM");
    }
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") {
        return QStringLiteral("WEBP");
    }
    if (isIconDirectory(bytes, '\1')) {
        return QStringLiteral("ICO");
    }
    if (isIconDirectory(bytes, '\2')) {
        return QStringLiteral("CUR");
    }
    if (isSvg(bytes)) {
        return QStringLiteral("SVG");
    }
    if (isTga(bytes)) {
        return QStringLiteral("TGA");
    }
    return {};
}

// How the log names a format that is not taken.
QString refusedFormat(const QByteArray& bytes)
{
    const QString known = formatByFirstBytes(bytes);
    if (known.isEmpty()) {
        return QStringLiteral("no picture of a known format");
    }
    return QStringLiteral("a picture in %1 format, which is not shown (only PNG, JPEG and BMP are)").arg(known);
}

// Whether a picture of the size may be decoded for a use of the bound; logged when not.
bool fits(QSize size, const QString& path, qint64 bound)
{
    if (!size.isValid()) {
        logLeftOut(path, QStringLiteral("its size in pixels cannot be read"));
        return false;
    }
    if (qint64(size.width()) * size.height() > bound) {
        logLeftOut(path, QStringLiteral("%1 x %2 pixels, more than %3 in all")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(bound));
        return false;
    }
    return true;
}

// The most bytes a decoder may take for its own work on one picture of a use: libjpeg's buffer of a
// progressive JPEG's coefficients, two bytes a coefficient, 64 coefficients for each block of 8 x 8
// pixels of each component at full resolution: six bytes a pixel for a photograph whose colour is
// not subsampled (4:4:4), eight for CMYK, the most components libjpeg converts. Beside it, libjpeg's
// rows and tables, a few MB at the widest row.
qint64 memoryBound(qint64 pixelBound)
{
    constexpr qint64 CoefficientBytesAPixel = 4 * 2;
    constexpr qint64 Rows = 16 * 1024 * 1024;
    return CoefficientBytesAPixel * pixelBound + Rows;
}

bool isEnded(const ThemePicture::Budget& budget)
{
    return budget.ended != nullptr && budget.ended->load();
}

// A BMP, by Qt's reader for BMP alone, never another one it would guess from the content. Its header
// tells the size the reader allocates; rows that run from the top down say so by a negative height,
// which the reader reports as it is. Its decoding is one pass over rows of at most the bound's
// pixels, a fraction of a second: an end asked for meanwhile is seen when it returns.
QImage readBmp(const QByteArray& bytes, const QString& path, ThemePicture::Budget& budget)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setAutoDetectImageFormat(false);
    QSize size = reader.size();
    if (size.height() < 0 && size.height() != INT_MIN) {
        size.setHeight(-size.height());
    }
    if (!fits(size, path, budget.pixels)) {
        return {};
    }
    budget.spent = qint64(size.width()) * size.height();
    QImage picture = reader.read();
    if (picture.isNull() && !isEnded(budget)) {
        logLeftOut(path, reader.errorString());
    }
    return picture;
}

} // namespace

qint64 ThemePicture::bound(Use use)
{
    switch (use) {
    case Use::Icon:
        return 1024 * 1024;
    case Use::Picture:
        break;
    }
    return 25 * 1000 * 1000;
}

QPixmap ThemePicture::pixmap(const QString& name, Use use)
{
    return QPixmap::fromImage(ThemePictures::picture(getThemePath(name), use));
}

QIcon ThemePicture::icon(const QString& name)
{
    const QPixmap picture = pixmap(name, Use::Icon);
    return picture.isNull() ? QIcon() : QIcon(picture);
}

QPixmap ThemePicture::fromFile(const QString& path)
{
    return QPixmap::fromImage(
        decode(BrandingFile::read(path, BrandingFile::Kind::Picture), path, Use::Picture));
}

ThemePicture::Taken ThemePicture::take(const QByteArray& bytes, const QString& path, Use use)
{
    Budget budget;
    budget.pixels = bound(use);
    return take(bytes, path, budget);
}

ThemePicture::Taken ThemePicture::take(const QByteArray& bytes, const QString& path, Budget& budget)
{
    Taken taken = takeWithin(bytes, path, budget);
    budget.spent += bytes.size();
    return taken;
}

ThemePicture::Taken ThemePicture::takeWithin(const QByteArray& bytes, const QString& path, Budget& budget)
{
    budget.spent = 0;
    // Empty bytes are an empty file or one BrandingFile did not take (and has logged).
    if (bytes.isEmpty() || isEnded(budget)) {
        return {};
    }
    Taken taken;
    taken.format = takenFormat(bytes);
    if (taken.format.isEmpty()) {
        logLeftOut(path, refusedFormat(bytes));
        return {};
    }
    const qint64 pixels = budget.pixels;
    const auto sizeFits = [&path, pixels](QSize size) { return fits(size, path, pixels); };
    QString reason;
    if (taken.format == "png") {
        taken.image = PngDecoder::decode(bytes, sizeFits, budget, &reason);
    } else if (taken.format == "jpeg") {
        taken.image = JpegDecoder::decode(bytes, sizeFits, memoryBound(pixels), budget, &reason);
    } else {
        taken.image = readBmp(bytes, path, budget);
    }
    // Ended half-way, a decoder may still give what it had: nobody waits for it any more.
    if (isEnded(budget)) {
        return {};
    }
    if (taken.image.isNull()) {
        if (!reason.isEmpty()) {
            logLeftOut(path, reason);
        }
        return {};
    }
    return taken;
}

QString ThemePicture::holdsNoImageData(QSize header)
{
    return QStringLiteral("its header says %1 x %2 pixels, but it holds no image data")
        .arg(header.width())
        .arg(header.height());
}

QImage ThemePicture::decode(const QByteArray& bytes, const QString& path, Use use)
{
    return take(bytes, path, use).image;
}
