#include "ui/MainWindow.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QThread>
#include <QVariant>
#include <QVector>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>

#include "foundation/Configuration.h"
#include "foundation/Logger.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/StandInControl.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstallation.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/MainWindowFixture.h"
#include "token/Features.h"
#include "ui/framework/QWaitDialog.h"
#include "ui/framework/QWaitingCircle.h"

using KeysteadTest::ModalDriver;
using KeysteadTest::TempDir;
using KeysteadTest::TestInstallation;

namespace {

// Calls `hidden` each time the widget hides.
class HideWatch : public QObject
{
public:
    HideWatch(QWidget* widget, std::function<void()> hidden) : m_hidden(std::move(hidden))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) {
            m_hidden();
        }
        return false;
    }

private:
    std::function<void()> m_hidden;
};

class MainWindowRelaysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_installation.ok());
        StandInControl::reset();
        QString text;
        ASSERT_EQ(loadConfiguration(text), 0u) << text.toStdString();
        ASSERT_EQ(initLogger(ModeExtensive, LogToFile, LogTrace, m_logPath), 0u);
        m_tokens = KeysteadTest::startedTokenLayer();
        ASSERT_TRUE(m_tokens);
        m_window = std::make_unique<MainWindow>(*m_tokens);
    }
    void TearDown() override
    {
        m_window.reset();
        m_tokens.reset();
        closeLogger();
        initLogger(ModeBasic, LogOff, LogInfo, QString());
        freeConfiguration();
        StandInControl::reset();
    }

    QString logText() const { return QString::fromUtf8(TempDir::readFile(m_logPath)); }
    QLabel* statusLabel() const { return m_window->findChild<QLabel*>("mainStatusLabel"); }
    QLabel* statusIcon() const { return m_window->findChild<QLabel*>("mainStatusIcon"); }

    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    TestInstallation m_installation;
    QString m_logPath = m_installation.scratchFolder() + QStringLiteral("/keystead.log");
    std::unique_ptr<TokenLayer> m_tokens;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace

TEST_F(MainWindowRelaysTest, StatusLineIsHiddenUntilAMessageAndClearsAfterItsTime)
{
    ASSERT_NE(statusLabel(), nullptr);
    EXPECT_EQ(MainWindow::StatusLineMs, 4500);
    EXPECT_TRUE(statusLabel()->isHidden());
    EXPECT_TRUE(statusIcon()->isHidden());

    m_window->setStatusLineInterval(150);
    const QString text = QStringLiteral("<b>Token</b> label");
    m_window->updateMainStatusSlot(text);
    EXPECT_FALSE(statusLabel()->isHidden());
    EXPECT_FALSE(statusIcon()->isHidden());
    EXPECT_EQ(statusLabel()->text(), text);
    EXPECT_EQ(statusLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(logText().contains(text));

    QTRY_VERIFY_WITH_TIMEOUT(statusLabel()->isHidden(), 5000);
    EXPECT_TRUE(statusIcon()->isHidden());
}

TEST_F(MainWindowRelaysTest, ANewMessageRestartsTheStatusTime)
{
    // Shown, so that the line's hiding is an event.
    m_window->show();
    // When the line hides, as time since the start (in nanoseconds: a clock of whole milliseconds
    // would take up to one from the interval measured).
    QElapsedTimer clock;
    clock.start();
    QVector<qint64> hidden;
    HideWatch watch(statusLabel(), [&] { hidden.append(clock.nsecsElapsed()); });

    // What is left of the status line's time by the window's timer, -1 when none runs (the window's
    // other timers run for much shorter).
    const auto timeLeft = [this] {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        for (const QAbstractEventDispatcher::TimerInfo& timer : dispatcher->registeredTimers(m_window.get())) {
            if (timer.interval == 1000) {
                return dispatcher->remainingTime(timer.timerId);
            }
        }
        return -1;
    };
    // The shortest time the timer may run: a coarse timer may end up to 5% early, and its end is
    // rounded down to a whole millisecond.
    const qint64 shortestMs = 1000 - 1000 / 20 - 1;
    m_window->setStatusLineInterval(1000);
    m_window->updateMainStatus(QStringLiteral("first"));
    // The second message comes when most of the first one's time has gone.
    ASSERT_TRUE(KeysteadTest::waitUntil([&] { return timeLeft() < 400; }));
    const qint64 second = clock.nsecsElapsed();
    m_window->updateMainStatus(QStringLiteral("second"));
    // Its time starts whole: what is left of it and what has gone since (a loaded machine may take
    // a while between the two) make up at least the timer's shortest time.
    const int left = timeLeft();
    const qint64 goneMs = (clock.nsecsElapsed() - second) / 1000000 + 1;
    EXPECT_GE(left + goneMs, shortestMs);
    QTRY_VERIFY_WITH_TIMEOUT(statusLabel()->isHidden(), 5000);

    // Hidden once after the second message, at least the timer's shortest time after it, with its
    // text. On a machine so loaded that the first message's time ran out before the second came,
    // the line hid once before it as well.
    QVector<qint64> afterSecond;
    std::copy_if(hidden.begin(), hidden.end(), std::back_inserter(afterSecond),
                 [&](qint64 at) { return at >= second; });
    ASSERT_EQ(afterSecond.size(), 1) << hidden.size();
    EXPECT_GE((afterSecond.first() - second) / 1000000, shortestMs);
    EXPECT_EQ(statusLabel()->text(), QStringLiteral("second"));
}

TEST_F(MainWindowRelaysTest, ErrorAndInformationRelaysShowBoxesWithTheirTexts)
{
    ModalDriver driver;
    auto texts = std::make_shared<QStringList>();
    auto titles = std::make_shared<QStringList>();
    for (int i = 0; i < 5; ++i) {
        driver.answerWith([texts, titles](QDialog& dialog) {
            QLabel* title = dialog.findChild<QLabel*>("titleLabel");
            *titles << (title != nullptr ? title->text() : QString());
            QWidget* message = dialog.findChild<QWidget*>("message");
            *texts << (message != nullptr ? message->property("plainText").toString() : QString());
            return 0;
        });
    }
    // As the window's worker says them, from its thread.
    Features* worker = m_window->worker();
    ASSERT_NE(worker, nullptr);
    QMetaObject::invokeMethod(
        worker,
        [worker] {
            emit worker->messageDialogQuint32(QStringLiteral("Failed (0x%1)."), 0xA0u);
            emit worker->messageDialogQuint32(QStringLiteral("Code %1"), 0xFFFFFFFFu);
            emit worker->messageDialogString(QStringLiteral("Reader %1 failed."),
                                             QStringLiteral("<i>R</i> %2"));
            emit worker->messageError(QStringLiteral("plain error"));
            emit worker->messageInformation(QStringLiteral("plain information"));
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.captured().size() == 5; }, 5000));
    EXPECT_EQ(*texts, (QStringList{"Failed (0xa0).", "Code ffffffff", "Reader <i>R</i> %2 failed.",
                                   "plain error", "plain information"}));
    for (const auto& box : driver.captured()) {
        EXPECT_EQ(box.className, QStringLiteral("QMessageDialog"));
        EXPECT_TRUE(box.hasParent);
    }
    ASSERT_EQ(titles->size(), 5);
    EXPECT_EQ(titles->at(0), titles->at(3));
    EXPECT_NE(titles->at(3), titles->at(4));
}

