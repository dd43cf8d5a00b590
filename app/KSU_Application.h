#pragma once

#include <QApplication>
#include <QStringList>
#include <functional>

// The program's application object. Every event delivery, on any thread, runs inside an exception
// guard: what a handler or a queued slot throws is logged and turned into a box on the GUI thread
// that lets the user restart or quit, instead of the process ending abruptly.
class KSU_Application : public QApplication
{
    Q_OBJECT

public:
    // Starts a detached process; returns whether it started. Replaceable so tests need not spawn.
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;

    KSU_Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The restart-or-exit box; always reached through a queued call, so it runs on the GUI thread
    // after the failing handler has unwound.
    Q_INVOKABLE void showMessage(const QString& message);

    void quitProgram();
    [[noreturn]] void restartProgram();

    static Launcher setLauncher(Launcher launcher);
    static bool startDetachedProcess(const QString& program, const QStringList& arguments);

    // The exit code of a process that ends because the user chose "Restart".
    static constexpr int RestartExitCode = 12;

private:
    void queueMessage(const QString& message);
};
