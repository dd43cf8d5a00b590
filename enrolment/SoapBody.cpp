#include "enrolment/SoapBody.h"

void SoapBody::appendMarkup(const QByteArray& markup)
{
    m_body += markup;
    m_logCopy += markup;
}

void SoapBody::appendField(const char* name, const QByteArray& text, Logging logging)
{
    const QByteArray open = QByteArray("<") + name + ">";
    const QByteArray close = QByteArray("</") + name + ">";
    m_body += open + escaped(text) + close;
    m_logCopy += open + (logging == Logged ? escaped(text) : QByteArray()) + close;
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
