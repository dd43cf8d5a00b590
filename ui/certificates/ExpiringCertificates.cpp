#include "ui/certificates/ExpiringCertificates.h"

#include "crypto/QCertificate.h"
#include "crypto/QOSManager.h"
#include "crypto/QSystemCertificate.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "foundation/UserSettings.h"

ExpiringCertificates::ExpiringCertificates(TokenCertificateLookup* tokenCache)
{
    read(tokenCache, nullptr);
}

ExpiringCertificates::ExpiringCertificates(TokenCertificateLookup* tokenCache, QString* reportedKeys)
{
    read(tokenCache, reportedKeys);
}

ExpiringCertificates::~ExpiringCertificates() = default;

void ExpiringCertificates::read(TokenCertificateLookup* tokenCache, QString* reportedKeys)
{
    LOG_DEBUG << "Starting check expiration of all certificates.";
    const QString silenced = getUserSetting(QStringLiteral("System/IgnoredCertificates"));
    QList<QSystemCertificate*> all;
    QOSManager::enumerateSystemCertificates(all, tokenCache);
    for (QSystemCertificate* listed : qAsConst(all)) {
        std::unique_ptr<QSystemCertificate> record(listed);
        const QString key = ignoreKey(*record);
        const bool known = silenced.contains(key) || (reportedKeys != nullptr && reportedKeys->contains(key));
        if (known) {
            ++m_alreadyKnown;
        }
        const int days = record->certificate->daysToExpire();
        LOG_TRACE << "Certificate - " << record->certificate->subjectCommonName();
        LOG_TRACE << "days to expire - " << days;
        if (days >= WarningDays) {
            continue;
        }
        if (reportedKeys == nullptr) {
            // Without a record of this run's reports the silenced certificates stay silent.
            if (silenced.contains(key)) {
                continue;
            }
        } else if (!reportedKeys->contains(key)) {
            reportedKeys->append(key);
        }
        m_certificates.append(record.get());
        m_owned.push_back(std::move(record));
    }
    if (reportedKeys == nullptr) {
        m_alreadyKnown = 0;
    }
}

QString ExpiringCertificates::ignoreKey(const QSystemCertificate& record)
{
    // Taken from the certificate itself, not from the record's digest field.
    return QLatin1Char('$') + toColonHex(record.certificate->digest(1));
}
