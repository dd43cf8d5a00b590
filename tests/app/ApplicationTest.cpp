/*
 * Checks how KSU_Application handles exceptions thrown from event handlers, on the GUI thread and
 * on a worker thread. Each must be logged as fatal and shown as a critical box offering Restart
 * and Exit, which ModalDriver captures and answers instead of showing. Restart and exit are
 * checked with a launcher the fixture swaps in, or in a death test whose child process must end
 * with the restart code. main selects the offscreen platform and creates the one application
 * object every test uses.
 */
#include "app/KSU_Application.h"

#include <QAbstractEventDispatcher>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>
#include <atomic>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>

#include "foundation/Logger.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"

using KeysteadTest::CapturedDialog;
using KeysteadTest::ModalDriver;
using KeysteadTest::TempDir;

namespace {

// The cast relies on main having created a KSU_Application.
KSU_Application* application()
{
    return static_cast<KSU_Application*>(QCoreApplication::instance());
}

// One thrown type with the log text and box text it must produce; the int case expects a fixed
// message, not the value.
struct ThrowCase
{
    const char* name;
    std::function<void()> thrower;
    QByteArray logText;
    QString boxText;
};

std::vector<ThrowCase> throwCases()
{
    return {
        {"QString", [] { throw QString("token removed"); }, R"(Catched an Error =  "token removed" )",
         "token removed"},
        {"std::exception", [] { throw std::runtime_error("bad data"); }, "Exception! Error =  bad data ",
         "bad data"},
        {"int", [] { throw 42; }, "The program caught an unexpected error ",
         "The program caught an unexpected error:"},
    };
}

// A worker object living on its own thread, as the token worker does.
class WorkerThread
{
public:
    WorkerThread()
    {
        // Moved before the thread starts, so every call posted to it runs on the worker thread.
        m_object.moveToThread(&m_thread);
        m_thread.start();
    }
    ~WorkerThread()
    {
        m_thread.quit();
        m_thread.wait();
    }
    void post(std::function<void()> call)
    {
        // Queued: the call runs later on the object's thread, never inside post.
        QMetaObject::invokeMethod(&m_object, std::move(call), Qt::QueuedConnection);
    }

private:
    QThread m_thread;
    QObject m_object;
};

class ApplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log goes to a file in the test's own folder, so each test reads back only its own
        // lines.
        ASSERT_EQ(initLogger(ModeBasic, LogToFile, LogInfo, m_logPath), 0u);
        // Records the program instead of starting it; TearDown puts the previous launcher back.
        m_previousLauncher = KSU_Application::setLauncher([this](const QString& program, const QStringList&) {
            m_launched << program;
            return true;
        });
    }
    void TearDown() override
    {
        closeLogger();
        KSU_Application::setLauncher(std::move(m_previousLauncher));
    }

    QByteArray log() const { return TempDir::readFile(m_logPath); }

    bool waitForBoxes(int count)
    {
        // Polls, processing events, until the driver has captured `count` boxes or five seconds
        // pass.
        return QTest::qWaitFor([&] { return m_driver.captured().size() >= count; }, 5000);
    }

    // A stuck loop would hang the suite; this ends it with a code no test expects.
    void guardEventLoop()
    {
        m_guard.setSingleShot(true);
        QObject::connect(&m_guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        m_guard.start(10000);
    }

    TempDir m_dir;
    const QString m_logPath = m_dir.filePath("keystead.log");
    ModalDriver m_driver;
    QStringList m_launched;
    KSU_Application::Launcher m_previousLauncher;
    QTimer m_guard;
};

} // namespace

TEST_F(ApplicationTest, ExceptionOnTheGuiThreadIsLoggedAndOffered)
{
    const std::vector<ThrowCase> cases = throwCases();
    for (const ThrowCase& c : cases) {
        // Each throw runs from the GUI thread's event loop, so the boxes arrive in the order of
        // the cases.
        QTimer::singleShot(0, application(), c.thrower);
    }
    ASSERT_TRUE(waitForBoxes(int(cases.size())));

    for (size_t i = 0; i < cases.size(); ++i) {
        const CapturedDialog& box = m_driver.captured().at(int(i));
        EXPECT_EQ(box.text, cases[i].boxText) << cases[i].name;
        EXPECT_TRUE(box.onGuiThread) << cases[i].name;
        // Every logged error is marked fatal.
        EXPECT_NE(log().indexOf("[FATAL] [ "), -1);
        EXPECT_NE(log().indexOf("] " + cases[i].logText + "\n"), -1) << cases[i].name << "\n"
                                                                     << log().toStdString();
    }
    // Dismissing the box neither quits nor restarts.
    EXPECT_TRUE(m_launched.isEmpty());
    EXPECT_EQ(log().indexOf("Program will"), -1);
}

