/*
 * Lists the personal store's certificates through QOSManager and wraps each raw record in a
 * QSharedPointer, which from then on owns the record and deletes it.
 */
#include "crypto/SystemCertificateRecords.h"

#include "crypto/QOSManager.h"
#include "crypto/QSystemCertificate.h"

QVector<QSharedPointer<QSystemCertificate>> SystemCertificateRecords::read(TokenCertificateLookup* tokenCache)
{
    QList<QSystemCertificate*> records;
    QOSManager::enumerateSystemCertificates(records, tokenCache);
    QVector<QSharedPointer<QSystemCertificate>> shared;
    shared.reserve(records.size());
    for (QSystemCertificate* record : qAsConst(records)) {
        shared.append(QSharedPointer<QSystemCertificate>(record));
    }
    return shared;
}
