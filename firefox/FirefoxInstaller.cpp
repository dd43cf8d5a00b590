/*
 * Runs the helper program once per install or removal request and turns how it ended into an
 * Answer. The program and its time-out live in `replacedHelper` under `helperMutex`; setHelper
 * replaces them, and helperProgram and helperTimeoutMs read a copy. exchange starts the helper and
 * writes three request lines, then closes its input. It waits for the helper within a single
 * deadline. It then checks exit status, exit code and the answer's prefix. For a failure it pulls
 * the profile folder or the system's reason out of the answer text.
 */
#include "firefox/FirefoxInstaller.h"

#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TraceScope.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <mutex>

namespace {

constexpr int Category = ModeExpert;

// Compared with startsWith, so the answer must begin with the whole prefix, trailing blank
// included.
const QByteArray SuccessPrefix = QByteArrayLiteral("SUCCEEDED: ");
// The helper's answer to an install for a user without a Firefox profile; the folder where the
// profiles were looked for follows.
const QByteArray NoProfileAnswer = QByteArrayLiteral("FAILED: Firefox has no profile yet: ");
// The helper's answer fits in this many bytes; only that much of it goes to the log.
constexpr int LoggedAnswerBytes = 512;
// A killed helper is gone at once; the wait only collects its exit.
constexpr int KilledHelperWaitMs = 5000;

struct Helper
{
    QString program;
    int timeoutMs = FirefoxInstaller::DefaultTimeoutMs;
};

// Guards `replacedHelper`, which setHelper may change on one thread while a request reads it on
// another.
std::mutex helperMutex;
Helper replacedHelper;

// Returns a copy made under the lock, so callers use it after the lock is released.
Helper currentHelper()
{
    const std::lock_guard<std::mutex> lock(helperMutex);
    return replacedHelper;
}

int remainingMs(const QDeadlineTimer& deadline)
{
    // An expired deadline gives 0, so each wait is given at most what is left of the one time-out.
    return static_cast<int>(qMax<qint64>(0, deadline.remainingTime()));
}

// The system's reason in the helper's failure answer: the failure's own text for the request, then
// " (", the reason and ")".
QString failureReason(const QByteArray& answer, const char* command, const std::string& browserExecutable)
{
    const QByteArray failure =
        qstrcmp(command, "DoInstallInBrowser") == 0
            ? QByteArrayLiteral("FAILED: Cannot install in browser: ") + QByteArray::fromStdString(browserExecutable)
            : QByteArrayLiteral("FAILED: DoUninstallFromBrowser failed");
    const QByteArray opening = failure + " (";
    // An answer not framed this way gives an empty reason.
    if (!answer.startsWith(opening) || !answer.endsWith(')')) {
        return QString();
    }
    // For an install of "/usr/bin/firefox", the answer "FAILED: Cannot install in browser:
    // /usr/bin/firefox (No space left on device)" yields "No space left on device": the opening is
    // skipped and the final ')' is dropped.
    return QString::fromUtf8(answer.mid(opening.size(), answer.size() - opening.size() - 1));
}

} // namespace

FirefoxInstaller::FirefoxInstaller(QObject* parent) : QObject(parent) {}

QString FirefoxInstaller::helperProgram()
{
    const Helper helper = currentHelper();
    if (!helper.program.isEmpty()) {
        return helper.program;
    }
    // Without a replacement, the helper is expected beside the running application.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/qelvfirefox");
}

int FirefoxInstaller::helperTimeoutMs()
{
    return currentHelper().timeoutMs;
}

void FirefoxInstaller::setHelper(const QString& program, int timeoutMs)
{
    const std::lock_guard<std::mutex> lock(helperMutex);
    // An empty program also discards the given timeoutMs and restores DefaultTimeoutMs.
    replacedHelper = program.isEmpty() ? Helper() : Helper{program, timeoutMs};
}

bool FirefoxInstaller::SpawnFFInstaller(std::string szBrowserExecutable)
{
    TRACE_SCOPE(Category);
    // NoProfile counts as a failure here, the same as Failed.
    return install(szBrowserExecutable) == Answer::Succeeded;
}

FirefoxInstaller::Answer FirefoxInstaller::install(const std::string& browserExecutable, QString* reason)
{
    LOG_DEBUG << "Entered into the SpawnFFInstaller function.";
    return exchange("DoInstallInBrowser", browserExecutable, reason);
}

