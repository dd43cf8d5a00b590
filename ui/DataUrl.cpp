/*
 * Decodes the payload of a data address and makes a short name for the log from the text before
 * its first comma.
 */
#include "ui/DataUrl.h"

bool DataUrl::isData(const QUrl& name)
{
    return name.scheme() == QLatin1String("data");
}

QByteArray DataUrl::bytes(const QUrl& name)
{
    // Without the scheme, the text begins at the media type.
    const QByteArray text = name.toEncoded(QUrl::RemoveScheme);
    const int comma = text.indexOf(',');
    if (comma < 0) {
        return {};
    }
    const QByteArray payload = QByteArray::fromPercentEncoding(text.mid(comma + 1));
    // The ";base64" test ignores case.
    return text.left(comma).toLower().endsWith(";base64") ? QByteArray::fromBase64(payload) : payload;
}

QString DataUrl::logName(const QUrl& name)
{
    const QByteArray text = name.toEncoded();
    const int comma = text.indexOf(',');
    // With no comma, the first five characters are kept, which for a data address is "data:".
    return QString::fromLatin1(comma < 0 ? text.left(5) : text.left(comma));
}
