#include "ui/framework/ThemePicture.h"
#include "ui/framework/ThemePictures.h"

#include <algorithm>
#include <QBuffer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageWriter>
#include <QSize>
#include <QtEndian>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <gtest/gtest.h>

#include "foundation/BrandingFile.h"
#include "tests/support/ClaimedPicture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SanitizerBuild.h"
#include "tests/support/StatusKb.h"
#include "tests/support/TempDir.h"
#include "ui/framework/JpegDecoder.h"
#include "ui/framework/PictureResources.h"

using KeysteadTest::LogCapture;
using KeysteadTest::pictureOf;
using KeysteadTest::gzipOfSpaces;
using KeysteadTest::interlacedPngOfOneColour;
using KeysteadTest::pngClaiming;
using KeysteadTest::pngInflatingTo;
using KeysteadTest::pngOfOneColour;
using KeysteadTest::TempDir;
using Use = ThemePicture::Use;

namespace {

QString leftOut(const QString& path, const QString& reason)
{
    return QStringLiteral("] The picture %1 is left out: %2. \n").arg(path, reason);
}

} // namespace

// Every picture of the shipped theme is taken as a picture, and its window icon as an icon.
TEST(ThemePictureTest, EveryPictureOfTheShippedThemeIsTaken)
{
    LogCapture log;
    ASSERT_TRUE(log.ok());
    int pictures = 0;
    QDirIterator entries(QStringLiteral(":/defaulttheme"), {QStringLiteral("*.png")}, QDir::Files,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        SCOPED_TRACE(path.toStdString());
        const QByteArray bytes = BrandingFile::read(path, BrandingFile::Kind::Picture);
        QImage expected;
        ASSERT_TRUE(expected.loadFromData(bytes));
        const ThemePicture::Taken taken = ThemePicture::take(bytes, path, Use::Picture);
        EXPECT_EQ(taken.image, expected);
        EXPECT_EQ(taken.format, "png");
        ++pictures;
    }
    EXPECT_GT(pictures, 50);
    const QString icon = QStringLiteral(":/defaulttheme/common/TarnwickKSU.png");
    EXPECT_EQ(
        ThemePicture::decode(BrandingFile::read(icon, BrandingFile::Kind::Picture), icon, Use::Icon).size(),
        QSize(64, 64));
    EXPECT_FALSE(log.text().contains("is left out")) << log.text().toStdString();
}

namespace {

// A JPEG whose frame header says it is `size` large, its data those of a small picture.
QByteArray jpegClaiming(QSize size)
{
    QByteArray bytes = pictureOf({16, 16}, "JPG");
    const int frame = bytes.indexOf("\xff\xc0");
    qToBigEndian(quint16(size.height()), bytes.data() + frame + 5);
    qToBigEndian(quint16(size.width()), bytes.data() + frame + 7);
    return bytes;
}

// A BMP whose header says it is `size` large, without the rows.
QByteArray bmpClaiming(QSize size)
{
    QByteArray bytes = pictureOf({4, 4}, "BMP");
    qToLittleEndian(qint32(size.width()), bytes.data() + 18);
    qToLittleEndian(qint32(size.height()), bytes.data() + 22);
    return bytes;
}

} // namespace

// The bound counts pixels: a picture is decoded only when its real size has no more pixels than
// its use takes, and a photograph of 24 megapixels, a banner and a panorama are pictures. Every
// picture left out has a line that names the file and says why.
TEST(ThemePictureTest, APictureIsDecodedOnlyWithinItsUsesBoundInPixels)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        Use use;
        QSize taken;    // the decoded size, or invalid when left out
        QString reason; // the log's reason when left out
    };
    const Case cases[] = {
        {"a photograph of 12 megapixels", pictureOf({4000, 3000}, "JPG"), Use::Picture, {4000, 3000}, {}},
        {"a photograph of 24 megapixels", pictureOf({6000, 4000}, "JPG"), Use::Picture, {6000, 4000}, {}},
        {"a banner", pictureOf({8192, 512}, "PNG"), Use::Picture, {8192, 512}, {}},
        {"a panorama", pictureOf({5000, 1200}, "JPG"), Use::Picture, {5000, 1200}, {}},
        {"a progressive photograph of 24 megapixels", KeysteadTest::jpegOfRepeatedScans({6000, 4000}, 0, false),
         Use::Picture, {6000, 4000}, {}},
        {"a BMP", pictureOf({30, 20}, "BMP"), Use::Picture, {30, 20}, {}},
        {"as many pixels as a picture may have", pngOfOneColour({25000, 1000}), Use::Picture, {25000, 1000}, {}},
        {"a pixel row more", pngClaiming({25000, 1001}), Use::Picture, {},
         "25000 x 1001 pixels, more than 25000000 in all"},
        {"a row of more pixels than libpng takes", pngClaiming({1000001, 1}), Use::Picture, {},
         "it is more than 1000000 pixels wide or high"},
        {"an icon as large as an icon may be", pngOfOneColour({1024, 1024}), Use::Icon, {1024, 1024}, {}},
        {"a wide icon of as many pixels", pngOfOneColour({4096, 256}), Use::Icon, {4096, 256}, {}},
        {"an icon a row too high", pngClaiming({1024, 1025}), Use::Icon, {},
         "1024 x 1025 pixels, more than 1048576 in all"},
        {"a photograph as an icon", pictureOf({4000, 3000}, "JPG"), Use::Icon, {},
         "4000 x 3000 pixels, more than 1048576 in all"},
        {"a JPEG of too many pixels", jpegClaiming({65000, 400}), Use::Picture, {},
         "65000 x 400 pixels, more than 25000000 in all"},
        {"a BMP of too many pixels", bmpClaiming({6000, 4200}), Use::Picture, {},
         "6000 x 4200 pixels, more than 25000000 in all"},
        {"a BMP as an icon", bmpClaiming({1025, 1024}), Use::Icon, {}, "1025 x 1024 pixels, more than 1048576 in all"},
        {"a background of 60,000 x 60,000 in a few KB", pngClaiming({60000, 60000}), Use::Picture, {},
         "60000 x 60000 pixels, more than 25000000 in all"},
        {"a window icon of 20,000 x 20,000", pngOfOneColour({20000, 20000}), Use::Icon, {},
         "20000 x 20000 pixels, more than 1048576 in all"},
        {"no picture", QByteArray("<html>not a picture</html>"), Use::Picture, {}, "no picture of a known format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ASSERT_TRUE(log.ok());
        const QString path = QStringLiteral("/vendor/%1.png").arg(QLatin1String(c.name));
        const QImage picture = ThemePicture::decode(c.bytes, path, c.use);
        if (c.taken.isValid()) {
            EXPECT_EQ(picture.size(), c.taken);
            EXPECT_FALSE(log.text().contains("is left out")) << log.text().toStdString();
        } else {
            EXPECT_TRUE(picture.isNull());
            EXPECT_TRUE(log.text().contains(leftOut(path, c.reason).toUtf8())) << log.text().toStdString();
        }
    }
}

