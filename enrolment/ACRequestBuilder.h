#pragma once

#include <QByteArray>
#include <QString>

// Writes the attribute-certificate service's one request: a bare SOAP envelope (no declaration,
// header or statement) with the request ID and its password, both Base64 of UTF-8.
class ACRequestBuilder
{
public:
    // The body carries the password: the caller holds its one copy.
    QByteArray buildObterCertsAttr(const QString& requestId, const QString& password);
};
