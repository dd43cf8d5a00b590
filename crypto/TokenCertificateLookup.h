#pragma once

#include <QByteArray>
#include <QSharedPointer>

class QSystemCertificate;

// What the store services need of the token layer: its cache of the certificates on the present
// tokens, looked up by SHA-1. The token manager implements it; the store services only read.
class TokenCertificateLookup
{
public:
    virtual ~TokenCertificateLookup() = default;

    // The first cached record whose digest equals `sha1` byte for byte, or null. The record is
    // shared, so a refresh of the cache on another thread never frees it under the caller; callers
    // only read it.
    virtual QSharedPointer<QSystemCertificate> findCertificate(QByteArray sha1) = 0;
};
