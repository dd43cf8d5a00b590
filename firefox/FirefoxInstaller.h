#pragma once

#include <QObject>
#include <QString>
#include <string>

// keystead's side of the helper protocol: one run of qelvfirefox per call, which gets three request
// lines on its standard input ("1", the command, the browser executable's path in UTF-8) and
// answers on its standard output. The call blocks until the helper has ended or its time is up,
// so it belongs on a worker thread, never on the GUI thread.
class FirefoxInstaller : public QObject
{
    Q_OBJECT

public:
    // How long the helper may take before it is ended and the request counts as failed.
    static constexpr int DefaultTimeoutMs = 30000;

    // What a request came to. A browser whose user has no profile yet (Firefox makes one at its
    // first start) is a failure of its own, which the user can mend.
    enum class Answer
    {
        Succeeded,
        Failed,
        NoProfile,
    };

    explicit FirefoxInstaller(QObject* parent = nullptr);

    // The program started for each request: qelvfirefox in keystead's own folder unless replaced.
    static QString helperProgram();
    static int helperTimeoutMs();
    // Replaces the program and its time-out for every later request (tests start stand-ins this
    // way); an empty program restores both defaults.
    static void setHelper(const QString& program, int timeoutMs);

public slots:
    // True only when the helper ended normally with exit code 0 and its answer begins with the
    // whole success prefix "SUCCEEDED: ".
    bool SpawnFFInstaller(std::string szBrowserExecutable);
    bool SpawnFFUninstaller(std::string szBrowserExecutable);

public:
    // The install request, telling a missing profile from the other failures. On a failure the
    // helper gave the system's reason for (a profile file that cannot be written), `reason` gets it;
    // for a missing profile it gets the folder where the profiles were looked for.
    Answer install(const std::string& browserExecutable, QString* reason = nullptr);
    // The removal request, with the reason as above.
    Answer uninstall(const std::string& browserExecutable, QString* reason = nullptr);

private:
    Answer exchange(const char* command, const std::string& browserExecutable, QString* reason);
};
