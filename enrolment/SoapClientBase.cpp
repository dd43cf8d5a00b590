#include "enrolment/SoapClientBase.h"

#include "common/FreedMemory.h"
#include "enrolment/LowDelayConnections.h"
#include "enrolment/ProxyConnectionTest.h"
#include "enrolment/ProxySettings.h"
#include "enrolment/SendOnceDevice.h"
#include "enrolment/SoapBody.h"
#include "enrolment/SoapProtocol.h"
#include "enrolment/SoapReply.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

const QString CaFolder = QStringLiteral(":/ca_certificates/ca_certificates");

// The transport errors that have a text of their own.
QString networkErrorTableText(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
        return QObject::tr("Connection Refused Error");
    case QNetworkReply::RemoteHostClosedError:
        return QObject::tr("Remote Host Closed Error");
    case QNetworkReply::HostNotFoundError:
        return QObject::tr("Host Not Found Error");
    case QNetworkReply::TimeoutError:
        return QObject::tr("Time out Error");
    case QNetworkReply::OperationCanceledError:
        return QObject::tr("Operation Canceled Error");
    case QNetworkReply::SslHandshakeFailedError:
        return QObject::tr("SSL configurations are wrong!");
    case QNetworkReply::TemporaryNetworkFailureError:
        return QObject::tr("Temporary Network Failure Error");
    case QNetworkReply::UnknownNetworkError:
        return QObject::tr("Please verify if you are connected to the Internet...");
    case QNetworkReply::ProxyConnectionRefusedError:
        return QObject::tr("Proxy Connection Refused Error");
    case QNetworkReply::ProxyConnectionClosedError:
        return QObject::tr("Proxy Connection Closed Error");
    case QNetworkReply::ProxyNotFoundError:
        return QObject::tr("Proxy Not Found Error");
    case QNetworkReply::ProxyTimeoutError:
        return QObject::tr("Proxy Time out Error");
    case QNetworkReply::UnknownProxyError:
        return QObject::tr("Unknown Proxy Error");
    case QNetworkReply::ContentAccessDenied:
        return QObject::tr("Content Access Denied");
    case QNetworkReply::AuthenticationRequiredError:
        return QObject::tr("Authentication Required Error");
    case QNetworkReply::ContentReSendError:
        return QObject::tr("Content ReSend Error");
    case QNetworkReply::ProtocolUnknownError:
        return QObject::tr("Protocol Unknown Error");
    case QNetworkReply::ProtocolInvalidOperationError:
        return QObject::tr("Protocol Invalid Operation Error");
    case QNetworkReply::ProtocolFailure:
        return QObject::tr("Protocol Failure");
    default:
        return {};
    }
}

// How long the way through a proxy may take to open when a failed request is looked into.
constexpr int ProxyProbeTimeoutMs = 5000;

// The request failure that a socket's error on its way through a proxy stands for.
QNetworkReply::NetworkError proxyFailure(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ProxyConnectionRefusedError:
    // An HTTP proxy's 403 or 405, a SOCKS proxy's rule set: the proxy would not open the way.
    case QAbstractSocket::SocketAccessError:
        return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
        return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyNotFoundError:
        return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyProtocolError:
        return QNetworkReply::UnknownProxyError;
    // The proxy could not find or reach the server (an HTTP proxy's 404 or 503).
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

bool isDelivered(QNetworkReply::NetworkError code)
{
    return code == QNetworkReply::NoError || code == QNetworkReply::UnknownContentError;
}

} // namespace

SoapClientBase::SoapClientBase(const QByteArray& body, int kind, const QString& url, QObject* parent)
    : QObject(parent), m_body(body), m_kind(kind), m_url(url)
{
}

SoapClientBase::~SoapClientBase()
{
    endNetwork();
}

