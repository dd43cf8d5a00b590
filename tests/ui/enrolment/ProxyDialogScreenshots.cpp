// Takes pictures of the proxy dialog over the main window (nothing saved, filled in, with the balloon
// of an empty field), of its wait dialog while the test runs and of the test's two outcomes, for
// reviewing the layout by eye. Not a test: scripts/screenshots.sh runs it under Xvfb, once
// left-to-right and once in Arabic. The test goes through the test proxy to the fake enrolment
// server, which answers slowly enough for the wait dialog to be taken.
//
//   proxy_dialog_screenshots OUTPUT_FOLDER ltr|rtl

#include "foundation/Configuration.h"
#include "tests/support/DialogShooter.h"
#include "tests/support/FakeConnectProxy.h"
#include "tests/support/FakeEnrolmentServer.h"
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

    FakeEnrolmentServer server;
    FakeConnectProxy proxy;
    if (!server.start() || !proxy.start()) {
        std::fprintf(stderr, "The fake enrolment server or the test proxy did not start.\n");
        return 1;
    }
    server.addScenario(QStringLiteral("slow"), [](FakeEnrolmentServer& self, const FakeEnrolmentServer::Request& request) {
        FakeEnrolmentServer::Reply reply = self.goodReply(request);
        reply.delayMs = 1500;
        return reply;
    });
    server.useScenario(QStringLiteral("slow"));

    if (!program.prepare(QStringLiteral("[PREFIXES_CV]\n10_CERT=\"%1\"\n").arg(server.url()))) {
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

    {
        DialogShooter shooter(program.folder(), program.suffix());
        shooter.expect({"proxy-test-wait", "proxy-test-success"}, true);
        dialog.findChild<QPushButton*>(QStringLiteral("connectionTestButton"))->click();
        proxy.refuseWith(403, "Forbidden");
        shooter.expect({"proxy-test-refused"}, false);
        dialog.findChild<QPushButton*>(QStringLiteral("connectionTestButton"))->click();
        ok = shooter.ok() && ok;
    }
    return ok ? 0 : 1;
}
