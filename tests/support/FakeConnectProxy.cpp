/*
 * Each accepted connection gets its own buffer and tunnelled flag, held by a readyRead lambda. The
 * lambda gathers the CONNECT head up to the blank line and records it in m_connects. It then
 * refuses, challenges, drops, or opens an upstream socket to the target; once that connects,
 * pipe() copies bytes both ways or tunnelCuttingTheRequest takes over the client side. The
 * settings from requireCredentials, refuseWith, dropAfterConnect and cutTheRequest are read when
 * each CONNECT arrives, so they apply to any head that comes later.
 */
#include "tests/support/FakeConnectProxy.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <memory>

namespace KeysteadTest {

namespace {

// The first line whose name before the colon matches, ignoring case, gives its trimmed value. A
// colon at index 0 is skipped, and a missing header gives an empty array, which
// Connect::authorization records as none.
QByteArray headerValue(const QList<QByteArray>& lines, const QByteArray& name)
{
    for (const QByteArray& line : lines) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

// Copies what arrives on one socket to the other, for as long as both are open.
void pipe(QTcpSocket* from, QTcpSocket* to)
{
    // Each readyRead moves only what is buffered now. The receiver is the context, so copying
    // stops once that socket is destroyed.
    QObject::connect(from, &QTcpSocket::readyRead, to, [from, to] { to->write(from->readAll()); });
    // A close on either side closes the other, so a tunnel ends in both directions.
    QObject::connect(from, &QTcpSocket::disconnected, to, &QTcpSocket::disconnectFromHost);
}

} // namespace

FakeConnectProxy::FakeConnectProxy(QObject* parent) : QTcpServer(parent) {}

void FakeConnectProxy::requireCredentials(const QByteArray& user, const QByteArray& password)
{
    if (user.isEmpty()) {
        m_expectedAuthorization.clear();
        return;
    }
    // A test may look for the password in the process: the joined text is not left behind.
    QByteArray joined = user + ':' + password;
    // For user "u" and password "p", the joined "u:p" becomes "Basic dTpw", compared byte for byte
    // with the header's value.
    m_expectedAuthorization = "Basic " + joined.toBase64();
    joined.fill('\0');
}

void FakeConnectProxy::refuseWith(int status, const QByteArray& reason, int times)
{
    m_refusal = status;
    m_refusalReason = reason;
    // The default times of -1 is never decremented and never reaches zero, so it refuses every
    // CONNECT. A positive count runs down to 0, and after that none is refused.
    m_refusalsLeft = times;
}

bool FakeConnectProxy::start()
{
    // Port 0 lets the system choose a free port; serverPort() reports it after a successful
    // listen.
    return listen(QHostAddress::LocalHost, 0);
}

void FakeConnectProxy::incomingConnection(qintptr descriptor)
{
    auto* client = new QTcpSocket(this);
    if (!client->setSocketDescriptor(descriptor)) {
        delete client;
        return;
    }
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    auto buffer = std::make_shared<QByteArray>();
    auto tunnelled = std::make_shared<bool>(false);
    connect(client, &QTcpSocket::readyRead, this, [this, client, buffer, tunnelled] {
        // Once tunnelled, later bytes belong to the tunnel, read by pipe() or the cutting code,
        // and are not parsed as another head.
        if (*tunnelled) {
            return;
        }
        buffer->append(client->readAll());
        // A head may arrive in several parts, and nothing is parsed until the blank line that ends
        // it is in.
        const int end = buffer->indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        // Splitting on '\n' leaves each '\r' in place; the trimmed request line and headerValue's
        // trimming drop it.
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        // "CONNECT host:443 HTTP/1.1" splits into three words, and word 1, "host:443", becomes the
        // target.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Connect seen;
        seen.target = requestLine.value(1);
        seen.authorization = headerValue(lines, "Proxy-Authorization");
        // Bytes the client sent after the head and before any answer, such as the start of a TLS
        // handshake, are kept to go upstream once it connects.
        const QByteArray early = buffer->mid(end + 4);
        buffer->clear();

        // Refusals come before the credential check, so even a CONNECT with the right credentials
        // is refused while refusals remain.
        if (m_refusal != 0 && m_refusalsLeft != 0) {
            if (m_refusalsLeft > 0) {
                --m_refusalsLeft;
            }
            seen.status = m_refusal;
            m_connects.append(seen);
            client->write("HTTP/1.1 " + QByteArray::number(m_refusal) + ' ' + m_refusalReason +
                          "\r\nContent-Length: 0\r\nProxy-Connection: close\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        // Any method other than CONNECT also gets 407, as does a missing or wrong
        // Proxy-Authorization when credentials are required.
        if (requestLine.value(0) != "CONNECT" ||
            (!m_expectedAuthorization.isEmpty() && seen.authorization != m_expectedAuthorization)) {
            seen.status = 407;
            m_connects.append(seen);
            client->write("HTTP/1.1 407 Proxy Authentication Required\r\n"
                          "Proxy-Authenticate: Basic realm=\"keystead test proxy\"\r\n"
                          "Content-Length: 0\r\nProxy-Connection: close\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        seen.status = 200;
        m_connects.append(seen);
        *tunnelled = true;
        // The tunnelled flag is already set, so anything the client sends after this 200 is not
        // parsed as a new head.
        if (m_drop) {
            client->write("HTTP/1.1 200 Connection established\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        // The port is what follows the last colon: "host:443" connects to "host" on port 443.
        const int colon = seen.target.lastIndexOf(':');
        // The upstream socket is the client's child, so it is deleted with the client when the
        // client disconnects.
        auto* upstream = new QTcpSocket(client);
        pipe(upstream, client);
        // The 200 is sent only after upstream connects. Client bytes that arrived meanwhile wait
        // in the client's buffer and are read here after `early`, which keeps them in order.
        connect(upstream, &QTcpSocket::connected, client, [this, client, upstream, early] {
            client->write("HTTP/1.1 200 Connection established\r\n\r\n");
            if (m_cut) {
                tunnelCuttingTheRequest(client, upstream, early + client->readAll());
                return;
            }
            upstream->write(early);
            // The pipe is connected before the last readAll, so bytes already buffered go out now
            // and any later ones go through readyRead.
            pipe(client, upstream);
            upstream->write(client->readAll());
        });
        upstream->connectToHost(QString::fromLatin1(seen.target.left(colon)), seen.target.mid(colon + 1).toUShort());
    });
}

void FakeConnectProxy::tunnelCuttingTheRequest(QTcpSocket* client, QTcpSocket* upstream, const QByteArray& early)
{
    pipe(upstream, client);
    // The client's bytes, read as TLS records: type, version, length, then the record.
    auto pending = std::make_shared<QByteArray>(early);
    auto cut = std::make_shared<bool>(false);
    const auto passOn = [this, client, upstream, pending, cut] {
        if (*cut) {
            // After the cut, whatever the client still sends is read and thrown away.
            client->readAll();
            return;
        }
        pending->append(client->readAll());
        while (pending->size() >= 5) {
            // Bytes 3 and 4 are the record length, high byte first. A header ending in 01 2c gives
            // 300, so the whole record takes 305 bytes.
            const int length = (quint8(pending->at(3)) << 8) | quint8(pending->at(4));
            // An incomplete record waits in `pending` for the next readyRead.
            if (pending->size() < 5 + length) {
                return;
            }
            // A handshake's last message in a record of application data (TLS 1.3) is a few dozen
            // bytes; the request's head alone is some hundreds.
            const bool request = quint8(pending->at(0)) == 23 && length > 100;
            if (!request) {
                upstream->write(pending->left(5 + length));
                pending->remove(0, 5 + length);
                continue;
            }
            *cut = true;
            // Half of the header plus the record: a 305-byte record passes 152 bytes on.
            const int half = (5 + length) / 2;
            upstream->write(pending->left(half));
            m_requestBytesPassed = half;
            // Held back counts the rest of the cut record and any later records already buffered
            // behind it.
            m_requestBytesHeldBack = pending->size() - half;
            pending->clear();
            // Removes every connection from upstream's signals to the client, including the pipe,
            // so upstream's close or late data no longer reach it.
            upstream->disconnect(client);
            upstream->disconnectFromHost();
            client->disconnectFromHost();
            return;
        }
    };
    // With upstream as the context, forwarding stops if upstream is destroyed.
    connect(client, &QTcpSocket::readyRead, upstream, passOn);
    // A direct call handles `early` and anything the client already buffered, since readyRead
    // fires only for new data.
    passOn();
}

} // namespace KeysteadTest