void SoapClientBase::endNetwork()
{
    // The manager goes first, without asking for this object's deletion on its way out. Its
    // destructor ends its thread and waits for it: Qt's copies of the body (the TLS socket's write
    // buffer, the upload's) are freed on that thread, at the latest as it ends, while freed blocks
    // are still cleared.
    if (m_accessManager) {
        disconnect(m_accessManager, nullptr, this, nullptr);
        delete m_accessManager.data();
    }
    if (m_proxyProbe) {
        delete m_proxyProbe.data();
    }
    if (m_peerLookup != -1) {
        QHostInfo::abortHostLookup(m_peerLookup);
        m_peerLookup = -1;
    }
    // With the manager its request is gone, which read the body where it lies.
    SoapBody::wipe(m_body);
    forgetProxyPassword();
    m_clearing.reset();
}

void SoapClientBase::forgetProxyPassword()
{
    if (!m_proxyUsed) {
        return;
    }
    // The last holder of the characters overwrites them itself, so that they never depend on
    // which blocks the clearing reaches.
    QString password = m_proxyUsed->password();
    m_proxyUsed->setPassword(QString());
    if (password.isDetached()) {
        password.fill(QChar(u'\0'));
    }
}

QList<QSslCertificate> SoapClientBase::embeddedCaCertificates()
{
    // The folder is built into the program and never changes while it runs; reading a certificate
    // (its public key above all) costs OpenSSL 3 about a millisecond, which every request paid.
    static const QList<QSslCertificate> certificates = readEmbeddedCaCertificates();
    return certificates;
}

QList<QSslCertificate> SoapClientBase::readEmbeddedCaCertificates()
{
    const QDir folder(CaFolder);
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    LOG_DEBUG << "It was found " << names.size() << " certificate(s) on folder";
    QList<QSslCertificate> certificates;
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            LOG_DEBUG << "The file path " << path << " is incorrect.";
            continue;
        }
        LOG_DEBUG << "The file path " << path << " is correct.";
        const QSslCertificate certificate(file.readAll(), QSsl::Pem);
        if (certificate.isNull()) {
            LOG_ERROR << "Certificate is NULL.";
            continue;
        }
        certificates.append(certificate);
    }
    return certificates;
}

QSslConfiguration SoapClientBase::tlsConfiguration()
{
    QSslConfiguration configuration;
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Replacing the list also stops Qt from loading the system's roots on demand.
    configuration.setCaCertificates(embeddedCaCertificates());
    return configuration;
}

