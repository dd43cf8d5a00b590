/*
 * Turns one numeric verification result into the translated text the user sees and whether it is
 * good news. A fixed table holds every known code: OpenSSL chain errors, attribute-certificate
 * check results, OCSP results and the code for a validation that could not be set up. Each code
 * comes with a flag and an English text marked for extraction but not yet translated. forCode
 * scans that table and translates the matching text in the certificate viewer's context. It then
 * fills in the code where the text has a place for one. A code with no row falls through to a
 * general text that asks the user to try again. The table is read only, so forCode keeps no state
 * and can be called at any time without prior setup.
 */
#include "ui/certificates/VerificationMessage.h"

#include "crypto/OcspResult.h"
#include "crypto/X509AC.h"
#include "foundation/AppResult.h"

#include <openssl/x509_vfy.h>

#include <QCoreApplication>

namespace {

// The context every text is looked up in. It must stay equal to the literal given to each
// QT_TRANSLATE_NOOP below, or QCoreApplication::translate finds no translation and hands back the
// English source text.
constexpr char Context[] = "QViewCertificateDialog";

// One entry of the table: a result code, the kind of box to show and the English text for it.
struct Row
{
    // Compared exactly with the code passed to forCode. The OpenSSL, attribute-certificate and
    // OCSP families share this one number space, so a value used in two families would always get
    // the text of the earlier row.
    std::uint32_t code;
    // Chooses an information box over an error box. In this table only OcspGood sets it; every
    // failure row leaves it false.
    bool information;
    // A string literal, so the pointer stays valid for the whole program. Texts that report a
    // failure hold "%1" where the code is put in.
    const char* text;
};

// Chain errors are keyed by OpenSSL's names: their numbers are not stable across OpenSSL versions
// (X509_V_ERR_INVALID_CA moved from 24 to 79 in 3.0).
const Row Rows[] = {
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog",
                       "Failed to verifying (0x%1). \nReason: The issuer certificate could not be found")},
    {X509_V_ERR_UNABLE_TO_GET_CRL, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog",
                       "Failed to verifying (0x%1). \nReason: CRL of a certificate could not be found")},
    {X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog",
                       "Failed to verifying (0x%1). \nReason: Certificate signature could not be decrypted")},
    {X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY, false,
     QT_TRANSLATE_NOOP(
         "QViewCertificateDialog",
         "Failed to verifying (0x%1). \nReason: Public key in the certificate could not be read")},
    {X509_V_ERR_CERT_SIGNATURE_FAILURE, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog",
                       "Failed to verifying (0x%1). \nReason: Signature of the certificate is invalid")},
    {X509_V_ERR_CERT_NOT_YET_VALID, false,
     QT_TRANSLATE_NOOP(
         "QViewCertificateDialog",
         "Failed to verifying (0x%1). \nReason: Certificate is not yet valid: the notBefore date "
         "is after the current time")},
    {X509_V_ERR_CERT_HAS_EXPIRED, false,
     QT_TRANSLATE_NOOP(
         "QViewCertificateDialog",
         "Failed to verifying (0x%1). \nReason: Certificate has expired: that is the notAfter date "
         "is before the current time")},
    {X509_V_ERR_CRL_NOT_YET_VALID, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog",
                       "Failed to verifying (0x%1). \nReason: CRL is not yet valid")},
    {X509_V_ERR_CRL_HAS_EXPIRED, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog", "Failed to verifying (0x%1). \nReason: CRL has expired")},
    {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, false,
     QT_TRANSLATE_NOOP(
         "QViewCertificateDialog",
         "Failed to verifying (0x%1). \nReason: Self signed certificate and it cannot be found in "
         "the list of trusted certificates")},
    {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, false,
     QT_TRANSLATE_NOOP(
         "QViewCertificateDialog",
         "Failed to verifying (0x%1). \nReason: Self signed certificate in certificate chain. The "
         "certificate chain could be built up using the untrusted certificates but the root could "
         "not be found locally")},
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog",
                       "Failed to verifying (0x%1). \nReason: Issuer certificate of a locally looked up "
                       "certificate could not be found. This normally means the list of trusted certificates "
                       "is not complete")},
    {X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE, false,
     QT_TRANSLATE_NOOP(
         "QViewCertificateDialog",
         "Failed to verifying (0x%1). \nReason: No signatures could be verified because the chain "
         "contains only one certificate and it is not self signed")},
    {X509_V_ERR_CERT_REVOKED, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog",
                       "Failed to verifying (0x%1). \nReason: Certificate has been revoked.")},
    {X509_V_ERR_INVALID_CA, false,
     QT_TRANSLATE_NOOP(
         "QViewCertificateDialog",
         "Failed to verifying (0x%1). \nReason: CA certificate is invalid. Either it is not a CA "
         "or its extensions are not consistent with the supplied purpose")},
    {X509_V_ERR_CERT_UNTRUSTED, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog",
                       "Failed to verifying (0x%1). \nReason: Root CA is not marked as trusted for the "
                       "specified purpose")},
    {X509_V_ERR_CERT_REJECTED, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog",
                       "Failed to verifying (0x%1). \nReason: Root CA is marked to reject the specified "
                       "purpose")},
    {X509_V_ERR_INVALID_EXTENSION, false,
     QT_TRANSLATE_NOOP(
         "QViewCertificateDialog",
         "Failed to verifying (0x%1). \nReason: A certificate extension had an invalid value or "
         "some value inconsistent with other extensions")},

    {AcNoIssuerName, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog", "The issuer name is invalid (0x%1).")},
    {AcNoSubjectName, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog", "The subject name is invalid (0x%1).")},
    {AcNotBeforeUnreadable, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog", "Invalid not before date (0x%1).")},
    {AcNotAfterUnreadable, false, QT_TRANSLATE_NOOP("QViewCertificateDialog", "Invalid expiry date (0x%1).")},
    {AcNotYetValid, false, QT_TRANSLATE_NOOP("QViewCertificateDialog", "Certificate not valid yet (0x%1).")},
    {AcExpired, false, QT_TRANSLATE_NOOP("QViewCertificateDialog", "The certificate is expired (0x%1).")},
    {AcBadCertificateStack, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog", "The stack of the certificates is invalid (0x%1).")},
    {AcIssuerNotFound, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog", "Unable to find issuer certificate (0x%1).")},
    {AcIssuerKeyUnreadable, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog", "The public key of the issuer is invalid (0x%1).")},
    {AcBadSignature, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog", "The signature from certificate is invalid (0x%1).")},
    {AcIssuerChainInvalid, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog", "Certificate chain is invalid or incomplete (0x%1).")},

    {OcspInvalidResponse, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog",
                       "Failed to verifying (0x%1). \nReason: The response is invalid")},
    {OcspConnectionFailed, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog",
                       "Failed to verifying (0x%1). \nReason: The connection failed.\nVerify the Internet "
                       "connection and firewall/antivirus settings")},
    {OcspSigningFailed, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog",
                       "Failed to verifying (0x%1). \nReason: The signature is wrong")},
    {OcspBadUrl, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog",
                       "Failed to verifying (0x%1). \nReason: The OCSP adress is wrong")},
    {OcspOutOfMemory, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog", "Failed to verifying (0x%1). \nReason: Out of memory")},
    {OcspUnknownError, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog", "Failed to verifying (0x%1). \nReason: Unknown error")},
    {OcspUnauthorized, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog",
                       "Failed to verifying (0x%1). \nReason: Without access to verify the certificate")},
    {OcspSignatureRequired, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog",
                       "Failed to verifying (0x%1). \nReason: It is required a signature")},
    {OcspTryLater, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog",
                       "Failed to verifying (0x%1). \nReason: Unknown error, try later please")},
    {OcspInternalError, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog",
                       "Failed to verifying (0x%1). \nReason: An internal error occurred")},
    {OcspMalformedRequest, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog",
                       "Failed to verifying (0x%1). \nReason: The CA Certificate was not found")},
    {OcspGood, true, QT_TRANSLATE_NOOP("QViewCertificateDialog", "The Certificate is Good")},
    {OcspRevoked, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog",
                       "Failed to verifying (0x%1). \nReason: Certificate revoked")},
    {OcspUnknownStatus, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog",
                       "Failed to verifying (0x%1). \nReason: Certificate is not recognized by OCSP")},
    {OcspNoIssuer, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog",
                       "Failed to verifying (0x%1). \nReason: The CA was not found")},
    {OcspNoResponse, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog",
                       "Failed to verifying (0x%1). \nReason: The OCSP response was inconclusive")},

    {NothingToProcess, false,
     QT_TRANSLATE_NOOP("QViewCertificateDialog",
                       "It was not possible verify the certificate, please try again (0x%1).")},
};

} // namespace

