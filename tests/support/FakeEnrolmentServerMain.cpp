// The fake enrolment server as a program of its own, for a demonstration or a manual run of the
// enrolment flows against the test CA: it prints its URL on a line of its own, then serves until
// it is ended.
//
//   keystead_fake_enrolment_server [--port N] [--scenario NAME] [--request-id ID] [--password PW]
//                                  [--password-file FILE] [--certificate-password-file FILE]
//                                  [--software-store] [--personal-data-file FILE] [--pki FOLDER]
//                                  [--demo-orders] [--state FILE]
//
// With --demo-orders it holds the demo's orders instead of the one order and prints, after the URL,
// one line per order: "order", its request ID, its password, the main window's section that takes
// it and what it does, separated by tabs. With --state it keeps what changes in its orders (a
// password a renewal chose, a key pair associated with an order) in that file across runs; what
// goes wrong with the file is said on the error output. The password files let a test keep the
// passwords out of its own process (its memory is searched for them): the order's password, and
// the one certificate password ImportPKCS10 takes, each the whole content of its file.
#include "tests/support/FakeEnrolmentServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>

using KeysteadTest::FakeEnrolmentServer;

namespace {

QByteArray readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    return file.readAll();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FakeEnrolmentServer server;

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption port("port", "Port on 127.0.0.1 (0: a free one).", "N", "0");
    const QCommandLineOption scenario("scenario",
                                      "How every request is answered: " + server.scenarioNames().join(", ") + ".",
                                      "NAME", FakeEnrolmentServer::Good);
    const QCommandLineOption requestId("request-id", "The order's request ID.", "ID", server.order().requestId);
    const QCommandLineOption password("password", "The order's password.", "PW", server.order().password);
    const QCommandLineOption pki("pki",
                                 "A folder made by make-test-pki.sh whose server identity and CA are used "
                                 "instead of the build's test PKI.",
                                 "FOLDER");
    const QCommandLineOption passwordFile("password-file", "The order's password: the whole file.", "FILE");
    const QCommandLineOption certificatePasswordFile(
        "certificate-password-file", "The one certificate password ImportPKCS10 takes: the whole file.", "FILE");
    const QCommandLineOption softwareStore("software-store",
                                           "The order enrols into the user's software store, not onto a token.");
    const QCommandLineOption personalDataFile(
        "personal-data-file", "The order's personal data as GetRequestData answers it: the whole file.", "FILE");
    const QCommandLineOption demo("demo-orders",
                                  "Hold the demo's orders (token enrolment, its renewal, software-store "
                                  "enrolment) instead of the one order, and list them after the URL.");
    const QCommandLineOption state(
        "state",
        "Keep what changes in the orders (their passwords, the key pairs associated with "
        "them) in FILE across runs; remove the file to start the orders afresh.",
        "FILE");
    parser.addOptions(
        {port, scenario, requestId, password, passwordFile, certificatePasswordFile, softwareStore, personalDataFile,
         pki, demo, state});
    parser.process(app);

    if (!server.scenarioNames().contains(parser.value(scenario))) {
        std::fprintf(stderr, "unknown scenario %s\n", qPrintable(parser.value(scenario)));
        return 2;
    }
    server.useScenario(parser.value(scenario));
    if (parser.isSet(demo)) {
        server.holdDemoOrders();
    } else {
        server.order().requestId = parser.value(requestId);
        server.order().password = parser.value(password);
        if (parser.isSet(passwordFile)) {
            server.order().password = QString::fromUtf8(readWhole(parser.value(passwordFile)));
        }
        if (parser.isSet(certificatePasswordFile)) {
            server.order().personalisationPassword =
                QString::fromUtf8(readWhole(parser.value(certificatePasswordFile)));
        }
        if (parser.isSet(softwareStore)) {
            server.order().personalData = FakeEnrolmentServer::demoOrders().last().order.personalData;
        }
        if (parser.isSet(personalDataFile)) {
            server.order().personalData = readWhole(parser.value(personalDataFile));
        }
    }
    if (parser.isSet(state)) {
        const QString problem = server.keepStateIn(parser.value(state));
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(problem));
        }
    }
    FakeEnrolmentServer::Identity identity = FakeEnrolmentServer::testCaServer();
    if (parser.isSet(pki)) {
        server.setPkiFolder(parser.value(pki));
        identity = {server.pkiFile(QStringLiteral("server.pem")), server.pkiFile(QStringLiteral("server.key"))};
    }
    if (!server.start(identity, parser.value(port).toUShort())) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    std::printf("%s\n", qPrintable(server.url()));
    if (parser.isSet(demo)) {
        for (const FakeEnrolmentServer::DemoOrder& order : FakeEnrolmentServer::demoOrders()) {
            // A password chosen in an earlier run is kept as a digest only.
            const FakeEnrolmentServer::Order* held = server.findOrder(order.order.requestId);
            const QString password = held->password.isEmpty() && !held->passwordDigest.isEmpty()
                                         ? QStringLiteral("(the pass phrase last chosen for it)")
                                         : held->password;
            std::printf("order\t%s\t%s\t%s\t%s\n", qPrintable(order.order.requestId), qPrintable(password),
                        qPrintable(order.section), qPrintable(order.what));
        }
    }
    std::fflush(stdout);
    return app.exec();
}
