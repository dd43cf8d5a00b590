/*
 * Hands a request body out of a caller-owned QByteArray and records the furthest byte read. seek
 * uses that mark to refuse any rewind once reading has begun.
 */
#include "enrolment/SendOnceDevice.h"

#include "foundation/LogMessage.h"

#include <algorithm>
#include <cstring>

SendOnceDevice::SendOnceDevice(const QByteArray* body, QObject* parent) : QIODevice(parent), m_body(body)
{
}

qint64 SendOnceDevice::size() const
{
    return m_body->size();
}

bool SendOnceDevice::seek(qint64 position)
{
    // With 100 bytes handed out, seek(100) still passes, but seek(0) from reset() fails. Only the
    // first refusal is logged.
    if (m_handedOut > 0 && position != m_handedOut) {
        if (!m_refusedToRepeat) {
            LOG_WARN << "The connection ended before the server answered; the request is not sent again.";
        }
        m_refusedToRepeat = true;
        return false;
    }
    return QIODevice::seek(position);
}

bool SendOnceDevice::reset()
{
    return seek(0);
}

qint64 SendOnceDevice::readData(char* data, qint64 maxSize)
{
    const qint64 start = pos();
    const qint64 count = std::min(maxSize, size() - start);
    if (count <= 0) {
        return 0;
    }
    std::memcpy(data, m_body->constData() + start, static_cast<size_t>(count));
    // max keeps the furthest point reached, even if reading restarts lower.
    m_handedOut = std::max(m_handedOut, start + count);
    return count;
}

qint64 SendOnceDevice::writeData(const char*, qint64)
{
    return -1;
}
