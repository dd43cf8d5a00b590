// Takes pictures of the main window filled by the demo as the README walks through it, for reviewing
// the layout by eye: the token's objects after the enrolment and the registration, and the Digital
// IDs section with the token's registered digital ID and, after the renewal and the software-store
// enrolment, the store's as well. The steps run over the demo tokens and the fake enrolment server's
// demo orders, with the demo installation's configuration.
// Not a test: scripts/screenshots.sh runs it under Xvfb, in each language.
//
//   demo_walk_screenshots OUTPUT_FOLDER en|ar|br|pt (or ltr|rtl for en|ar)

#include <QApplication>
#include <QDir>
#include <QTreeWidget>
#include <cstdio>

#include "tests/support/FakeEnrolmentServer.h"
#include "tests/support/ReviewProgram.h"
#include "tests/support/ScreenCapture.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/DemoWalk.h"
#include "tests/ui/TokenRowsRead.h"
#include "token/TokenLayer.h"
#include "ui/MainWindow.h"
#include "ui/TokenRowStatus.h"

using namespace KeysteadTest;

namespace {

// A step that went otherwise than the README says is reported; the pictures go on.
bool done(const char* step, const QString& problem)
{
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", step, qPrintable(problem));
    }
    return problem.isEmpty();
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
    server.holdDemoOrders();
    if (!server.start()) {
        std::fprintf(stderr, "the enrolment server could not be started\n");
        return 1;
    }
    if (!program.prepare(DemoWalk::demoConfiguration(server.url()))) {
        return 1;
    }
    const QString scratch = program.installation().scratchFolder();
    QDir().mkpath(scratch + QStringLiteral("/files"));
    qputenv("KEYSTEAD_STORE_DIR", (scratch + QStringLiteral("/stores")).toUtf8());
    if (!program.startTokens()) {
        return 1;
    }

    MainWindow window(program.tokens());
    window.setStatusLineInterval(3600000);
    window.show();
    waitUntil([&] { return KeysteadTest::tokenRowsRead(window); }, 10000);
    settle(300);

    bool ok = true;
    {
        DemoWalk walk(window);
        ok = done("token enrolment", walk.enrolOntoTheToken()) && ok;
        ok = done("registration", walk.registerTheEnrolledCertificate()) && ok;
        settle(300);
        ok = saveScreen(program.picture(QStringLiteral("demo-token-objects-registered"))) && ok;
        ok = done("digital IDs", walk.openDigitalIds()) && ok;
        settle(300);
        ok = saveScreen(program.picture(QStringLiteral("demo-digital-ids-token"))) && ok;
        ok = done("renewal", walk.renewTheEnrolledCertificate()) && ok;
        ok = done("software-store enrolment", walk.enrolIntoTheStore(scratch + QStringLiteral("/files"))) &&
             ok;
        ok = done("digital IDs", walk.openDigitalIds()) && ok;
        if (QTreeWidgetItem* stored = walk.digitalIdRow(QString())) {
            stored->treeWidget()->setCurrentItem(stored);
        }
        settle(300);
        ok = saveScreen(program.picture(QStringLiteral("demo-digital-ids"))) && ok;
    }
    return ok ? 0 : 1;
}
