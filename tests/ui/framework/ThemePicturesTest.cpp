#include "ui/framework/ThemePictures.h"

#include <QImage>
#include <atomic>
#include <gtest/gtest.h>

#include "tests/support/ClaimedPicture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using KeysteadTest::LogCapture;
using KeysteadTest::pictureOf;
using KeysteadTest::pngOfOneColour;
using KeysteadTest::TempDir;
using Use = ThemePicture::Use;

namespace {

QString leftOut(const QString& path, const QString& reason)
{
    return QStringLiteral("] The picture %1 is left out: %2. \n").arg(path, reason);
}

} // namespace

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
    EXPECT_TRUE(written.contains(leftOut(small, "the theme's pictures have taken all the 25000000 pixels they may have")))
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
