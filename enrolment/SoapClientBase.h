#pragma once

#include "common/FreedMemory.h"
#include "enrolment/LowDelayConnections.h"
#include "enrolment/SoapProtocol.h"

#include <QByteArray>
#include <QHostAddress>
#include <QHostInfo>
#include <QList>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>

#include <QNetworkAccessManager>
#include <QPointer>

#include <memory>
#include <optional>

class ProxyConnectionTest;
class SendOnceDevice;
class SoapReply;

// What the two SOAP clients share: one HTTPS POST of a prepared body to the configured URL, with
// the embedded CA certificates as the only trust anchors, the user's proxy, a transfer time-out,
// and the rule that every request ends in exactly one signal of the client: a result of its kind
// or one replyError with a text ready to show. A client serves one request and lives on the
// thread that made it (the GUI thread); its owner connects the signals, then calls initialize().
//
// The request body carries passwords, and Qt's network stack copies it on the thread of the
// client's QNetworkAccessManager and frees those copies as they are. So freed blocks are cleared
// (FreedMemory::Clearing) from before the request until that manager and its thread have gone,
// which is as soon as the request has ended: the reply is read afterwards, outside the clearing.
class SoapClientBase : public QObject
{
    Q_OBJECT

public:
    ~SoapClientBase() override;

    // How long a request may go without any data moving before it ends with the time-out error.
    static constexpr int DefaultTransferTimeout = 60000;
    void setTransferTimeout(int milliseconds) { m_transferTimeout = milliseconds; }
    // How long a request may take in all, however slowly its answer keeps trickling in; it then
    // ends with the same time-out error. Tests shorten it; nothing else changes it.
    static constexpr int DefaultRequestDeadline = 120000;
    void setRequestDeadline(int milliseconds) { m_requestDeadline = milliseconds; }
    // The largest reply a request takes. Real answers (an order's data, a certificate chain) are a
    // few KiB; a larger one is refused while it arrives, before it is kept whole or parsed.
    static constexpr qint64 MaxReplySize = 4 * 1024 * 1024;
    // A reply from this size on is read off the GUI thread, and the memory it took counts towards
    // what goes back to the system (FreedMemory::letGo). Real answers are far smaller.
    static constexpr qint64 LargeReplySize = 128 * 1024;
    // How much of the reply the network's thread reads ahead of the client: the most that one step
    // of the client's thread takes in.
    static constexpr qint64 ReadAheadSize = 256 * 1024;

    // The certificates of the embedded CA folder that parse as PEM; files that do not are logged
    // and left out. Read once, at the first request.
    static QList<QSslCertificate> embeddedCaCertificates();
    // A fresh configuration (never the application's default) that requires TLS 1.2 or later and
    // verifies the server against the embedded certificates alone; with none, nothing verifies.
    static QSslConfiguration tlsConfiguration();
    // The message of a reply that is no answer of the server's at all: not XML, cut short, a
    // redirect, an order without its data.
    static QString unrecognisedReplyText();

public slots:
    // Builds and posts the request, once.
    void initialize();
    void finishedSlot(QNetworkReply* reply);
    // Runs during a failed handshake, before finishedSlot; nothing is ever ignored.
    void finishedSlotSSL(QNetworkReply* reply, const QList<QSslError>& errorList);

signals:
    void replyError(const QString& message);

protected:
    SoapClientBase(const QByteArray& body, int kind, const QString& url, QObject* parent);

    // A finished request as the network hands it over: the request's body is overwritten, Qt's
    // network objects go and the clearing of freed blocks ends with them, then, in a later step of
    // the event loop, the reply is handled (processReply).
    void replyArrived(QNetworkReply::NetworkError code, int httpStatus, const QByteArray& body,
                      const QString& errorText);
    // A finished request, from the network or handed in by a test: emits exactly one signal.
    void processReply(QNetworkReply::NetworkError code, int httpStatus, const QByteArray& body,
                      const QString& errorText);

    // The reply body read as a document, with the document it carries (embeddedDocument), while
    // the reply is handled; the checks and the parser of a kind share it.
    const SoapReply& parsedReply() const;

    // Rebuilds the kind's table of server error codes (texts in the current language).
    virtual void fillErrorTable() = 0;
    // The element of the kind's answer that carries a document of its own as Base64 text, read
    // with the reply (SoapReply::embedded); none by default.
    virtual QString embeddedDocument() const { return QString(); }

    // The kind's handling of a reply the server answered, by exactly one signal.
    virtual void handleServerReply() = 0;
    // True when a body that came with an HTTP error status is the server's own error report, so
    // that its message is shown rather than the bare status.
    virtual bool isServerErrorReport() const = 0;

