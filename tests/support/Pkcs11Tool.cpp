/*
 * Runs the pkcs11-tool command against a PKCS#11 module, by default the one SoftHsmFixture names.
 * run() and runOn() use QProcess and return the merged output; runWithSecret() spawns the tool
 * itself with posix_spawnp and returns only whether it succeeded. In a sanitizer build, every path
 * preloads the sanitizer runtimes into the tool and turns off leak detection. unavailable()
 * returns why the tool cannot be used, or an empty string when it can.
 */
#include "tests/support/Pkcs11Tool.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <cerrno>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// This process's environment, which is copied into the spawned tool's environment.
extern char** environ;

#include "tests/support/SoftHsmFixture.h"

namespace KeysteadTest {

namespace {

// The sanitizer runtimes the module needs, preloaded into the tool; empty in a plain build.
QString sanitizerRuntimes()
{
#ifdef KEYSTEAD_SANITIZER_RUNTIMES
    return QStringLiteral(KEYSTEAD_SANITIZER_RUNTIMES);
#else
    return {};
#endif
}

bool sanitizedModule()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

} // namespace

QString Pkcs11Tool::unavailable()
{
    // A module built with a sanitizer can be loaded only when the runtimes to preload are known.
    if (sanitizedModule() && sanitizerRuntimes().isEmpty()) {
        return QStringLiteral("the tool cannot load a module built with a sanitizer runtime");
    }
    if (QStandardPaths::findExecutable(QStringLiteral("pkcs11-tool")).isEmpty()) {
        return QStringLiteral("pkcs11-tool is not installed");
    }
    return {};
}

QString Pkcs11Tool::run(const QStringList& arguments, bool* ok)
{
    return runOn(QString::fromStdString(SoftHsmFixture::modulePath()), arguments, QStringList(), ok);
}

bool Pkcs11Tool::runWithSecret(const QStringList& arguments, const char* secret)
{
    std::vector<std::string> texts{"pkcs11-tool", "--module", SoftHsmFixture::modulePath()};
    for (const QString& argument : arguments) {
        texts.push_back(argument.toStdString());
    }
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    // The secret is passed as the last argument straight from the caller's buffer; no QString or
    // std::string copy of it is made here.
    argv.push_back(const_cast<char*>(secret));
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        variables.emplace_back(*variable);
    }
    if (sanitizedModule() && !sanitizerRuntimes().isEmpty()) {
        // Appended after the copied variables, which keep their values.
        variables.push_back("LD_PRELOAD=" + sanitizerRuntimes().toStdString());
        variables.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    pid_t child = 0;
    // posix_spawnp looks the tool up on PATH; when spawning fails, false is returned without
    // waiting.
    if (::posix_spawnp(&child, "pkcs11-tool", nullptr, nullptr, argv.data(), envp.data()) != 0) {
        return false;
    }
    int status = 0;
    pid_t ended = -1;
    do {
        // waitpid is retried when a signal interrupts it. Success needs a normal exit with status
        // 0.
        ended = ::waitpid(child, &status, 0);
    } while (ended < 0 && errno == EINTR);
    return ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QString Pkcs11Tool::runOn(const QString& module, const QStringList& arguments, const QStringList& variables,
                          bool* ok)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& variable : variables) {
        // Each entry is NAME=value, split at the first '=': "A=b=c" sets A to "b=c".
        environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    }
    if (sanitizedModule() && !sanitizerRuntimes().isEmpty()) {
        environment.insert(QStringLiteral("LD_PRELOAD"), sanitizerRuntimes());
        // What the tool itself keeps until exit is not ours to report.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    }
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("pkcs11-tool"), QStringList{QStringLiteral("--module"), module} + arguments);
    // Long enough for a loaded machine; a hanging tool fails the test rather than the run.
    const bool finished = process.waitForFinished(60000);
    // ok may be null when only the output is wanted; a timeout counts as a failure.
    if (ok != nullptr) {
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    // The output is read even after a failure or timeout, so the caller can show it.
    return QString::fromUtf8(process.readAll());
}

} // namespace KeysteadTest
