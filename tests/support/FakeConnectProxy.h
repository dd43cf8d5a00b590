#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>

namespace KeysteadTest {

// An HTTP proxy on 127.0.0.1 that only tunnels (CONNECT) and, when given a user, insists on Basic
// credentials: a CONNECT without the right ones gets 407 with a Basic challenge and a closed
// connection. It records every CONNECT it sees.
class FakeConnectProxy : public QTcpServer
{
    Q_OBJECT

public:
    struct Connect
    {
        QByteArray target;        // "host:port" of the CONNECT line
        QByteArray authorization; // the Proxy-Authorization value, "" when none came
        int status = 0;           // 200 or 407
    };

    explicit FakeConnectProxy(QObject* parent = nullptr);

    // Credentials the proxy requires; none when the user is empty.
    void requireCredentials(const QByteArray& user, const QByteArray& password);
    bool start();

    const QList<Connect>& connects() const { return m_connects; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QByteArray m_expectedAuthorization;
    QList<Connect> m_connects;
};

} // namespace KeysteadTest
