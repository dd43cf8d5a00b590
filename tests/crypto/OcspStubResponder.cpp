/*
 * A loopback stub OCSP responder for tests, plus a helper that builds DER OCSP answers. start
 * binds a listening socket to the loopback address on a port the kernel picks, then a background
 * thread accepts one connection at a time. It reads an HTTP request until the head and its
 * Content-Length body arrive, records the raw request under the mutex, and passes the body to the
 * handler, whose Reply decides whether to send bytes, close, or hold the connection open. The
 * m_stopping flag is shared between that thread and stop(). makeOcspAnswer answers for the CertID
 * found in the first request entry.
 */
#include "tests/crypto/OcspStubResponder.h"

#include "common/OpenSslPtr.h"
#include "crypto/OcspPtr.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

// Poll slice length: every wait loop rechecks m_stopping at least this often, which bounds how
// long stop() blocks on the join.
constexpr int PollMilliseconds = 50;
// A connection that sends no complete request within this time is dropped.
constexpr auto RequestLimit = std::chrono::seconds(10);

// Lets SslPtr release SSL objects with SSL_free.
struct SslDeleter
{
    void operator()(SSL* p) const { SSL_free(p); }
};
using SslPtr = std::unique_ptr<SSL, SslDeleter>;

// One accepted connection, plain or TLS, on a non-blocking socket.
class Connection
{
public:
    // With a TLS context, the SSL object is bound to the accepted fd and put in server mode;
    // without one, all I/O goes straight to the socket. m_stopping is held by reference so a
    // connection that is waiting notices stop().
    Connection(int fd, SSL_CTX* tls, const std::atomic<bool>& stopping) : m_fd(fd), m_stopping(stopping)
    {
        if (tls != nullptr) {
            m_ssl.reset(SSL_new(tls));
            SSL_set_fd(m_ssl.get(), fd);
            SSL_set_accept_state(m_ssl.get());
        }
    }

    // Waits until the socket is ready; false once the stub stops or the deadline passed.
    bool wait(short events, std::chrono::steady_clock::time_point deadline) const
    {
        // Polls in short slices rather than until the deadline, so that a stop request ends the
        // wait within one slice.
        while (!m_stopping && std::chrono::steady_clock::now() < deadline) {
            pollfd entry{m_fd, events, 0};
            if (::poll(&entry, 1, PollMilliseconds) > 0) {
                return true;
            }
        }
        return false;
    }

    // >0 bytes read, 0 closed or failed, -1 nothing yet.
    int readSome(char* buffer, int size)
    {
        // On a plain socket, EAGAIN means nothing yet (-1); a peer close (0) and any other error
        // both map to 0.
        if (!m_ssl) {
            const ssize_t got = ::recv(m_fd, buffer, static_cast<size_t>(size), 0);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return -1;
            }
            return got < 0 ? 0 : static_cast<int>(got);
        }
        const int got = SSL_read(m_ssl.get(), buffer, size);
        if (got > 0) {
            return got;
        }
        const int error = SSL_get_error(m_ssl.get(), got);
        // A TLS read can need the socket writable first, so WANT_WRITE also counts as nothing yet.
        return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? -1 : 0;
    }

    // Without TLS there is nothing to negotiate. Each WANT result waits for the matching direction
    // before SSL_accept is retried, until the deadline.
    bool handshake(std::chrono::steady_clock::time_point deadline)
    {
        if (!m_ssl) {
            return true;
        }
        for (;;) {
            const int done = SSL_accept(m_ssl.get());
            if (done == 1) {
                return true;
            }
            const int error = SSL_get_error(m_ssl.get(), done);
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
                return false;
            }
            if (!wait(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline)) {
                return false;
            }
        }
    }

    // Sends until every byte is out; a zero or failed write waits for POLLOUT and gives up
    // silently after 10 seconds or on stop. With TLS, it finishes with SSL_shutdown.
    void writeAll(const QByteArray& bytes)
    {
        int sent = 0;
        const auto deadline = std::chrono::steady_clock::now() + RequestLimit;
        while (sent < bytes.size()) {
            const int rest = bytes.size() - sent;
            int written = 0;
            if (m_ssl) {
                written = SSL_write(m_ssl.get(), bytes.constData() + sent, rest);
            } else {
                // MSG_NOSIGNAL keeps a client that already closed from raising SIGPIPE in the test
                // process.
                written = static_cast<int>(
                    ::send(m_fd, bytes.constData() + sent, static_cast<size_t>(rest), MSG_NOSIGNAL));
            }
            if (written > 0) {
                sent += written;
                continue;
            }
            if (!wait(POLLOUT, deadline)) {
                return;
            }
        }
        if (m_ssl) {
            SSL_shutdown(m_ssl.get());
        }
    }

