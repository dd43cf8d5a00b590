#include "ui/MainWindow.h"

#include "ui_MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QMenu>
#include <QMetaType>
#include <QPixmap>
#include <QShortcut>
#include <QThread>
#include <QTimerEvent>
#include <functional>
#include <utility>

#include "crypto/QDigitalID.h"
#include "crypto/QOSManager.h"
#include "crypto/QSystemACertificate.h"
#include "crypto/QSystemCertificate.h"
#include "foundation/Configuration.h"
#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "token/PKCS11Features.h"
#include "token/TokenCall.h"
#include "token/TokenLayer.h"
#include "ui/EnrolmentVisit.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/QWaitDialog.h"
#include "ui/framework/SharedColumnWidths.h"
#include "ui/framework/WidgetHelpers.h"
#include "ui/framework/ThemePicture.h"
#include "ui/framework/WordColumns.h"

namespace {

constexpr int Category = ModeBasic;

void setUpTree(QTreeWidget* tree, const QList<int>& widths, const QStringList& headers)
{
    tree->setColumnCount(headers.size());
    tree->setHeaderLabels(headers);
    for (int column = 0; column < widths.size(); ++column) {
        tree->setColumnWidth(column, widths[column]);
    }
    setTreeWidgetDirection(tree);
}

// The longest texts localDateTimeText writes in the user's language, before and after noon: every
// field at its most digits, and wide digits where a font's digits differ in width.
QStringList longestDateTimeTexts()
{
    const QDate date(2088, 10, 28);
    return {localDateTimeText(QDateTime(date, QTime(10, 58, 58), Qt::LocalTime)),
            localDateTimeText(QDateTime(date, QTime(22, 58, 58), Qt::LocalTime))};
}

} // namespace

MainWindow::MainWindow(TokenLayer& tokens, QWidget* parent)
    : QMainWindow(parent), m_tokens(tokens), m_sessionChange(std::make_unique<TokenCall>()),
      m_ui(std::make_unique<Ui::MainWindow>())
{
    TRACE_SCOPE(Category);
    m_ui->setupUi(this);
    setWindowIcon(ThemePicture::icon(QStringLiteral("common/TarnwickKSU.png")));
    setUpStatusLine();

    // These travel through queued calls to the workers and through their signals.
    qRegisterMetaType<CK_OBJECT_HANDLE>("CK_OBJECT_HANDLE");
    qRegisterMetaType<QSystemCertificate*>("QSystemCertificate*");
    qRegisterMetaType<QSystemACertificate*>("QSystemACertificate*");
    qRegisterMetaType<QDigitalID>("QDigitalID");

    m_statusTimer = 0;
    // The cards in the readers at start are checked once, as if they were inserted now.
    for (const TokenLayer::KnownSlot& known : m_tokens.knownSlots()) {
        if ((known.info.flags & CKF_TOKEN_PRESENT) != 0) {
            m_cardsToCheck.insert(known.slot);
        }
    }
    m_ui->mainStatusIcon->hide();
    m_ui->mainStatusLabel->hide();

    m_selectedTokenItem = nullptr;
    m_selectedObjectItem = nullptr;
    m_selectedDigitalIDItem = nullptr;
    m_currentSession = 0;
    m_vendorLogo = false;
    m_showPrivateObjects = false;
    m_ui->objectRadioButton->hide();

    setUpSections();
    setUpTrees();
    setUpBranding();
    m_ui->tokensRadioButton->setChecked(true);

    if (getConfigurationValue(QStringLiteral("System/TrayIcon")) == QLatin1String("on")) {
        createTrayIcon();
    }
    startWorker();
    connect(&m_tokens, &TokenLayer::slotEvent, this, &MainWindow::slotChanged);
    connect(&m_tokens, &TokenLayer::tokensRead, this, &MainWindow::showReadTokens);

    LOG_DEBUG << "Thread ID = " << QThread::currentThreadId();
    on_tokensRadioButton_clicked();
    showTokens();
    // Nothing needs gathering yet: the rows are read as soon as the event loop runs.
    startSlotsRefresh(0);
}

