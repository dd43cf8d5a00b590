/*
 * Checks the text and kind of box that VerificationMessage::forCode gives for each result code the
 * viewer can meet. The codes come from OpenSSL's chain checks, the program's attribute-certificate
 * checks, its OCSP outcomes and two general results. A table of expected rows is walked, and each
 * code is looked up on its own. Codes with no wording of their own must fall back to the plain
 * retry sentence. A final check splits the connection-failure text at its line breaks.
 */
#include "ui/certificates/VerificationMessage.h"

#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include "crypto/OcspResult.h"
#include "crypto/X509AC.h"
#include "foundation/AppResult.h"
#include "tests/ui/certificates/ViewerTestSupport.h"

namespace {

// Every code without words of its own expects this sentence exactly, with no code in it. So do
// X509_V_OK and FileAccess.
const QString Retry = QStringLiteral("It was not possible verify the certificate, please try again.");

// Builds the usual failure text from a hex code and a reason. For example, failed("a", "CRL has
// expired") gives "Failed to verifying (0xa). \nReason: CRL has expired". The space before the
// line break is part of the expected text, and the final split check depends on it.
QString failed(const char* code, const char* reason)
{
    // The reason is decoded as UTF-8. The code is taken as Latin-1, because it is only hex digits.
    return QStringLiteral("Failed to verifying (0x%1). \nReason: %2")
        .arg(QLatin1String(code), QString::fromUtf8(reason));
}

} // namespace

