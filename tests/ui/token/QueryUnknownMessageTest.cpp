/*
 * Checks the dialog that reports a card with an unknown ATR. It shows a long ATR shortened and
 * copies the whole report to the clipboard on its copy button, staying open as it does so. It also
 * places its title beside the icon in either layout direction, and names a support contact that
 * depends on the installation's vendor properties. Each test starts from a freshly loaded
 * configuration and an empty clipboard, so any clipboard text it reads came from its own dialog.
 */
#include "ui/token/QueryUnknownMessage.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QTranslator>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include "foundation/Configuration.h"
#include "tests/support/TestInstallation.h"

using KeysteadTest::TestInstallation;

namespace {

// The provider name passed to each dialog; it appears verbatim after "CSP : " in the copied
// report.
const QString Csp = QStringLiteral("Tarnwick Standard Cryptographic Service Provider");
// 30 bytes.
const QString LongAtr = QStringLiteral("3BFF1300FF8131FE45656311086602090001020304050607080900112233");

class QueryUnknownMessageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_installation.ok());
        loadConfigurationOrFail();
        // Cleared so that a clipboard text read later can only have come from the dialog under
        // test.
        QGuiApplication::clipboard()->clear();
    }

    // Frees the configuration that SetUp loaded, since it is process-wide state the next test
    // would otherwise see.
    void TearDown() override { freeConfiguration(); }

    void loadConfigurationOrFail()
    {
        QString text;
        // A nonzero status fails the test with the loader's message text.
        ASSERT_EQ(loadConfiguration(text), 0u) << text.toStdString();
    }

    static QString text(QDialog& dialog, const char* name)
    {
        return dialog.findChild<QTextEdit*>(name)->toPlainText();
    }

    static void click(QDialog& dialog, const char* name) { dialog.findChild<QPushButton*>(name)->click(); }

    TestInstallation m_installation;
    QWidget m_parent;
};

} // namespace

TEST_F(QueryUnknownMessageTest, LongAtrIsShortenedOnScreenAndCopiedWhole)
{
    // The ATR must be longer than the 52 characters shown for the shortening to be tested: 60
    // characters become 52 plus "...", 55 in all.
    ASSERT_EQ(LongAtr.size(), 60);
    QueryUnknownMessage dialog(LongAtr, Csp, &m_parent);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Unknown ATR"));
    EXPECT_EQ(text(dialog, "atrNumber"), LongAtr.left(52) + QStringLiteral("..."));

    // The copy button is named okButton; the report it copies holds the whole ATR after "ATR :",
    // followed by a version line.
    click(dialog, "okButton");
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard),
              QStringLiteral("CSP : Tarnwick Standard Cryptographic Service Provider\nATR :") + LongAtr +
                  QStringLiteral("\nVERSION : 2.0.0 (4201)"));
}

