// The fake enrolment server as a program of its own, for a demonstration or a manual run of the
// enrolment flows against the test CA: it prints its URL on a line of its own, then serves until
// it is ended.
//
//   keystead_fake_enrolment_server [--port N] [--scenario NAME] [--request-id ID] [--password PW]
//                                  [--pki FOLDER]
#include "tests/support/FakeEnrolmentServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

using KeysteadTest::FakeEnrolmentServer;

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
    parser.addOptions({port, scenario, requestId, password, pki});
    parser.process(app);

    if (!server.scenarioNames().contains(parser.value(scenario))) {
        std::fprintf(stderr, "unknown scenario %s\n", qPrintable(parser.value(scenario)));
        return 2;
    }
    server.useScenario(parser.value(scenario));
    server.order().requestId = parser.value(requestId);
    server.order().password = parser.value(password);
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
    std::fflush(stdout);
    return app.exec();
}
