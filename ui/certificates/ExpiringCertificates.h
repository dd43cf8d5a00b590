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
//     ExpiringCertificates expiring(readDigitalIDs());
//     if (expiring.certificates()->isEmpty())
//         QMessageDialog::showInformation(tr("No Digital ID about to expire in the next 30 days."), ...);
//     else
//         QCheckCertificatesDialog dialog(manager, expiring.certificates(), expiring.silencedCount(), window);
class ExpiringCertificates
{
public:
    static constexpr int WarningDays = 30;

    // The check the user asks for, reading the stores and the setting now: every certificate with
    // fewer than 30 whole days left is listed, silenced ones too. `tokenCache` (may be null) gives
    // token certificates their token's label and slot.
    explicit ExpiringCertificates(TokenCertificateLookup* tokenCache);
    // The same check over the records of the personal stores read already
    // (SystemCertificateRecords::read), so that the caller reads the stores where it chooses.
    explicit ExpiringCertificates(const QVector<QSharedPointer<QSystemCertificate>>& records);
    ~ExpiringCertificates();
    ExpiringCertificates(const ExpiringCertificates&) = delete;
    ExpiringCertificates& operator=(const ExpiringCertificates&) = delete;

    // In store order. Not const: the expiry dialog takes it in this form.
    QList<QSystemCertificate*>* certificates() { return &m_certificates; }

    // How many of the listed certificates the setting holds as silenced when the check ran: the
    // warning's box starts ticked when that is all of them. Only the setting counts, so the box
    // shows what is stored, in every check of a run and after a restart alike.
    int silencedCount() const { return m_silencedCount; }

    // "$" and the certificate's SHA-1 in colon hexadecimal, as the setting holds it.
    static QString ignoreKey(const QSystemCertificate& record);

private:
    void check(const QVector<QSharedPointer<QSystemCertificate>>& records);

    QVector<QSharedPointer<QSystemCertificate>> m_owned;
    QList<QSystemCertificate*> m_certificates;
    int m_silencedCount = 0;
};
