/*
 * Reads the two signature-policy values from the configuration and checks them: first the digest,
 * then the URL. The first value that fails stops the read and returns a translated message naming
 * its key, with nothing written to policy. Only when both pass are the decoded digest and the URL
 * stored.
 */
#include "crypto/cms/SignaturePolicy.h"

#include "foundation/Configuration.h"

#include <QCoreApplication>

namespace {

bool isDigest(const QString& text)
{
    // 64 hex digits make the 32 octets of a SHA-256 digest.
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Both letter cases are accepted, and fromHex below decodes either.
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

bool isUrl(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        // The range 0x21 to 0x7E excludes spaces and non-ASCII characters, so toLatin1 below loses
        // nothing.
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

} // namespace

QString SignaturePolicy::read(SignaturePolicy& policy)
{
    // Whitespace around the value is trimmed away.
    const QString digest = getConfigurationValue(QLatin1String(DigestKey)).trimmed();
    if (!isDigest(digest)) {
        return QCoreApplication::translate("SignaturePolicy",
                                           "The renewal signature needs the configuration value \"%1\": the "
                                           "SHA-256 digest of the signature policy document as 64 "
                                           "hexadecimal digits.")
            .arg(QLatin1String(DigestKey));
    }
    const QString url = getConfigurationValue(QLatin1String(UrlKey)).trimmed();
    if (!isUrl(url)) {
        return QCoreApplication::translate(
                   "SignaturePolicy", "The renewal signature needs the configuration value \"%1\": the URL "
                                      "of the signature policy document in printable ASCII without blanks.")
            .arg(QLatin1String(UrlKey));
    }
    // The text has already been checked as 64 hex digits, so this yields exactly 32 octets.
    policy.digest = QByteArray::fromHex(digest.toLatin1());
    policy.url = url.toLatin1();
    return QString();
}