namespace {

// The CPU time the process has used, in seconds.
double cpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

} // namespace

namespace {

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage filled(QSize size, QImage::Format format)
{
    QImage image(size, format);
    image.fill(Qt::darkCyan);
    return image;
}

} // namespace

// Every kind of PNG is taken whole, as Qt's reader shows it, in four bytes a pixel: each depth and
// colour type, and interlaced pictures, whose seven passes have rows of their own.
TEST(ThemePictureTest, EveryKindOfPngIsTaken)
{
    QImage palette = filled({21, 9}, QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8);
    const struct
    {
        const char* name;
        QByteArray bytes;
        QSize size;
    } cases[] = {
        {"1-bit", pngOf(filled({13, 5}, QImage::Format_Mono)), {13, 5}},
        {"a palette", pngOf(palette), {21, 9}},
        {"8-bit grey", pngOf(filled({17, 3}, QImage::Format_Grayscale8)), {17, 3}},
        {"16-bit grey", pngOf(filled({17, 3}, QImage::Format_Grayscale16)), {17, 3}},
        {"RGB", pngOf(filled({31, 7}, QImage::Format_RGB32)), {31, 7}},
        {"RGB and alpha", pngOf(filled({31, 7}, QImage::Format_ARGB32)), {31, 7}},
        {"16-bit RGB and alpha", pngOf(filled({5, 11}, QImage::Format_RGBA64)), {5, 11}},
        {"interlaced, 1 x 1", interlacedPngOfOneColour({1, 1}), {1, 1}},
        {"interlaced, 3 x 2", interlacedPngOfOneColour({3, 2}), {3, 2}},
        {"interlaced, 9 x 9", interlacedPngOfOneColour({9, 9}), {9, 9}},
        {"interlaced, 33 x 17", interlacedPngOfOneColour({33, 17}), {33, 17}},
        {"interlaced, 800 x 205", interlacedPngOfOneColour({800, 205}), {800, 205}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ASSERT_TRUE(log.ok());
        const QImage picture = ThemePicture::decode(c.bytes, QStringLiteral("/theme/kind.png"), Use::Picture);
        EXPECT_EQ(picture.size(), c.size);
        EXPECT_LE(picture.depth(), 32);
        EXPECT_EQ(picture.convertToFormat(QImage::Format_ARGB32),
                  QImage::fromData(c.bytes).convertToFormat(QImage::Format_ARGB32));
        EXPECT_FALSE(log.text().contains("is left out")) << log.text().toStdString();
    }
}

// A progressive JPEG is decoded scan by scan, each over the whole picture: one of the usual scans
// is taken, one whose last scan repeats past the bound is left out before any is decoded.
TEST(ThemePictureTest, AJpegOfTooManyScansIsLeftOut)
{
    QImage image(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(x * 7, y * 3, x ^ y));
        }
    }
    QByteArray progressive;
    QBuffer buffer(&progressive);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(image));
    ASSERT_GT(progressive.count("\xff\xda"), 1);
    const int lastScan = progressive.lastIndexOf("\xff\xda");
    const QByteArray scan = progressive.mid(lastScan, progressive.size() - 2 - lastScan);
    QByteArray repeated = progressive.left(progressive.size() - 2);
    while (repeated.count("\xff\xda") <= 32) {
        repeated += scan;
    }
    repeated += "\xff\xd9";

    LogCapture log;
    ASSERT_TRUE(log.ok());
    EXPECT_EQ(ThemePicture::decode(progressive, QStringLiteral("/vendor/progressive.jpg"), Use::Picture).size(),
              QSize(400, 300));
    EXPECT_EQ(ThemePicture::decode(pictureOf({30, 20}, "JPG"), QStringLiteral("/vendor/baseline.jpg"), Use::Picture)
                  .size(),
              QSize(30, 20));
    EXPECT_TRUE(ThemePicture::decode(repeated, QStringLiteral("/vendor/scans.jpg"), Use::Picture).isNull());
    EXPECT_TRUE(log.text().contains(leftOut("/vendor/scans.jpg", "a JPEG of more than 32 scans").toUtf8()))
        << log.text().toStdString();
    EXPECT_FALSE(log.text().contains("progressive.jpg")) << log.text().toStdString();
}

