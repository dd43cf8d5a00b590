// The token-certificate cache of QPKCSManager: the public certificates of the present tokens, kept
// so that the store services and the certificate viewers can answer without a token session.
#include "token/QPKCSManager.h"

#include <algorithm>

#include "crypto/CertificateFormat.h"
#include "crypto/QSystemACertificate.h"
#include "crypto/QSystemCertificate.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "token/AttributeBatchReader.h"
#include "token/ScopedSession.h"
#include "token/SlotEventStatus.h"

namespace {

constexpr int Category = ModeExpert;

// Room for the certificates of real cards, and their labels, in one read.
constexpr int FirstValueSize = 8192;
constexpr int FirstLabelSize = 256;

QByteArray labelText(const QByteArray& bytes)
{
    const int end = bytes.indexOf('\0');
    return end < 0 ? bytes : bytes.left(end);
}

// The records of the slot's public certificates, in the order the token lists them.
QList<QPKCSManager::CachedCertificate> readSlot(QPKCSManager& manager, CK_SLOT_ID slot,
                                                const CK_TOKEN_INFO* given)
{
    QList<QPKCSManager::CachedCertificate> records;
    const ScopedSession session(manager, slot);
    if (!session.isOpen()) {
        return records;
    }
    QVector<CK_OBJECT_HANDLE> handles;
    manager.findObjectsByClass(session.handle(), CKO_CERTIFICATE, true, &handles);
    if (handles.isEmpty()) {
        return records;
    }

    // One read serves every record of this refresh: the token is the same for all of them.
    CK_TOKEN_INFO info = {};
    std::uint32_t tokenFlags = 0xFFFFFFFFU;
    if (given) {
        info = *given;
        tokenFlags = static_cast<std::uint32_t>(info.flags);
    } else if (manager.getTokenInfo(slot, &info) == CKR_OK) {
        tokenFlags = static_cast<std::uint32_t>(info.flags);
    } else {
        info = {};
    }
    const QString tokenLabel =
        tokenFlags == 0xFFFFFFFFU
            ? QString()
            : fromPaddedText(reinterpret_cast<const char*>(info.label), sizeof(info.label));

    // Each certificate's value and label in one call; a label the module does not have still
    // leaves the value readable.
    AttributeBatchReader reader(manager, session.handle(),
                                {{CKA_VALUE, FirstValueSize}, {CKA_LABEL, FirstLabelSize}});
    for (CK_OBJECT_HANDLE handle : handles) {
        reader.read(handle);
        const QByteArray value = reader.value(0);
        const QByteArray label = labelText(reader.value(1));
        if (value.isNull()) {
            continue;
        }
        QPKCSManager::CachedCertificate record(new QSystemCertificate);
        if (value.isEmpty() || record->certificate->open(value, FormatCertificate) != 0) {
            continue;
        }
        record->digest = record->certificate->digest(1);
        record->label = QString::fromUtf8(label);
        record->hasCapiPrivateKey = false;
        record->tokenLabel = tokenLabel;
        record->tokenFlags = tokenFlags;
        record->slotId = static_cast<std::uint32_t>(slot);
        records.append(record);
    }
    return records;
}

bool sameCertificate(const QSystemCertificate& a, const QSystemCertificate& b)
{
    if (!a.digest.isEmpty() && !b.digest.isEmpty()) {
        return a.digest == b.digest;
    }
    return a.certificate->data() == b.certificate->data();
}

// Whether the list already holds a record with the same certificate (by its DER encoding).
bool listed(const QList<QPKCSManager::CachedCertificate>& list, const QSystemCertificate& record)
{
    const QByteArray der = record.certificate->data();
    return std::any_of(list.cbegin(), list.cend(), [&](const QPKCSManager::CachedCertificate& held) {
        return held && held->certificate->data() == der;
    });
}

bool isSelfSigned(const QSystemCertificate& record)
{
    return record.certificate->isCACertificate(record.certificate.get()) == 0;
}

} // namespace

quint32 QPKCSManager::cacheCertificates(CK_SLOT_ID slot, int status, const CK_TOKEN_INFO* tokenInfo)
{
    TRACE_SCOPE(Category);
    const bool read = (status & (SlotTokenInserted | SlotTokenPresent)) != 0;
    const bool drop = read || (status & SlotTokenRemoved) != 0;
    if (!drop) {
        scope.result = 0;
        return 0;
    }

    // The token is read outside the lock, then its records replace the slot's old ones in one step:
    // readers never see the slot half-filled, and two refreshes of one slot never double its records.
    const QList<CachedCertificate> fresh =
        read ? readSlot(*this, slot, tokenInfo) : QList<CachedCertificate>();
    const auto slotId = static_cast<std::uint32_t>(slot);

    std::lock_guard<std::mutex> lock(m_cacheMutex);
    for (int i = m_certificates.size() - 1; i >= 0; --i) {
        if (m_certificates.at(i)->slotId == slotId) {
            m_certificates.removeAt(i);
        }
    }
    int at = 0;
    while (at < m_certificates.size() && m_certificates.at(at)->slotId <= slotId) {
        ++at;
    }
    for (const CachedCertificate& record : fresh) {
        m_certificates.insert(at++, record);
    }
    // The store services look up every store certificate here: by digest, not by a walk.
    m_byDigest.clear();
    for (int i = m_certificates.size() - 1; i >= 0; --i) {
        m_byDigest.insert(m_certificates.at(i)->digest, m_certificates.at(i));
    }
    scope.result = 0;
    return 0;
}

