// The CONNECT proxy as a program of its own, for a test that searches its own memory for the
// proxy's password: only this process knows it, from a file the test writes straight from its
// secret. It prints its port on a line of its own, then serves until it is ended.
//
//   keystead_fake_connect_proxy --user NAME --password-file FILE [--refuse STATUS]
#include "tests/support/FakeConnectProxy.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using KeysteadTest::FakeConnectProxy;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption user("user", "The user name the proxy requires.", "NAME");
    const QCommandLineOption passwordFile("password-file", "The password the proxy requires: the whole file.",
                                          "FILE");
    const QCommandLineOption refuse("refuse", "Answer every CONNECT with this status (for example 403).", "STATUS");
    parser.addOptions({user, passwordFile, refuse});
    parser.process(app);

    FakeConnectProxy proxy;
    if (parser.isSet(user)) {
        QFile file(parser.value(passwordFile));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(parser.value(passwordFile)));
            return 2;
        }
        proxy.requireCredentials(parser.value(user).toUtf8(), file.readAll());
    }
    if (parser.isSet(refuse)) {
        proxy.refuseWith(parser.value(refuse).toInt(), "Refused");
    }
    if (!proxy.start()) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(proxy.errorString()));
        return 1;
    }
    std::printf("%u\n", unsigned(proxy.serverPort()));
    std::fflush(stdout);
    return app.exec();
}
