#include "ui/certificates/ExpiringCertificates.h"

#include "crypto/QCertificate.h"
#include "crypto/QOSManager.h"
#include "crypto/QSystemCertificate.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "foundation/UserSettings.h"

ExpiringCertificates::ExpiringCertificates(TokenCertificateLookup* tokenCache)
{
    LOG_DEBUG << "Starting check expiration of all certificates.";
    const QString silenced = getUserSetting(QStringLiteral("System/IgnoredCertificates"));
    QList<QSystemCertificate*> all;
    QOSManager::enumerateSystemCertificates(all, tokenCache);
    for (QSystemCertificate* listed : qAsConst(all)) {
        std::unique_ptr<QSystemCertificate> record(listed);
        const int days = record->certificate->daysToExpire();
        LOG_TRACE << "Certificate - " << record->certificate->subjectCommonName();
        LOG_TRACE << "days to expire - " << days;
        if (days < WarningDays && !silenced.contains(ignoreKey(*record))) {
            m_certificates.append(record.get());
            m_owned.push_back(std::move(record));
        }
    }
}

ExpiringCertificates::~ExpiringCertificates() = default;

QString ExpiringCertificates::ignoreKey(const QSystemCertificate& record)
{
    // Taken from the certificate itself, not from the record's digest field.
    return QLatin1Char('$') + toColonHex(record.certificate->digest(1));
}
