#pragma once

#include <QByteArray>
#include <QIODevice>

// The body of a request as the network stack reads it: read where it lies, each byte handed out
// once. Qt's HTTP client sends a request again, on a new connection and up to three times, when the
// server closes the connection before any answer came; it first asks the body to start over. This
// device refuses once anything of the body has been read, so the request ends with
// ContentReSendError instead of reaching the server a second time: an enrolment request acts on the
// server (a certificate issued, a key pair associated), and whether the server acted on the first
// one is unknown. The body is not copied; it must outlive the device.
class SendOnceDevice : public QIODevice
{
    Q_OBJECT

public:
    SendOnceDevice(const QByteArray* body, QObject* parent);

    bool isSequential() const override { return false; }
    qint64 size() const override;
    // Only while nothing has been read, or to where reading stands.
    bool seek(qint64 position) override;
    bool reset() override;

    // True once the network stack asked to read the body a second time and was refused.
    bool refusedToRepeat() const { return m_refusedToRepeat; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    const QByteArray* m_body;
    // How far the body has been handed out.
    qint64 m_handedOut = 0;
    bool m_refusedToRepeat = false;
};