// Pictures whose header is not what they decode to: an ICO entry holding a 20,000 x 20,000 PNG, a
// GIF whose logical screen is 16,000 x 16,000 behind a first frame of one pixel, SVGs holding or
// naming a large picture, a gzip SVG that inflates to GBs, a PNG of 100 x 100 whose data inflate
// to 2 GB, a PNG whose data are damaged. Each is left out with its line, in a moment, at each use.
TEST(ThemePictureTest, APictureWhoseHeaderIsNotWhatItDecodesToIsLeftOut)
{
    TempDir folder;
    const QString outside = folder.writeFile("outside.png", pngOfOneColour({20000, 20000}));
    const QList<KeysteadTest::HostilePicture> cases = KeysteadTest::hostilePictures(outside);
    for (const KeysteadTest::HostilePicture& c : cases) {
        for (const Use use : {Use::Icon, Use::Picture}) {
            SCOPED_TRACE(std::string(c.name) + (use == Use::Icon ? " as an icon" : " as a picture"));
            LogCapture log;
            ASSERT_TRUE(log.ok());
            const QString path = QStringLiteral("/theme/%1.png").arg(QLatin1String(c.name));
            const double before = cpuSeconds();
            EXPECT_TRUE(ThemePicture::decode(c.bytes, path, use).isNull());
            EXPECT_LT(cpuSeconds() - before, 1.0);
            EXPECT_TRUE(log.text().contains(leftOut(path, c.reason).toUtf8())) << log.text().toStdString();
        }
    }
}

// A PNG is decoded from the chunks that make its pixels: its text chunks, whose compressed ones
// inflate on their own, are passed over, and the picture is as it was written.
TEST(ThemePictureTest, APngIsDecodedFromItsPixelChunksAlone)
{
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(QColor(10, 20, 30, 128));
    picture.setText(QStringLiteral("Comment"), QString(5000, QLatin1Char('x')));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    ASSERT_TRUE(bytes.contains("tEXt") || bytes.contains("zTXt") || bytes.contains("iTXt"));

    const ThemePicture::Taken taken = ThemePicture::take(bytes, QStringLiteral("/theme/text.png"), Use::Picture);
    EXPECT_EQ(taken.image.convertToFormat(QImage::Format_ARGB32), picture.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(taken.format, "png");
}

// Pictures handed to Qt under resource paths are read from memory by every way Qt opens a picture
// by its path (a pixmap, an icon), and no file of that name on a disk takes their place.
TEST(ThemePictureTest, PicturesHandedToQtAreReadFromMemoryAtTheirPaths)
{
    PictureResources resources;
    const QByteArray png = pictureOf({30, 20}, "PNG");
    const QByteArray jpeg = pictureOf({12, 8}, "JPG");
    QStringList paths;
    for (int i = 0; i < 40; ++i) {
        paths << (i % 2 == 0 ? resources.add(png, "png") : resources.add(jpeg, "jpeg"));
    }
    ASSERT_TRUE(resources.publish());
    for (int i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        EXPECT_TRUE(paths[i].startsWith(":/"));
        QFile file(paths[i]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), i % 2 == 0 ? png : jpeg);
        EXPECT_EQ(QPixmap(paths[i]).size(), i % 2 == 0 ? QSize(30, 20) : QSize(12, 8));
        EXPECT_FALSE(QIcon(paths[i]).availableSizes().isEmpty());
    }
    // A second set lives beside the first.
    PictureResources more;
    const QString another = more.add(jpeg, "jpeg");
    ASSERT_TRUE(more.publish());
    EXPECT_NE(another.section('/', 1, 1), paths[0].section('/', 1, 1));
    EXPECT_EQ(QPixmap(another).size(), QSize(12, 8));
    EXPECT_EQ(QPixmap(paths[0]).size(), QSize(30, 20));
}

