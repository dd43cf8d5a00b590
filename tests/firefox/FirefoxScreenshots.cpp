// Takes pictures of the Firefox dialog over the main window (with browsers and without), of its wait
// dialog while the helper works and of its result boxes, for reviewing the layout by eye. Not a
// test: scripts/screenshots.sh runs it under Xvfb, in each language.
//
//   firefox_screenshots OUTPUT_FOLDER en|ar|br|pt (or ltr|rtl for en|ar)

#include "firefox/FirefoxInstaller.h"
#include "firefox/QInstallFirefoxDialog.h"
#include "foundation/Configuration.h"
#include "tests/firefox/FirefoxTestSupport.h"
#include "tests/support/DialogShooter.h"
#include "tests/support/ReviewProgram.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScreenCapture.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include <memory>

using namespace FirefoxTest;
using namespace KeysteadTest;

namespace {

// Answers install requests with success and removals with failure (a full disk, with the system's
// reason), each once "go" is there; the last install finds the user without a Firefox profile.
const char* const Helper = "cd \"$(dirname \"$0\")\"\nread version; read command; read path\n"
                           "while [ ! -e go ]; do sleep 0.05; done\n"
                           "if [ \"$command\" = DoInstallInBrowser ]; then\n"
                           "  printf 'SUCCEEDED: Installed in the browser at %s' \"$path\"\n"
                           "else\n  printf 'FAILED: DoUninstallFromBrowser failed (cannot write "
                           "/home/maria/.mozilla/firefox/k3ys7ead.default-esr/pkcs11.txt: No space left on device)'\n"
                           "  exit 1\nfi\n";

void clickRow(QDialog& dialog, int row)
{
    auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(tree->topLevelItem(row)).center());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ReviewProgram program(application, argc, argv);
    if (!program.argumentsRead()) {
        return ReviewProgram::UsageExit;
    }

    if (!program.prepare(QString())) {
        return 1;
    }
    const QString scratch = program.installation().scratchFolder();
    QDir().mkpath(scratch + "/bin");

    if (!program.startTokens()) {
        return 1;
    }
    MainWindow window(program.tokens());
    window.show();
    settle(1500);

    bool ok = true;
    {
        std::unique_ptr<QInstallFirefoxDialog> empty;
        {
            // No browser in the registry, none on the search path.
            const ScopedEnvironment path("PATH", (scratch + "/bin").toUtf8());
            empty = std::make_unique<QInstallFirefoxDialog>(&window);
        }
        empty->show();
        settle(500);
        ok = saveScreen(program.picture("firefox-dialog-empty")) && ok;
    }

    QFile hive(QString::fromUtf8(qgetenv("KEYSTEAD_REGISTRY_DIR")) + "/HKEY_LOCAL_MACHINE.reg");
    hive.open(QIODevice::Append);
    hive.write(("\n" + firefoxKeys(writeExecutable(scratch + "/Mozilla Firefox/firefox")) +
                productKeys("SOFTWARE\\Netscape\\Netscape", "7.2",
                            stringValue("PathToExe", writeExecutable(scratch + "/Netscape/netscp"))) +
                productKeys("SOFTWARE\\mozilla.org\\Mozilla", "1.7.13",
                            stringValue("PathToExe", writeExecutable(scratch + "/mozilla.org/mozilla"))))
                   .toUtf8());
    hive.close();
    FirefoxInstaller::setHelper(writeExecutable(scratch + "/helper/qelvfirefox", QString::fromLatin1(Helper)),
                                FirefoxInstaller::DefaultTimeoutMs);

    QInstallFirefoxDialog dialog(&window);
    dialog.show();
    settle(300);
    clickRow(dialog, 0);
    settle(300);
    ok = saveScreen(program.picture("firefox-dialog")) && ok;
    {
        // Only after the wait dialog's picture may the helper answer, which closes it.
        const QString go = scratch + "/helper/go";
        DialogShooter shooter(program.folder(), program.suffix(), [go] { writeFile(go, ""); });
        shooter.expect({"firefox-wait", "firefox-success"});
        dialog.findChild<QPushButton*>(QStringLiteral("installButton"))->click();
        QFile::remove(scratch + "/helper/go");
        shooter.expect({"firefox-removal-wait", "firefox-failure"});
        dialog.findChild<QPushButton*>(QStringLiteral("uninstallButton"))->click();
        ok = shooter.ok() && ok;
    }
    {
        // A user who never started the browser has no profile to install into.
        FirefoxInstaller::setHelper(writeExecutable(scratch + "/helper/no-profile",
                                                    QStringLiteral("read version; read command; read path\n"
                                                                   "printf 'FAILED: Firefox has no profile yet: "
                                                                   "/home/maria/.config/mozilla/firefox'; exit 1\n")),
                                    FirefoxInstaller::DefaultTimeoutMs);
        DialogShooter shooter(program.folder(), program.suffix());
        shooter.expect({"firefox-no-profile"}, false);
        dialog.findChild<QPushButton*>(QStringLiteral("installButton"))->click();
        ok = shooter.ok() && ok;
    }
    return ok ? 0 : 1;
}
