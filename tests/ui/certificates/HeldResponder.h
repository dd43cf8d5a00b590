#pragma once

#include <QSemaphore>
#include <QString>
#include <QTimer>
#include <atomic>

#include "common/OpenSslPtr.h"
#include "tests/crypto/OcspStubResponder.h"

// An OCSP responder on 127.0.0.1 that answers "good", signed by the given signer, but holds each
// answer until the GUI thread lets it go: a timer of the GUI thread looks for a waiting request
// every few milliseconds and releases it. So an answer comes only while the GUI thread goes on
// handling events during the exchange; otherwise the responder gives up after a few seconds and
// closes the connection without one.
class HeldResponder
{
public:
    HeldResponder(const QString& signerCertificate, const QString& signerKey);
    ~HeldResponder();
    HeldResponder(const HeldResponder&) = delete;
    HeldResponder& operator=(const HeldResponder&) = delete;

    bool start();
    int port() const { return m_stub.port(); }
    // How many requests the GUI thread let go while they were held.
    int released() const { return m_released; }

private:
    OcspStubResponder m_stub;
    X509Ptr m_signer;
    EvpPkeyPtr m_signerKey;
    QSemaphore m_gate;
    QTimer m_timer;
    std::atomic<int> m_released{0};
};