namespace {

// The columns of the label's pixels that the title's text covers: [first, last], or [-1, -1].
std::pair<int, int> inkedColumns(QLabel& label)
{
    // Renders only the label onto a transparent image, without a background, so any pixel with
    // nonzero alpha is ink from its text.
    QImage image(label.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int first = -1;
    int last = -1;
    // Columns are scanned left to right, and a column counts as soon as one pixel in it is inked;
    // for text covering columns 4 to 60 the result is {4, 60}.
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

} // namespace

// In a right-to-left window the title starts at its icon and reads right to left, also where its
// translation begins with a Latin word (the Arabic one begins with "ATR"); left to right it starts
// at the icon on the left.
TEST_F(QueryUnknownMessageTest, TheTitleStartsAtItsIconInBothDirections)
{
    QTranslator arabic;
    ASSERT_TRUE(arabic.load(QStringLiteral("spreadsheet_ar"), QStringLiteral(":/translations/translations")));
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        const bool rightToLeft = direction == Qt::RightToLeft;
        if (rightToLeft) {
            // The translation is installed only for the right-to-left pass, so the left-to-right
            // pass sees the source text.
            QCoreApplication::installTranslator(&arabic);
        }
        QApplication::setLayoutDirection(direction);
        {
            QueryUnknownMessage dialog(LongAtr, Csp, &m_parent);
            dialog.show();
            // Lets the layout place the icon and the title before their positions are read.
            QApplication::processEvents();
            auto* title = dialog.findChild<QLabel*>("titleLabel");
            auto* icon = dialog.findChild<QLabel*>("messageIcon");
            EXPECT_EQ(icon->x() > title->x(), rightToLeft);
            EXPECT_EQ(title->text().isRightToLeft(), rightToLeft);
            const auto [first, last] = inkedColumns(*title);
            ASSERT_GE(first, 0);
            // The text's start lies at the icon's side of the label, within a few pixels.
            EXPECT_LT(rightToLeft ? title->width() - 1 - last : first, 8) << first << " " << last;
            if (rightToLeft) {
                // Checking the ending shows that the translation is in use, and not only the
                // layout direction.
                EXPECT_TRUE(title->text().endsWith(QString::fromUtf8("ATR \xd9\x85\xd8\xac\xd9\x87\xd9\x88\xd9\x84")));
            }
        }
        QCoreApplication::removeTranslator(&arabic);
    }
    // Restores the default direction so that later tests in this process lay out left to right.
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(QueryUnknownMessageTest, RequestNamesTheVendorAddressOrElseTheBuiltInOne)
{
    const QString request = QStringLiteral(
        "The ATR for this card is not registered correctly for use in Microsoft CryptoAPI applications. "
        "Please report this ATR and the type of card to %1. You can copy the ATR to the clipboard for use in "
        "e-mail messages by clicking \"Copy to clipboard\".");
    {
        QueryUnknownMessage dialog(LongAtr, Csp, &m_parent);
        // Without a vendor properties file, the message names the built-in contact.
        EXPECT_EQ(text(dialog, "message"), request.arg(QStringLiteral("support@example.org")));
    }

    QFile properties(m_installation.installationFolder() + QStringLiteral("/vendor/properties.ini"));
    ASSERT_TRUE(properties.open(QIODevice::WriteOnly | QIODevice::Truncate));
    properties.write("[Vendor]\nName=Example\n");
    properties.close();
    // The configuration must be reloaded for the new vendor properties to reach the next dialog,
    // which then names a different contact.
    loadConfigurationOrFail();
    QueryUnknownMessage dialog(LongAtr, Csp, &m_parent);
    EXPECT_EQ(text(dialog, "message"), request.arg(QStringLiteral("support@keystead.invalid")));
}

TEST_F(QueryUnknownMessageTest, CopyingKeepsItOpenUntilCloseOrEscape)
{
    struct Row
    {
        const char* name;
        void (*end)(QDialog&);
    };
    const Row rows[] = {
        {"Close",
         [](QDialog& dialog) {
             click(dialog, "cancelButton");
         }},
        {"Escape",
         [](QDialog& dialog) {
             QTest::keyClick(&dialog, Qt::Key_Escape);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QGuiApplication::clipboard()->clear();
        QueryUnknownMessage dialog(QStringLiteral("3B0200"), Csp, &m_parent);
        QStringList copies;
        bool openAfterCopies = false;
        // A zero timer fires once the event loop of exec runs, so the two copies and the ending
        // happen inside the modal run.
        QTimer::singleShot(0, &dialog, [&] {
            for (int i = 0; i < 2; ++i) {
                click(dialog, "okButton");
                copies << QGuiApplication::clipboard()->text(QClipboard::Clipboard);
            }
            // Read after both copies and before the ending, to show that copying does not close
            // the dialog.
            openAfterCopies = dialog.isVisible();
            row.end(dialog);
        });
        // Close and Escape both reject the dialog, so exec returns 0 either way.
        EXPECT_EQ(dialog.exec(), 0);
        EXPECT_TRUE(openAfterCopies);
        const QString report = QStringLiteral("CSP : %1\nATR :3B0200\nVERSION : 2.0.0 (4201)").arg(Csp);
        EXPECT_EQ(copies, (QStringList{report, report}));
    }
}
