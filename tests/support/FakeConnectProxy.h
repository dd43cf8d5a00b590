#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>

class QTcpSocket;

namespace KeysteadTest {

// An HTTP proxy on 127.0.0.1 that only tunnels (CONNECT) and, when given a user, insists on Basic
// credentials: a CONNECT without the right ones gets 407 with a Basic challenge and a closed
// connection. Told to refuse, it answers every CONNECT (or the next few) with that status and
// closes; told to drop, it opens the way and closes it at once; told to cut the request, it passes
// the TLS handshake on and then only the first half of the client's request before it closes both
// connections. It records every CONNECT it sees.
class FakeConnectProxy : public QTcpServer
{
    Q_OBJECT

public:
    struct Connect
    {
        QByteArray target;        // "host:port" of the CONNECT line
        QByteArray authorization; // the Proxy-Authorization value, "" when none came
        int status = 0;           // 200, 407 or the refusal's
    };

    explicit FakeConnectProxy(QObject* parent = nullptr);

    // Credentials the proxy requires; none when the user is empty.
    void requireCredentials(const QByteArray& user, const QByteArray& password);
    // Refuses every CONNECT with this status and reason (for example 403, "Forbidden"), or only the
    // next `times` of them; status 0 refuses none.
    void refuseWith(int status, const QByteArray& reason, int times = -1);
    // Answers every CONNECT with 200 and then closes the connection, without going to the server.
    void dropAfterConnect(bool drop) { m_drop = drop; }
    // Opens the way and passes the TLS handshake on both ways, then passes on only the first half of
    // the client's first record that is larger than a handshake's last message (the request) and
    // closes the connections to the server and to the client, without a word.
    void cutTheRequest(bool cut) { m_cut = cut; }
    // How many bytes of the request record(s) the last cut connection passed on, and held back.
    qint64 requestBytesPassed() const { return m_requestBytesPassed; }
    qint64 requestBytesHeldBack() const { return m_requestBytesHeldBack; }
    bool start();

    const QList<Connect>& connects() const { return m_connects; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QByteArray m_expectedAuthorization;
    void tunnelCuttingTheRequest(QTcpSocket* client, QTcpSocket* upstream, const QByteArray& early);

    int m_refusal = 0;
    int m_refusalsLeft = -1;
    bool m_drop = false;
    bool m_cut = false;
    qint64 m_requestBytesPassed = 0;
    qint64 m_requestBytesHeldBack = 0;
    QByteArray m_refusalReason;
    QList<Connect> m_connects;
};

} // namespace KeysteadTest
