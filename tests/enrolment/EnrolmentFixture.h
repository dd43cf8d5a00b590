#pragma once

#include "tests/crypto/asn1/OpenSslCli.h"
#include "tests/enrolment/ClientSignals.h"
#include "tests/foundation/InstallationFixture.h"
#include "tests/support/FakeEnrolmentServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// A private installation (so the user settings, and with them the proxy, are the test's own) and
// the fake enrolment server started on a free loopback port.
class EnrolmentFixture : public ::testing::Test
{
protected:
    // For the requests that meet a silent server.
    static constexpr int ShortTimeout = 500;

    void SetUp() override
    {
        installation.activate();
        ASSERT_TRUE(server.start());
    }

    // Starts the request and runs the event loop until the client has said something, then once
    // more for anything that would follow; returns everything it said. The bound only catches a
    // hang: the demo server's slow password digests take tens of seconds in the sanitizer build.
    template <typename Client>
    QStringList send(Client& client)
    {
        ClientSignals seen(&client);
        client.initialize();
        EXPECT_TRUE(KeysteadTest::waitUntil([&] { return !seen.events.isEmpty(); }, 120000));
        QCoreApplication::processEvents();
        return seen.events;
    }

    // A PKCS#10 request (DER) of a fresh key, made by the openssl command line.
    QByteArray makeCertificateRequest() const
    {
        OpenSslCli::Check({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                           "-subj", "/CN=Maria Exemplo", "-addext", "subjectAltName=email:maria@example.org",
                           "-keyout", path("request.key"), "-outform", "DER", "-out", path("request.der")});
        return QByteArray::fromStdString(OpenSslCli::ReadFile(path("request.der")));
    }

    // True when the certificate (DER) certifies the key of the last request and verifies against
    // the test CA, as the openssl command line sees it.
    bool issuedForRequest(const QByteArray& certificate) const
    {
        OpenSslCli::WriteFile(path("issued.der"), certificate.toStdString());
        OpenSslCli::Check({"x509", "-inform", "DER", "-in", path("issued.der"), "-out", path("issued.pem")});
        const std::string certified = OpenSslCli::Check({"x509", "-in", path("issued.pem"), "-noout", "-pubkey"});
        const std::string requested = OpenSslCli::Check({"pkey", "-in", path("request.key"), "-pubout"});
        const OpenSslCli::Result verified = OpenSslCli::Run(
            {"verify", "-CAfile", KeysteadTest::FakeEnrolmentServer::testPkiFile("keystead-test-ca.pem").toStdString(),
             path("issued.pem")});
        return certified == requested && verified.status == 0;
    }

    InstallationFixture installation;
    KeysteadTest::FakeEnrolmentServer server;

private:
    std::string path(const char* name) const { return m_dir.filePath(name).toStdString(); }

    KeysteadTest::TempDir m_dir;
};
