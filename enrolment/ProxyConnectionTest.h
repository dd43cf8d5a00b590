#pragma once

#include <QAbstractSocket>
#include <QNetworkProxy>
#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;

// Finds out whether a TCP connection can be opened: to a proxy's own host and port, as the proxy
// dialog's test (the socket then uses no proxy of its own, and protocol and credentials play no
// role), or to a server through a proxy, the way a request went, to tell which of the proxy's
// failures ended it (the socket's error code names it in any language; Qt's proxy engines turn an
// HTTP proxy's answer into that code). Nothing is sent, no enrolment server takes part. The attempt
// runs in the caller's event loop and ends exactly once, in finished(): connected, or the socket's
// own reason ("Host not found", "Connection refused", ...), or the socket's time-out text when
// nothing answered in time. The socket is closed when the attempt ends and at the latest when this
// object goes.
class ProxyConnectionTest : public QObject
{
    Q_OBJECT

public:
    // How long the connection may take to come up, unless set otherwise.
    static constexpr int TimeoutMs = 1000;

    explicit ProxyConnectionTest(QObject* parent = nullptr);
    ~ProxyConnectionTest() override;

    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    // Starts the one attempt of this object; a second call does nothing.
    void start(const QString& host, quint16 port,
               const QNetworkProxy& through = QNetworkProxy(QNetworkProxy::NoProxy));
    // The socket's code for the attempt that failed: SocketTimeoutError when nothing answered in
    // time; UnknownSocketError before the attempt ends and when it connected.
    QAbstractSocket::SocketError socketError() const { return m_socketError; }

signals:
    void finished(bool connected, const QString& error);

private:
    void end(bool connected, const QString& error);

    QTcpSocket* m_socket;
    QTimer* m_timer;
    int m_timeoutMs = TimeoutMs;
    QAbstractSocket::SocketError m_socketError = QAbstractSocket::UnknownSocketError;
    bool m_started = false;
    bool m_ended = false;
};