namespace {

// The most memory the process has held since the object was made: the kernel's mark of the largest
// resident size is set back to the present one first.
class PeakMemory
{
public:
    PeakMemory()
    {
        QFile marks(QStringLiteral("/proc/self/clear_refs"));
        m_reset = marks.open(QIODevice::WriteOnly) && marks.write("5") == 1;
        m_startKb = KeysteadTest::statusKb("VmRSS");
    }
    // False where the kernel cannot set the mark back: the memory cannot be measured then.
    bool measures() const { return m_reset && m_startKb > 0; }
    long peakMiB() const { return (KeysteadTest::statusKb("VmHWM") - m_startKb) / 1024; }

private:
    bool m_reset = false;
    long m_startKb = 0;
};

} // namespace

// A PNG of 16 bits a channel is made 8 bits a channel as it decodes: at the bound, a picture of
// 16-bit RGB and alpha, plain or interlaced, holds four bytes a pixel (100 MB), not eight.
TEST(ThemePictureTest, A16BitPngAtTheBoundIsDecodedInFourBytesAPixel)
{
    const QSize size(5000, 5000);
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        const QByteArray bytes = KeysteadTest::pngOfZeros(size, 16, 6, interlaced);
        LogCapture log;
        ASSERT_TRUE(log.ok());
        const PeakMemory memory;
        const double before = cpuSeconds();
        const QImage picture = ThemePicture::decode(bytes, QStringLiteral("/vendor/deep.png"), Use::Picture);
        EXPECT_LT(cpuSeconds() - before, 2.0);
        if (memory.measures()) {
            EXPECT_LT(memory.peakMiB(), 150);
        }
        ASSERT_EQ(picture.size(), size);
        EXPECT_EQ(picture.depth(), 32);
        EXPECT_EQ(picture.pixel(4999, 4999), qRgba(0, 0, 0, 0));
        EXPECT_FALSE(log.text().contains("is left out")) << log.text().toStdString();
    }
}

// A progressive JPEG is taken with up to 32 scans, whatever stray bytes lie between its markers;
// scans past that are counted where libjpeg reads them: a stray byte before the first scan hides
// none of the 10,000 repeated after it, and the picture is left out in a moment.
TEST(ThemePictureTest, TheScanLimitCountsTheScansLibjpegReads)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool taken;
    } cases[] = {
        {"32 scans", KeysteadTest::jpegOfRepeatedScans({1024, 768}, 32, false), true},
        {"32 scans after a stray byte", KeysteadTest::jpegOfRepeatedScans({1024, 768}, 32, true), true},
        {"33 scans", KeysteadTest::jpegOfRepeatedScans({1024, 768}, 33, false), false},
        {"10,000 scans after a stray byte", KeysteadTest::jpegOfRepeatedScans({1024, 768}, 10000, true), false},
    };
    for (const auto& c : cases) {
        for (const Use use : {Use::Icon, Use::Picture}) {
            SCOPED_TRACE(std::string(c.name) + (use == Use::Icon ? " as an icon" : " as a picture"));
            LogCapture log;
            ASSERT_TRUE(log.ok());
            const double before = cpuSeconds();
            const QImage picture = ThemePicture::decode(c.bytes, QStringLiteral("/vendor/scans.jpg"), use);
            EXPECT_LT(cpuSeconds() - before, 2.0);
            if (c.taken) {
                EXPECT_EQ(picture.size(), QSize(1024, 768));
                EXPECT_FALSE(log.text().contains("is left out")) << log.text().toStdString();
            } else {
                EXPECT_TRUE(picture.isNull());
                EXPECT_TRUE(log.text().contains(leftOut("/vendor/scans.jpg", "a JPEG of more than 32 scans").toUtf8()))
                    << log.text().toStdString();
            }
        }
    }
}

namespace {

// The BMP Qt writes of the picture (rows from the bottom up), turned into the same picture with its
// rows from the top down, as the format allows: a negative height, the rows in the other order.
QByteArray topDownBmpOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    const int pixels = qFromLittleEndian<qint32>(bytes.constData() + 10);
    const int height = qFromLittleEndian<qint32>(bytes.constData() + 22);
    const int stride = (bytes.size() - pixels) / height;
    QByteArray rows;
    for (int y = height - 1; y >= 0; --y) {
        rows += bytes.mid(pixels + y * stride, stride);
    }
    bytes.replace(pixels, rows.size(), rows);
    qToLittleEndian(qint32(-height), bytes.data() + 22);
    return bytes;
}

} // namespace

// A BMP whose rows run from the top down (a negative height, a standard form) is taken and shows as
// the same picture from the bottom up does; one of too many pixels either way is left out.
TEST(ThemePictureTest, ATopDownBmpIsTaken)
{
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(x * 4, y * 5, 255 - x));
        }
    }
    const QByteArray topDown = topDownBmpOf(image);
    LogCapture log;
    ASSERT_TRUE(log.ok());
    const QImage picture = ThemePicture::decode(topDown, QStringLiteral("/vendor/top-down.bmp"), Use::Picture);
    ASSERT_EQ(picture.size(), image.size());
    EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32), image);
    EXPECT_EQ(ThemePicture::decode(topDown, QStringLiteral("/vendor/top-down.bmp"), Use::Icon).size(), image.size());
    EXPECT_FALSE(log.text().contains("is left out")) << log.text().toStdString();

    QByteArray tooLarge = topDown;
    qToLittleEndian(qint32(6000), tooLarge.data() + 18);
    qToLittleEndian(qint32(-4200), tooLarge.data() + 22);
    EXPECT_TRUE(ThemePicture::decode(tooLarge, QStringLiteral("/vendor/large.bmp"), Use::Picture).isNull());
    EXPECT_TRUE(log.text().contains(
        leftOut("/vendor/large.bmp", "6000 x 4200 pixels, more than 25000000 in all").toUtf8()))
        << log.text().toStdString();
}

