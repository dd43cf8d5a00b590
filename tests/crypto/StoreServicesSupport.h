#pragma once

#include "StoreTestSupport.h"
#include "crypto/QSystemCertificate.h"
#include "crypto/TokenCertificateLookup.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

// Helpers of the store-service tests: a token cache stand-in, the log as a file, and conversions.
namespace storeservices {

// Stands in for the token manager's certificate cache.
class FakeTokenCache : public TokenCertificateLookup
{
public:
    QSystemCertificate& add(const QByteArray& digest);
    QSharedPointer<QSystemCertificate> findCertificate(QByteArray sha1) override;
    int lookups = 0;

private:
    std::vector<QSharedPointer<QSystemCertificate>> m_records;
};

// Opens the log at DEBUG into a file of the store root; the lines written since are read back.
class LogCapture
{
public:
    explicit LogCapture(const storetest::StoreRoot& root);
    ~LogCapture();
    QString text() const;
    // True when a line of that level holds the text.
    bool hasLine(const QString& level, const QString& text) const;

private:
    QString m_path;
};

QByteArray bytes(const std::string& text);
QByteArray sha1Of(const std::string& fixture);
QByteArray derOf(const std::string& fixture);

// Deletes the records when it goes.
struct RecordList
{
    ~RecordList() { qDeleteAll(list); }
    QList<QSystemCertificate*> list;
};

} // namespace storeservices