TEST_F(MainWindowRelaysTest, WaitRelaysWithoutAWaitDialogDoNothing)
{
    ModalDriver driver;
    EXPECT_EQ(m_window->currentWaitDialog(), nullptr);
    m_window->setMessageAppend(QStringLiteral("a"));
    m_window->setMessageWithoutAppend(QStringLiteral("b"));
    m_window->startShow();
    m_window->starExec();
    m_window->closeWaitDialog();
    EXPECT_TRUE(driver.captured().isEmpty());
    EXPECT_EQ(m_window->findChild<QWaitDialog*>(), nullptr);
    EXPECT_TRUE(logText().contains(QStringLiteral("QWaitDialog was closed.")));
}

TEST_F(MainWindowRelaysTest, NewWaitDialogTextsByKind)
{
    const QList<QPair<int, QString>> kinds = {
        {1, "Connection with Corvane..."},
        {2, "Verifying if a key pair is in your token..."},
        {3, "Syncronize attribute certificates..."},
        {4, "Defining passphrase..."},
        {5, "Building certificate in Personal Store"},
        {6, "Exporting Digital ID to a p12 file."},
        {0, ""},
        {7, ""},
        {9, ""},
        {-1, ""},
    };
    for (const auto& kind : kinds) {
        m_window->newWaitDialog(kind.first);
        QWaitDialog* dialog = m_window->currentWaitDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->parentWidget(), m_window.get());
        EXPECT_TRUE(dialog->isHidden());
        EXPECT_EQ(dialog->message(), kind.second) << kind.first;
    }
    // Each replaced dialog was closed and is gone; only the last one is left.
    flushDeletes();
    EXPECT_EQ(m_window->findChildren<QWaitDialog*>().size(), 1);
}

TEST_F(MainWindowRelaysTest, WaitRelaysDriveTheCurrentDialogUntilItIsClosed)
{
    m_window->show();
    m_window->newWaitDialog(1);
    QPointer<QWaitDialog> dialog = m_window->currentWaitDialog();
    ASSERT_FALSE(dialog.isNull());
    m_window->setMessageWithoutAppend(QStringLiteral("a"));
    m_window->setMessageAppend(QStringLiteral("b"));
    EXPECT_EQ(dialog->message(), QStringLiteral("ab"));
    m_window->setMessageWithoutAppend(QStringLiteral("c"));
    EXPECT_EQ(dialog->message(), QStringLiteral("c"));

    m_window->startShow();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->spinner()->isSpinning());
    QPointer<QWaitingCircle> spinner = dialog->spinner();

    m_window->closeWaitDialog();
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
    flushDeletes();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(spinner.isNull());
    EXPECT_EQ(m_window->currentWaitDialog(), nullptr);

    // A closed wait dialog is not reused: the relays fall silent until the next one.
    m_window->setMessageAppend(QStringLiteral("late"));
    m_window->starExec();
}

