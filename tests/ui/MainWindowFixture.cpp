#include "tests/ui/MainWindowFixture.h"

#include <algorithm>
#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <dlfcn.h>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <QSignalSpy>
#include <QTreeWidget>

#include "foundation/Configuration.h"
#include "foundation/Logger.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/SoftHsmFixture.h"
#include "tests/support/StandInControl.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "ui/QTWMenuWidget.h"
#include "ui/TokenRowStatus.h"
#include "ui/framework/QWaitDialog.h"

namespace KeysteadTest {

namespace {

// Written ahead of every configuration the fixture loads, so the test's extra lines always follow
// this [Actions] section.
const char* const TokenCommandsOn = "[Actions]\n"
                                    "ListTokenObjectsAction=on\n"
                                    "ListTokenAttrCertsAction=on\n"
                                    "InitializeTokenAction=on\n"
                                    "WipeTokenAction=on\n"
                                    "RecycleTokenAction=on\n"
                                    "DumpTokenContentsAction=on\n"
                                    "ShowTokenInformationAction=on\n"
                                    "ManagePINPUKAction=on\n"
                                    "QueryUnknownTokenAction=on\n"
                                    "ChangePINTimeoutAction=on\n";

// Column 1's UserRole holds the row's TokenRowStatus, while column 0's holds the slot id that
// rowOf and rowSlots read.
TokenRowStatus statusOf(const QTreeWidgetItem* row)
{
    return row->data(1, Qt::UserRole).value<TokenRowStatus>();
}

} // namespace

void* javaCardControlSymbol(const char* name)
{
    const QByteArray path = QFile::encodeName(TestInstallation::standInJavaCardLibrary());
    // RTLD_NOLOAD returns a handle only when the library is already loaded, so the symbol comes
    // from the copy the program loaded and nothing new is loaded; the dlclose drops just the
    // reference this dlopen added.
    void* handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD);
    void* symbol = handle != nullptr ? ::dlsym(handle, name) : nullptr;
    if (handle != nullptr) {
        ::dlclose(handle);
    }
    // A missing symbol marks the test failed but lets it go on, and the caller gets nullptr.
    EXPECT_NE(symbol, nullptr) << name;
    return symbol;
}

MainWindowFixture::MainWindowFixture() = default;
MainWindowFixture::~MainWindowFixture() = default;

void MainWindowFixture::SetUp()
{
    // An ASSERT in SetUp stops the test before its body runs.
    ASSERT_TRUE(m_installation.ok());
    StandInControl::reset();
    // A nonzero result is a failure; the log goes to m_logPath, which log() reads back.
    ASSERT_EQ(initLogger(ModeExtensive, LogToFile, LogTrace, m_logPath), 0u);
}

void MainWindowFixture::TearDown()
{
    // The window goes first, while the logger, the configuration and the token layer it was built
    // over still exist.
    destroyWindow();
    closeLogger();
    // Leaves the logger off with no file, so nothing more is written to this test's scratch log.
    initLogger(ModeBasic, LogOff, LogInfo, QString());
    freeConfiguration();
    StandInControl::reset();
}

void MainWindowFixture::loadConfigurationWith(const QString& extraConfiguration)
{
    m_installation.writeConfiguration(QLatin1String(TokenCommandsOn) + extraConfiguration);
    QString text;
    // On failure, `text` carries the loader's message into the assertion's output.
    ASSERT_EQ(loadConfiguration(text), 0u) << text.toStdString();
}

void MainWindowFixture::buildWindow(const QString& extraConfiguration)
{
    buildWindowOf<MainWindow>(extraConfiguration);
}

void MainWindowFixture::watchSlotEvents()
{
    // Records each slotsChanged emission as its argument list; slotEvents and waitForEvent read
    // this spy.
    m_events = std::make_unique<QSignalSpy>(m_window->pkcsManager(), &QPKCSManager::slotsChanged);
}

