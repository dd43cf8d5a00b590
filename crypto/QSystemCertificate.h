#pragma once

#include "crypto/QCertificate.h"

#include <QByteArray>
#include <QList>
#include <QMultiHash>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <memory>

// A certificate as found in a system store or on a token, with what the lists and dialogs show of
// it. Passed between threads by pointer (meta type "QSystemCertificate*"); the list that holds a
// record decides who deletes it.
class QSystemCertificate
{
public:
    QSystemCertificate();
    ~QSystemCertificate();
    QSystemCertificate(const QSystemCertificate&) = delete;
    QSystemCertificate& operator=(const QSystemCertificate&) = delete;

    QByteArray getSystemStore() const;

    // Owned by the record; created empty.
    const std::unique_ptr<QCertificate> certificate;
    QByteArray digest;
    QString label;
    bool hasCapiPrivateKey = false;
    QString tokenLabel;
    // 0xFFFFFFFF when the token information could not be read; 0 when not on a token.
    std::uint32_t tokenFlags = 0;
    // 0 when the certificate is not on a token.
    std::uint32_t slotId = 0;
    bool isCA = false;
    // UTF-8 name of the store that holds a CA record.
    QByteArray systemStore;
};

Q_DECLARE_METATYPE(QSystemCertificate*)

// Appends `record` unless the list already holds a record whose certificate has the same DER
// encoding: 0 (the list took the record) or 0x80001005 (list unchanged, the record stays the
// caller's). A null record is not added and gives 0.
std::uint32_t addUniqueCertificate(QList<QSystemCertificate*>& list, QSystemCertificate* record);

// addUniqueCertificate for a list that grows long (a store's certificates): the listed records are
// found by their SHA-1 digests in a hash, so each record costs the same whatever the list's length.
// The rule stays the DER encoding's: a digest that matches is confirmed byte for byte.
class UniqueCertificateList
{
public:
    // Indexes what the list already holds; the list must outlive this object and change only
    // through add() meanwhile.
    explicit UniqueCertificateList(QList<QSystemCertificate*>& list);

    // As addUniqueCertificate: 0 (the list took the record) or 0x80001005.
    std::uint32_t add(QSystemCertificate* record);

private:
    static QByteArray keyOf(const QSystemCertificate& record);

    QList<QSystemCertificate*>& m_list;
    QMultiHash<QByteArray, const QSystemCertificate*> m_byDigest;
};

// The same rule for the issuers gathered for an attribute certificate.
std::uint32_t addUniqueACertificateIssuer(QList<QSystemCertificate*>& list, QSystemCertificate* record);
