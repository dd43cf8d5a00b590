/*
 * Keeps the label and token details shown for a store certificate, and can rebuild a full
 * QSystemCertificate from the certificate's stored encoding.
 */
#include "crypto/StoreCertificateSummary.h"

#include "crypto/CertificateFormat.h"
#include "crypto/QSystemCertificate.h"

// Takes the label and token details from a cached record, or falls back to the store's label with
// no token details; returns true only when something changed.
bool StoreCertificateSummary::takePlace(const QSystemCertificate* cached)
{
    const QString& newLabel = cached != nullptr ? cached->label : storeLabel;
    const QString newTokenLabel = cached != nullptr ? cached->tokenLabel : QString();
    const std::uint32_t newFlags = cached != nullptr ? cached->tokenFlags : 0;
    const std::uint32_t newSlot = cached != nullptr ? cached->slotId : 0;
    if (label == newLabel && tokenLabel == newTokenLabel && tokenFlags == newFlags && slotId == newSlot) {
        return false;
    }
    label = newLabel;
    tokenLabel = newTokenLabel;
    tokenFlags = newFlags;
    slotId = newSlot;
    return true;
}

std::unique_ptr<QSystemCertificate> StoreCertificateSummary::record() const
{
    // Without an encoding, or when the encoding does not decode, the result is null rather than a
    // partly filled record.
    if (!encoded || encoded->empty()) {
        return nullptr;
    }
    auto made = std::make_unique<QSystemCertificate>();
    const QByteArray bytes(reinterpret_cast<const char*>(encoded->data()), static_cast<int>(encoded->size()));
    if (made->certificate->open(bytes, FormatCertificate) != 0) {
        return nullptr;
    }
    made->digest = digest;
    made->label = label;
    made->hasCapiPrivateKey = hasCapiPrivateKey;
    made->tokenLabel = tokenLabel;
    made->tokenFlags = tokenFlags;
    made->slotId = slotId;
    return made;
}