bool MainWindowFixture::windowSessionSlot(CK_SLOT_ID* slot)
{
    const CK_SESSION_HANDLE session = m_window->currentSession();
    // Marks the module calls made inside this scope as the test's own, so the GUI thread watch
    // does not count them.
    const StandInControl::OwnCalls own;
    return m_window->pkcsManager()->sessionSlotID(session, slot) == CKR_OK;
}

quint32 MainWindowFixture::logInOnTheWindowsSession()
{
    const CK_SESSION_HANDLE session = m_window->currentSession();
    const StandInControl::OwnCalls own;
    return m_window->pkcsManager()->login(session, CKU_USER, QString::fromLatin1(SoftHsmFixture::userPin()));
}

quint32 MainWindowFixture::logOutOfTheWindowsSession()
{
    const CK_SESSION_HANDLE session = m_window->currentSession();
    const StandInControl::OwnCalls own;
    return m_window->pkcsManager()->logout(session);
}

quint32 MainWindowFixture::loggedInOnTheWindowsSession()
{
    const CK_SESSION_HANDLE session = m_window->currentSession();
    const StandInControl::OwnCalls own;
    return m_window->pkcsManager()->loggedIn(session, CKU_USER);
}

void MainWindowFixture::closeWindow()
{
    // The spy goes even when there is no window, since it watches the window's pkcsManager.
    m_events.reset();
    if (!m_window) {
        return;
    }
    m_window->close();
    m_window.reset();
    // Runs after the window is destroyed, so module calls made during the close and destruction
    // are covered as well.
    StandInControl::expectNoCallOnTheGuiThread();
}

void MainWindowFixture::destroyWindow()
{
    closeWindow();
    // The token layer is stopped only after the window that was built over *m_tokens is gone.
    m_tokens.reset();
}

QTreeWidget* MainWindowFixture::tree() const
{
    return m_window->findChild<QTreeWidget*>(QStringLiteral("tokensTreeWidget"));
}

QTWMenuWidget* MainWindowFixture::menu() const
{
    return m_window->findChild<QTWMenuWidget*>(QStringLiteral("menuListWidget"));
}

QLabel* MainWindowFixture::statusLabel() const
{
    return m_window->findChild<QLabel*>(QStringLiteral("mainStatusLabel"));
}

QTreeWidgetItem* MainWindowFixture::rowOf(CK_SLOT_ID slot) const
{
    for (int index = 0; index < tree()->topLevelItemCount(); ++index) {
        QTreeWidgetItem* row = tree()->topLevelItem(index);
        if (row->data(0, Qt::UserRole).toUInt() == slot) {
            return row;
        }
    }
    return nullptr;
}

CK_ULONG MainWindowFixture::flagsOf(CK_SLOT_ID slot) const
{
    const QTreeWidgetItem* row = rowOf(slot);
    // A missing row and a row still to be read both give 0.
    if (row == nullptr || statusOf(row).isToBeRead()) {
        return 0;
    }
    const TokenRowStatus status = statusOf(row);
    if (!status.hasToken()) {
        return 0xFFFFFFFF;
    }
    // For example, flags 0x400 with a model ending in "C0" give 0x80000400, and the same flags
    // with any other model give 0x400.
    return status.flags() | (status.modelEndsInC0() ? 0x80000000 : 0);
}

QString MainWindowFixture::rowText(CK_SLOT_ID slot) const
{
    const QTreeWidgetItem* row = rowOf(slot);
    return row != nullptr ? row->text(0) + QLatin1Char('|') + row->text(1) : QString();
}

QList<CK_SLOT_ID> MainWindowFixture::rowSlots() const
{
    QList<CK_SLOT_ID> ids;
    for (int index = 0; index < tree()->topLevelItemCount(); ++index) {
        ids << tree()->topLevelItem(index)->data(0, Qt::UserRole).toUInt();
    }
    return ids;
}

