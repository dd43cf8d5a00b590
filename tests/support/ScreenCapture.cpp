/*
 * Takes pictures of the whole X screen with ImageMagick's import while dialogs are up, first
 * letting the event loop run so they are drawn. shootBox installs a ModalRunner handler that
 * routes each modal dialog through shootModal and then puts the previous handler back. shootShown
 * does the same for a dialog that is only shown, not run.
 */
#include "tests/support/ScreenCapture.h"

#include "ui/framework/ModalRunner.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <cstdio>

namespace KeysteadTest {

void settle(int ms)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // Processes events in 20 ms slices with short waits until the given time has passed; zero or
    // less returns at once.
    while (elapsed.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
}

bool saveScreen(const QString& path)
{
    const QString import = QStandardPaths::findExecutable(QStringLiteral("import"));
    const bool ok = !import.isEmpty() &&
                    QProcess::execute(import, {QStringLiteral("-window"), QStringLiteral("root"), path}) == 0;
    std::printf("%s %s\n", ok ? "wrote" : "could not write (is ImageMagick's import installed?)",
                qPrintable(path));
    return ok;
}

bool shootModal(QDialog& dialog, const QString& path, int settleMs, const std::function<void()>& afterPicture)
{
    // A wait dialog may be closed by its work, and go, while the picture is being taken.
    const QPointer<QDialog> shown = &dialog;
    dialog.show();
    settle(settleMs);
    const bool ok = saveScreen(path);
    if (afterPicture) {
        afterPicture();
    }
    if (shown != nullptr) {
        shown->hide();
    }
    return ok;
}

bool shootBox(const QString& path, const std::function<void()>& showBox)
{
    bool ok = false;
    // Returning Rejected ends each dialog as if dismissed; the previous handler is restored once
    // showBox returns.
    const ModalRunner::Handler previous = ModalRunner::setHandler([&](QDialog& dialog) {
        ok = shootModal(dialog, path, 400);
        return int(QDialog::Rejected);
    });
    showBox();
    ModalRunner::setHandler(previous);
    return ok;
}

bool shootShown(QDialog& dialog, const QString& path, const std::function<void()>& fillIn)
{
    dialog.show();
    settle(400);
    if (fillIn) {
        fillIn();
    }
    settle(400);
    const bool ok = saveScreen(path);
    dialog.hide();
    return ok;
}

} // namespace KeysteadTest