namespace {

QByteArray littleEndian16(int value)
{
    return QByteArray(1, char(value & 0xff)) + char(value >> 8 & 0xff);
}

// A TGA header (no signature, no identifier) of a 4 x 4 picture of the type, and its pixels.
QByteArray tgaOf(int imageType)
{
    QByteArray bytes("\x00\x00", 2);
    bytes += char(imageType);
    bytes += QByteArray(9, '\0'); // no colour map, origin 0, 0
    bytes += littleEndian16(4) + littleEndian16(4);
    bytes += "\x20\x08"; // 32 bits a pixel, 8 of alpha
    return bytes + QByteArray(64, '\x7f');
}

} // namespace

// A format the program does not show is named in the log by the bytes its files begin with, never
// by what Qt's readers guess from the rest: a TGA, which has no signature, by its header; and a JPEG
// with a stray byte after its start marker is a JPEG, decoded as such.
TEST(ThemePictureTest, TheLogNamesARefusedFormatByItsFirstBytes)
{
    const QString notShown = QStringLiteral("a picture in %1 format, which is not shown (only PNG, JPEG and BMP are)");
    QByteArray icon("\x00\x00\x01\x00\x01\x00", 6);
    icon += QByteArray("\x10\x10\x00\x00\x01\x00\x20\x00", 8) + QByteArray(8, '\0');
    QByteArray cursor = icon;
    cursor[2] = '\x02';
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString reason;
    } cases[] = {
        {"a TGA", tgaOf(2), notShown.arg("TGA")},
        {"a TGA of runs", tgaOf(10), notShown.arg("TGA")},
        {"a TGA of grey", tgaOf(3), notShown.arg("TGA")},
        {"an ICO", icon, notShown.arg("ICO")},
        {"a CUR", cursor, notShown.arg("CUR")},
        {"a GIF", QByteArray("GIF87a\x01\x00\x01\x00\x00\x00\x00;", 13), notShown.arg("GIF")},
        {"a TIFF", QByteArray("II*\x00\x08\x00\x00\x00", 8), notShown.arg("TIFF")},
        {"a big-endian TIFF", QByteArray("MM\x00*\x00\x00\x00\x08", 8), notShown.arg("TIFF")},
        {"a WebP", QByteArray("RIFF\x1a\x00\x00\x00WEBPVP8L", 16), notShown.arg("WEBP")},
        {"a PPM", QByteArray("P6\n1 1\n255\n\x01\x02\x03", 14), notShown.arg("PPM")},
        {"an XPM", QByteArray("/* XPM */\nstatic char* x[] = {\"1 1 1 1\", \"a c #000000\", \"a\"};\n"),
         notShown.arg("XPM")},
        {"an XBM", QByteArray("#define x_width 1\n#define x_height 1\nstatic char x_bits[] = {0x00};\n"),
         notShown.arg("XBM")},
        {"an ICNS", QByteArray("icns\x00\x00\x00\x08", 8), notShown.arg("ICNS")},
        {"an SVG with a declaration", QByteArray("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>"),
         notShown.arg("SVG")},
        {"a gzip stream", KeysteadTest::gzipOfSpaces("<svg>", 10), notShown.arg("SVGZ")},
        {"a page", QByteArray("<html><body>no picture</body></html>"), "no picture of a known format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ASSERT_TRUE(log.ok());
        const QString path = QStringLiteral("/theme/%1.png").arg(QLatin1String(c.name));
        EXPECT_TRUE(ThemePicture::decode(c.bytes, path, Use::Picture).isNull());
        EXPECT_TRUE(log.text().contains(leftOut(path, c.reason).toUtf8())) << log.text().toStdString();
    }

    QByteArray stray = pictureOf({30, 20}, "JPG");
    stray.insert(2, '\0');
    LogCapture log;
    ASSERT_TRUE(log.ok());
    const ThemePicture::Taken taken = ThemePicture::take(stray, QStringLiteral("/vendor/stray.jpg"), Use::Picture);
    EXPECT_EQ(taken.format, "jpeg");
    EXPECT_EQ(taken.image.size(), QSize(30, 20));
    EXPECT_FALSE(log.text().contains("is left out")) << log.text().toStdString();
}