void SoapClientBase::initialize()
{
    TRACE_SCOPE(ModeExpert);
    if (m_started) {
        LOG_WARN << "A request client is started only once.";
        return;
    }
    m_started = true;

    const QUrl target(m_url, QUrl::TolerantMode);
    LOG_INFO << "URL = " << m_url;
    // The body carries passwords: it never travels outside TLS. The answer comes through the
    // event loop like any other, after the owner has finished starting the request.
    if (target.scheme() != QLatin1String("https") || target.host().isEmpty()) {
        LOG_ERROR << "The server address is not an https address; nothing was sent.";
        SoapBody::wipe(m_body);
        m_finished = true;
        const QString message = QObject::tr("The server address \"%1\" is not an HTTPS address.").arg(m_url);
        QMetaObject::invokeMethod(
            this, [this, message] { emit replyError(message); }, Qt::QueuedConnection);
        return;
    }

    m_clearing.emplace();
    m_accessManager = new QNetworkAccessManager(this);
    connect(m_accessManager, &QNetworkAccessManager::finished, this, &SoapClientBase::finishedSlot);
    connect(m_accessManager, &QObject::destroyed, this, &QObject::deleteLater);
    connect(m_accessManager, &QNetworkAccessManager::sslErrors, this, &SoapClientBase::finishedSlotSSL);

    QNetworkRequest request(target);
    request.setSslConfiguration(tlsConfiguration());
    request.setRawHeader("Content-Type", SoapProtocol::ContentType);
    request.setRawHeader("SOAPAction", SoapProtocol::SoapAction);
    // The answers are small, and a compressed one can unpack to far more than the reply cap allows
    // before the cap sees it: the server is asked for replies as they are. Set by hand, the header
    // also keeps Qt from offering compression and from unpacking a reply on its own.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setRawHeader("Connection", "Keep-Alive");
    request.setTransferTimeout(m_transferTimeout);

    if (isProxyConfigured()) {
        m_proxyUsed = proxyFromUserSettings();
    }
    if (m_proxyUsed) {
        m_proxyCredentials = !m_proxyUsed->user().isEmpty() && !m_proxyUsed->password().isEmpty();
        m_accessManager->setProxy(*m_proxyUsed);
    }
    // The body carries passwords. It is read where it lies, never copied into the manager's own
    // buffer (its length is known), and overwritten as soon as the request has ended. It is read
    // once: a request is never sent a second time by the network stack.
    request.setHeader(QNetworkRequest::ContentLengthHeader, m_body.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto* upload = new SendOnceDevice(&m_body, this);
    upload->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    m_upload = upload;
    // The request's connection goes to the server, or to the proxy: looked up beside the network's
    // own lookup (the same name, answered from the same cache), so that only a connection to one of
    // its addresses, made after this point, is told apart as the request's.
    m_connectionPort = throughProxy() ? m_proxyUsed->port() : static_cast<quint16>(target.port(443));
    m_lowDelay.emplace();
    findPeerAddresses(throughProxy() ? m_proxyUsed->hostName() : target.host());
    QNetworkReply* reply = m_accessManager->post(request, upload);
    upload->setParent(reply);
    limitReadAhead(reply);
    // The connection is ready and the head about to be written; the body, which comes over from
    // this thread after it, leaves without waiting for the head's acknowledgement.
    connect(reply, &QNetworkReply::encrypted, this, [this, reply] {
        m_encrypted = true;
        // The network's thread has begun the request now, and takes the bound of the read-ahead.
        limitReadAhead(reply);
        switchToLowDelay();
    });
    // The reply is read as it arrives, so that its size is known before it is whole.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > MaxReplySize) {
            refuseOversizedReply(reply);
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { takeIn(reply); });
    // The transfer time-out starts again with every byte; this one does not. Its end cancels the
    // request, which reads as the time-out.
    auto* deadline = new QTimer(this);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [reply = QPointer<QNetworkReply>(reply)] {
        if (reply && reply->isRunning()) {
            LOG_WARN << "The request ran into its deadline.";
            reply->abort();
        }
    });
    deadline->start(m_requestDeadline);
}

void SoapClientBase::findPeerAddresses(const QString& host)
{
    // An address is the only peer there is: a lookup of it would only ask the resolver for its
    // name, telling it the server, and hold the switch up while the resolver answers.
    const QHostAddress address(host);
    if (!address.isNull()) {
        m_peerAddresses = {address};
        m_peerAddressesKnown = true;
        return;
    }
    // To a slot by name: the lookup then holds nothing of this client's, and an aborted one leaves
    // nothing behind.
    LOG_DEBUG << "The addresses of " << host << " are looked up.";
    m_peerLookup = QHostInfo::lookupHost(host, this, SLOT(peerLookedUp(QHostInfo)));
}

void SoapClientBase::peerLookedUp(const QHostInfo& found)
{
    m_peerLookup = -1;
    m_peerAddresses = found.addresses();
    m_peerAddressesKnown = true;
    switchToLowDelay();
}

void SoapClientBase::switchToLowDelay()
{
    if (!m_encrypted || !m_peerAddressesKnown || m_lowDelaySwitched || !m_lowDelay) {
        return;
    }
    m_lowDelaySwitched = true;
    // Once the body has gone out, switching still sends what Nagle's algorithm holds back at once.
    m_lowDelay->switchOn(m_peerAddresses, m_connectionPort);
}

void SoapClientBase::limitReadAhead(QNetworkReply* reply)
{
    // The network's thread reads the reply as fast as the server sends it and hands it over to this
    // thread piece by piece. Unbounded, the pieces of megabytes pile up in this thread's queue while
    // it is busy, and are then taken in, and freed and overwritten inside the request's clearing
    // window, in one step of tens of milliseconds. Bounded, that thread reads on only as this one
    // takes the pieces in, so that one step takes in at most this much.
    reply->setReadBufferSize(ReadAheadSize);
}

