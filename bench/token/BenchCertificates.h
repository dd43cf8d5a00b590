#pragma once

#include <QString>

#include <p11-kit/pkcs11.h>

class QPKCSManager;

// Fills a token for the token benchmarks: self-signed certificates under one EC key, each with its
// own name, serial and label ("Bench <n>"), stored as public token objects.
namespace BenchCertificates {

// Stores `count` certificates on the slot's token, logged in with the user PIN. An empty text on
// success, else what failed.
QString store(QPKCSManager& manager, CK_SLOT_ID slot, int count, const QString& userPin);

// Stores `count` public objects the way a token of many digital IDs holds them: certificates, each
// followed by the RSA public key that belongs to it (CKA_ID and CKA_SUBJECT of its certificate, one
// 2048-bit key for all), and a data object when `count` is odd.
QString storeWithKeys(QPKCSManager& manager, CK_SLOT_ID slot, int count, const QString& userPin);

} // namespace BenchCertificates