private:
    int m_fd;
    const std::atomic<bool>& m_stopping;
    SslPtr m_ssl;
};

// Case-insensitive header lookup; a missing or unparsable value gives 0. The prefix is 15
// characters (sizeof counts the terminator), so "Content-Length: 87" yields 87.
int contentLength(const QByteArray& head)
{
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.toLower().startsWith("content-length:")) {
            return trimmed.mid(int(sizeof "content-length:") - 1).trimmed().toInt();
        }
    }
    return 0;
}

} // namespace

OcspStubResponder::~OcspStubResponder()
{
    stop();
}

bool OcspStubResponder::start(Handler handler, SSL_CTX* tls, int family)
{
    // Stops any earlier run first, so calling start twice restarts cleanly; the TLS context gets
    // its own reference, which stop() releases.
    stop();
    m_handler = std::move(handler);
    if (tls != nullptr) {
        SSL_CTX_up_ref(tls);
        m_tls = tls;
    }
    m_listener = ::socket(family, SOCK_STREAM, 0);
    if (m_listener < 0) {
        return false;
    }
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_loopback;
        length = sizeof(sockaddr_in6);
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(sockaddr_in);
    }
    // The port in the zeroed address is 0, so bind takes a free port, and getsockname reads the
    // chosen one back into address.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    m_port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                      : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    // Must be reset before the thread starts, or run() would exit at once after an earlier stop().
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void OcspStubResponder::stop()
{
    // The flag is set first, and the thread is joined before the listener closes, so run() never
    // polls a closed descriptor.
    m_stopping = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_listener >= 0) {
        ::close(m_listener);
        m_listener = -1;
    }
    if (m_tls != nullptr) {
        SSL_CTX_free(m_tls);
        m_tls = nullptr;
    }
}

QList<QByteArray> OcspStubResponder::requests() const
{
    // Copied under the lock because the server thread appends concurrently.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

OcspStubResponder::Reply OcspStubResponder::httpReply(const QByteArray& body, int status)
{
    Reply reply;
    // Status 200 gets " OK" and any other gets " Error"; a 5-byte body with 500 gives "HTTP/1.0
    // 500 Error", then "Content-Length: 5", a blank line and the body.
    reply.bytes =
        "HTTP/1.0 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error") +
        "\r\nContent-Type: application/ocsp-response\r\nContent-Length: " + QByteArray::number(body.size()) +
        "\r\n\r\n" + body;
    return reply;
}

void OcspStubResponder::run()
{
    // Connections are served one by one on this thread, so a slow client delays the next until its
    // own time limit.
    while (!m_stopping) {
        pollfd entry{m_listener, POLLIN, 0};
        if (::poll(&entry, 1, PollMilliseconds) <= 0) {
            continue;
        }
        const int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        ++m_connections;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        serve(fd);
        ::close(fd);
    }
}

void OcspStubResponder::serve(int fd)
{
    Connection connection(fd, m_tls, m_stopping);
    const auto deadline = std::chrono::steady_clock::now() + RequestLimit;
    if (!connection.handshake(deadline)) {
        ERR_clear_error();
        return;
    }
    QByteArray received;
    int headEnd = -1;
    int wanted = -1;
    char buffer[4096];
    // Reads until the expected size is known and reached: a head ending at index 100 with
    // Content-Length 50 gives wanted = 100 + 4 + 50 = 154. A peer close, error, deadline or stop
    // ends the loop early.
    while (wanted < 0 || received.size() < wanted) {
        const int got = connection.readSome(buffer, sizeof buffer);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (!connection.wait(POLLIN, deadline)) {
                break;
            }
            continue;
        }
        received.append(buffer, got);
        if (headEnd < 0 && (headEnd = received.indexOf("\r\n\r\n")) >= 0) {
            wanted = headEnd + 4 + contentLength(received.left(headEnd));
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The raw request, head included, is recorded even when it is incomplete.
        m_requests << received;
    }
    // Without a complete head the handler gets an empty body.
    const QByteArray body = headEnd < 0 ? QByteArray() : received.mid(headEnd + 4);
    // No handler means the connection is simply closed.
    const Reply reply = m_handler ? m_handler(body) : Reply{Reply::Close, {}};
    switch (reply.kind) {
    case Reply::Send:
        connection.writeAll(reply.bytes);
        break;
    case Reply::Close:
        break;
    case Reply::Silent:
        // Until the stub stops; the client is the one that has to give up.
        while (!m_stopping) {
            // Reads and discards input until stop or until the peer closes.
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, PollMilliseconds) > 0 && connection.readSome(buffer, sizeof buffer) == 0) {
                break;
            }
        }
        break;
    }
    // Clears this thread's OpenSSL error queue so errors from one connection do not carry over to
    // the next.
    ERR_clear_error();
}

