#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTreeWidget>
#include <QUrl>

#include <openssl/crypto.h>

#include "foundation/Folders.h"
#include "platform/registry/Registry.h"
#include "tests/support/LogCapture.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/token/QVersionInfoDialog.h"

using KeysteadTest::MainWindowFixture;

namespace {

constexpr int VendorPage = 3;
constexpr int ProductPage = 4;

// Vendor files by name; a picture's content is its size, which tells the logos apart.
struct VendorFiles
{
    QSize logo;
    QSize aboutLogo;
    QStringList pages; // languages with an about_<language>.html
};

// Stands in for the desktop's browser: records the links handed to it.
class LinkOpener : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class AboutPagesTest : public MainWindowFixture
{
protected:
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    QString vendorFolder() const { return m_installation.installationFolder() + QStringLiteral("/vendor/"); }

    void writeVendor(const VendorFiles& files) const
    {
        const auto picture = [this](const QString& name, QSize size) {
            if (size.isValid()) {
                QImage image(size, QImage::Format_RGB32);
                image.fill(Qt::darkCyan);
                ASSERT_TRUE(image.save(vendorFolder() + name));
            }
        };
        picture(QStringLiteral("logo.png"), files.logo);
        picture(QStringLiteral("about_logo.png"), files.aboutLogo);
        QImage(QSize(3, 3), QImage::Format_RGB32).save(vendorFolder() + QStringLiteral("pic.png"));
        for (const QString& language : files.pages) {
            QFile page(vendorFolder() + QStringLiteral("about_%1.html").arg(language));
            ASSERT_TRUE(page.open(QIODevice::WriteOnly));
            page.write(QStringLiteral("<p>Vendor page %1 \u00e9</p><img src=\"pic.png\">").arg(language).toUtf8());
        }
    }