void SoapClientBase::reserveRoom(QNetworkReply* reply)
{
    // Room for the whole reply is taken once: grown piece by piece, the buffer would be moved to a
    // larger block again and again, each move a copy, and inside the clearing window an overwrite
    // of the block it leaves. A length the server gives is taken up to the cap; without one, the
    // cap's room is taken, whose pages are only touched as the reply fills them.
    bool given = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&given);
    const qint64 room = given && length >= 0 ? std::min(length, MaxReplySize) : MaxReplySize;
    m_received.reserve(static_cast<int>(room));
}

void SoapClientBase::collect(QNetworkReply* reply)
{
    if (m_replyTooLarge) {
        return;
    }
    const qint64 available = reply->bytesAvailable();
    if (available <= 0) {
        return;
    }
    if (m_received.size() + available > MaxReplySize) {
        refuseOversizedReply(reply);
        return;
    }
    if (m_received.capacity() == 0) {
        reserveRoom(reply);
    }
    // A length smaller than the reply (a compressed reply's, say) is outgrown once, to the cap.
    const int at = m_received.size();
    const qint64 wanted = std::min(available, ReadAheadSize);
    if (at + wanted > m_received.capacity()) {
        m_received.reserve(static_cast<int>(MaxReplySize));
    }
    // Read straight into the room taken for it.
    m_received.resize(at + static_cast<int>(wanted));
    const qint64 read = reply->read(m_received.data() + at, wanted);
    m_received.resize(at + static_cast<int>(std::max<qint64>(read, 0)));
}

bool SoapClientBase::takeIn(QNetworkReply* reply)
{
    if (!reply->isOpen() || m_replyTooLarge) {
        return false;
    }
    // One step takes in at most the read-ahead's worth. More can be there: a compressed reply is
    // unpacked whole on the network's thread, and what it holds at the reply's end comes over at
    // once. The rest is taken in the steps after, and the reply's end waits for it.
    collect(reply);
    if (m_replyTooLarge || !reply->isOpen() || reply->bytesAvailable() <= 0) {
        return false;
    }
    if (!m_takingInLater) {
        m_takingInLater = true;
        const QPointer<QNetworkReply> guarded(reply);
        QMetaObject::invokeMethod(
            this,
            [this, guarded] {
                m_takingInLater = false;
                if (guarded && !takeIn(guarded) && m_networkEnded) {
                    endRequest(guarded);
                }
            },
            Qt::QueuedConnection);
    }
    return true;
}

void SoapClientBase::refuseOversizedReply(QNetworkReply* reply)
{
    if (m_replyTooLarge) {
        return;
    }
    m_replyTooLarge = true;
    // What arrived goes with the request, once the clearing window has closed: let go here, the
    // cap's worth would be overwritten in this step.
    LOG_WARN << "The reply is larger than " << MaxReplySize << " bytes; it is refused.";
    reply->abort();
}

QString SoapClientBase::unrecognisedReplyText()
{
    return QObject::tr("Unknown error. Reply isn't recognized.");
}

const SoapReply& SoapClientBase::parsedReply() const
{
    if (!m_parsed) {
        m_parsed = std::make_shared<const SoapReply>(m_reply, embeddedDocument());
    }
    return *m_parsed;
}

void SoapClientBase::finishedSlotSSL(QNetworkReply* reply, const QList<QSslError>& errorList)
{
    TRACE_SCOPE(ModeExpert);
    if (errorList.isEmpty()) {
        return;
    }
    LOG_DEBUG << "Show all information about SSL Error(s): ";
    QString detail;
    for (const QSslError& error : errorList) {
        LOG_WARN << "SSL error = " << error.errorString();
        LOG_ERROR << "Subject Common Name = " << error.certificate().subjectInfo(QSslCertificate::CommonName).join(", ");
        LOG_ERROR << "Issuer Common Name = " << error.certificate().issuerInfo(QSslCertificate::CommonName).join(", ");
        detail += QLatin1Char(' ') + error.errorString() + QLatin1Char('.');
    }
    // Reported together with the handshake failure that follows, as one message.
    m_sslErrorText = QObject::tr("SSL error. %1").arg(detail);
}