TEST_F(ApplicationTest, ExceptionOnAWorkerThreadReachesTheGuiThreadAndTheWorkerGoesOn)
{
    WorkerThread worker;
    std::atomic<int> processedAfter{0};
    const std::vector<ThrowCase> cases = throwCases();
    for (const ThrowCase& c : cases) {
        // A counter step follows each throw, so reaching the number of cases shows the worker
        // carried on after every exception.
        worker.post(c.thrower);
        worker.post([&processedAfter] { ++processedAfter; });
    }
    ASSERT_TRUE(waitForBoxes(int(cases.size())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return processedAfter == int(cases.size()); }, 5000));

    for (size_t i = 0; i < cases.size(); ++i) {
        const CapturedDialog& box = m_driver.captured().at(int(i));
        EXPECT_EQ(box.text, cases[i].boxText) << cases[i].name;
        EXPECT_TRUE(box.onGuiThread) << cases[i].name;
        EXPECT_NE(log().indexOf("] " + cases[i].logText + "\n"), -1) << cases[i].name << "\n"
                                                                     << log().toStdString();
    }
}

TEST_F(ApplicationTest, BoxOffersRestartAndExit)
{
    QTimer::singleShot(0, application(), [] { throw QString("<b>from a token</b>"); });
    ASSERT_TRUE(waitForBoxes(1));

    const CapturedDialog& box = m_driver.captured().at(0);
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.text, "<b>from a token</b>");
    // Plain text, so the thrown markup is shown as written, not rendered.
    EXPECT_EQ(box.textFormat, Qt::PlainText);
    EXPECT_EQ(box.informativeText, "What do you want to do? <br>");
    EXPECT_TRUE(box.buttons.contains("Restart"));
    EXPECT_TRUE(box.buttons.contains("Exit"));
    EXPECT_EQ(box.buttons.size(), 2);
    EXPECT_EQ(box.defaultButton, "Restart");
    EXPECT_FALSE(box.hasParent);
}

TEST_F(ApplicationTest, ExitEndsTheEventLoopWithZero)
{
    // The answer is set before the throw, so the box is answered with Exit as soon as it appears.
    m_driver.clickButton("Exit");
    QTimer::singleShot(0, application(), [] { throw std::runtime_error("broken"); });
    guardEventLoop();

    // Zero shows that Exit ended the loop, not the guard's 99.
    EXPECT_EQ(application()->exec(), 0);
    ASSERT_EQ(m_driver.captured().size(), 1);
    EXPECT_EQ(m_driver.captured().at(0).answer, "Exit");
    EXPECT_NE(log().indexOf("] Program will exit \n"), -1) << log().toStdString();
    EXPECT_TRUE(m_launched.isEmpty());
}

TEST_F(ApplicationTest, ClosingTheBoxKeepsTheLoopRunning)
{
    // Once the box has gone, a loop that still runs goes round again and waits for more events;
    // one the box ended never does.
    QObject wentRound;
    // aboutToBlock is hooked before the box is rejected, so exit code 7 comes only from a loop
    // that goes on waiting after the box closed; `wentRound` as context drops the connection when
    // the test ends.
    m_driver.answerWith([&wentRound](QDialog& box) {
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &wentRound,
                         [] { QCoreApplication::exit(7); });
        box.reject();
        return box.result();
    });
    QTimer::singleShot(0, application(), [] { throw 1; });
    guardEventLoop();

    EXPECT_EQ(application()->exec(), 7);
    EXPECT_EQ(m_driver.captured().size(), 1);
}

TEST(ApplicationRestartTest, RestartStartsTheOwnProgramAndEndsWithTwelve)
{
    // The block runs in a child process; its exit code and stderr are checked, and the expected
    // log lines must appear there in the order given.
    EXPECT_EXIT(
        {
            initLogger(ModeBasic, LogToDebugger, LogInfo, QString());
            ModalDriver driver;
            driver.clickButton("Restart");
            KSU_Application::setLauncher([](const QString& program, const QStringList& arguments) {
                // The program must be the test's own executable by absolute path, started with no
                // arguments.
                const bool own =
                    program == QCoreApplication::applicationFilePath() && QFileInfo(program).isAbsolute();
                std::fprintf(stderr, "launched %s with %d arguments\n",
                             own ? "own program" : qPrintable(program), int(arguments.size()));
                return true;
            });
            QTimer::singleShot(0, application(), [] { throw QString("card removed"); });
            application()->exec();
            std::fprintf(stderr, "event loop returned\n");
            std::exit(1);
        },
        ::testing::ExitedWithCode(KSU_Application::RestartExitCode),
        R"(Catched an Error =  "card removed" .*Program will restart\. .*launched own program with 0 arguments)");
}

TEST(ApplicationLauncherTest, StartsAProgramWhosePathHasBlanks)
{
    TempDir dir;
    // The script touches "started" beside itself only when it gets no arguments, so the file
    // appears only if the path with blanks reached it whole.
    const QString program = dir.writeFile("folder with blanks/restart me.sh",
                                          "#!/bin/sh\n"
                                          "test $# -eq 0 && touch \"$(dirname \"$0\")/started\"\n");
    // Executable by the owner, so the launcher can start it directly.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    ASSERT_TRUE(KSU_Application::startDetachedProcess(program, QStringList()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(dir.filePath("folder with blanks/started")); },
                                10000));
}

int main(int argc, char** argv)
{
    // The platform is chosen before the application object exists.
    KeysteadTest::useOffscreenPlatform();
    ::testing::InitGoogleTest(&argc, argv);
    // The restart test ends its process; a re-executed child keeps the parent's Qt state out of it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Created after InitGoogleTest has taken its flags out of argv, so the application sees only
    // the rest.
    KSU_Application app(argc, argv);
    return RUN_ALL_TESTS();
}
