// Takes pictures of the proxy dialog over the main window (nothing saved, filled in, with the balloon
// of an empty field and of a port above 65535), of its wait dialog while the test runs and of the
// test's outcomes (connected, refused, no answer), for reviewing the layout by eye. Not a test:
// scripts/screenshots.sh runs it under Xvfb, in each language. The test opens
// a connection to a local port: one that accepts, one where nothing listens, and one that never
// answers, which keeps the wait dialog up for the test's second.
//
//   proxy_dialog_screenshots OUTPUT_FOLDER en|ar|br|pt (or ltr|rtl for en|ar)

#include "foundation/Configuration.h"
#include "tests/support/DialogShooter.h"
#include "tests/support/SilentListener.h"
#include "tests/support/ReviewProgram.h"
#include "tests/support/ScreenCapture.h"
#include "ui/MainWindow.h"
#include "ui/enrolment/ConfigureProxyDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <cstdio>
#include <memory>

using namespace KeysteadTest;

namespace {

void typeInto(QDialog& dialog, const char* field, const QString& text)
{
    auto* edit = dialog.findChild<QLineEdit*>(QLatin1String(field));
    edit->clear();
    QTest::keyClicks(edit, text);
}

void fillIn(QDialog& dialog, quint16 port)
{
    dialog.findChild<QComboBox*>(QStringLiteral("typeEdit"))->setCurrentIndex(2);
    typeInto(dialog, "hostNameEdit", QStringLiteral("127.0.0.1"));
    typeInto(dialog, "portEdit", QString::number(port));
    dialog.findChild<QCheckBox*>(QStringLiteral("customLabelCheckBox"))->click();
    typeInto(dialog, "usernameEdit", QStringLiteral("maria"));
    typeInto(dialog, "passwordEdit", QStringLiteral("proxy-pass"));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ReviewProgram program(application, argc, argv);
    if (!program.argumentsRead()) {
        return ReviewProgram::UsageExit;
    }

    QTcpServer proxy;
    QTcpServer closed;
    SilentListener silent;
    if (!proxy.listen(QHostAddress::LocalHost) || !closed.listen(QHostAddress::LocalHost) || !silent.ok()) {
        std::fprintf(stderr, "The local ports of the test did not open.\n");
        return 1;
    }
    const quint16 closedPort = closed.serverPort();
    closed.close();

    if (!program.prepare(QString())) {
        return 1;
    }
    if (!program.startTokens()) {
        return 1;
    }
    MainWindow window(program.tokens());
    window.show();
    settle(1500);

    bool ok = true;
    {
        ConfigureProxyDialog empty(&window);
        empty.show();
        settle(500);
        ok = saveScreen(program.picture("proxy-dialog-empty")) && ok;
    }

    ConfigureProxyDialog dialog(&window);
    dialog.show();
    settle(300);
    fillIn(dialog, proxy.serverPort());
    settle(300);
    ok = saveScreen(program.picture("proxy-dialog")) && ok;

    auto* host = dialog.findChild<QLineEdit*>(QStringLiteral("hostNameEdit"));
    const QString hostName = host->text();
    host->setFocus();
    host->selectAll();
    QTest::keyClick(host, Qt::Key_Backspace);
    settle(300);
    ok = saveScreen(program.picture("proxy-dialog-balloon")) && ok;
    QTest::keyClicks(host, hostName);

    // 99999, typed as the user would: the last digit stays, the field says why it is no port.
    auto* port = dialog.findChild<QLineEdit*>(QStringLiteral("portEdit"));
    port->setFocus();
    typeInto(dialog, "portEdit", QStringLiteral("99999"));
    settle(300);
    ok = saveScreen(program.picture("proxy-dialog-port-out-of-range")) && ok;

    const auto test = [&](quint16 testedPort) {
        typeInto(dialog, "portEdit", QString::number(testedPort));
        dialog.findChild<QPushButton*>(QStringLiteral("connectionTestButton"))->click();
    };
    {
        DialogShooter shooter(program.folder(), program.suffix());
        shooter.expect({"proxy-test-success"}, false);
        test(proxy.serverPort());
        shooter.expect({"proxy-test-refused"}, false);
        test(closedPort);
        shooter.expect({"proxy-test-wait", "proxy-test-no-answer"}, true);
        test(silent.port());
        ok = shooter.ok() && ok;
    }
    return ok ? 0 : 1;
}