    // The request body, which carries passwords: overwritten once the request has ended, and
    // released with the client's network objects.
    QByteArray m_body;
    int m_kind;
    // The whole reply body, as received, while the reply is handled.
    QByteArray m_reply;
    // Guarded: when it goes by some other way first, the client only schedules its own deletion.
    QPointer<QNetworkAccessManager> m_accessManager;
    QString m_url;

    // The message of a request that stopped before the server answered: the text of the code's
    // kind, else "Network error: " with Qt's text.
    virtual QString networkErrorText(QNetworkReply::NetworkError code, const QString& errorText) const;

private:
    static QList<QSslCertificate> readEmbeddedCaCertificates();
    // Qt's network objects go (the manager waits for its thread), the request body and the proxy's
    // password are wiped and released, and the clearing of freed blocks ends.
    void endNetwork();
    void forgetProxyPassword();
    // processReply's work: emits exactly one signal and returns true, or hands a large reply to be
    // read off the GUI thread and returns false (replyRead goes on).
    bool handleReply(QNetworkReply::NetworkError code, int httpStatus, const QByteArray& body,
                     const QString& errorText);
    void readInBackground(QNetworkReply::NetworkError code, const QString& errorText);
    void replyRead(std::shared_ptr<const SoapReply> read, QNetworkReply::NetworkError code,
                   const QString& errorText);
    // The kind's handling of a reply that was delivered or came with an HTTP error status, read.
    void judgeReadReply(QNetworkReply::NetworkError code, const QString& errorText);
    // Lets the handled reply go; a large one's freed memory goes back to the system.
    void endReply(bool large);
    // Keeps what has arrived of the reply, up to the read-ahead's worth, refusing it once it grows
    // past the limit.
    void collect(QNetworkReply* reply);
    // collect(), and when more is there, again in a later step: true while more waits.
    bool takeIn(QNetworkReply* reply);
    // The finished request handed on, once all of its reply has been taken in.
    void endRequest(QNetworkReply* reply);
    void reserveRoom(QNetworkReply* reply);
    void limitReadAhead(QNetworkReply* reply);
    void refuseOversizedReply(QNetworkReply* reply);
    // Nagle's algorithm off on the request's connection, once it is ready and its peer's addresses
    // are known.
    void switchToLowDelay();
    // The addresses of the server or the proxy the request's connection goes to: an address as it
    // is, a name looked up beside the network's own lookup.
    void findPeerAddresses(const QString& host);
    Q_SLOT void peerLookedUp(const QHostInfo& found);

    // True when the request went through a proxy of the user's settings.
    bool throughProxy() const;
    // The text of a proxy that asked for credentials: none were stored, or it refused them.
    QString proxyAuthenticationText() const;

    // The body as the request reads it; it goes with the request.
    QPointer<SendOnceDevice> m_upload;
    // Freed blocks are cleared while the client's network objects live.
    std::optional<FreedMemory::Clearing> m_clearing;
    QString m_sslErrorText;
    // The proxy the request went through, if any. Its password came with it and goes with the
    // network objects; whether it had credentials is kept for the reply's message.
    std::optional<QNetworkProxy> m_proxyUsed;
    bool m_proxyCredentials = false;
    // The look into a failure through the proxy, while it runs; it holds the proxy too.
    QPointer<ProxyConnectionTest> m_proxyProbe;
    // What a failure through the proxy turned out to be where its code alone would misname it.
    enum class ProxyFinding
    {
        None,
        // The proxy answered the way's CONNECT with an error status of its own.
        ServerNotReached,
        // The proxy did not open the way for the request, but opens it now.
        WayNotOpened,
        // The connection closed after the request went out, before any answer.
        ClosedBeforeTheAnswer,
    };
    ProxyFinding m_proxyFinding = ProxyFinding::None;
    // True once the request's TLS handshake with the server has ended.
    bool m_encrypted = false;
    // The process's connections as they were before the request, and where the request's goes: the
    // port, and the addresses of the server's (or the proxy's) name once they have been looked up.
    std::optional<LowDelayConnections> m_lowDelay;
    quint16 m_connectionPort = 0;
    QList<QHostAddress> m_peerAddresses;
    bool m_peerAddressesKnown = false;
    int m_peerLookup = -1;
    bool m_lowDelaySwitched = false;
    int m_transferTimeout = DefaultTransferTimeout;
    int m_requestDeadline = DefaultRequestDeadline;
    bool m_started = false;
    bool m_finished = false;
    // What has arrived of the reply so far.
    QByteArray m_received;
    // A later step takes in more of the reply.
    bool m_takingInLater = false;
    // The network has finished the request.
    bool m_networkEnded = false;
    // The finished request has been handed on (endRequest), once.
    bool m_requestEnded = false;
    bool m_replyTooLarge = false;
    mutable std::shared_ptr<const SoapReply> m_parsed;
};
