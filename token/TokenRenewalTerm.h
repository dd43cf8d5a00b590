#pragma once

#include "crypto/cms/RenewalTerm.h"

#include <QString>

#include <p11-kit/pkcs11.h>

class QPKCSManager;

// The renewal term signed with the key of a digital ID on a token: the certificate's value is read
// on the session, the private key with the certificate's CKA_ID signs with SHA-256 and RSA. Every
// call is card input and output: run it off the GUI thread (a TokenCall, or the flow's worker). It
// holds the session's lock throughout.
class TokenRenewalTerm
{
public:
    static RenewalTerm::Result sign(QPKCSManager& manager, CK_SESSION_HANDLE session,
                                    CK_OBJECT_HANDLE certificate, const QString& term);
};