// A linear search over the table. Each call translates and formats afresh, so a change of language
// shows in the next message without any cache to clear.
VerificationMessage VerificationMessage::forCode(std::uint32_t code)
{
    // Rows are tried in table order and the first one with an equal code wins. The return inside
    // the loop ends the search there.
    for (const Row& row : Rows) {
        // Rows with any other code are passed over. Their text is not translated, so only the
        // matching row costs a lookup.
        if (row.code != code) {
            continue;
        }
        // Translation comes before the check for "%1" below. The decision then rests on the text
        // that will be shown, whatever a translator did with the place.
        QString text = QCoreApplication::translate(Context, row.text);
        // The good result carries no code; every other text has its place for one.
        if (text.contains(QLatin1String("%1"))) {
            // QString::arg on a text without a place would log a warning and return the text
            // unchanged. So the check above looks for a place first. For example, OcspGood's text
            // has none and is returned as written, with information true. OcspRevoked's text has
            // one and gets the code there.
            text = text.arg(hexCode(code));
        }
        // The flag comes straight from the row, so a matched code decides the kind of box on its
        // own, whatever its text says.
        return {row.information, text};
    }
    // Every code missing from the table ends here, whatever family it comes from. It gets the same
    // request to try again as NothingToProcess, but with no code in the text and with information
    // false, so the caller shows an error box.
    return {false,
            QCoreApplication::translate(
                Context, QT_TRANSLATE_NOOP("QViewCertificateDialog",
                                           "It was not possible verify the certificate, please try again."))};
}