CK_SLOT_ID MainWindowFixture::selectedSlot() const
{
    const QTreeWidgetItem* row = m_window->selectedTokenItem();
    // With no row selected the result is all ones, which no row's id of this kind matches.
    return row != nullptr ? row->data(0, Qt::UserRole).toUInt() : ~CK_SLOT_ID(0);
}

bool MainWindowFixture::treeFilled() const
{
    for (int index = 0; index < tree()->topLevelItemCount(); ++index) {
        if (statusOf(tree()->topLevelItem(index)).isToBeRead()) {
            return false;
        }
    }
    return true;
}

void MainWindowFixture::waitFilled()
{
    ASSERT_TRUE(waitUntil([this] { return treeFilled(); })) << "rows still to be read";
}

bool MainWindowFixture::rowsRefreshPending() const
{
    // The rows' refresh is the window's own timer, started at once or after SlotsRefreshMs; the
    // window's other timer (the status line's) runs for seconds.
    const QList<QAbstractEventDispatcher::TimerInfo> timers =
        QAbstractEventDispatcher::instance()->registeredTimers(m_window.get());
    // An interval of 0 means the refresh was started at once; SlotsRefreshMs means the delayed
    // start, and the status line's longer timer matches neither.
    return std::any_of(timers.begin(), timers.end(), [](const QAbstractEventDispatcher::TimerInfo& timer) {
        return timer.interval == 0 || timer.interval == MainWindow::SlotsRefreshMs;
    });
}

void MainWindowFixture::waitRowsSettled()
{
    // The failure message tests treeFilled again after the wait, to tell which of the two
    // conditions was still unmet.
    ASSERT_TRUE(waitUntil([this] { return treeFilled() && !rowsRefreshPending(); }))
        << (treeFilled() ? "a refresh of the rows is still pending" : "rows still to be read");
}

QList<QPair<int, bool>> MainWindowFixture::menuItems() const
{
    QList<QPair<int, bool>> items;
    for (int row = 0; row < menu()->count(); ++row) {
        const QListWidgetItem* item = menu()->item(row);
        items << qMakePair(static_cast<int>(item->data(Qt::UserRole).toUInt()),
                           item->flags().testFlag(Qt::ItemIsEnabled));
    }
    return items;
}

QListWidgetItem* MainWindowFixture::menuItem(int id) const
{
    for (int row = 0; row < menu()->count(); ++row) {
        if (menu()->item(row)->data(Qt::UserRole).toUInt() == static_cast<uint>(id)) {
            return menu()->item(row);
        }
    }
    return nullptr;
}

int MainWindowFixture::page() const
{
    return m_window->findChild<QStackedWidget*>(QStringLiteral("mainStackedWidget"))->currentIndex();
}

QString MainWindowFixture::log() const
{
    return QString::fromUtf8(TempDir::readFile(m_logPath));
}

QStringList MainWindowFixture::capturedClasses(const ModalDriver& driver)
{
    QStringList names;
    for (const CapturedDialog& dialog : driver.captured()) {
        names << dialog.className;
    }
    return names;
}

void MainWindowFixture::click(int id)
{
    QListWidgetItem* item = menuItem(id);
    ASSERT_NE(item, nullptr) << id;
    // Clicks the centre of the item's rectangle in viewport coordinates, so the menu handles it as
    // a user's click.
    QTest::mouseClick(menu()->viewport(), Qt::LeftButton, {}, menu()->visualItemRect(item).center());
}

void MainWindowFixture::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    m_window->show();
    m_window->activateWindow();
    // The window itself, not a dialog over it (qWaitForWindowActive also counts a window whose
    // dialog has the focus): shortcuts go to the active window.
    ASSERT_TRUE(KeysteadTest::waitUntil([&] { return QApplication::activeWindow() == m_window.get(); }));
    QTest::keyClick(m_window.get(), key, modifiers);
}