// The fuzz target's seeds hold every form the reader takes, each taken as Qt's own reader shows it
// (a JPEG at its size: decoders of a JPEG may round apart), and a few it refuses.
TEST(ThemePictureTest, EveryFormOfThePictureSeedsIsTaken)
{
    QDirIterator seeds(QStringLiteral(KEYSTEAD_PICTURE_SEEDS), QDir::Files);
    int taken = 0;
    while (seeds.hasNext()) {
        const QString path = seeds.next();
        SCOPED_TRACE(path.toStdString());
        const QByteArray bytes = TempDir::readFile(path);
        const QImage picture = ThemePicture::decode(bytes, path, Use::Icon);
        if (seeds.fileName().startsWith(QLatin1String("refused"))) {
            EXPECT_TRUE(picture.isNull());
            continue;
        }
        ++taken;
        ASSERT_EQ(picture.size(), QSize(16, 12));
        EXPECT_LE(picture.depth(), 32);
        if (!seeds.fileName().startsWith(QLatin1String("jpeg"))) {
            EXPECT_EQ(picture.convertToFormat(QImage::Format_ARGB32),
                      QImage::fromData(bytes).convertToFormat(QImage::Format_ARGB32));
        }
    }
    EXPECT_GE(taken, 20);
}

// A PNG's text and colour-profile chunks are passed over without being inflated: a picture whose
// profile and 100 text chunks each inflate to 64 MB is taken in a moment, and what is handed on of
// it holds none of them.
TEST(ThemePictureTest, APngsTextAndProfileChunksAreNeverInflated)
{
    const QByteArray bytes = KeysteadTest::pngWithInflatingChunks({64, 64}, 100, qint64(64) << 20);
    ASSERT_LT(bytes.size(), 16 << 20);
    for (const Use use : {Use::Icon, Use::Picture}) {
        SCOPED_TRACE(use == Use::Icon ? "as an icon" : "as a picture");
        LogCapture log;
        ASSERT_TRUE(log.ok());
        const double before = cpuSeconds();
        const ThemePicture::Taken taken = ThemePicture::take(bytes, QStringLiteral("/theme/texts.png"), use);
        EXPECT_LT(cpuSeconds() - before, 1.0);
        EXPECT_EQ(taken.image.size(), QSize(64, 64));
        EXPECT_FALSE(log.text().contains("is left out")) << log.text().toStdString();
    }
}

// A progressive photograph whose colour is not subsampled (4:4:4, as cameras and ImageMagick at
// quality 90 write it) is taken at every size up to the bound, in YCbCr and in CMYK: libjpeg keeps
// its coefficients, six bytes a pixel (eight for CMYK), beside the picture's four, and the decode
// stays within 300 MB. libjpeg's own memory is still held to a bound: a decoder held to four bytes a
// pixel leaves the photograph out before its coefficients are allocated.
TEST(ThemePictureTest, AProgressivePhotographOfFullColourIsTakenWithinItsMemory)
{
    const struct
    {
        const char* name;
        QSize size;
        bool cmyk;
        long peakMiB;
    } cases[] = {
        {"YCbCr 4:4:4", {6000, 4000}, false, 260},
        {"CMYK", {6000, 4000}, true, 300},
        // At the bound: 200 MB of coefficients beside its 100 MB.
        {"CMYK of 25 MP", {5000, 5000}, true, 320},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QSize size = c.size;
        const QByteArray bytes = KeysteadTest::progressiveFullColourJpeg(size, c.cmyk);
        ASSERT_FALSE(bytes.isEmpty());
        LogCapture log;
        ASSERT_TRUE(log.ok());
        {
            const PeakMemory memory;
            const QImage picture =
                ThemePicture::decode(bytes, QStringLiteral("/vendor/photo.jpg"), Use::Picture);
            if (memory.measures() && KeysteadTest::SlowingSanitizer == nullptr) {
                EXPECT_LT(memory.peakMiB(), c.peakMiB);
            }
            ASSERT_EQ(picture.size(), size);
            // The gradient as it was written, within what the encoding loses.
            const QColor middle = picture.pixelColor(size.width() / 2, size.height() / 2);
            EXPECT_NEAR(middle.red(), c.cmyk ? 100 : 128, 6);
            EXPECT_NEAR(middle.blue(), c.cmyk ? 100 : 128, 6);
        }
        EXPECT_FALSE(log.text().contains("is left out")) << log.text().toStdString();

        const PeakMemory memory;
        ThemePicture::Budget budget;
        budget.pixels = ThemePicture::bound(Use::Picture);
        QString reason;
        const auto fits = [](QSize) {
            return true;
        };
        EXPECT_TRUE(
            JpegDecoder::decode(bytes, fits, 4 * qint64(size.width()) * size.height(), budget, &reason)
                .isNull());
        if (memory.measures() && KeysteadTest::SlowingSanitizer == nullptr) {
            EXPECT_LT(memory.peakMiB(), 120);
        }
        EXPECT_EQ(reason, QStringLiteral("decoding it takes more than %1 bytes")
                              .arg(4 * qint64(size.width()) * size.height()));
    }
    if (KeysteadTest::SlowingSanitizer != nullptr) {
        GTEST_SKIP() << "The memory bounds were not checked under " << KeysteadTest::SlowingSanitizer
                     << ", whose shadow memory and quarantine of freed blocks count in the peak.";
    }
}

namespace {

// A PNG of its header and its end chunk (IEND: no data, its check value fixed), nothing between.
QByteArray pngHeaderAndEnd(QSize size)
{
    return KeysteadTest::pngHeaderWithEmptyChunks(size, 0) + QByteArray("\0\0\0\0IEND\xae\x42\x60\x82", 12);
}

} // namespace