TEST_F(MainWindowRelaysTest, CloseBeforeExecEndsTheModalWaitAtOnce)
{
    m_window->newWaitDialog(2);
    // The worker's end can overtake the relay that starts the wait.
    m_window->closeWaitDialog();
    m_window->starExec();
    flushDeletes();
    EXPECT_EQ(m_window->currentWaitDialog(), nullptr);
}

TEST_F(MainWindowRelaysTest, TrayMenuOffersOpenAndQuitAndTheTrayReopensTheWindow)
{
    ASSERT_EQ(getConfigurationValue(QStringLiteral("System/TrayIcon")), QStringLiteral("on"));
    // The test platform has no tray: the icon itself stays unmade, the menu is there.
    EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_EQ(m_window->findChild<QSystemTrayIcon*>(), nullptr);
    QMenu* menu = nullptr;
    for (QMenu* candidate : m_window->findChildren<QMenu*>()) {
        if (candidate->actions().size() == 3 && candidate->actions()[1]->isSeparator()) {
            menu = candidate;
        }
    }
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(texts, (QStringList{"&Open", "-", "&Quit"}));

    // Without a tray a message reaches the status line and the log only.
    m_window->updateMainStatus(QStringLiteral("no tray"));
    EXPECT_EQ(statusLabel()->text(), QStringLiteral("no tray"));

    EXPECT_FALSE(m_window->isVisible());
    m_window->trayIconClicked(QSystemTrayIcon::Context);
    m_window->trayIconClicked(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(m_window->isVisible());
    m_window->trayIconClicked(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(m_window->isVisible());

    m_window->hide();
    menu->actions().first()->trigger();
    EXPECT_TRUE(m_window->isVisible());
}

TEST_F(MainWindowRelaysTest, TheWorkerRunsOnItsOwnThreadAndItsSignalsReachTheWindowInOrder)
{
    Features* worker = m_window->worker();
    ASSERT_NE(worker, nullptr);
    QThread* thread = worker->thread();
    ASSERT_NE(thread, QThread::currentThread());
    EXPECT_TRUE(thread->isRunning());

    ModalDriver driver;
    auto order = std::make_shared<QStringList>();
    for (int i = 0; i < 4; ++i) {
        driver.answerWith([order](QDialog& dialog) {
            QWidget* message = dialog.findChild<QWidget*>("message");
            *order << (message != nullptr ? message->property("plainText").toString() : QString());
            return 0;
        });
    }
    m_window->newWaitDialog(1);
    QPointer<QWaitDialog> wait = m_window->currentWaitDialog();
    auto emittedOn = std::make_shared<QThread*>(nullptr);
    QMetaObject::invokeMethod(
        worker,
        [worker, emittedOn] {
            *emittedOn = QThread::currentThread();
            emit worker->updateMainStatus(QStringLiteral("<b>Done</b>"));
            emit worker->messageError(QStringLiteral("error text"));
            emit worker->messageDialogQuint32(QStringLiteral("Failed (0x%1)."), 0x101u);
            emit worker->messageDialogString(QStringLiteral("Reader %1."), QStringLiteral("R1"));
            emit worker->messageInformation(QStringLiteral("information text"));
            emit worker->closeWaitDialog();
        },
        Qt::QueuedConnection);

    QTRY_VERIFY_WITH_TIMEOUT(wait.isNull(), 5000);
    EXPECT_EQ(*emittedOn, thread);
    EXPECT_EQ(statusLabel()->text(), QStringLiteral("<b>Done</b>"));
    EXPECT_EQ(*order, (QStringList{"error text", "Failed (0x101).", "Reader R1.", "information text"}));
}

TEST_F(MainWindowRelaysTest, ClosingTheWindowJoinsTheWorkerThreadBeforeDeletingTheWorker)
{
    QPointer<QObject> worker = m_window->worker();
    ASSERT_FALSE(worker.isNull());
    QPointer<QThread> thread = worker->thread();
    QObject::connect(thread.data(), &QThread::finished, [worker] {
        // The worker is still there when its thread has ended.
        EXPECT_FALSE(worker.isNull());
    });
    m_window.reset();
    EXPECT_TRUE(worker.isNull());
    EXPECT_TRUE(thread.isNull());
}

TEST_F(MainWindowRelaysTest, WithoutATrayIconClosingTheWindowLeavesTheTrayMenuAlone)
{
    m_window->show();
    const int menus = m_window->findChildren<QMenu*>().size();
    EXPECT_TRUE(m_window->close());
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(m_window->findChildren<QMenu*>().size(), menus);
    EXPECT_FALSE(logText().contains(QStringLiteral("Deleting the tray icon.")));
}