void SoapClientBase::finishedSlot(QNetworkReply* reply)
{
    TRACE_SCOPE(ModeExpert);
    m_networkEnded = true;
    // A request that was cancelled (a time-out, a reply too large) has nothing more to read; what a
    // finished one still holds is taken in first, a step at a time.
    if (takeIn(reply)) {
        return;
    }
    endRequest(reply);
}

void SoapClientBase::endRequest(QNetworkReply* reply)
{
    if (m_requestEnded) {
        return;
    }
    m_requestEnded = true;
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = std::exchange(m_received, QByteArray());
    QNetworkReply::NetworkError code = reply->error();
    const QString errorText = reply->errorString();
    // The stack wanted to send the request again because the server closed the connection before
    // any answer came; that is what the user is told.
    if (code == QNetworkReply::ContentReSendError && m_upload && m_upload->refusedToRepeat()) {
        code = QNetworkReply::RemoteHostClosedError;
    }
    // Through a proxy, a connection that closes before any of the body went out (which it does only
    // once the TLS handshake with the server has ended) is the proxy's: it took the CONNECT and
    // dropped the way, and nothing says the server was ever reached. Once the body went out, the
    // server's close is passed on as it came.
    if (code == QNetworkReply::RemoteHostClosedError && throughProxy() && m_upload && m_upload->pos() == 0) {
        code = QNetworkReply::ProxyConnectionClosedError;
    }
    // Once the body went out, the close through a proxy is the proxy's close of the client's
    // connection, whoever began it: the server that closed its side, or the proxy that cut the
    // request on its way and closed both. Nothing that reaches the client tells the two apart (the
    // same code, text and progress), so the text names the proxy's connection and both. Once the
    // answer had begun (its status line came), the server did answer: the close cut the answer
    // short, and is told as it is without a proxy.
    const bool answerBegun = httpStatus > 0 || !body.isEmpty();
    if (code == QNetworkReply::RemoteHostClosedError && throughProxy() && !answerBegun) {
        m_proxyFinding = ProxyFinding::ClosedBeforeTheAnswer;
    }
    // Through a proxy, Qt tells most of the proxy's failures only as an unknown network error with
    // a text in its own language: a socket sent the same way names the failure by its code.
    if (code == QNetworkReply::UnknownNetworkError && throughProxy() && !m_finished) {
        const QUrl target(m_url, QUrl::TolerantMode);
        auto* probe = new ProxyConnectionTest(this);
        m_proxyProbe = probe;
        probe->setTimeout(ProxyProbeTimeoutMs);
        connect(probe, &ProxyConnectionTest::finished, this,
                [this, probe, httpStatus, body, errorText](bool connected, const QString&) {
                    probe->deleteLater();
                    const QAbstractSocket::SocketError error = probe->socketError();
                    // An HTTP proxy's error status of its own (502, 504, ...) in answer to the
                    // way's CONNECT: it could not reach the server. (A SOCKS proxy's protocol error
                    // is its own fault and stays unknown.)
                    if (!connected && error == QAbstractSocket::ProxyProtocolError &&
                        m_proxyUsed->type() == QNetworkProxy::HttpProxy) {
                        m_proxyFinding = ProxyFinding::ServerNotReached;
                    }
                    // The way opens now, but the request failed before its TLS handshake with the
                    // server had ended, that is, while the proxy was to open the same way: it
                    // refused once (an error status, a restart).
                    if (connected && !m_encrypted) {
                        m_proxyFinding = ProxyFinding::WayNotOpened;
                    }
                    replyArrived(connected ? QNetworkReply::UnknownNetworkError : proxyFailure(error), httpStatus,
                                 body, errorText);
                });
        probe->start(target.host(), static_cast<quint16>(target.port(443)), *m_proxyUsed);
        return;
    }
    replyArrived(code, httpStatus, body, errorText);
}

