/*
 * Holds each OCSP request on a semaphore until the GUI thread's timer releases a permit for it,
 * then answers with a signed reply; a request left waiting past the hold limit gets its connection
 * closed without an answer.
 */
#include "tests/ui/certificates/HeldResponder.h"

#include "tests/crypto/OcspTestSupport.h"

namespace {

// Well inside the client's deadline for an answer.
constexpr int HoldLimitMs = 8000;

} // namespace

HeldResponder::HeldResponder(const QString& signerCertificate, const QString& signerKey)
    : m_signer(ocsptest::loadCertificate(signerCertificate)), m_signerKey(ocsptest::loadKey(signerKey))
{
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        // At most one permit per 20 ms tick: with three requests seen and one released, one more
        // is released now and the last on the next tick.
        if (m_stub.requests().size() > m_released) {
            ++m_released;
            m_gate.release();
        }
    });
}

HeldResponder::~HeldResponder()
{
    m_timer.stop();
    // Lets up to 100 handlers still waiting return before the stub stops.
    m_gate.release(100);
    m_stub.stop();
}

bool HeldResponder::start()
{
    const bool started = m_stub.start([this](const QByteArray& body) {
        if (!m_gate.tryAcquire(1, HoldLimitMs)) {
            return OcspStubResponder::Reply{OcspStubResponder::Reply::Close, {}};
        }
        OcspAnswer answer;
        answer.signer = m_signer.get();
        answer.signerKey = m_signerKey.get();
        return OcspStubResponder::httpReply(makeOcspAnswer(body, answer));
    });
    if (started) {
        m_timer.start();
    }
    return started;
}
