#include "app/KSU_Application.h"

#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <cstdio>
#include <exception>
#include <unistd.h>

#include "foundation/LogMessage.h"
#include "ui/framework/ModalRunner.h"

namespace {

KSU_Application::Launcher& currentLauncher()
{
    static KSU_Application::Launcher launcher;
    return launcher;
}

} // namespace

KSU_Application::KSU_Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool KSU_Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const QString& error) {
        LOG_FATAL << "Catched an Error = " << error;
        queueMessage(error);
    } catch (const std::exception& error) {
        LOG_FATAL << "Exception! Error = " << error.what();
        queueMessage(QString::fromUtf8(error.what()));
    } catch (...) {
        LOG_FATAL << "The program caught an unexpected error";
        queueMessage(QStringLiteral("The program caught an unexpected error:"));
    }
    return false;
}

void KSU_Application::queueMessage(const QString& message)
{
    // Queued even on the GUI thread: the box must not run inside the handler that just failed.
    QMetaObject::invokeMethod(this, "showMessage", Qt::QueuedConnection, Q_ARG(QString, message));
}

void KSU_Application::showMessage(const QString& message)
{
    QMessageBox box;
    box.setWindowTitle(tr("Error"));
    box.setIcon(QMessageBox::Critical);
    // The message may carry text from a token, a file or a server; it is never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    box.setInformativeText(tr("What do you want to do? <br>"));
    QPushButton* restart = box.addButton(tr("Restart"), QMessageBox::RejectRole);
    QPushButton* exit = box.addButton(tr("Exit"), QMessageBox::RejectRole);
    box.setDefaultButton(restart);

    ModalRunner::exec(box);

    if (box.clickedButton() == exit) {
        quitProgram();
    } else if (box.clickedButton() == restart) {
        restartProgram();
    }
}

void KSU_Application::quitProgram()
{
    LOG_INFO << "Program will exit";
    quit();
}

void KSU_Application::restartProgram()
{
    LOG_INFO << "Program will restart.";
    const Launcher launcher = currentLauncher();
    // The argument-list form takes the path as one program name, blanks included.
    const QString program = applicationFilePath();
    if (launcher) {
        launcher(program, QStringList());
    } else {
        startDetachedProcess(program, QStringList());
    }
    // Worker threads may still run, so no static destructor may run: end the process at once,
    // after the log has taken its last line.
    closeLogger();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(RestartExitCode);
}

KSU_Application::Launcher KSU_Application::setLauncher(Launcher launcher)
{
    Launcher previous = std::move(currentLauncher());
    currentLauncher() = std::move(launcher);
    return previous;
}

bool KSU_Application::startDetachedProcess(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}