MainWindow::~MainWindow()
{
    TRACE_SCOPE(Category);
    LOG_INFO << "Tarnwick Desk will close!";
    // No module call here: the window goes after the event loop, but its calls still belong off the
    // GUI thread. The enrolment and renewal flows still running go with their visits, whose threads
    // finish on their own (the token layer joins them before the module goes).
    m_visits.clear();
    disconnect(&m_tokens, nullptr, this, nullptr);
    // A session change under way is handed over too, and closes on its thread the session it opens.
    m_sessionChange.reset();
    // The running operation ends first and the thread is joined before the worker is deleted, so no
    // operation the user started is cut short. The window's session is closed on the worker's thread
    // once that operation is done with it.
    const CK_SESSION_HANDLE session = std::exchange(m_currentSession, 0);
    QPKCSManager* manager = pkcsManager();
    m_workerThread->stop(session == 0 ? std::function<void()>()
                                      : [manager, session] { manager->closeSession(session); });
    m_workerThread.reset();
    resetShortcuts();
    qDeleteAll(m_sectionShortcuts);
    m_sectionShortcuts.clear();
    // The widgets outlive this destructor; none of their signals may reach a half-destroyed window.
    for (QObject* sender :
         std::initializer_list<QObject*>{m_ui->tokensTreeWidget, m_ui->objectsTreeWidget,
                                         m_ui->digitalIDsTreeWidget, m_ui->menuListWidget}) {
        disconnect(sender, nullptr, this, nullptr);
    }
    LOG_INFO << "Delete UI";
    m_ui.reset();
}

QPKCSManager* MainWindow::pkcsManager()
{
    return m_tokens.pkcsManager();
}

QJavaCardManager* MainWindow::javaCardManager()
{
    return m_tokens.javaCardManager();
}

void MainWindow::setUpStatusLine()
{
    m_ui->mainStatusIcon->setPixmap(
        ThemePicture::pixmap(QStringLiteral("common/icon_information_dark.png")));
    m_ui->mainStatusLabel->setStyleSheet(
        m_ui->mainStatusLabel->styleSheet() +
        QStringLiteral(";color:%1;").arg(getConfigurationValue(QStringLiteral("Theme/STATUS_FONTCOLOR"))));
}

void MainWindow::setUpTrees()
{
    setUpTree(m_ui->tokensTreeWidget, {}, {tr("Token Name"), tr("Status")});
    // A row per reader: measured with every change of a token's state.
    WordColumns::setUp(m_ui->tokensTreeWidget, 0, WordColumns::Measure::WithEveryChange);
    m_ui->objectsTreeWidget->setIconSize(QSize(24, 12));
    setUpTree(m_ui->objectsTreeWidget, {}, {tr("Type"), tr("Label"), tr("Private")});
    // Thousands of rows on a large token: measured once each listing is in.
    WordColumns::setUp(m_ui->objectsTreeWidget, 1, WordColumns::Measure::WhenFitted);
    m_ui->digitalIDsTreeWidget->setIconSize(QSize(24, 12));
    setUpTree(m_ui->digitalIDsTreeWidget, {100, 100, 125, 75, 50},
              {tr("Issued to"), tr("Issued by"), tr("Expiration Date"), tr("Label"), tr("Token")});
    // Rows of one line each: the lists of thousands need not measure every row to scroll.
    m_ui->objectsTreeWidget->setUniformRowHeights(true);
    m_ui->digitalIDsTreeWidget->setUniformRowHeights(true);
    // The window cannot grow: every column, the token's last, shows within the list's width. A
    // date cut short would read as another date, and its am/pm marker is long in some languages
    // ("da tarde"): the expiry dates are shown whole, the other columns share what they leave.
    SharedColumnWidths::apply(m_ui->digitalIDsTreeWidget, {100, 95, 135, 90, 100})
        ->keepWhole(2, longestDateTimeTexts());
}

void MainWindow::updateMainStatus(const QString& text)
{
    LOG_INFO << text;
    if (m_statusTimer != 0) {
        killTimer(m_statusTimer);
        m_statusTimer = 0;
    }
    m_ui->mainStatusIcon->show();
    m_ui->mainStatusLabel->show();
    m_ui->mainStatusLabel->setText(text);
    if (m_trayIcon != nullptr) {
        m_trayIcon->showMessage(QOSManager::getStringInRegistry("ProductName"), text,
                                QSystemTrayIcon::Information, 10000);
    }
    m_statusTimer = startTimer(m_statusInterval, Qt::CoarseTimer);
}

void MainWindow::timerEvent(QTimerEvent* event)
{
    if (m_slotsRefreshTimer != 0 && event->timerId() == m_slotsRefreshTimer) {
        updateSlotsTimer();
    } else if (m_statusTimer != 0 && event->timerId() == m_statusTimer) {
        killTimer(m_statusTimer);
        m_statusTimer = 0;
        m_ui->mainStatusIcon->hide();
        m_ui->mainStatusLabel->hide();
    } else {
        QMainWindow::timerEvent(event);
    }
    fitMenuHeight();
}

void MainWindow::startWorker()
{
    m_workerThread =
        std::make_unique<FeaturesThread>(std::make_unique<PKCS11Features>(pkcsManager(), javaCardManager()));
    Features* features = m_workerThread->worker();
    relayWorker(features);
    // A recycled token goes on with the initialisation wizard.
    connect(features, &Features::signal_initializeToken, this, &MainWindow::onMenu_Token_InitializeToken);
}

