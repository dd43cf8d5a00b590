#include "app/entry/Keystead.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMessageBox>
#include <exception>

#include "app/ExitCodes.h"
#include "app/KSU_Application.h"
#include "app/TerminationSignals.h"
#include "app/entry/ProgramStart.h"
#include "app/entry/StartupSteps.h"
#include "common/FreedMemory.h"
#include "crypto/QOpenSSL.h"
#include "foundation/Configuration.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/ProgramTranslations.h"
#include "foundation/StagedIniFile.h"
#include "token/TokenLayer.h"
#include "ui/MainWindow.h"
#include "ui/framework/ModalRunner.h"
#include "ui/framework/ThemePictures.h"
#include "ui/framework/WidgetHelpers.h"

namespace {

void logEnvironment()
{
    for (const char* name : {"HOME", "PROCESSOR_ARCHITEW6432", "PROCESSOR_IDENTIFIER"}) {
        LOG_DEBUG << (QByteArray(name) + " = ").constData() << qEnvironmentVariable(name);
    }
}

void showLoopFailure(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QObject::tr("An error occurred"), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    ModalRunner::exec(box);
}

// Failures before the window: the box is the only report the user sees. A user who has asked the
// program to end already is not kept waiting for it; the failure still decides the status.
int failStart(const QString& message, int exitCode, const TerminationSignals& termination)
{
    if (termination.wasReceived()) {
        qWarning().noquote() << message;
    } else {
        showCriticalError(message, nullptr);
    }
    closeLogger();
    freeConfiguration();
    return exitCode;
}

// A signal to end that came before the window's event loop runs ends the start at the next step,
// as closing the window would have: with status 0 and nothing half-done. What the start built so
// far goes as the caller unwinds (the token layer joins its threads and finalises the module).
int endStartOnSignal()
{
    LOG_INFO << "The start ends on the signal to end.";
    closeLogger();
    freeConfiguration();
    return 0;
}

} // namespace

int runKeystead(int argc, char** argv)
{
    // Before the application object: the settings of the whole process come first.
    ProgramStart::prepareProcess();
    qDebug().noquote() << "====================|| *STARTING DESKTOP KSU* ||====================\n";
    KSU_Application application(argc, argv);
    return startKeystead(application);
}

int startKeystead(QApplication& application)
{
    // From here on a request to end (a log-out, `kill`, Ctrl+C) ends the event loop that runs, so
    // that the program goes the way it goes when its window closes: a start-up failure's box ends
    // with the failure's status, the window's loop with 0, the token layer stopped in order.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &application, &QCoreApplication::quit);

    // No event loop runs before the window's: the start looks for a signal to end between its
    // steps, each of which ends whole. The process's settings are made already when the program
    // runs; a caller that brings its own application object gets them here.
    ProgramStart::prepareProcess();
    // A start-up log that cannot be written is reported on the debug output and does not stop the
    // start: it only ever helps to diagnose one.
    printConfigurationPaths();

    QString startupText;
    InstallationFile startupFile = InstallationFile::Configuration;
    const std::uint32_t configuration = loadConfiguration(startupText, &startupFile);
    if (configuration != 0) {
        return failStart(startupFailureMessage(configuration, startupText, startupFile),
                         startupFailureExitCode(configuration), termination);
    }
    if (termination.poll()) {
        return endStartOnSignal();
    }

    const std::uint32_t logResult = ProgramStart::openLog();
    if (logResult != 0) {
        return failStart(logFailureMessage(logResult, logFilePath()), ExitStartupFailure, termination);
    }
    if (termination.poll()) {
        return endStartOnSignal();
    }

    LOG_INFO << "====================|| *START KSU* ||====================\n";
    LOG_INFO << "Built with Qt" << QT_VERSION_STR << "running on" << qVersion();
    LOG_INFO << "Application Path: " << QCoreApplication::applicationDirPath();
    // Said once: another free() stands in the program's place (valgrind's), or the allocator does
    // not tell how large its blocks are.
    if (!FreedMemory::clearsFreedBlocks()) {
        LOG_WARN << "Freed blocks are not cleared in this process: copies of secrets that libraries free during a "
                    "request may stay in memory until it is reused.";
    }
    QOpenSSL::printInformation();
    logEnvironment();
    // A run that was killed (kill -9, a crash) could not remove its private copies of the settings.
    const int leftovers = StagedIniFile::removeLeftovers();
    if (leftovers > 0) {
        LOG_INFO << "Removed" << leftovers << "private folders that earlier runs left in the temporary folder.";
    }

    // The theme's pictures of this run, decoded once each under one budget; their decoding ends at
    // a signal to end, which the handler tells at once: the start's pictures need no event loop.
    ThemePictures themePictures(&termination.endAsked());
    ProgramTranslations translations;
    ProgramStart::dressApplication(application, translations);
    if (termination.poll()) {
        return endStartOnSignal();
    }

    // The token components are loaded before the window, which only shows what the token layer holds.
    TokenLayer tokens;
    const TokenLayer::LoadResult loaded = tokens.loadConfigured();
    if (loaded.failed != TokenLayer::Component::None) {
        return failStart(componentFailureMessage(loaded), ExitComponentFailure, termination);
    }
    if (termination.poll()) {
        return endStartOnSignal();
    }
    tokens.start();
    MainWindow window(tokens);
    // Closed as the user closes it (its tray icon goes with it); the quit above also ends the loop
    // of a dialog that is open.
    QObject::connect(&termination, &TerminationSignals::received, &window, &QWidget::close);
    if (termination.poll()) {
        return endStartOnSignal();
    }
    window.show();

    int result = 0;
    try {
        // A signal that came while the window was being shown has ended no loop yet; one that comes
        // from here on is read by the loop.
        if (!termination.poll()) {
            result = application.exec();
        }
        freeConfiguration();
        closeLogger();
    } catch (const std::exception& error) {
        showLoopFailure(QString::fromUtf8(error.what()));
        LOG_ERROR << "Exception catched = " << error.what();
        return ExitUnhandledException;
    } catch (...) {
        showLoopFailure(QStringLiteral("Occured an error unexpected"));
        LOG_FATAL << "Got an unhandled exception.";
        return ExitUnhandledException;
    }
    return result;
}
