#include "tests/support/ScreenCapture.h"

#include "foundation/Configuration.h"
#include "foundation/Folders.h"
#include "tests/support/TestInstallation.h"
#include "ui/ModalRunner.h"
#include "ui/StyleSheet.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTranslator>
#include <cstdio>

namespace KeysteadTest {

bool readReviewArguments(int argc, char** argv, ReviewArguments& arguments)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER ltr|rtl\n", argv[0]);
        return false;
    }
    arguments.folder = QString::fromLocal8Bit(argv[1]);
    arguments.rightToLeft = QString::fromLatin1(argv[2]) == QLatin1String("rtl");
    arguments.suffix = arguments.rightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr");
    QDir().mkpath(arguments.folder);
    return true;
}

bool prepareApplication(QApplication& application, QTranslator& translator,
                        const TestInstallation& installation, const QString& configuration, bool rightToLeft)
{
    if (!installation.ok()) {
        std::fprintf(stderr, "the demo installation could not be made\n");
        return false;
    }
    installation.writeConfiguration(configuration +
                                    (rightToLeft ? QStringLiteral("[Product]\nLanguage=ar\n") : QString()));
    QString text;
    if (loadConfiguration(text) != 0) {
        std::fprintf(stderr, "configuration: %s\n", qPrintable(text));
        return false;
    }
    for (const char* font :
         {"common/DroidSans.ttf", "common/DroidSansArabic.ttf", "common/DroidSans-Bold.ttf"}) {
        QFontDatabase::addApplicationFont(getThemePath(QLatin1String(font)));
    }
    if (rightToLeft) {
        translator.load(QStringLiteral("spreadsheet_ar"), QStringLiteral(":/translations/translations"));
        application.installTranslator(&translator);
    }
    application.setStyleSheet(applicationStyleSheet());
    application.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    return true;
}

void settle(int ms)
{
    QElapsedTimer elapsed;
    elapsed.start();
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
