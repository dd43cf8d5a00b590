/*
 * Provides the store-service tests with a token cache they control, which answers by exact digest
 * match and counts lookups. Also provides a logger aimed at a scratch file of the store root,
 * which is closed again when the capture object is destroyed, and turns fixture files into byte
 * arrays.
 */
#include "StoreServicesSupport.h"

#include "foundation/Logger.h"

#include <QFile>

#include <gtest/gtest.h>

namespace storeservices {

QSystemCertificate& FakeTokenCache::add(const QByteArray& digest)
{
    // The returned reference stays valid as the vector grows, because the shared pointer owns the
    // record, not the vector slot.
    m_records.push_back(QSharedPointer<QSystemCertificate>::create());
    m_records.back()->digest = digest;
    return *m_records.back();
}

QSharedPointer<QSystemCertificate> FakeTokenCache::findCertificate(QByteArray sha1)
{
    // Every call is counted, including calls that find nothing.
    ++lookups;
    for (const QSharedPointer<QSystemCertificate>& record : m_records) {
        // When digests repeat, the record added first wins.
        if (record->digest == sha1) {
            return record;
        }
    }
    return nullptr;
}

LogCapture::LogCapture(const storetest::StoreRoot& root)
    : m_path(QString::fromStdString(root.scratch("keystead.log")))
{
    EXPECT_EQ(initLogger(ModeBasic | ModeExpert | ModeExtensive, LogToFile, LogDebug, m_path), 0u);
}

LogCapture::~LogCapture()
{
    closeLogger();
}

QString LogCapture::text() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromLatin1(file.readAll());
}

bool LogCapture::hasLine(const QString& level, const QString& text) const
{
    const QString all = this->text();
    for (const QString& line : all.split('\n')) {
        // arg(level, 5) right-aligns the level to width 5, so "INFO" matches "[ INFO]" and "ERROR"
        // matches "[ERROR]".
        if (line.startsWith(QString("[%1]").arg(level, 5)) && line.contains(text)) {
            return true;
        }
    }
    // Reports the whole log as a non-fatal failure, so the caller sees what was written.
    ADD_FAILURE() << "no " << level.toStdString() << " line with " << text.toStdString() << " in\n"
                  << all.toStdString();
    return false;
}

QByteArray bytes(const std::string& text)
{
    return QByteArray(text.data(), static_cast<int>(text.size()));
}

QByteArray sha1Of(const std::string& fixture)
{
    // The .sha1 fixture holds the digest as hex text on one line.
    return QByteArray::fromHex(bytes(storetest::fixtureLine(fixture + ".sha1")));
}

QByteArray derOf(const std::string& fixture)
{
    return bytes(storetest::readFixture(fixture + ".der"));
}

} // namespace storeservices
