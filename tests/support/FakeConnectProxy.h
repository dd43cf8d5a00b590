#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>

namespace KeysteadTest {

// An HTTP proxy on 127.0.0.1 that only tunnels (CONNECT) and, when given a user, insists on Basic
// credentials: a CONNECT without the right ones gets 407 with a Basic challenge and a closed
// connection. Told to refuse, it answers every CONNECT with that status and closes; told to drop,
// it opens the way and closes it at once. It records every CONNECT it sees.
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
    // Refuses every CONNECT with this status and reason (for example 403, "Forbidden").
    void refuseWith(int status, const QByteArray& reason);
    // Answers every CONNECT with 200 and then closes the connection, without going to the server.
    void dropAfterConnect(bool drop) { m_drop = drop; }
    bool start();

    const QList<Connect>& connects() const { return m_connects; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QByteArray m_expectedAuthorization;
    int m_refusal = 0;
    bool m_drop = false;
    QByteArray m_refusalReason;
    QList<Connect> m_connects;
};

} // namespace KeysteadTest
