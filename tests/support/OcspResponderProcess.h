#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace KeysteadTest {

// A real OCSP responder for tests: `openssl ocsp -index ...` answering from a status database.
// It listens on every interface (that openssl offers no other choice), but tests only ever send to
// the loopback addresses 127.0.0.1 and ::1. It is stopped with the object or with the test
// process, and in any case ends by itself after two minutes.
class OcspResponderProcess
{
public:
    struct Options
    {
        QString index;             // the status database (index.txt)
        QString caCertificate;     // the CA whose certificates it answers for
        QString signerCertificate; // signs the answers
        QString signerKey;
        bool withoutCertificates = false; // leave the signer's certificate out of the answers
    };

    OcspResponderProcess() = default;
    ~OcspResponderProcess();
    OcspResponderProcess(const OcspResponderProcess&) = delete;
    OcspResponderProcess& operator=(const OcspResponderProcess&) = delete;

    // Starts the responder on `port` (0: a free one) and waits, for a bounded time, until it
    // accepts connections. False, with the reason in output(), when it does not come up.
    bool start(const Options& options, int port = 0);
    void stop();

    int port() const { return m_port; }
    // http://<host>:<port><path>; an IPv6 host is given in its brackets ("[::1]").
    QString url(const QString& path = QStringLiteral("/ocsp"),
                const QString& host = QStringLiteral("127.0.0.1")) const;
    // What the responder printed so far.
    QString output();

    // A TCP port on 127.0.0.1 that was free a moment ago.
    static int freeLoopbackPort();
    // Whether this machine has the IPv6 loopback address ::1 (a container may have IPv6 off).
    static bool ipv6LoopbackUsable();

private:
    bool startOnce(const Options& options, int port);

    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
    int m_port = 0;
};

} // namespace KeysteadTest
