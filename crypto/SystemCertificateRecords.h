#pragma once

#include <QSharedPointer>
#include <QVector>

class QSystemCertificate;
class TokenCertificateLookup;

// The records of the personal ("MY") store certificates, each held by a shared pointer: whoever
// keeps a record (a list row, a menu, a running command) keeps it alive, however often the stores
// are read again meanwhile.
class SystemCertificateRecords
{
public:
    // As QOSManager::enumerateSystemCertificates lists them; `tokenCache` may be null.
    static QVector<QSharedPointer<QSystemCertificate>> read(TokenCertificateLookup* tokenCache);
};
