#pragma once

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVector>

class QSystemCertificate;
class TokenCertificateLookup;

// What the expiry check warns about: the certificates of the personal stores (the current user's,
// then the local machine's) with fewer than 30 whole days left, expired ones included. Those the
// user silenced with "Don't show this warning again" (their keys in the user setting
// "System/IgnoredCertificates") are listed all the same; they only start the warning's box ticked.
// The object owns the records; they live as long as it does.
//
// The main window's "Check Expiration" command, with the stores read off the GUI thread:
//     ExpiringCertificates expiring(readDigitalIDs(), &m_reportedExpiryKeys);
//     if (expiring.certificates()->isEmpty())
//         QMessageDialog::showInformation(tr("No Digital ID about to expire in the next 30 days."), ...);
//     else
//         QCheckCertificatesDialog dialog(manager, expiring.certificates(), expiring.alreadyKnown(), window);
class ExpiringCertificates
{
public:
    static constexpr int WarningDays = 30;

    // The check the user asks for, reading the stores and the setting now: every certificate with
    // fewer than 30 whole days left is listed, silenced ones too, and its key is added to
    // `reportedKeys` (the keys this run of the program has reported so far). alreadyKnown() then
    // counts the store's certificates, expiring or not, that were silenced or reported before this
    // check. `tokenCache` (may be null) gives token certificates their token's label and slot.
    ExpiringCertificates(TokenCertificateLookup* tokenCache, QString* reportedKeys);
    // The same check over the records of the personal stores read already
    // (SystemCertificateRecords::read), so that the caller reads the stores where it chooses.
    ExpiringCertificates(const QVector<QSharedPointer<QSystemCertificate>>& records, QString* reportedKeys);
    ~ExpiringCertificates();
    ExpiringCertificates(const ExpiringCertificates&) = delete;
    ExpiringCertificates& operator=(const ExpiringCertificates&) = delete;

    // In store order. Not const: the expiry dialog takes it in this form.
    QList<QSystemCertificate*>* certificates() { return &m_certificates; }

    // What the warning's box starts from: see the constructors.
    int alreadyKnown() const { return m_alreadyKnown; }

    // "$" and the certificate's SHA-1 in colon hexadecimal, as the setting holds it.
    static QString ignoreKey(const QSystemCertificate& record);

private:
    void check(const QVector<QSharedPointer<QSystemCertificate>>& records, QString* reportedKeys);

    QVector<QSharedPointer<QSystemCertificate>> m_owned;
    QList<QSystemCertificate*> m_certificates;
    int m_alreadyKnown = 0;
};
