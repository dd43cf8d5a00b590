#pragma once

#include <QByteArray>

class QSystemCertificate;

// What the store services need of the token layer: its cache of the certificates on the present
// tokens, looked up by SHA-1. The token manager implements it; the store services only read.
class TokenCertificateLookup
{
public:
    virtual ~TokenCertificateLookup() = default;

    // The first cached record whose digest equals `sha1` byte for byte, or null. The cache keeps
    // the record: callers copy what they need and never free it.
    virtual QSystemCertificate* findCertificate(QByteArray sha1) = 0;
};
