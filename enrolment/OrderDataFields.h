#pragma once

#include <QString>
#include <QStringList>

// Names of the order fields that steer the enrolment and renewal flows, and the values they are
// compared with. Field names are looked up ignoring case; values are compared exactly.
namespace OrderDataFields {

inline const QString ProductionStatus = QStringLiteral("ncaProductionstatus");
inline const QString CommonName = QStringLiteral("CN");
inline const QString CertType = QStringLiteral("certType");
inline const QString KeyStore = QStringLiteral("ncaKeystore");
inline const QString KeySize = QStringLiteral("ncaKeySize");
inline const QString KeyPairId = QStringLiteral("ncaKeyPairId");
inline const QString IsRenewal = QStringLiteral("ncaIsRenewal");
inline const QString Email = QStringLiteral("email");
inline const QString HardwareKeyStore = QStringLiteral("HW_KEYSTORE");
inline const QString SoftwareKeyStore = QStringLiteral("SW_KEYSTORE");
inline const QString True = QStringLiteral("true");

// The order values the flows read by name. Two order rows that name one of them in their own
// attribute and give two values cannot be read either way; any other name may repeat.
inline const QStringList Read{CommonName,       Email,   CertType,  KeyStore,
                              ProductionStatus, KeySize, IsRenewal, KeyPairId};

} // namespace OrderDataFields
