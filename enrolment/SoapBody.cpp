/*
 * Builds a request body and its log copy side by side. Every append to the body goes through
 * appendToBody, which copies into a doubled buffer and wipes the old one. Field text is escaped,
 * and it is overwritten after appending when it stays out of the log.
 */
#include "enrolment/SoapBody.h"

#include <algorithm>
#include <utility>

namespace {

// Room for a whole request (a certificate request is the largest part) before the body grows.
constexpr int InitialCapacity = 8192;

} // namespace

SoapBody::SoapBody()
{
    m_body.reserve(InitialCapacity);
}

SoapBody::SoapBody(SoapBody&& other) noexcept
    : m_body(std::exchange(other.m_body, QByteArray())),
      m_logCopy(std::exchange(other.m_logCopy, QByteArray()))
{
}

SoapBody::~SoapBody()
{
    wipe(m_body);
}

void SoapBody::appendToBody(const QByteArray& bytes)
{
    // Suppose size is 8000 with capacity 8192 and 500 bytes arrive. The new buffer reserves 2 ×
    // 8500 = 17000, takes the 8000 bytes, and the old buffer is wiped.
    if (m_body.capacity() - m_body.size() < bytes.size()) {
        QByteArray larger;
        larger.reserve(2 * (m_body.size() + bytes.size()));
        larger.append(m_body);
        wipe(m_body);
        m_body.swap(larger);
    }
    m_body.append(bytes);
}

void SoapBody::appendMarkup(const QByteArray& markup)
{
    appendToBody(markup);
    m_logCopy += markup;
}

void SoapBody::appendField(const char* name, const QByteArray& text, Logging logging)
{
    const QByteArray open = QByteArray("<") + name + ">";
    const QByteArray close = QByteArray("</") + name + ">";
    // escaped returns a new array, so the plain content has its own buffer to wipe.
    QByteArray content = escaped(text);
    appendToBody(open);
    appendToBody(content);
    appendToBody(close);
    if (logging == Logged) {
        m_logCopy += open + content + close;
        return;
    }
    // The log shows the element empty, so its presence stays visible without its content.
    m_logCopy += open + close;
    wipe(content);
}

void SoapBody::appendSecret(const char* name, const QString& secret)
{
    QByteArray utf8 = secret.toUtf8();
    QByteArray text = utf8.toBase64();
    // The UTF-8 and Base64 forms are separate buffers, and each one is wiped once used.
    wipe(utf8);
    appendField(name, text, LeftOutOfLog);
    wipe(text);
}

QByteArray SoapBody::base64Utf8(const QString& text)
{
    return text.toUtf8().toBase64();
}

QByteArray SoapBody::escaped(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void SoapBody::overwrite(QByteArray& bytes)
{
    // data() on a shared array would make a copy and overwrite only that.
    if (bytes.isDetached()) {
        // fill_n keeps the size, so a pointer into the buffer still sees the same length, now
        // holding zeros.
        std::fill_n(bytes.data(), bytes.size(), '\0');
    }
}

void SoapBody::wipe(QByteArray& bytes)
{
    overwrite(bytes);
    bytes.clear();
}