void SoapClientBase::replyArrived(QNetworkReply::NetworkError code, int httpStatus, const QByteArray& body,
                                  const QString& errorText)
{
    // The request has ended: nothing reads its body any more. The buffer itself stays until the
    // request goes, which may still point into it.
    SoapBody::overwrite(m_body);
    // The manager may not go inside its own signal. In the next step it goes, and the reply is read
    // once the clearing of freed blocks has ended, at no cost of the clearing's.
    QMetaObject::invokeMethod(
        this,
        [this, code, httpStatus, body, errorText] {
            endNetwork();
            processReply(code, httpStatus, body, errorText);
        },
        Qt::QueuedConnection);
}

bool SoapClientBase::throughProxy() const
{
    return m_proxyUsed && m_proxyUsed->type() != QNetworkProxy::NoProxy &&
           m_proxyUsed->type() != QNetworkProxy::DefaultProxy;
}

void SoapClientBase::processReply(QNetworkReply::NetworkError code, int httpStatus, const QByteArray& body,
                                  const QString& errorText)
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    const bool large = m_replyTooLarge || body.size() >= LargeReplySize;
    const QPointer<SoapClientBase> alive(this);
    if (handleReply(code, httpStatus, body, errorText) && alive) {
        endReply(large);
    }
}

bool SoapClientBase::handleReply(QNetworkReply::NetworkError code, int httpStatus, const QByteArray& body,
                                 const QString& errorText)
{
    // The request has ended: nothing reads its body any more. The buffer itself stays until the
    // request goes, which may still point into it.
    SoapBody::overwrite(m_body);
    LOG_DEBUG << "The slot finished was called SUCCESSFULLY.";
    if (m_replyTooLarge || body.size() > MaxReplySize) {
        emit replyError(QObject::tr("The server sent a reply larger than %1 MiB, which no answer of the server "
                                    "needs; it was refused. Please try again. If the error persists, contact "
                                    "your RA.")
                            .arg(MaxReplySize / (1024 * 1024)));
        return true;
    }
    m_reply = body;
    // The body holds the order's personal data: its size only.
    LOG_DEBUG << "Reply Size = " << m_reply.size();
    fillErrorTable();
    // Every reply's network outcome. One that arrived whole has Qt's text for no error, "Unknown
    // error", which would tell of a failure that did not happen.
    LOG_INFO << QString("Network:  %1").arg(code == QNetworkReply::NoError ? QStringLiteral("No error") : errorText);

    if (!m_sslErrorText.isEmpty()) {
        emit replyError(m_sslErrorText + QLatin1Char('\n') + networkErrorText(code, errorText));
        return true;
    }
    // Redirects are not followed: the answer is not where the order's server is.
    if (httpStatus >= 300 && httpStatus < 400) {
        LOG_WARN << "The server answered with the redirect status " << httpStatus << ", which is not followed.";
        emit replyError(unrecognisedReplyText());
        return true;
    }
    if (!isDelivered(code) && httpStatus < 400) {
        emit replyError(networkErrorText(code, errorText));
        return true;
    }
    // What remains is judged on the reply read as a document. Reading a large one takes the GUI
    // thread too long (the size cap's worth of text is some hundred milliseconds of parsing): it is
    // read on a thread of the pool, and the client goes on when it has been read.
    const bool onApplicationThread =
        QCoreApplication::instance() != nullptr && thread() == QCoreApplication::instance()->thread();
    if (m_reply.size() >= LargeReplySize && onApplicationThread) {
        readInBackground(code, errorText);
        return false;
    }
    m_parsed = std::make_shared<const SoapReply>(m_reply, embeddedDocument());
    judgeReadReply(code, errorText);
    return true;
}

