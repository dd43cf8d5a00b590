#include "enrolment/ProxyConnectionTest.h"

#include "foundation/LogMessage.h"
#include "foundation/Logger.h"

#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

ProxyConnectionTest::ProxyConnectionTest(QObject* parent)
    : QObject(parent), m_socket(new QTcpSocket(this)), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        LOG_DEBUG << "Connected!";
        end(true, QString());
    });
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        LOG_ERROR << "Error establishing the connection. Error = " << static_cast<int>(error);
        m_socketError = error;
        end(false, m_socket->errorString());
    });
    // The socket has no time-out of its own for connecting; the text is the one it gives for a
    // time-out elsewhere, translated with the program's texts (the program ships no translation of
    // Qt's own).
    connect(m_timer, &QTimer::timeout, this, [this] {
        LOG_ERROR << "Error establishing the connection: no answer within " << m_timeoutMs << " ms.";
        m_socketError = QAbstractSocket::SocketTimeoutError;
        end(false, tr("Socket operation timed out"));
    });
}

ProxyConnectionTest::~ProxyConnectionTest() = default;

void ProxyConnectionTest::start(const QString& host, quint16 port, const QNetworkProxy& through)
{
    if (m_started) {
        return;
    }
    m_started = true;
    m_socket->setProxy(through);
    m_timer->start(m_timeoutMs);
    m_socket->connectToHost(host, port);
}

void ProxyConnectionTest::end(bool connected, const QString& error)
{
    if (m_ended) {
        return;
    }
    m_ended = true;
    m_timer->stop();
    // Closed before the outcome is told, so nothing of this attempt reaches the caller afterwards.
    m_socket->disconnect(this);
    m_socket->abort();
    emit finished(connected, error);
}
