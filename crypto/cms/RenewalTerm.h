#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class QSystemCertificate;

// The renewal term signed by the holder of the digital ID being renewed: a CMS SignedData that
// carries the term's text (attached), one SHA-256-with-RSA signer with the CAdES attributes of the
// renewal signature policy, and the signer's certificate. The result is the DER of its ContentInfo,
// which the renewal flow sends Base64-encoded to the enrolment server.
//
// Every failure comes back as the message to show the user; the flow then ends.
class RenewalTerm
{
public:
    // What a key gives back: the signature, or the message that explains why it could not sign.
    // An empty signature without a message is a signature that failed.
    struct Signature
    {
        std::string bytes;
        QString error;
    };
    using Signer = std::function<Signature(const std::string& dataToSign)>;

    struct Result
    {
        QByteArray contentInfo;
        QString error;
        bool ok() const { return error.isEmpty(); }
    };

    // Signs the term's text (its UTF-8 bytes, not decoded) with the key behind `sign`, the
    // certificate's DER going into the signer and the certificates. The signature policy's values
    // are checked first: without them nothing is signed. `source` names the key's origin in the log.
    static Result sign(const QString& term, const QByteArray& certificate, const Signer& sign,
                       const char* source);

    // The key of a digital ID in the user's or the machine's "MY" store.
    static Result signInStore(const QString& term, const QSystemCertificate& digitalId);

    // The message for a store signing code other than 0.
    static QString storeSigningMessage(std::uint32_t code);
};