QByteArray makeOcspAnswer(const QByteArray& requestDer, const OcspAnswer& answer)
{
    // A non-successful status, or one without a basic response, is encoded as a bare status; a
    // failed encoding gives an empty array through qMax.
    if (answer.responseStatus != OCSP_RESPONSE_STATUS_SUCCESSFUL || !answer.withBasicResponse) {
        OcspResponsePtr response(OCSP_response_create(answer.responseStatus, nullptr));
        unsigned char* der = nullptr;
        const int length = i2d_OCSP_RESPONSE(response.get(), &der);
        const QByteArray bytes(reinterpret_cast<const char*>(der), qMax(0, length));
        OPENSSL_free(der);
        return bytes;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(requestDer.constData());
    OcspRequestPtr request(d2i_OCSP_REQUEST(nullptr, &in, requestDer.size()));
    // An unparsable request, or one with no entries, gives an empty answer.
    if (!request || OCSP_request_onereq_count(request.get()) < 1) {
        return {};
    }
    // The answer repeats the client's first CertID; with otherCertificate the serial in this copy
    // is replaced by a fixed one, so the answer names a different certificate.
    OcspCertIdPtr id(OCSP_CERTID_dup(OCSP_onereq_get0_id(OCSP_request_onereq_get0(request.get(), 0))));
    if (answer.otherCertificate) {
        ASN1_INTEGER* serial = nullptr;
        OCSP_id_get0_info(nullptr, nullptr, nullptr, &serial, id.get());
        ASN1_INTEGER_set(serial, 0x7777);
    }
    OcspBasicResponsePtr basic(OCSP_BASICRESP_new());
    // Update times are offsets in seconds from now, and LONG_MIN leaves nextUpdate out; the
    // revocation time is one day (86400 seconds) ago and is used only for a revoked status.
    std::unique_ptr<ASN1_TIME, OpenSslDeleter> thisUpdate(X509_gmtime_adj(nullptr, answer.thisUpdateSeconds));
    std::unique_ptr<ASN1_TIME, OpenSslDeleter> nextUpdate(
        answer.nextUpdateSeconds == LONG_MIN ? nullptr : X509_gmtime_adj(nullptr, answer.nextUpdateSeconds));
    std::unique_ptr<ASN1_TIME, OpenSslDeleter> revokedAt(X509_gmtime_adj(nullptr, -86400));
    const bool revoked = answer.certificateStatus == V_OCSP_CERTSTATUS_REVOKED;
    OCSP_basic_add1_status(basic.get(), id.get(), answer.certificateStatus,
                           revoked ? OCSP_REVOKED_STATUS_KEYCOMPROMISE : -1,
                           revoked ? revokedAt.get() : nullptr, thisUpdate.get(), nextUpdate.get());
    // CopyNonce echoes the request's nonce, WrongNonce adds 16 random bytes that will not match,
    // and any other choice adds no nonce.
    if (answer.nonce == OcspAnswer::CopyNonce) {
        OCSP_copy_nonce(basic.get(), request.get());
    } else if (answer.nonce == OcspAnswer::WrongNonce) {
        unsigned char other[16];
        RAND_bytes(other, sizeof other);
        OCSP_basic_add1_nonce(basic.get(), other, sizeof other);
    }
    // Signed with SHA-256; OCSP_NOCERTS leaves the signer certificate out of the answer, so the
    // client has to find it by other means.
    OCSP_basic_sign(basic.get(), answer.signer, answer.signerKey, EVP_sha256(), nullptr,
                    answer.includeSigner ? 0 : OCSP_NOCERTS);
    OcspResponsePtr response(OCSP_response_create(OCSP_RESPONSE_STATUS_SUCCESSFUL, basic.get()));
    unsigned char* der = nullptr;
    const int length = i2d_OCSP_RESPONSE(response.get(), &der);
    const QByteArray bytes(reinterpret_cast<const char*>(der), qMax(0, length));
    OPENSSL_free(der);
    return bytes;
}