QString MainWindowFixture::dialogText(QDialog& dialog)
{
    // A wait dialog gives its message directly; any other dialog is searched for a child named
    // "message", and its plainText property is read, or "" when there is none.
    if (auto* wait = qobject_cast<QWaitDialog*>(&dialog)) {
        return wait->message();
    }
    const QWidget* message = dialog.findChild<QWidget*>(QStringLiteral("message"));
    return message != nullptr ? message->property("plainText").toString() : QString();
}

std::function<int(QDialog&)> MainWindowFixture::noteText(QStringList* texts, const QString& button)
{
    return [texts, button](QDialog& dialog) {
        *texts << dialogText(dialog);
        // With no button named, the dialog is rejected and the answer is its result after the
        // reject.
        if (button.isEmpty()) {
            dialog.reject();
            return dialog.result();
        }
        for (QAbstractButton* candidate : dialog.findChildren<QAbstractButton*>()) {
            // Mnemonic markers are dropped before comparing, so a button labelled "&Yes" matches
            // "Yes".
            if (candidate->text().remove(QLatin1Char('&')) == button) {
                candidate->click();
                return dialog.result();
            }
        }
        // With no matching button the failure is recorded and the dialog is still rejected, so it
        // ends instead of staying open.
        ADD_FAILURE() << "the dialog has no button " << qPrintable(button);
        dialog.reject();
        return dialog.result();
    };
}

QList<QPair<CK_SLOT_ID, int>> MainWindowFixture::slotEvents() const
{
    QList<QPair<CK_SLOT_ID, int>> events;
    // Each spy entry is one emission's arguments: the slot id first, then the status.
    for (const QList<QVariant>& arguments : *m_events) {
        events << qMakePair(static_cast<CK_SLOT_ID>(arguments.at(0).value<CK_ULONG>()),
                            arguments.at(1).toInt());
    }
    return events;
}

bool MainWindowFixture::waitForEvent(int before)
{
    // Compares against the count the caller noted earlier, so an event that arrived before the
    // wait started still counts.
    return waitUntil([this, before] { return m_events->count() > before; });
}

void MainWindowFixture::insertToken(CK_SLOT_ID slot, const char* token)
{
    EXPECT_EQ(StandInControl::function<int (*)(CK_SLOT_ID, const char*)>("simp11_insert_token")(slot, token),
              0);
}

void MainWindowFixture::removeToken(CK_SLOT_ID slot)
{
    EXPECT_EQ(StandInControl::function<int (*)(CK_SLOT_ID)>("simp11_remove_token")(slot), 0);
}

void MainWindowFixture::setReaderPresent(CK_SLOT_ID slot, bool present)
{
    EXPECT_EQ(StandInControl::function<int (*)(CK_SLOT_ID, int)>("simp11_set_reader_present")(
                  slot, present ? 1 : 0),
              0);
}

void MainWindowFixture::postEvent(CK_SLOT_ID slot)
{
    EXPECT_EQ(StandInControl::function<int (*)(CK_SLOT_ID)>("simp11_post_event")(slot), 0);
}

void MainWindowFixture::setPinState(CK_SLOT_ID slot, CK_ULONG authId, CK_ULONG tries, bool locked)
{
    using SetPinState = int (*)(CK_SLOT_ID, CK_ULONG, CK_ULONG, CK_ULONG, int, int);
    // The 10 and the trailing 0 are passed the same way on every call; only the slot, the auth id,
    // the tries and the lock vary.
    EXPECT_EQ(StandInControl::function<SetPinState>("simp11_set_pin_state")(slot, authId, tries, 10,
                                                                            locked ? 1 : 0, 0),
              0);
}

void MainWindowFixture::setModel(CK_SLOT_ID slot, const char* model)
{
    EXPECT_EQ(StandInControl::function<int (*)(CK_SLOT_ID, const char*)>("simp11_set_model")(slot, model), 0);
}

} // namespace KeysteadTest
