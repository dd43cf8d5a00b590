#include "ui/MainWindow.h"

#include "ui_MainWindow.h"

#include <QHeaderView>
#include <QMetaType>
#include <QPixmap>
#include <QThread>
#include <cstdlib>

#include "app/AppResult.h"
#include "app/Configuration.h"
#include "app/ExitCodes.h"
#include "app/Folders.h"
#include "app/LogMessage.h"
#include "app/TraceScope.h"
#include "app/WidgetHelpers.h"
#include "crypto/QDigitalID.h"
#include "crypto/QSystemACertificate.h"
#include "crypto/QSystemCertificate.h"

namespace {

constexpr int Category = ModeBasic;

// A fixed-width CK_INFO text field as the module filled it, blanks included.
QString fieldText(const CK_UTF8CHAR* field, int length)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(field), length);
}

QString versionText(const CK_VERSION& version)
{
    return QStringLiteral("%1.%2").arg(version.major).arg(version.minor);
}

void setUpTree(QTreeWidget* tree, const QList<int>& widths, const QStringList& headers)
{
    tree->setColumnCount(headers.size());
    tree->setHeaderLabels(headers);
    for (int column = 0; column < widths.size(); ++column) {
        tree->setColumnWidth(column, widths[column]);
    }
    setTreeWidgetDirection(tree);
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), m_ui(std::make_unique<Ui::MainWindow>())
{
    TRACE_SCOPE(Category, "MainWindow", "MainWindow");
    m_ui->setupUi(this);
    setWindowIcon(QIcon(getThemePath(QStringLiteral("common/TarnwickKSU.png"))));
    setUpStatusLine();

    // These travel through queued calls to the workers and through their signals.
    qRegisterMetaType<CK_OBJECT_HANDLE>("CK_OBJECT_HANDLE");
    qRegisterMetaType<QSystemCertificate*>("QSystemCertificate*");
    qRegisterMetaType<QSystemACertificate*>("QSystemACertificate*");
    qRegisterMetaType<QDigitalID>("QDigitalID");

    m_statusTimer = 0;
    m_askAboutUnknownCards = true;
    m_ui->mainStatusIcon->hide();
    m_ui->mainStatusLabel->hide();

    loadTokenModule();
    loadJavaCardLibrary();
    logModuleInformation();

    m_selectedTokenItem = nullptr;
    m_selectedObjectItem = nullptr;
    m_selectedDigitalIDItem = nullptr;
    m_currentSession = 0;
    m_vendorLogo = false;
    m_showPrivateObjects = false;
    m_ui->objectRadioButton->hide();

    setUpTrees();
    m_ui->tokensRadioButton->setChecked(true);

    LOG_DEBUG << "Thread ID = " << QThread::currentThreadId();
}

MainWindow::~MainWindow()
{
    TRACE_SCOPE(Category, "~MainWindow", "MainWindow");
    LOG_INFO << "Tarnwick Desk will close!";
    // Finalising releases any thread blocked in the module's slot-event wait; the binding unloads
    // the module only once no thread is inside it any more.
    m_pkcsManager.finalize();
    LOG_INFO << "Delete UI";
    m_ui.reset();
}

void MainWindow::setUpStatusLine()
{
    m_ui->mainStatusIcon->setPixmap(
        QPixmap(getThemePath(QStringLiteral("common/icon_information_dark.png"))));
    m_ui->mainStatusLabel->setStyleSheet(
        m_ui->mainStatusLabel->styleSheet() +
        QStringLiteral(";color:%1;").arg(getConfigurationValue(QStringLiteral("Theme/STATUS_FONTCOLOR"))));
}

void MainWindow::loadTokenModule()
{
    const QString path = getConfigurationValue(QStringLiteral("System/PKC11LibPath"));
    LOG_DEBUG << "PKCS#11 Path = " << path;
    if (path.isEmpty()) {
        failToLoad(
            tr("Failed to load software. Missing PKCS11 component (0x%1).").arg(hexCode(MissingComponent)),
            this);
    }
    const quint32 result = m_pkcsManager.initialize(path);
    if (result == 0) {
        return;
    }
    QString text;
    if (result == MissingComponent) {
        text = tr("Failed to load software. Missing PKCS11 component (0x%1).");
    } else if (result == InvalidComponent) {
        text = tr("Failed to load software. Invalid PKCS11 component (0x%1).");
    } else {
        text = tr("Failed to load software. PKCS11 component failed (0x%1).");
    }
    failToLoad(text.arg(hexCode(result)) + QStringLiteral("\r\n\r\n") + tr("PKCS11 Library: %1").arg(path),
               nullptr);
}

void MainWindow::loadJavaCardLibrary()
{
    const QString path = getConfigurationValue(QStringLiteral("System/JAVACARDLibPath"));
    LOG_DEBUG << "JavaCard Path = " << path;
    if (path.isEmpty()) {
        failToLoad(
            tr("Failed to load software. Missing Java Card component (0x%1).").arg(hexCode(MissingComponent)),
            this);
    }
    const quint32 result = m_javaCardManager.initialize(path);
    if (result == 0) {
        return;
    }
    if (result == MissingComponent) {
        failToLoad(tr("Failed to load software. Missing Java Card component (0x%1).").arg(hexCode(result)) +
                       QStringLiteral("\r\n\r\n") + tr("Java Card Library: %1").arg(path),
                   nullptr);
    }
    const QString text = result == InvalidComponent
                             ? tr("Failed to load software. Invalid Java Card component (0x%1).")
                             : tr("Failed to load software. Java Card component failed (0x%1).");
    failToLoad(text.arg(hexCode(result)) + QStringLiteral("\r\n\r\nJava Card Library: %1").arg(path),
               nullptr);
}

void MainWindow::logModuleInformation()
{
    // A failed query leaves the record zeroed, which is what gets logged.
    CK_INFO info = {};
    m_pkcsManager.getInfo(&info);
    LOG_INFO << "Cryptoky Version = " << versionText(info.cryptokiVersion);
    LOG_INFO << "Library Description = "
             << fieldText(info.libraryDescription, sizeof(info.libraryDescription));
    LOG_INFO << "Library Version = " << versionText(info.libraryVersion);
    LOG_INFO << "Manufacturer ID = " << fieldText(info.manufacturerID, sizeof(info.manufacturerID));
}

void MainWindow::setUpTrees()
{
    setUpTree(m_ui->tokensTreeWidget, {380, 120}, {tr("Token Name"), tr("Status")});
    m_ui->objectsTreeWidget->setIconSize(QSize(24, 12));
    setUpTree(m_ui->objectsTreeWidget, {175, 250, 50}, {tr("Type"), tr("Label"), tr("Private")});
    m_ui->digitalIDsTreeWidget->setIconSize(QSize(24, 12));
    setUpTree(m_ui->digitalIDsTreeWidget, {100, 100, 125, 75, 50},
              {tr("Issued to"), tr("Issued by"), tr("Expiration Date"), tr("Label"), tr("Token")});
}

void MainWindow::failToLoad(const QString& text, QWidget* parent)
{
    showCriticalError(text, parent);
    // A module left initialised would run its own clean-up from the exit handlers, in no defined
    // order with the libraries it uses; finalising first ends the process the same way every time.
    m_pkcsManager.finalize();
    std::exit(ExitComponentFailure);
}
