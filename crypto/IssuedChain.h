#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>

// The chain of a certificate that an enrolment server issued, built from the certificates it sent
// with it: from the issued certificate up to a self-signed root, each one signed by the next. What
// the server sent besides (a CA certificate that issued none of them) is no part of it, so a store
// that keeps only the chain never takes in a trust anchor the answer had no reason to carry.
class IssuedChain
{
public:
    // Builds the chain of `endUser` (DER) from `sent` (DER; what does not parse is passed over),
    // anchored at a self-signed certificate among them. 0, with `chain` holding the CA
    // certificates of the chain from the issuer up to the root; otherwise the verification code
    // that stopped it (NothingToProcess when `endUser` cannot be read) and `chain` empty.
    static std::uint32_t build(const QByteArray& endUser, const QList<QByteArray>& sent, QList<QByteArray>* chain);
};
