/*
 * Runs `openssl ocsp` under timeout(1) as a child process on a loopback port and keeps everything
 * it prints. start() picks a port, a fresh one for each attempt when the caller names none, and
 * hands each try to startOnce(). startOnce() first stops any earlier responder, then launches the
 * process and reads its merged output until it shows ACCEPT or a deadline passes. stop()
 * terminates the process, kills it if needed, and collects its last output before dropping it; the
 * destructor calls stop().
 */
#include "tests/support/OcspResponderProcess.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace KeysteadTest {

namespace {

// In milliseconds, this bounds both waits in startOnce(): the wait for the process to start and
// the wait for it to report ACCEPT.
constexpr int StartMilliseconds = 10000;
// How long stop() waits after terminate(), and again after kill().
constexpr int StopMilliseconds = 3000;
// The number of tries start() makes when it chooses the port itself; a port the caller names gets
// one try.
constexpr int Attempts = 3;

// The responder also goes when the test process dies without stopping it.
class ChildOfThisProcess : public QProcess
{
protected:
    // Runs in the child before exec, so the kernel sends SIGTERM to timeout(1) when the process
    // that started it dies.
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }
};

} // namespace

OcspResponderProcess::~OcspResponderProcess()
{
    stop();
}

int OcspResponderProcess::freeLoopbackPort()
{
    // Binding to port 0 lets the kernel choose a free port, which getsockname() then reads back; 0
    // is returned when any step fails. The socket is closed before returning, so the port is only
    // likely, not certain, to still be free when openssl binds it.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

bool OcspResponderProcess::ipv6LoopbackUsable()
{
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    // Port 0 on ::1: the bind fails when the machine has no IPv6 loopback address.
    const bool usable = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return usable;
}

bool OcspResponderProcess::start(const Options& options, int port)
{
    // A port picked here can be taken by someone else before openssl binds it: try another.
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        // With port 0, each attempt asks freeLoopbackPort() for a new port; a named port is tried
        // once, because the break below ends the loop.
        if (startOnce(options, port != 0 ? port : freeLoopbackPort())) {
            return true;
        }
        if (port != 0) {
            break;
        }
    }
    return false;
}

bool OcspResponderProcess::startOnce(const Options& options, int port)
{
    // This drops any responder that is still running and the output of an earlier try, so output()
    // after a failure describes only this try.
    stop();
    m_output.clear();
    m_port = port;
    m_process = std::make_unique<ChildOfThisProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points OpenSSL at an empty configuration, so the machine's own configuration file does not
    // affect the responder.
    environment.insert(QStringLiteral("OPENSSL_CONF"), QStringLiteral("/dev/null"));
    m_process->setProcessEnvironment(environment);
    // `timeout -k 5 120` signals openssl after 120 seconds and kills it 5 seconds later if it is
    // still alive.
    QStringList arguments{QStringLiteral("-k"),
                          QStringLiteral("5"),
                          QStringLiteral("120"),
                          QStringLiteral("openssl"),
                          QStringLiteral("ocsp"),
                          QStringLiteral("-index"),
                          options.index,
                          QStringLiteral("-port"),
                          QString::number(port),
                          QStringLiteral("-CA"),
                          options.caCertificate,
                          QStringLiteral("-rsigner"),
                          options.signerCertificate,
                          QStringLiteral("-rkey"),
                          options.signerKey,
                          QStringLiteral("-ndays"),
                          QStringLiteral("1")};
    if (options.withoutCertificates) {
        arguments << QStringLiteral("-resp_no_certs");
    }
    // timeout(1) ends the responder even when the test itself dies before stop().
    m_process->start(QStringLiteral("timeout"), arguments);
    // When the process never starts, QProcess's reason becomes the output.
    if (!m_process->waitForStarted(StartMilliseconds)) {
        m_output = m_process->errorString().toUtf8();
        return false;
    }
    const QDeadlineTimer deadline(StartMilliseconds);
    // The responder counts as up once its merged output contains ACCEPT. If it exits or the
    // deadline passes first, it is stopped and what it printed is kept for output().
    while (!m_output.contains("ACCEPT")) {
        if (m_process->state() != QProcess::Running || deadline.hasExpired()) {
            m_output += m_process->readAll();
            stop();
            return false;
        }
        // Waits no longer than the deadline leaves, and for at least 1 ms.
        m_process->waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
        m_output += m_process->readAll();
    }
    return true;
}

void OcspResponderProcess::stop()
{
    if (!m_process) {
        return;
    }
    if (m_process->state() != QProcess::NotRunning) {
        // timeout(1) passes the terminate signal on to openssl.
        m_process->terminate();
        if (!m_process->waitForFinished(StopMilliseconds)) {
            m_process->kill();
            m_process->waitForFinished(StopMilliseconds);
        }
    }
    // Read after the process has ended, so the last lines it printed reach output().
    m_output += m_process->readAll();
    m_process.reset();
}

QString OcspResponderProcess::url(const QString& path, const QString& host) const
{
    return QStringLiteral("http://%1:%2%3").arg(host).arg(m_port).arg(path);
}

QString OcspResponderProcess::output()
{
    // Appends what arrived since the last read; after stop(), only the kept bytes remain.
    if (m_process) {
        m_output += m_process->readAll();
    }
    return QString::fromUtf8(m_output);
}

} // namespace KeysteadTest