    template <typename T>
    T* child(const char* name) const
    {
        return m_window->findChild<T*>(QLatin1String(name));
    }
    QTextBrowser* area() const { return child<QTextBrowser>("aboutArea"); }
    QSize topLogo() const { return child<QLabel>("logoLabel")->pixmap(Qt::ReturnByValue).size(); }
    // Whether the vendor text's first line ends at the right edge of the page, else starts at the left.
    bool firstLineRightAligned() const
    {
        m_window->showAboutVendor();
        m_window->show();
        QApplication::processEvents();
        if (!area()->document()->firstBlock().layout()->lineAt(0).isValid()) {
            ADD_FAILURE() << "the vendor text was not laid out";
            return false;
        }
        const QTextLine line = area()->document()->firstBlock().layout()->lineAt(0);
        EXPECT_LT(line.naturalTextWidth() + 10, line.width());
        return line.naturalTextRect().left() > 1;
    }
    int afterLogoClick()
    {
        QTest::mouseClick(child<QLabel>("logoLabel"), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        return page();
    }
    // Clicks the first occurrence of the text in the vendor page, as the user would.
    void clickVendorText(const QString& text)
    {
        m_window->showAboutVendor();
        m_window->show();
        QApplication::processEvents();
        const QTextCursor found = area()->document()->find(text);
        ASSERT_FALSE(found.isNull()) << text.toStdString();
        QTextCursor inside(found);
        inside.setPosition(found.selectionStart() + 1);
        const QPoint at = area()->cursorRect(inside).center();
        QTest::mouseClick(area()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QApplication::processEvents();
    }
    int afterHelpButton()
    {
        m_window->on_helpRadioButton_clicked();
        return page();
    }
};

TEST_F(AboutPagesTest, TheProductPageNamesTheVersionTheMiddlewareAndTheLibraryNotice)
{
    QFile hive(QString::fromStdString(Registry::hiveFile(Registry::Root::LocalMachine)));
    ASSERT_TRUE(hive.open(QIODevice::Append));
    hive.write("\"ProductName\"=\"Tarnwick Middleware\"\n");
    hive.close();
    buildWindow("[Product]\nPROD_VERSION=3.6.0 (build 17)\n");
    m_window->showHelpSection();
    m_window->showAboutTarnwick();

    EXPECT_EQ(page(), ProductPage);
    EXPECT_EQ(child<QLabel>("mainAreaLabel")->text(), "About Tarnwick");
    EXPECT_EQ(child<QLabel>("label")->text(), "Tarnwick Keystead\nVersion 3.6.0.4201");
    EXPECT_TRUE(child<QLabel>("label_2")->text().startsWith("Tarnwick Middleware version 3.6.0 (build 17)\n"));
    EXPECT_TRUE(child<QLabel>("label_3")->text().contains(QString::fromUtf8(OpenSSL_version(OPENSSL_VERSION))));
    EXPECT_TRUE(child<QLabel>("label_3")->text().contains("Apache License"));
    EXPECT_EQ(child<QLabel>("label")->textFormat(), Qt::PlainText);
    EXPECT_FALSE(child<QLabel>("aboutTarnwickLogoLabel")->pixmap(Qt::ReturnByValue).isNull());
    // A version without a build text is taken whole.
    destroyWindow();
    buildWindow("[Product]\nPROD_VERSION=3.7.1\n");
    m_window->showAboutTarnwick();
    EXPECT_EQ(child<QLabel>("label")->text(), "Tarnwick Keystead\nVersion 3.7.1.4201");
}

// The product page and the version information name one version of the program.
TEST_F(AboutPagesTest, TheProductPageAndTheVersionInformationNameOneVersion)
{
    for (const char* configured : {"3.6.0 (build 17)", "2.0.0"}) {
        SCOPED_TRACE(configured);
        buildWindow(QStringLiteral("[Product]\nPROD_VERSION=%1\n").arg(QLatin1String(configured)));
        m_window->showAboutTarnwick();
        const QString shown = child<QLabel>("label")->text().section(QStringLiteral("Version "), 1);
        EXPECT_EQ(shown, QString::fromLatin1(configured).section(' ', 0, 0) + ".4201");
        {
            QVersionInfoDialog versions(m_window.get());
            const auto* files = versions.findChild<QTreeWidget*>("installedFilesTreeWidget");
            ASSERT_GT(files->topLevelItemCount(), 0);
            const QTreeWidgetItem* program = files->topLevelItem(files->topLevelItemCount() - 1);
            EXPECT_EQ(program->text(0), "Tarnwick Desk");
            EXPECT_EQ(program->text(2), shown);
        }
        destroyWindow();
    }
}

TEST_F(AboutPagesTest, AFullVendorFolderBrandsTheTopBandAndTheVendorPageInTheConfiguredLanguage)
{
    writeVendor({QSize(40, 20), QSize(30, 30), {"en", "pt"}});
    const QString workingFolder = QDir::currentPath();
    buildWindow("[Product]\nLanguage=pt\n");

    EXPECT_EQ(topLogo(), QSize(40, 20));
    EXPECT_EQ(child<QLabel>("aboutLogoLabel")->pixmap(Qt::ReturnByValue).size(), QSize(30, 30));
    EXPECT_FALSE(child<QLabel>("aboutLogoLabel")->isHidden());
    EXPECT_FALSE(area()->isHidden());
    EXPECT_TRUE(area()->toPlainText().startsWith(QString::fromUtf8("Vendor page pt \u00e9")));
    EXPECT_TRUE(area()->openExternalLinks());
    // The text's own pictures come from the vendor folder, while the working folder stays.
    EXPECT_FALSE(area()->loadResource(QTextDocument::ImageResource, QUrl("pic.png")).isNull());
    EXPECT_EQ(QDir::currentPath(), workingFolder);
    EXPECT_FALSE(firstLineRightAligned());

    EXPECT_EQ(afterLogoClick(), VendorPage);
    EXPECT_TRUE(child<QRadioButton>("helpRadioButton")->isChecked());
    EXPECT_EQ(child<QLabel>("mainAreaLabel")->text(), "About");
    m_window->showAboutTarnwick();
    EXPECT_EQ(afterLogoClick(), VendorPage);
}

TEST_F(AboutPagesTest, TheEnglishPageStandsInForAMissingLanguageRightAlignedInArabic)
{
    writeVendor({QSize(), QSize(), {"en"}});
    QApplication::setLayoutDirection(Qt::RightToLeft);
    buildWindow("[Product]\nLanguage=ar\n");
    EXPECT_TRUE(area()->toPlainText().startsWith("Vendor page en"));
    EXPECT_TRUE(firstLineRightAligned());
    // The product page's texts, which begin with the product's Latin name, stay on the right too.
    EXPECT_TRUE(child<QLabel>("label")->alignment().testFlag(Qt::AlignRight));
}

TEST_F(AboutPagesTest, WithoutVendorFilesOrBrandingTheLogoOpensTheProductPage)
{
    // Branding on, nothing in the vendor folder: the widgets that would show the files are hidden.
    buildWindow();
    const QSize themeLogo = QPixmap(getThemePath(QStringLiteral("common/logo.png"))).size();
    ASSERT_FALSE(themeLogo.isEmpty());
    EXPECT_EQ(topLogo(), themeLogo);
    EXPECT_TRUE(area()->isHidden());
    EXPECT_TRUE(child<QLabel>("aboutLogoLabel")->isHidden());
    EXPECT_EQ(afterLogoClick(), ProductPage);
    EXPECT_EQ(afterHelpButton(), VendorPage);
    destroyWindow();

    // Branding off: the vendor's logo is not used even where it exists.
    writeVendor({QSize(40, 20), QSize(30, 30), {"en"}});
    buildWindow("[Actions]\nAboutVendorAction=off\n");
    EXPECT_EQ(topLogo(), themeLogo);
    EXPECT_EQ(afterLogoClick(), ProductPage);
    EXPECT_EQ(afterHelpButton(), ProductPage);
    // A press beside the logo changes nothing.
    m_window->on_tokensRadioButton_clicked();
    QTest::mouseClick(m_window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 500));
    EXPECT_EQ(page(), 0);
}

// The vendor page's links to the outside open in the desktop's browser (or its mail, phone or file
// transfer program); a link into the vendor folder opens nothing and leaves the page as it is, and
// so does a link to a local file, a file share or a custom handler, whatever program the desktop
// has for it. Those are logged, as one bounded line without the credentials a link may carry.
TEST_F(AboutPagesTest, AClickOnAVendorLinkOpensItInTheDesktopsBrowser)
{
    const QString longShare = QStringLiteral("smb://files.vendor.example/") + QString(1000, QLatin1Char('a'));
    QFile html(vendorFolder() + QStringLiteral("about_en.html"));
    ASSERT_TRUE(html.open(QIODevice::WriteOnly));
    html.write(QStringLiteral(
                   "<p>Vendor page</p><p><a href=\"https://vendor.example/support\">Support pages</a></p>"
                   "<p><a href=\"HTTP://Vendor.example/News\">News pages</a></p>"
                   "<p><a href=\"mailto:help@vendor.example\">Write to us</a></p>"
                   "<p><a href=\"tel:+351-21-000-0000\">Call us</a></p>"
                   "<p><a href=\"sip:help@vendor.example\">Call us online</a></p>"
                   "<p><a href=\"SIPS:help@vendor.example\">Call us securely</a></p>"
                   "<p><a href=\"ftp://ftp.vendor.example/drivers\">Drivers</a></p>"
                   "<p><a href=\"ftps://ftp.vendor.example/drivers\">Drivers, secure</a></p>"
                   "<p><a href=\"other.html\">Local page</a></p>"
                   "<p><a href=\"file:///etc/passwd\">Local file</a></p>"
                   "<p><a href=\"smb://guest:sesame@files.vendor.example/drivers\">File share</a></p>"
                   "<p><a href=\"sftp://files.vendor.example/drivers\">Remote files</a></p>"
                   "<p><a href=\"keysteadtest:run?now\">Custom handler</a></p>"
                   "<p><a href=\"%1\">Long share</a></p>")
                   .arg(longShare)
                   .toUtf8());
    html.close();
    const QStringList schemes{"http", "https", "mailto", "tel",  "sip",          "sips",
                              "ftp",  "ftps",  "file",   "smb", "sftp", "keysteadtest"};
    LinkOpener browser;
    for (const QString& scheme : schemes) {
        QDesktopServices::setUrlHandler(scheme, &browser, "open");
    }
    KeysteadTest::LogCapture log;
    ASSERT_TRUE(log.ok());
    buildWindow();

    for (const char* text : {"Support pages", "News pages", "Write to us", "Call us", "Call us online",
                             "Call us securely", "Drivers", "Drivers, secure", "Local page", "Local file", "File share",
                             "Remote files", "Custom handler", "Long share"}) {
        clickVendorText(QString::fromLatin1(text));
    }
    for (const QString& scheme : schemes) {
        QDesktopServices::unsetUrlHandler(scheme);
    }

    EXPECT_EQ(browser.opened,
              (QList<QUrl>{QUrl("https://vendor.example/support"), QUrl("http://vendor.example/News"),
                           QUrl("mailto:help@vendor.example"), QUrl("tel:+351-21-000-0000"),
                           QUrl("sip:help@vendor.example"), QUrl("sips:help@vendor.example"),
                           QUrl("ftp://ftp.vendor.example/drivers"), QUrl("ftps://ftp.vendor.example/drivers")}));
    EXPECT_EQ(page(), VendorPage);
    EXPECT_TRUE(area()->toPlainText().startsWith("Vendor page"));

    const QString written = QString::fromUtf8(log.text());
    const auto ignored = [](const QString& link) {
        return QStringLiteral(
                   "A link of the vendor page that leads to no page, mail, call or file transfer site was ignored:  "
                   "\"%1\"")
            .arg(link);
    };
    for (const char* link : {"other.html", "file:///etc/passwd", "smb://files.vendor.example/drivers",
                             "sftp://files.vendor.example/drivers", "keysteadtest:run?now"}) {
        EXPECT_TRUE(written.contains(ignored(QLatin1String(link)))) << link;
    }
    EXPECT_FALSE(written.contains(QStringLiteral("sesame")));
    EXPECT_FALSE(written.contains(longShare));
    EXPECT_TRUE(written.contains(ignored(longShare.left(200) + QStringLiteral("..."))));
}

} // namespace

#include "AboutPagesTest.moc"
