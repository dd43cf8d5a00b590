/*
 * Builds certificate records and keeps lists of them free of duplicate DER encodings.
 * addUniqueCertificate scans the whole list for each new record. UniqueCertificateList indexes the
 * list once by digest and then compares only against records with the same digest. Both append a
 * record that has no certificate without checking it.
 */
#include "crypto/QSystemCertificate.h"

#include "foundation/AppResult.h"
#include "foundation/Logger.h"
#include "foundation/TraceScope.h"

namespace {

const int metaTypeId = qRegisterMetaType<QSystemCertificate*>("QSystemCertificate*");

} // namespace

QSystemCertificate::QSystemCertificate() : certificate(std::make_unique<QCertificate>()) {}

QSystemCertificate::~QSystemCertificate() = default;

QByteArray QSystemCertificate::getSystemStore() const
{
    TRACE_SCOPE(ModeExpert);
    // An empty but non-null store name comes back as a null QByteArray.
    return systemStore.isEmpty() ? QByteArray() : systemStore;
}

std::uint32_t addUniqueCertificate(QList<QSystemCertificate*>& list, QSystemCertificate* record)
{
    TRACE_SCOPE(ModeExtensive);
    if (record == nullptr) {
        scope.result = 0;
        return 0;
    }
    if (record->certificate) {
        const QByteArray der = record->certificate->data();
        // Null entries and records without a certificate never match.
        for (const QSystemCertificate* listed : qAsConst(list)) {
            if (listed != nullptr && listed->certificate && listed->certificate->data() == der) {
                scope.result = static_cast<int>(AlreadyExists);
                return AlreadyExists;
            }
        }
    }
    list.append(record);
    scope.result = 0;
    return 0;
}

UniqueCertificateList::UniqueCertificateList(QList<QSystemCertificate*>& list) : m_list(list)
{
    for (const QSystemCertificate* listed : qAsConst(m_list)) {
        if (listed != nullptr && listed->certificate) {
            // Only records with a certificate are indexed, so add() may dereference the
            // certificate of every indexed entry.
            m_byDigest.insert(keyOf(*listed), listed);
        }
    }
}

QByteArray UniqueCertificateList::keyOf(const QSystemCertificate& record)
{
    // The digest the record holds is that of the same DER encoding.
    return record.digest.isEmpty() ? record.certificate->digest(1) : record.digest;
}

std::uint32_t UniqueCertificateList::add(QSystemCertificate* record)
{
    TRACE_SCOPE(ModeExtensive);
    if (record == nullptr) {
        scope.result = 0;
        return 0;
    }
    if (record->certificate) {
        const QByteArray key = keyOf(*record);
        const auto sameDigest = m_byDigest.equal_range(key);
        // A digest match is confirmed on the full DER encoding, so two certificates with the same
        // digest are still told apart.
        if (sameDigest.first != sameDigest.second) {
            const QByteArray der = record->certificate->data();
            for (auto listed = sameDigest.first; listed != sameDigest.second; ++listed) {
                if ((*listed)->certificate->data() == der) {
                    scope.result = static_cast<int>(AlreadyExists);
                    return AlreadyExists;
                }
            }
        }
        m_byDigest.insert(key, record);
    }
    // A record without a certificate also reaches this point and is appended unindexed, without
    // any check.
    m_list.append(record);
    scope.result = 0;
    return 0;
}

std::uint32_t addUniqueACertificateIssuer(QList<QSystemCertificate*>& list, QSystemCertificate* record)
{
    return addUniqueCertificate(list, record);
}
