#pragma once

#include <QByteArray>
#include <QString>

// The signature policy that renewal terms are signed under. Its OID is fixed; the SHA-256 digest
// of the policy document and the document's URL are published by the policy's owner and come from
// the configuration, checked each time they are read.
class SignaturePolicy
{
public:
    // 64 hexadecimal digits.
    static constexpr char DigestKey[] = "Renewal/PolicyDigest";
    // Printable ASCII without blanks (it is written as an IA5String).
    static constexpr char UrlKey[] = "Renewal/PolicyURL";

    // Fills policy from the configuration. Returns an empty text when both values are usable,
    // otherwise a message that names the key at fault; policy is then left unchanged.
    static QString read(SignaturePolicy& policy);

    QByteArray digest; // 32 octets
    QByteArray url;
};