// A picture whose header can be read but which holds no image data after it (a PNG header followed
// by 16 MiB of empty chunks or by its end, a JPEG frame header followed by its end) is left out with
// a line that says so, and the bytes it was handed count in a budget: each of them was read. A PNG
// whose image data libpng did not reach for another reason is not said to hold none.
TEST(ThemePictureTest, APictureThatHoldsNoImageDataIsNamedSoAndItsBytesCount)
{
    QByteArray damagedHeader = pngHeaderAndEnd({5000, 5000});
    damagedHeader[29] = char(damagedHeader[29] ^ 0x01);
    QByteArray frameOnly = pictureOf({300, 200}, "JPG");
    frameOnly = frameOnly.left(frameOnly.indexOf("\xff\xda")) + QByteArray("\xff\xd9");
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString reason;
    } cases[] = {
        {"a PNG header and 16 MiB of empty chunks",
         KeysteadTest::pngHeaderWithEmptyChunks({5000, 5000}, 16 << 20),
         "its header says 5000 x 5000 pixels, but it holds no image data"},
        {"a PNG header alone", KeysteadTest::pngHeaderWithEmptyChunks({5000, 5000}, 0),
         "its header says 5000 x 5000 pixels, but it holds no image data"},
        {"a PNG header and its end chunk", pngHeaderAndEnd({5000, 5000}),
         "its header says 5000 x 5000 pixels, but it holds no image data"},
        {"a PNG header whose check value is wrong", damagedHeader, "its size in pixels cannot be read"},
        {"a JPEG frame header and its end", frameOnly,
         "its header says 300 x 200 pixels, but it holds no image data"},
    };
    double slowest = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ASSERT_TRUE(log.ok());
        ThemePicture::Budget budget;
        budget.pixels = ThemePicture::bound(Use::Picture);
        const double before = cpuSeconds();
        EXPECT_TRUE(ThemePicture::take(c.bytes, QStringLiteral("/vendor/empty.png"), budget).image.isNull());
        const double spent = cpuSeconds() - before;
        slowest = std::max(slowest, spent);
        if (KeysteadTest::SlowingSanitizer == nullptr) {
            EXPECT_LT(spent, 2.0);
        }
        EXPECT_EQ(budget.spent, c.bytes.size());
        EXPECT_TRUE(log.text().contains(leftOut("/vendor/empty.png", c.reason).toUtf8()))
            << log.text().toStdString();
    }
    if (KeysteadTest::SlowingSanitizer != nullptr) {
        GTEST_SKIP() << "The CPU bound was not checked under " << KeysteadTest::SlowingSanitizer
                     << ", whose allocator costs more than the picture's chunks (the slowest took " << slowest
                     << " s of CPU).";
    }
}

// Within a budget of its caller's a picture is decoded only when it fits what is left, and the
// budget comes back with the pixels the decoder worked on and the bytes it was handed, whether the
// picture was then taken or not. A decoding ended by the caller, before it starts or from another thread
// while it runs, leaves the picture out without a line: nobody waits for it any more.
TEST(ThemePictureTest, ADecodeWithinABudgetCountsWhatItAllocatedAndEndsWhenAsked)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
        qint64 pixels;
        QSize taken;
        qint64 spent;
        QString reason;
    } cases[] = {
        {"within", pictureOf({30, 20}, "PNG"), 600, {30, 20}, 600, {}},
        {"a JPEG within", pictureOf({30, 20}, "JPG"), 1000, {30, 20}, 600, {}},
        {"beyond", pictureOf({30, 20}, "PNG"), 599, {}, 0, "30 x 20 pixels, more than 599 in all"},
        {"nothing left", pictureOf({30, 20}, "PNG"), 0, {}, 0, "30 x 20 pixels, more than 0 in all"},
        // Its rows are inflated before it is refused: that work is counted.
        {"a PNG whose data end early", pngInflatingTo({100, 100}, 5000), 100000, {}, 10000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ThemePicture::Budget budget;
        budget.pixels = c.pixels;
        const ThemePicture::Taken taken = ThemePicture::take(c.bytes, "pic.png", budget);
        EXPECT_EQ(taken.image.size(), c.taken.isValid() ? c.taken : QSize(0, 0));
        EXPECT_EQ(budget.spent, c.spent + c.bytes.size());
        if (!c.reason.isEmpty()) {
            EXPECT_TRUE(QString::fromUtf8(log.text()).contains(leftOut("pic.png", c.reason))) << log.text().data();
        }
    }

    // Decodes of seconds each: a PNG at the bound, a JPEG at the bound with the most scans it may have.
    const struct
    {
        const char* name;
        QByteArray bytes;
    } large[] = {
        {"a PNG", pngOfOneColour({5000, 5000})},
        {"a JPEG", KeysteadTest::jpegOfRepeatedScans({5000, 5000}, 32, false)},
    };
    for (const auto& picture : large) {
        for (const int endAfterMs : {-1, 0, 20}) {
            SCOPED_TRACE(std::string(picture.name) + " ended after " + std::to_string(endAfterMs) + " ms");
            LogCapture log;
            std::atomic<bool> ended{endAfterMs < 0};
            ThemePicture::Budget budget;
            budget.pixels = ThemePicture::bound(Use::Picture);
            budget.ended = &ended;
            ThemePicture::Taken taken;
            std::thread decoding([&] { taken = ThemePicture::take(picture.bytes, "large.png", budget); });
            if (endAfterMs >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(endAfterMs));
                ended = true;
            }
            QElapsedTimer ending;
            ending.start();
            decoding.join();
            // A row of the picture is a fraction of a millisecond's work: what is left is the
            // machine's load. Under a sanitizer a row costs many times that.
            if (KeysteadTest::SlowingSanitizer == nullptr) {
                EXPECT_LT(ending.elapsed(), 500);
            }
            EXPECT_TRUE(taken.image.isNull());
            EXPECT_FALSE(log.text().contains("is left out")) << log.text().data();
        }
    }
    if (KeysteadTest::SlowingSanitizer != nullptr) {
        GTEST_SKIP() << "the time a decode takes to end once asked was not held to 500 ms under "
                     << KeysteadTest::SlowingSanitizer;
    }
}

