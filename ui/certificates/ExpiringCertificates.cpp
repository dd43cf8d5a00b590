#include "ui/certificates/ExpiringCertificates.h"

#include "crypto/QCertificate.h"
#include "crypto/QSystemCertificate.h"
#include "crypto/SystemCertificateRecords.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "foundation/UserSettings.h"

#include <QSet>

namespace {

// The keys a text holds, for "contains" tests that cost the same however long the text grows.
// Every key is "$" and a fixed number of characters without a "$", so the text contains a key
// exactly when the key starts at one of the text's "$" signs.
class KeysInText
{
public:
    explicit KeysInText(const QString& text)
    {
        for (int at = text.indexOf(QLatin1Char('$')); at >= 0; at = text.indexOf(QLatin1Char('$'), at + 1)) {
            m_starts.insert(text.mid(at, KeyLength));
        }
    }

    bool contains(const QString& key) const { return m_starts.contains(key); }

private:
    // "$" and 20 bytes as two hexadecimal digits each, with a ":" between bytes.
    static constexpr int KeyLength = 1 + 20 * 3 - 1;

    QSet<QString> m_starts;
};

} // namespace

ExpiringCertificates::ExpiringCertificates(TokenCertificateLookup* tokenCache)
{
    check(SystemCertificateRecords::read(tokenCache));
}

ExpiringCertificates::ExpiringCertificates(const QVector<QSharedPointer<QSystemCertificate>>& records)
{
    check(records);
}

ExpiringCertificates::~ExpiringCertificates() = default;

void ExpiringCertificates::check(const QVector<QSharedPointer<QSystemCertificate>>& records)
{
    LOG_DEBUG << "Starting check expiration of all certificates.";
    const KeysInText silenced(getUserSetting(QStringLiteral("System/IgnoredCertificates")));
    for (const QSharedPointer<QSystemCertificate>& record : records) {
        const int days = record->certificate->daysToExpire();
        LOG_TRACE << "Certificate - " << record->certificate->subjectCommonName();
        LOG_TRACE << "days to expire - " << days;
        if (days >= WarningDays) {
            continue;
        }
        if (silenced.contains(ignoreKey(*record))) {
            ++m_silencedCount;
        }
        m_certificates.append(record.data());
        m_owned.append(record);
    }
}

QString ExpiringCertificates::ignoreKey(const QSystemCertificate& record)
{
    // Taken from the certificate itself, not from the record's digest field.
    return QLatin1Char('$') + toColonHex(record.certificate->digest(1));
}
