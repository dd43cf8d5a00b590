#include "firefox/FirefoxInstaller.h"
#include "firefox/InstallFireFox.h"
#include "tests/firefox/FirefoxTestSupport.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cerrno>
#include <gtest/gtest.h>
#include <signal.h>

using FirefoxTest::writeExecutable;
using KeysteadTest::TempDir;

namespace {

// Each test's helper is a shell script in a folder of its own, started in place of qelvfirefox.
class HelperLauncher : public ::testing::Test
{
protected:
    ~HelperLauncher() override { FirefoxInstaller::setHelper(QString(), 0); }

    void useHelper(const QString& script, int timeoutMs = 10000)
    {
        FirefoxInstaller::setHelper(writeExecutable(m_dir.filePath("qelvfirefox"), script), timeoutMs);
    }

    QString file(const QString& name) const { return m_dir.filePath(name); }

    TempDir m_dir;
};

} // namespace

// The three request lines, the path in UTF-8, for both commands.
TEST_F(HelperLauncher, TheRequestIsThreeLinesWithTheUtf8Path)
{
    useHelper(QStringLiteral("cat > \"$(dirname \"$0\")/request\"\nprintf 'SUCCEEDED: good'\n"));
    const QString browser = QStringLiteral("/opt/Fírefox ü/فايرفوكس/firefox");
    InstallFireFox entry;

    EXPECT_TRUE(entry.InstallInBrowser(browser));
    EXPECT_EQ(TempDir::readFile(file("request")), "1\nDoInstallInBrowser\n" + browser.toUtf8() + "\n");

    EXPECT_TRUE(entry.UninstallFromBrowser(browser));
    EXPECT_EQ(TempDir::readFile(file("request")), "1\nDoUninstallFromBrowser\n" + browser.toUtf8() + "\n");
}

// Success is exit code 0 with an answer that begins with the whole prefix "SUCCEEDED: ", judged on
// the standard output alone.
TEST_F(HelperLauncher, OnlyANormalExitWithCodeZeroAndTheSuccessPrefixIsSuccess)
{
    struct Case
    {
        const char* name;
        const char* script;
        bool succeeded;
    };
    const Case cases[] = {
        {"install answer", "printf 'SUCCEEDED: Installed in the browser at /x/firefox'", true},
        {"removal answer", "cat >/dev/null; printf 'SUCCEEDED: good'", true},
        {"long answer", "printf 'SUCCEEDED: Installed in the browser at /%0700d' 0", true},
        {"error output before the answer",
         "echo 'cannot open file profiles.ini' >&2; printf 'SUCCEEDED: good'", true},
        {"failure answer", "printf 'FAILED: Cannot install in browser: /x'; exit 1", false},
        {"failure answer with exit code 0", "printf 'FAILED: DoUninstallFromBrowser failed'", false},
        {"success answer with exit code 1", "printf 'SUCCEEDED: good'; exit 1", false},
        {"first letter only", "printf 'S'", false},
        {"first eight letters only", "printf 'SUCCEEDE'", false},
        {"prefix without its blank", "printf 'SUCCEEDED:'", false},
        {"success prefix on the error output", "printf 'SUCCEEDED: good' >&2", false},
        {"no answer", "exit 0", false},
        {"garbage before the prefix", "printf '\\377\\000SUCCEEDED: good'", false},
        {"crash after the answer", "printf 'SUCCEEDED: good'; kill -SEGV $$", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useHelper(QString::fromUtf8(c.script));
        EXPECT_EQ(FirefoxInstaller().SpawnFFInstaller("/x/firefox"), c.succeeded);
    }
}

TEST_F(HelperLauncher, AHelperThatCannotBeStartedFails)
{
    FirefoxInstaller::setHelper(file("missing/qelvfirefox"), 10000);
    EXPECT_FALSE(FirefoxInstaller().SpawnFFInstaller("/x/firefox"));

    useHelper(QStringLiteral("printf 'SUCCEEDED: good'"));
    QFile::setPermissions(file("qelvfirefox"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_FALSE(FirefoxInstaller().SpawnFFUninstaller("/x/firefox"));
}

// A helper that never answers is ended when its time is up, and its exit is collected: no process
// stays behind, not even as a zombie.
TEST_F(HelperLauncher, AHangingHelperIsEndedAtItsTimeOut)
{
    useHelper(QStringLiteral("echo $$ > \"$(dirname \"$0\")/pid\"\nexec sleep 600\n"), 1000);
    EXPECT_FALSE(FirefoxInstaller().SpawnFFInstaller("/x/firefox"));
    const pid_t pid = TempDir::readFile(file("pid")).trimmed().toInt();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

// The path is the request's last line: a line break in it would give the helper another path.
TEST_F(HelperLauncher, APathWithALineBreakIsNotSent)
{
    useHelper(QStringLiteral("cat > \"$(dirname \"$0\")/request\"\nprintf 'SUCCEEDED: good'\n"));
    EXPECT_FALSE(FirefoxInstaller().SpawnFFInstaller("/x/firefox\nDoUninstallFromBrowser"));
    EXPECT_FALSE(FirefoxInstaller().SpawnFFUninstaller("/x/firefox\r"));
    EXPECT_FALSE(QFileInfo::exists(file("request")));
}

TEST_F(HelperLauncher, TheHelperIsQelvfirefoxInTheProgramsOwnFolder)
{
    FirefoxInstaller::setHelper(QString(), 0);
    EXPECT_EQ(FirefoxInstaller::helperProgram(), QCoreApplication::applicationDirPath() + "/qelvfirefox");
    EXPECT_EQ(FirefoxInstaller::helperTimeoutMs(), FirefoxInstaller::DefaultTimeoutMs);
    // The build puts it there.
    EXPECT_EQ(QFileInfo(KEYSTEAD_TEST_QELVFIREFOX).absolutePath(),
              QFileInfo(KEYSTEAD_TEST_PROGRAM).absolutePath());
    EXPECT_EQ(QFileInfo(KEYSTEAD_TEST_QELVFIREFOX).fileName(), "qelvfirefox");
}
