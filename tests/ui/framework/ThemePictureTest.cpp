#include "ui/framework/ThemePicture.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QSize>
#include <gtest/gtest.h>

#include "foundation/BrandingFile.h"
#include "tests/support/ClaimedPicture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using KeysteadTest::LogCapture;
using KeysteadTest::pictureOf;
using KeysteadTest::pngClaiming;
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
        EXPECT_EQ(ThemePicture::decode(bytes, path, Use::Picture), expected);
        EXPECT_TRUE(ThemePicture::usable(path));
        ++pictures;
    }
    EXPECT_GT(pictures, 50);
    const QString icon = QStringLiteral(":/defaulttheme/common/TarnwickKSU.png");
    EXPECT_EQ(
        ThemePicture::decode(BrandingFile::read(icon, BrandingFile::Kind::Picture), icon, Use::Icon).size(),
        QSize(64, 64));
    EXPECT_FALSE(log.text().contains("is left out")) << log.text().toStdString();
}

// A picture is decoded only when its header tells a size within its use's bound: a few KB that stand
// for 60,000 x 60,000 pixels are left out, with a line that names the file and says why, while a
// photograph of 4,000 x 3,000 and pictures at the bound are taken.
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
        {"a photograph", pictureOf({4000, 3000}, "JPG"), Use::Picture, {4000, 3000}, {}},
        {"a picture as wide as a picture may be", pictureOf({4096, 16}, "PNG"), Use::Picture, {4096, 16}, {}},
        {"a picture as high as a picture may be", pictureOf({16, 4096}, "PNG"), Use::Picture, {16, 4096}, {}},
        {"an icon as large as an icon may be", pictureOf({1024, 1024}, "PNG"), Use::Icon, {1024, 1024}, {}},
        {"a picture a pixel too wide",
         pictureOf({4097, 16}, "PNG"),
         Use::Picture,
         {},
         "4097 x 16 pixels, larger than 4096 x 4096"},
        {"a picture a pixel too high",
         pictureOf({16, 4097}, "JPG"),
         Use::Picture,
         {},
         "16 x 4097 pixels, larger than 4096 x 4096"},
        {"an icon a pixel too wide",
         pictureOf({1025, 8}, "PNG"),
         Use::Icon,
         {},
         "1025 x 8 pixels, larger than 1024 x 1024"},
        {"a photograph as an icon",
         pictureOf({4000, 3000}, "JPG"),
         Use::Icon,
         {},
         "4000 x 3000 pixels, larger than 1024 x 1024"},
        {"a background of 60,000 x 60,000 in a few KB",
         pngClaiming({60000, 60000}),
         Use::Picture,
         {},
         "60000 x 60000 pixels, larger than 4096 x 4096"},
        {"a window icon of 20,000 x 20,000",
         pngClaiming({20000, 20000}),
         Use::Icon,
         {},
         "20000 x 20000 pixels, larger than 1024 x 1024"},
        {"no picture",
         QByteArray("<html>not a picture</html>"),
         Use::Picture,
         {},
         "no picture of a known format"},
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

// The pictures Qt opens by their paths (the style sheet's) are looked at first: the header alone
// tells whether the picture fits, and the same refusals are logged.
TEST(ThemePictureTest, APictureOpenedByItsPathIsLookedAtFirst)
{
    TempDir folder;
    const QString honest = folder.writeFile("background_top.png", pictureOf({800, 205}, "PNG"));
    const QString wide = folder.writeFile("menu_top.png", pictureOf({8000, 25}, "PNG"));
    const QString huge = folder.writeFile("huge.png", pngClaiming({60000, 60000}));
    LogCapture log;
    ASSERT_TRUE(log.ok());
    EXPECT_TRUE(ThemePicture::usable(honest));
    EXPECT_FALSE(ThemePicture::usable(wide));
    EXPECT_FALSE(ThemePicture::usable(huge));
    EXPECT_FALSE(ThemePicture::usable(folder.filePath("missing.png")));
    const QString written = QString::fromUtf8(log.text());
    EXPECT_TRUE(written.contains(leftOut(wide, "8000 x 25 pixels, larger than 4096 x 4096")))
        << written.toStdString();
    EXPECT_TRUE(written.contains(leftOut(huge, "60000 x 60000 pixels, larger than 4096 x 4096")))
        << written.toStdString();
    EXPECT_FALSE(written.contains("background_top.png is left out")) << written.toStdString();
}
