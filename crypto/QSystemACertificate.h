#pragma once

#include "crypto/QACertificate.h"
#include "crypto/QCertificate.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <memory>

// An attribute certificate as found on a token, carried from the main window to the viewer by
// pointer (meta type "QSystemACertificate*"). Its creator deletes it; the viewer only borrows it.
class QSystemACertificate
{
public:
    QSystemACertificate();
    ~QSystemACertificate();
    QSystemACertificate(const QSystemACertificate&) = delete;
    QSystemACertificate& operator=(const QSystemACertificate&) = delete;

    // Owned by the record; created empty.
    const std::unique_ptr<QCertificate> certificate;
    const std::unique_ptr<QACertificate> attributeCertificate;
    // SHA-1 of the attribute certificate, set by the creator.
    QByteArray digest;
    QString label;
    bool hasCapiPrivateKey = false;
    QString tokenLabel;
    std::uint32_t tokenFlags = 0;
    std::uint32_t slotId = 0;
    bool isCA = false;
};

Q_DECLARE_METATYPE(QSystemACertificate*)