void SoapClientBase::readInBackground(QNetworkReply::NetworkError code, const QString& errorText)
{
    LOG_DEBUG << "The reply is read off the GUI thread.";
    // The reading uses nothing of the client, which may go meanwhile; the guard is only read on the
    // client's thread.
    const QPointer<SoapClientBase> client(this);
    QThreadPool::globalInstance()->start(
        [client, body = m_reply, embedded = embeddedDocument(), code, errorText] {
            auto read = std::make_shared<const SoapReply>(body, embedded);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [client, read = std::move(read), code, errorText]() mutable {
                    if (client) {
                        client->replyRead(std::move(read), code, errorText);
                    }
                },
                Qt::QueuedConnection);
        });
}

void SoapClientBase::replyRead(std::shared_ptr<const SoapReply> read, QNetworkReply::NetworkError code,
                               const QString& errorText)
{
    m_parsed = std::move(read);
    const QPointer<SoapClientBase> alive(this);
    judgeReadReply(code, errorText);
    if (alive) {
        endReply(true);
    }
}

void SoapClientBase::judgeReadReply(QNetworkReply::NetworkError code, const QString& errorText)
{
    // A reply with an HTTP error status is shown as the server's own report when it is one.
    if (isDelivered(code) || isServerErrorReport()) {
        handleServerReply();
        return;
    }
    emit replyError(networkErrorText(code, errorText));
}

void SoapClientBase::endReply(bool large)
{
    // Nothing reads the reply once it has been handled: the document and the body go now rather
    // than with the client, which lives as long as its owner. A large reply was held as its bytes
    // and as the document's text, in UTF-16: three times its size at the least (the cap's worth
    // for one refused for its size, which was never kept).
    const qint64 size = m_reply.isEmpty() && large ? MaxReplySize : m_reply.size();
    const size_t held = 3 * static_cast<size_t>(size);
    m_reply = QByteArray();
    if (!large) {
        m_parsed.reset();
        return;
    }
    // A large reply leaves much freed memory behind, which the C library would keep for later
    // allocations: it goes back to the system once the request's own copies of the reply have gone
    // too, after this event. Freeing the document and giving the memory back take the GUI thread
    // tens of milliseconds; a thread of the pool does both.
    QTimer::singleShot(0, [parsed = std::move(m_parsed), held] {
        QThreadPool::globalInstance()->start([parsed, held]() mutable {
            parsed.reset();
            FreedMemory::letGo(held);
        });
    });
}

QString SoapClientBase::proxyAuthenticationText() const
{
    // Qt asks once more with the stored credentials before it gives up: with them, they were
    // refused.
    const bool credentials = throughProxy() && m_proxyCredentials;
    return credentials ? QObject::tr("The proxy did not accept the user name and password. Please check them in the "
                                     "proxy settings.")
                       : QObject::tr("The authentication is required!");
}

QString SoapClientBase::networkErrorText(QNetworkReply::NetworkError code, const QString& errorText) const
{
    if (code == QNetworkReply::ProxyAuthenticationRequiredError && throughProxy()) {
        return proxyAuthenticationText();
    }
    switch (m_proxyFinding) {
    case ProxyFinding::ServerNotReached:
        return QObject::tr("The proxy could not connect to the server. Please try again later. If the error "
                           "persists, contact your network administrator.");
    case ProxyFinding::WayNotOpened:
        return QObject::tr("The proxy did not open the connection to the server for this request, though it "
                           "does now. Please try again.");
    case ProxyFinding::ClosedBeforeTheAnswer:
        return QObject::tr("The connection through the proxy was closed before the server answered: the proxy "
                           "or the server closed it, and the server may not have received the whole request.");
    case ProxyFinding::None:
        break;
    }
    // The client cancels a request only when it runs out of time (the transfer time-out or the
    // request's deadline); a reply too large was reported before.
    if (code == QNetworkReply::OperationCanceledError) {
        return networkErrorTableText(QNetworkReply::TimeoutError);
    }
    const QString text = networkErrorTableText(code);
    if (!text.isEmpty()) {
        return text;
    }
    LOG_ERROR << QString("Network:  %1").arg(errorText);
    // Qt's text may carry what the server said (the reason phrase of an HTTP status).
    return QObject::tr("Network error: %1").arg(shownForeignText(errorText));
}