// A picture of the theme is decoded once for the run, the first time it is asked for, and kept: a
// file replaced afterwards is not read again, and a picture left out is said once. Without a run's
// pictures, each use decodes its own.
TEST(ThemePicturesTest, APictureIsDecodedOnceForTheRunAndKept)
{
    TempDir folder;
    const QString path = folder.writeFile("theme/icon.png", pictureOf({16, 16}, "PNG"));
    const QString wrong = folder.writeFile("theme/wrong.png", "no picture");
    LogCapture log;
    ASSERT_TRUE(log.ok());
    {
        const ThemePictures run;
        EXPECT_EQ(ThemePictures::picture(path, Use::Icon).size(), QSize(16, 16));
        EXPECT_TRUE(ThemePictures::picture(wrong, Use::Icon).isNull());
        folder.writeFile("theme/icon.png", pictureOf({20, 20}, "PNG"));
        folder.writeFile("theme/wrong.png", pictureOf({20, 20}, "PNG"));
        const QImage again = ThemePictures::picture(path, Use::Icon);
        EXPECT_EQ(again.size(), QSize(16, 16));
        EXPECT_EQ(again.cacheKey(), ThemePictures::picture(path, Use::Icon).cacheKey());
        EXPECT_TRUE(ThemePictures::picture(wrong, Use::Icon).isNull());
        EXPECT_EQ(log.text().count("is left out"), 1) << log.text().toStdString();
    }
    EXPECT_EQ(ThemePictures::picture(path, Use::Icon).size(), QSize(20, 20));
}

// Each picture is bounded by what its use draws (an icon by the window icon's bound, a background by
// a picture's), and all of them share one budget: a background at the bound spends it, and whatever
// is asked for after it shows as nothing, with a line, at no cost.
TEST(ThemePicturesTest, ThePicturesOfTheThemeShareOneBudgetEachWithinItsUsesBound)
{
    TempDir folder;
    const QString icon = folder.writeFile("theme/icon.png", pngOfOneColour({2000, 2000}));
    const QString background = folder.writeFile("theme/background.png", pngOfOneColour({5000, 5000}));
    const QString small = folder.writeFile("theme/small.png", pictureOf({16, 16}, "PNG"));
    LogCapture log;
    ASSERT_TRUE(log.ok());
    {
        const ThemePictures run;
        EXPECT_TRUE(ThemePictures::picture(icon, Use::Icon).isNull());
        EXPECT_EQ(ThemePictures::picture(small, Use::Icon).size(), QSize(16, 16));
        EXPECT_EQ(ThemePictures::picture(icon, Use::Picture).size(), QSize(2000, 2000));
    }
    {
        const ThemePictures run;
        EXPECT_EQ(ThemePictures::picture(background, Use::Picture).size(), QSize(5000, 5000));
        EXPECT_TRUE(ThemePictures::picture(small, Use::Icon).isNull());
    }
    const QString written = QString::fromUtf8(log.text());
    EXPECT_TRUE(written.contains(leftOut(icon, "2000 x 2000 pixels, more than 1048576 in all")))
        << written.toStdString();
    EXPECT_TRUE(written.contains(
        leftOut(small, "the theme's pictures have taken all the 25000000 pixels they may have")))
        << written.toStdString();
    EXPECT_EQ(written.count("is left out"), 2) << written.toStdString();
    EXPECT_EQ(ThemePictures::budget(), 25000000);
}

// Once the run's end is asked for, the decoding ends and nothing more is decoded, without a line:
// nobody waits for those pictures any more.
TEST(ThemePicturesTest, NothingIsDecodedOnceTheEndIsAsked)
{
    TempDir folder;
    const QString path = folder.writeFile("theme/background.png", pngOfOneColour({5000, 5000}));
    LogCapture log;
    ASSERT_TRUE(log.ok());
    std::atomic<bool> ending{true};
    const ThemePictures run(&ending);
    EXPECT_TRUE(ThemePictures::picture(path, Use::Picture).isNull());
    EXPECT_FALSE(log.text().contains("is left out")) << log.text().toStdString();
}
