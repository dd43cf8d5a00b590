#pragma once

#include <openssl/ocsp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <QByteArray>
#include <QList>

#include <sys/socket.h>

#include <atomic>
#include <climits>
#include <functional>
#include <mutex>
#include <thread>

// A small OCSP responder on 127.0.0.1 (or ::1), run on its own thread, for what a real responder cannot be
// made to do: odd statuses, bad nonces, stale or foreign answers, silence, broken replies. It
// serves one connection at a time and records every request as it arrived.
class OcspStubResponder
{
public:
    struct Reply
    {
        enum Kind
        {
            Send,   // write `bytes`, then close
            Close,  // close without a word
            Silent, // keep the connection open and say nothing until the stub stops
        };
        Kind kind = Send;
        QByteArray bytes;
    };
    // Given the body of one request (the DER OCSP request), what to answer.
    using Handler = std::function<Reply(const QByteArray& body)>;

    OcspStubResponder() = default;
    ~OcspStubResponder();
    OcspStubResponder(const OcspStubResponder&) = delete;
    OcspStubResponder& operator=(const OcspStubResponder&) = delete;

    // Listens on a free port of 127.0.0.1, or of ::1 with `family` AF_INET6; with `tls` set every
    // connection is a TLS server connection of that context (the stub takes a reference).
    bool start(Handler handler, SSL_CTX* tls = nullptr, int family = AF_INET);
    void stop();

    int port() const { return m_port; }
    // Every request received so far: head and body as they came.
    QList<QByteArray> requests() const;
    int connections() const { return m_connections; }

    // "HTTP/1.0 200 OK" with the OCSP content type around the body.
    static Reply httpReply(const QByteArray& body, int status = 200);

private:
    void run();
    void serve(int fd);

    Handler m_handler;
    SSL_CTX* m_tls = nullptr;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_requests;
};

// How the stub builds an answer to a request.
struct OcspAnswer
{
    enum Nonce
    {
        CopyNonce,
        NoNonce,
        WrongNonce,
    };
    int responseStatus = OCSP_RESPONSE_STATUS_SUCCESSFUL;
    bool withBasicResponse = true; // false: "successful" without any response bytes
    X509* signer = nullptr;
    EVP_PKEY* signerKey = nullptr;
    bool includeSigner = true;
    Nonce nonce = CopyNonce;
    bool otherCertificate = false; // the status names another serial number
    int certificateStatus = V_OCSP_CERTSTATUS_GOOD;
    long thisUpdateSeconds = -60;  // from now
    long nextUpdateSeconds = 3600; // from now; LONG_MIN for none
};

// The DER OCSPResponse for a DER OCSPRequest; empty when the request does not decode.
QByteArray makeOcspAnswer(const QByteArray& requestDer, const OcspAnswer& answer);