// Every result the viewer has words for, by OpenSSL's and the program's names for the codes: the
// box kind and the exact text, the code in lower-case hexadecimal where the text has a place for it.
TEST(VerificationMessageTest, EveryResultHasItsBoxAndText)
{
    // One expectation per code. The rows are independent of each other, so their order does not
    // matter.
    struct Row
    {
        // Unsigned 32 bits holds every code in the table, from OpenSSL's small numbers to the
        // program's larger ones.
        std::uint32_t code;
        // True only for OcspGood, the one result shown as an information box. Every other row
        // expects an error box.
        bool information;
        // The whole text is compared exactly, line breaks and trailing punctuation included.
        QString text;
    };
    // The OpenSSL codes appear in hex inside the texts. For example, X509_V_ERR_CERT_HAS_EXPIRED
    // is 10, so its text reads "(0xa)".
    const Row rows[] = {
        {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT, false,
         failed("2", "The issuer certificate could not be found")},
        {X509_V_ERR_UNABLE_TO_GET_CRL, false, failed("3", "CRL of a certificate could not be found")},
        {X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE, false,
         failed("4", "Certificate signature could not be decrypted")},
        {X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY, false,
         failed("6", "Public key in the certificate could not be read")},
        {X509_V_ERR_CERT_SIGNATURE_FAILURE, false, failed("7", "Signature of the certificate is invalid")},
        {X509_V_ERR_CERT_NOT_YET_VALID, false,
         failed("9", "Certificate is not yet valid: the notBefore date is after the current time")},
        {X509_V_ERR_CERT_HAS_EXPIRED, false,
         failed("a", "Certificate has expired: that is the notAfter date is before the current time")},
        {X509_V_ERR_CRL_NOT_YET_VALID, false, failed("b", "CRL is not yet valid")},
        {X509_V_ERR_CRL_HAS_EXPIRED, false, failed("c", "CRL has expired")},
        {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, false,
         failed("12", "Self signed certificate and it cannot be found in the list of trusted certificates")},
        {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, false,
         failed("13", "Self signed certificate in certificate chain. The certificate chain could be built up "
                      "using the untrusted certificates but the root could not be found locally")},
        {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, false,
         failed("14",
                "Issuer certificate of a locally looked up certificate could not be found. This normally "
                "means the list of trusted certificates is not complete")},
        {X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE, false,
         failed("15",
                "No signatures could be verified because the chain contains only one certificate and it "
                "is not self signed")},
        {X509_V_ERR_CERT_REVOKED, false, failed("17", "Certificate has been revoked.")},
        // OpenSSL 3 gave this error a new number; the reason follows the name.
        {X509_V_ERR_INVALID_CA, false,
         failed("4f", "CA certificate is invalid. Either it is not a CA or its extensions are not consistent "
                      "with the supplied purpose")},
        {X509_V_ERR_CERT_UNTRUSTED, false,
         failed("1b", "Root CA is not marked as trusted for the specified purpose")},
        {X509_V_ERR_CERT_REJECTED, false, failed("1c", "Root CA is marked to reject the specified purpose")},
        {X509_V_ERR_INVALID_EXTENSION, false,
         failed("29", "A certificate extension had an invalid value or some value inconsistent with other "
                      "extensions")},
        // The old number of the invalid-CA error now names another error, which has no words here.
        {X509_V_ERR_NO_ISSUER_PUBLIC_KEY, false, Retry},
        {X509_V_ERR_UNABLE_TO_DECRYPT_CRL_SIGNATURE, false, Retry},
        {X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION, false, Retry},
        // No error at all is no success either.
        {X509_V_OK, false, Retry},

        {AcNoIssuerName, false, "The issuer name is invalid (0x901)."},
        {AcNoSubjectName, false, "The subject name is invalid (0x902)."},
        {AcNotBeforeUnreadable, false, "Invalid not before date (0x903)."},
        {AcNotAfterUnreadable, false, "Invalid expiry date (0x904)."},
        {AcNotYetValid, false, "Certificate not valid yet (0x905)."},
        {AcExpired, false, "The certificate is expired (0x906)."},
        {AcBadCertificateStack, false, "The stack of the certificates is invalid (0x907)."},
        {AcIssuerNotFound, false, "Unable to find issuer certificate (0x908)."},
        {AcIssuerKeyUnreadable, false, "The public key of the issuer is invalid (0x909)."},
        {AcBadSignature, false, "The signature from certificate is invalid (0x910)."},
        {AcIssuerChainInvalid, false, "Certificate chain is invalid or incomplete (0x911)."},
        {0x90A, false, Retry},
        {0x90C, false, Retry},

        {OcspInvalidResponse, false, failed("3001", "The response is invalid")},
        {OcspConnectionFailed, false,
         failed("3002",
                "The connection failed.\nVerify the Internet connection and firewall/antivirus settings")},
        {OcspSigningFailed, false, failed("3003", "The signature is wrong")},
        {OcspBadUrl, false, failed("3004", "The OCSP adress is wrong")},
        {OcspOutOfMemory, false, failed("3005", "Out of memory")},
        {OcspUnknownError, false, failed("3006", "Unknown error")},
        {OcspUnauthorized, false, failed("3007", "Without access to verify the certificate")},
        {OcspSignatureRequired, false, failed("3008", "It is required a signature")},
        {OcspTryLater, false, failed("3009", "Unknown error, try later please")},
        {OcspInternalError, false, failed("300a", "An internal error occurred")},
        {OcspMalformedRequest, false, failed("300b", "The CA Certificate was not found")},
        {OcspGood, true, "The Certificate is Good"},
        {OcspRevoked, false, failed("300d", "Certificate revoked")},
        {OcspUnknownStatus, false, failed("300e", "Certificate is not recognized by OCSP")},
        {OcspNoIssuer, false, failed("300f", "The CA was not found")},
        {OcspNoResponse, false, failed("3010", "The OCSP response was inconclusive")},
        {0x3011, false, Retry},

        {NothingToProcess, false,
         "It was not possible verify the certificate, please try again (0x80001019)."},
        {FileAccess, false, Retry},
    };
    // EXPECT rather than ASSERT lets one run report every wrong row, not just the first.
    for (const Row& row : rows) {
        // The trace names the failing row by its code in hex, the same form the texts use. For
        // example, OcspConnectionFailed traces as "3002".
        SCOPED_TRACE(QString::number(row.code, 16).toStdString());
        // forCode is static and takes nothing but the code, so each row is checked in isolation.
        const VerificationMessage message = VerificationMessage::forCode(row.code);
        EXPECT_EQ(message.information, row.information);
        EXPECT_EQ(message.text, row.text);
    }
    // The connection failure reads as three lines: the code, the reason, the advice.
    EXPECT_EQ(VerificationMessage::forCode(OcspConnectionFailed).text.split('\n'),
              QStringList({"Failed to verifying (0x3002). ", "Reason: The connection failed.",
                           "Verify the Internet connection and firewall/antivirus settings"}));
}
