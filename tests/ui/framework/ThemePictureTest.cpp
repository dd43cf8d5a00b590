#include "ui/framework/ThemePicture.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageWriter>
#include <QSize>
#include <QtEndian>
#include <ctime>
#include <gtest/gtest.h>

#include "foundation/BrandingFile.h"
#include "ui/framework/PictureResources.h"
#include "tests/support/ClaimedPicture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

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
        {"a BMP", pictureOf({30, 20}, "BMP"), Use::Picture, {30, 20}, {}},
        {"as many pixels as a picture may have", pngOfOneColour({25000, 1000}), Use::Picture, {25000, 1000}, {}},
        {"a pixel row more", pngClaiming({25000, 1001}), Use::Picture, {},
         "25000 x 1001 pixels, more than 25000000 in all"},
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

// Every kind of PNG is taken whole: each depth and colour type (its rows' bytes counted right), and
// interlaced pictures, whose seven passes have rows of their own.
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
        EXPECT_EQ(ThemePicture::decode(c.bytes, QStringLiteral("/theme/kind.png"), Use::Picture).size(), c.size);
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

// A PNG is handed on with the chunks that make its pixels, each as it was: its text chunks, whose
// compressed ones inflate on their own, are not.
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
    EXPECT_FALSE(taken.bytes.contains("Comment"));
    EXPECT_TRUE(taken.bytes.contains("IHDR"));
    EXPECT_TRUE(taken.bytes.contains("IEND"));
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
