#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QSystemCertificate;

// One certificate of the personal stores in summary: its texts, its days to expiry, its key and
// where it lives, made off the GUI thread when the stores are read. The Digital IDs page shows one
// a row, and its commands start from it. The certificate is not kept decoded: its bytes are shared
// with the stores' reading, and record() decodes them when a command needs the certificate itself.
// A list of tens of thousands then holds little more than its texts.
class StoreCertificateSummary
{
public:
    // The SHA-1 digest of the encoded certificate.
    QByteArray digest;
    // The encoded certificate (DER), shared: never changed.
    std::shared_ptr<const std::vector<unsigned char>> encoded;
    // The subject's common names, else its first e-mail address.
    QString issuedTo;
    // The issuer's common name.
    QString issuedBy;
    // The end of its validity in local time (localDateTimeText).
    QString expiration;
    // Days from the listing's day to the last day of validity, in local dates.
    int daysToExpire = 0;
    // A key of this computer is bound to it.
    bool hasCapiPrivateKey = false;
    // The store's own name for it: its label while no token holds it.
    QString storeLabel;

    // Where it lives, as the token-certificate cache says: the token object's label, the token's
    // label, flags and slot; the store's label, an empty token label and zeros when no present
    // token holds it.
    QString label;
    QString tokenLabel;
    std::uint32_t tokenFlags = 0;
    std::uint32_t slotId = 0;

    // Whether a token holds it (slots are numbered from 0: a token certificate also has the token's
    // flags).
    bool onToken() const { return slotId != 0 || tokenFlags != 0; }

    // Takes the place that the cache's record of the certificate gives (null: no token holds it).
    // True when any of label, token label, flags or slot changed.
    bool takePlace(const QSystemCertificate* cached);

    // The certificate decoded, with where it lives: what a viewer or an export starts from. Null
    // when its bytes cannot be read.
    std::unique_ptr<QSystemCertificate> record() const;
};