bool FirefoxInstaller::SpawnFFUninstaller(std::string szBrowserExecutable)
{
    TRACE_SCOPE(Category);
    return uninstall(szBrowserExecutable) == Answer::Succeeded;
}

FirefoxInstaller::Answer FirefoxInstaller::uninstall(const std::string& browserExecutable, QString* reason)
{
    LOG_DEBUG << "Entered into the SpawnFFUninstaller function.";
    return exchange("DoUninstallFromBrowser", browserExecutable, reason);
}

FirefoxInstaller::Answer FirefoxInstaller::exchange(const char* command, const std::string& browserExecutable,
                                                    QString* reason)
{
    // The path is the request's last line: a line break inside it would hand the helper a
    // different path from the one chosen.
    if (browserExecutable.find_first_of("\r\n") != std::string::npos) {
        LOG_WARN << "The browser path holds a line break; qelvfirefox is not started.";
        return Answer::Failed;
    }
    const QString program = helperProgram();
    const int timeoutMs = helperTimeoutMs();
    LOG_DEBUG << "Module Name = " << program;
    // One deadline covers both starting the helper and waiting for its answer; time spent starting
    // is taken from the wait.
    const QDeadlineTimer deadline(timeoutMs);

    // An absolute program path: no search along PATH, no shell.
    QProcess helper;
    // Keeping the error output apart keeps it out of the answer, which is matched by prefix.
    helper.setProcessChannelMode(QProcess::SeparateChannels);
    helper.setProgram(program);
    helper.start(QIODevice::ReadWrite);
    if (!helper.waitForStarted(remainingMs(deadline))) {
        LOG_WARN << "Error installing Tarnwick in Firefox (" << helper.errorString() << ").";
        return Answer::Failed;
    }
    LOG_DEBUG << "Process created SUCCESSFULLY.";

    LOG_DEBUG << "Executable Browser Path = " << QString::fromStdString(browserExecutable)
              << ". Size: " << browserExecutable.size();
    // For example "1\nDoInstallInBrowser\n/usr/bin/firefox\n", the browser path being the last
    // line.
    helper.write(QByteArrayLiteral("1\n") + command + '\n' + QByteArray::fromStdString(browserExecutable) +
                 '\n');
    // Closing the input gives the helper end of input after the last request line.
    helper.closeWriteChannel();

    if (!helper.waitForFinished(remainingMs(deadline))) {
        LOG_WARN << "qelvfirefox gave no answer within" << timeoutMs << "ms and is ended.";
        // The helper is killed and then reaped, with a separate bounded wait.
        helper.kill();
        helper.waitForFinished(KilledHelperWaitMs);
        return Answer::Failed;
    }

    // The helper has ended, so all of its output is already buffered and is read whole.
    const QByteArray errors = helper.readAllStandardError();
    if (!errors.isEmpty()) {
        LOG_DEBUG << "qelvfirefox error output = " << errors.left(LoggedAnswerBytes);
    }
    const QByteArray answer = helper.readAllStandardOutput();
    LOG_DEBUG << "Buffer = " << answer.left(LoggedAnswerBytes);
    // After a crash the exit code means nothing, so the answer is not examined.
    if (helper.exitStatus() != QProcess::NormalExit) {
        LOG_WARN << "qelvfirefox crashed.";
        return Answer::Failed;
    }
    LOG_DEBUG << "Exit code = " << helper.exitCode();
    LOG_DEBUG << "cleanup.";
    // Both conditions are needed: exit code 0 with any other text, or the prefix with a non-zero
    // code, is a failure.
    if (helper.exitCode() == 0 && answer.startsWith(SuccessPrefix)) {
        return Answer::Succeeded;
    }
    // This is checked whatever the exit code was; everything after the prefix is taken as the
    // folder, unchanged.
    if (answer.startsWith(NoProfileAnswer)) {
        const QString folder = QString::fromUtf8(answer.mid(NoProfileAnswer.size()));
        LOG_WARN << "Firefox has no profile in the folder where it keeps them: " << folder;
        if (reason != nullptr) {
            *reason = folder;
        }
        return Answer::NoProfile;
    }
    // Any other failure hands back the reason from failureReason, which is empty when the answer
    // has no such reason.
    if (reason != nullptr) {
        *reason = failureReason(answer, command, browserExecutable);
    }
    return Answer::Failed;
}