QPKCSManager::CachedCertificate QPKCSManager::findCertificate(QByteArray sha1)
{
    TRACE_SCOPE(ModeExtensive);
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    return m_byDigest.value(sha1);
}

void QPKCSManager::findCACertificate(const QSystemCertificate* certificate,
                                     QList<CachedCertificate>* chain) const
{
    TRACE_SCOPE(Category);
    if (certificate == nullptr || !certificate->certificate || certificate->certificate->isEmpty()) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    // Each step looks through the whole cache, so the token's object order does not matter; a chain
    // can never be longer than the cache, which also ends a loop of cross-signed certificates.
    const QSystemCertificate* current = certificate;
    for (int step = 0; step < m_certificates.size(); ++step) {
        CachedCertificate issuer;
        for (const CachedCertificate& record : m_certificates) {
            if (!sameCertificate(*record, *current) &&
                current->certificate->isCACertificate(record->certificate.get()) == 0) {
                issuer = record;
                break;
            }
        }
        if (!issuer) {
            return;
        }
        if (!listed(*chain, *issuer)) {
            chain->append(issuer);
        }
        if (isSelfSigned(*issuer)) {
            return;
        }
        current = issuer.data();
    }
}

void QPKCSManager::findCACertificateOfACertificate(const QSystemACertificate* attributeCertificate,
                                                   QList<CachedCertificate>* issuers) const
{
    TRACE_SCOPE(Category);
    if (attributeCertificate == nullptr || !attributeCertificate->attributeCertificate ||
        attributeCertificate->attributeCertificate->isNull()) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    for (const CachedCertificate& record : m_certificates) {
        if (!attributeCertificate->digest.isEmpty() && record->digest == attributeCertificate->digest) {
            continue;
        }
        if (attributeCertificate->attributeCertificate->isCACertificate(record->certificate.get()) != 0) {
            continue;
        }
        if (!listed(*issuers, *record)) {
            issuers->append(record);
        }
        return;
    }
}

QList<QPKCSManager::CachedCertificate> QPKCSManager::cachedCertificates() const
{
    // Copied element by element: the caller's list never shares its storage with the cache's, so
    // no thread ever detaches from a list another thread is changing.
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    QList<CachedCertificate> copy;
    copy.reserve(m_certificates.size());
    for (const CachedCertificate& record : m_certificates) {
        copy.append(record);
    }
    return copy;
}

QList<QPKCSManager::CachedCertificate> QPKCSManager::cachedCertificates(CK_SLOT_ID slot) const
{
    const auto slotId = static_cast<std::uint32_t>(slot);
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    QList<CachedCertificate> records;
    for (const CachedCertificate& record : m_certificates) {
        if (record->slotId == slotId) {
            records.append(record);
        }
    }
    return records;
}

quint32 QPKCSManager::deleteCertificate(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE certificate)
{
    TRACE_SCOPE(Category);
    QVector<CK_OBJECT_HANDLE> doomed;
    {
        const SessionLocks::Guard guard = lockSession(session);
        CK_ATTRIBUTE lengths[] = {{CKA_ID, nullptr, 0}, {CKA_SUBJECT, nullptr, 0}};
        const CK_RV rv = C_GetAttributeValue(session, certificate, lengths, 2);
        const bool hasId = rv == CKR_OK && lengths[0].ulValueLen != 0 &&
                           lengths[0].ulValueLen <= 0x7fffffffUL && lengths[1].ulValueLen <= 0x7fffffffUL;
        if (hasId) {
            QByteArray id(static_cast<int>(lengths[0].ulValueLen), '\0');
            QByteArray subject(static_cast<int>(lengths[1].ulValueLen), '\0');
            CK_ATTRIBUTE values[] = {{CKA_ID, id.data(), lengths[0].ulValueLen},
                                     {CKA_SUBJECT, subject.data(), lengths[1].ulValueLen}};
            const CK_ULONG count = subject.isEmpty() ? 1 : 2;
            if (C_GetAttributeValue(session, certificate, values, count) == CKR_OK) {
                findObjects(session, values, count, &doomed);
            }
            // The keys belong to every certificate under their identifier, whatever its subject
            // (an older certificate of the same pair keeps the subject it was issued with).
            CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
            CK_ATTRIBUTE sameId[] = {{CKA_CLASS, &certificateClass, sizeof(certificateClass)}, values[0]};
            QVector<CK_OBJECT_HANDLE> certificates;
            if (doomed.size() > 1 &&
                (findObjects(session, sameId, 2, &certificates) != CKR_OK || certificates.size() >= 2)) {
                doomed = {certificate};
            }
        }
    }
    if (doomed.isEmpty()) {
        doomed = {certificate};
    }

    CK_RV result = CKR_OK;
    for (CK_OBJECT_HANDLE object : doomed) {
        const CK_RV rv = C_DestroyObject(session, object);
        if (rv != CKR_OK) {
            result = rv;
        }
    }
    CK_SLOT_ID slot = 0;
    if (result == CKR_OK && sessionSlotID(session, &slot) == CKR_OK) {
        cacheCertificates(slot, SlotTokenPresent);
    }
    scope.result = static_cast<int>(result);
    return static_cast<quint32>(result);
}
