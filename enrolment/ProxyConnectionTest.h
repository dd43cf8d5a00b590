#pragma once

#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;

// Finds out whether a TCP connection to a proxy's own host and port can be opened, as the proxy
// dialog's test: nothing is sent, no enrolment server takes part, the socket uses no proxy of its
// own, and protocol and credentials play no role. The attempt runs in the caller's event loop and
// ends exactly once, in finished(): connected, or the socket's own reason ("Host not found",
// "Connection refused", ...), or the socket's time-out text when nothing answered in time. The
// socket is closed when the attempt ends and at the latest when this object goes.
class ProxyConnectionTest : public QObject
{
    Q_OBJECT

public:
    // How long the connection may take to come up.
    static constexpr int TimeoutMs = 1000;

    explicit ProxyConnectionTest(QObject* parent = nullptr);
    ~ProxyConnectionTest() override;

    // Starts the one attempt of this object; a second call does nothing.
    void start(const QString& host, quint16 port);

signals:
    void finished(bool connected, const QString& error);

private:
    void end(bool connected, const QString& error);

    QTcpSocket* m_socket;
    QTimer* m_timer;
    bool m_started = false;
    bool m_ended = false;
};
