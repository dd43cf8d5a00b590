// The About pages of the Help section and the branding a vendor folder can bring: the vendor's page
// with its own text and logo, and the logo of the top band.

#include "ui/MainWindow.h"

#include "ui_MainWindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QStringList>
#include <QTextBrowser>
#include <QTextOption>
#include <QUrl>

#include <openssl/crypto.h>

#include "crypto/QOSManager.h"
#include "foundation/BrandingFile.h"
#include "foundation/Configuration.h"
#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/ProgramVersion.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "ui/QTWMenuWidget.h"
#include "ui/framework/ThemePicture.h"
#include "ui/framework/ThemePictures.h"
#include "ui/framework/WidgetHelpers.h"

namespace {

constexpr int Category = ModeBasic;
constexpr int AboutVendorPage = 3;
constexpr int AboutTarnwickPage = 4;
constexpr unsigned AboutVendorId = 17;
constexpr unsigned AboutTarnwickId = 18;

bool vendorBrandingOn()
{
    return getConfigurationValue(QStringLiteral("Actions/AboutVendorAction")) == QLatin1String("on");
}

// A file of the vendor folder, or empty when the folder does not hold it.
QString vendorFile(const QString& name)
{
    const QString path = QDir(getVendorFolderPath()).filePath(name);
    return QFileInfo::exists(path) ? path : QString();
}

// The vendor's page text in the configured language, else in English; empty when neither exists.
QString vendorHtmlFile()
{
    const QString localised = vendorFile(
        QStringLiteral("about_%1.html").arg(getConfigurationValue(QStringLiteral("Product/Language"))));
    return localised.isEmpty() ? vendorFile(QStringLiteral("about_en.html")) : localised;
}

// The theme's logo is named without its suffix: Qt's picture reader finds "logo.png" for that name.
QString themeLogoPath()
{
    const QString named = getThemePath(QStringLiteral("common/logo"));
    return QFileInfo::exists(named) ? named : named + QStringLiteral(".png");
}

// The side texts of the About pages start on, by the application's reading direction. Absolute:
// a label or paragraph whose text begins in the other script's direction would otherwise be flipped
// back to the other side.
Qt::Alignment readingAlignment()
{
    return Qt::AlignAbsolute |
           (QApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
}

// A link as the log names it: percent-encoded, so it is one line of plain ASCII, without any user
// name or password it carries, and bounded, since the vendor's file can hold anything.
QString linkForLog(const QUrl& url)
{
    constexpr int MaxLoggedLink = 200;
    return elideText(QString::fromLatin1(url.toEncoded(QUrl::RemoveUserInfo)), MaxLoggedLink);
}

// The vendor's links to the outside open in the desktop's programs for them: web pages, mail, phone
// and internet calls, file transfer sites. None of these reaches a file of this machine or runs a
// program the link names. Any other scheme would hand the vendor's text to whatever the desktop
// has registered for it (file shares, remote shells, custom handlers), and the page itself never
// navigates, so a link into the vendor folder or to a local file opens nothing either.
void openVendorLink(const QUrl& url)
{
    static const QStringList outsideSchemes{
        QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"), QStringLiteral("tel"),
        QStringLiteral("sip"),  QStringLiteral("sips"),  QStringLiteral("ftp"),    QStringLiteral("ftps")};
    // QUrl gives the scheme in lower case.
    if (!outsideSchemes.contains(url.scheme())) {
        LOG_INFO << "A link of the vendor page that leads to no page, mail, call or file transfer site was "
                    "ignored: "
                 << linkForLog(url);
        return;
    }
    if (!QDesktopServices::openUrl(url)) {
        LOG_WARN << "The desktop could not open the vendor page's link: " << linkForLog(url);
    }
}

} // namespace

// Blocks the vendor's text leaves unaligned follow the reading direction. Set after the text,
// which resets it.
void MainWindow::alignAboutArea()
{
    QTextOption option = m_ui->aboutArea->document()->defaultTextOption();
    option.setAlignment(readingAlignment());
    m_ui->aboutArea->document()->setDefaultTextOption(option);
}

void MainWindow::setUpBranding()
{
    TRACE_SCOPE(Category);
    QString logo = themeLogoPath();
    if (vendorBrandingOn()) {
        connect(m_ui->aboutArea, &QTextBrowser::anchorClicked, this, &openVendorLink);
        const QString html = vendorHtmlFile();
        if (html.isEmpty()) {
            m_ui->aboutArea->hide();
        } else {
            // Pictures and pages the text names relatively are the vendor folder's; they are
            // looked up there, the process's working folder stays as it is.
            m_ui->aboutArea->setSearchPaths({QFileInfo(html).absolutePath()});
            m_ui->aboutArea->setHtml(QString::fromUtf8(BrandingFile::read(html, BrandingFile::Kind::Page)));
            alignAboutArea();
        }
        const QString aboutLogo = vendorFile(QStringLiteral("about_logo.png"));
        if (aboutLogo.isEmpty()) {
            m_ui->aboutLogoLabel->hide();
        } else {
            m_ui->aboutLogoLabel->setPixmap(ThemePicture::fromFile(aboutLogo));
        }
        const QString vendorLogo = vendorFile(QStringLiteral("logo.png"));
        if (!vendorLogo.isEmpty()) {
            logo = vendorLogo;
            m_vendorLogo = true;
        }
    }
    // The theme's logo is one of the theme's pictures, under their budget; the vendor's is its own.
    m_ui->logoLabel->setPixmap(
        m_vendorLogo ? ThemePicture::fromFile(logo)
                     : QPixmap::fromImage(ThemePictures::picture(logo, ThemePicture::Use::Picture)));
    for (QLabel* label : {m_ui->label, m_ui->label_2, m_ui->label_3, m_ui->label_4}) {
        label->setAlignment(readingAlignment() | Qt::AlignVCenter);
    }
    m_ui->aboutTarnwickLogoLabel->setPixmap(
        ThemePicture::pixmap(QStringLiteral("common/about_logo.png"), ThemePicture::Use::Picture));
}

void MainWindow::showAboutTarnwick()
{
    TRACE_SCOPE(Category);
    m_ui->menuListWidget->setSelectedItem(findListItemById(m_ui->menuListWidget, AboutTarnwickId));
    m_ui->mainStackedWidget->setCurrentIndex(AboutTarnwickPage);

    const QString version = getConfigurationValue(QStringLiteral("Product/PROD_VERSION"));
    m_ui->label->setText(tr("Tarnwick Keystead\nVersion %1").arg(ProgramVersion::text()));
    m_ui->label_2->setText(tr("%1 version %2\nCopyright (C) Brondel.\nAll rights reserved.")
                               .arg(QOSManager::getStringInRegistry("ProductName"), version));
    // OpenSSL 3 is under the Apache License 2.0, which asks for its notice, not for the old
    // advertising acknowledgements.
    m_ui->label_3->setText(tr("This product includes %1,\nlicensed under the Apache License, Version 2.0.")
                               .arg(QString::fromUtf8(OpenSSL_version(OPENSSL_VERSION))));
    m_ui->label_4->setText(tr("You may obtain a copy of the License at\n%1")
                               .arg(QStringLiteral("https://www.apache.org/licenses/LICENSE-2.0")));
    m_ui->mainAreaLabel->setText(tr("About Tarnwick"));
}

void MainWindow::showAboutVendor()
{
    TRACE_SCOPE(Category);
    m_ui->menuListWidget->setSelectedItem(findListItemById(m_ui->menuListWidget, AboutVendorId));
    m_ui->mainStackedWidget->setCurrentIndex(AboutVendorPage);
    m_ui->mainAreaLabel->setText(tr("About"));
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    const QRect logo(m_ui->logoLabel->mapTo(this, QPoint(0, 0)), m_ui->logoLabel->size());
    if (!logo.contains(event->pos())) {
        QMainWindow::mousePressEvent(event);
        return;
    }
    TRACE_SCOPE(Category);
    m_ui->helpRadioButton->setChecked(true);
    showHelpSection();
    if (m_vendorLogo && vendorBrandingOn()) {
        showAboutVendor();
    } else {
        showAboutTarnwick();
    }
}