void MainWindow::relayWorker(Features* features)
{
    // Automatic connections: the signals come from the worker thread and arrive queued, in order,
    // each error before the end of the step that failed.
    connect(features, &Features::messageError, this, &MainWindow::replyError);
    connect(features, &Features::closeWaitDialog, this, &MainWindow::closeWaitDialog);
    connect(features, &Features::updateMainStatus, this, &MainWindow::updateMainStatusSlot);
    connect(features, &Features::messageDialogQuint32, this, &MainWindow::messageDialogQuint32);
    connect(features, &Features::messageDialogString, this, &MainWindow::messageDialogString);
    connect(features, &Features::messageInformation, this, &MainWindow::showInformation);
    connect(features, &Features::showDigitalIDs, this, &MainWindow::showDigitalIDs);
}

QString MainWindow::workerMessage(const QString& text) const
{
    const QObject* from = sender();
    if (from == nullptr) {
        return text;
    }
    for (const std::unique_ptr<EnrolmentVisit>& visit : m_visits) {
        if (visit->worker() == from) {
            return visit->workerMessage(text);
        }
    }
    return text;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A tray icon left behind would keep its entry in the desktop's tray after the window is gone.
    if (m_trayIcon != nullptr) {
        LOG_DEBUG << "Deleting the tray icon.";
        delete m_trayIcon;
        m_trayIcon = nullptr;
        delete m_trayMenu;
        m_trayMenu = nullptr;
        qDeleteAll(m_trayActions);
        m_trayActions.clear();
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::createTrayIcon()
{
    auto* open = new QAction(tr("&Open"), this);
    connect(open, &QAction::triggered, this, &MainWindow::activate);
    auto* quit = new QAction(tr("&Quit"), this);
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
    m_trayActions = {open, quit};

    m_trayMenu = new QMenu(this);
    m_trayMenu->addAction(open);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(quit);

    // A session without a tray (a bare X server, the test platform) would only warn about the
    // missing host; the menu is kept so the window stays the same either way.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        LOG_DEBUG << "No system tray.";
        return;
    }

    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setContextMenu(m_trayMenu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::trayIconClicked);
    m_trayIcon->setIcon(ThemePicture::icon(QStringLiteral("common/TarnwickKSU.png")));
    m_trayIcon->show();
}

QWaitDialog* MainWindow::currentWaitDialog() const
{
    return m_waitDialog;
}

void MainWindow::setCurrentWaitDialog(QWaitDialog* dialog)
{
    m_waitDialog = dialog;
}

void MainWindow::updateMainStatusSlot(QString status)
{
    updateMainStatus(status);
}

void MainWindow::replyError(QString error)
{
    QMessageDialog::showError(workerMessage(error), this, nullptr);
}

void MainWindow::showInformation(QString msg)
{
    QMessageDialog::showInformation(msg, this, nullptr);
}

void MainWindow::messageDialogQuint32(QString msg, uint arg)
{
    replyError(msg.arg(arg, 0, 16));
}

void MainWindow::messageDialogString(QString msg, QString arg)
{
    replyError(msg.arg(arg));
}

void MainWindow::newWaitDialog(int id)
{
    QString text;
    switch (id) {
    case 1:
        text = tr("Connection with Corvane...");
        break;
    case 2:
        text = tr("Verifying if a key pair is in your token...");
        break;
    case 3:
        text = tr("Syncronize attribute certificates...");
        break;
    case 4:
        text = tr("Defining passphrase...");
        break;
    case 5:
        text = tr("Building certificate in Personal Store");
        break;
    case 6:
        text = tr("Exporting Digital ID to a p12 file.");
        break;
    default:
        break;
    }
    if (m_waitDialog) {
        m_waitDialog->close();
    }
    m_waitDialog = QWaitDialog::create(text, this, 1.0);
}

void MainWindow::closeWaitDialog()
{
    LOG_DEBUG << "QWaitDialog was closed.";
    if (m_waitDialog) {
        m_waitDialog->close();
    }
}

void MainWindow::setMessageAppend(QString text)
{
    if (m_waitDialog) {
        m_waitDialog->setMessage(text);
    }
}

void MainWindow::setMessageWithoutAppend(QString text)
{
    if (m_waitDialog) {
        m_waitDialog->setMessageWithoutAppend(text);
    }
}

void MainWindow::startShow()
{
    if (m_waitDialog) {
        m_waitDialog->startShow();
    }
}

void MainWindow::starExec()
{
    if (m_waitDialog) {
        m_waitDialog->startExec();
    }
}

void MainWindow::activate()
{
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::trayIconClicked(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger) {
        activate();
    }
}
