/*
 * Produces the signed renewal term. sign checks the certificate and the policy values, builds the
 * CAdES attributes, and wraps the term's UTF-8 bytes in a P7Data inside a P7SignedData. It then
 * creates one SHA256_RSA signer and passes the data to sign to the Signer callback. The signature
 * and the certificate go back into the signer and the signed data, and the ContentInfo DER is
 * returned. signInStore supplies a Signer backed by the operating-system store, and
 * storeSigningMessage turns that store's codes into translated messages.
 */
#include "crypto/cms/RenewalTerm.h"

#include "crypto/QOSManager.h"
#include "crypto/QSystemCertificate.h"
#include "crypto/cms/P7Data.h"
#include "crypto/cms/P7SignatureType.h"
#include "crypto/cms/P7SignedData.h"
#include "crypto/cms/P7SignerInfo.h"
#include "crypto/cms/RenewalAttributes.h"
#include "crypto/cms/SignaturePolicy.h"
#include "foundation/AppResult.h"
#include "foundation/LoggedText.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"

#include <QCoreApplication>

#include <exception>

namespace {

constexpr int Category = ModeExpert;

// The renewal flow's texts: one translation context for the flow and its signing.
QString text(const char* source)
{
    // The "Renewal" context must match the QT_TRANSLATE_NOOP markers below, or the texts will not
    // be translated.
    return QCoreApplication::translate("Renewal", source);
}

QByteArray bytesOf(const std::string& bytes)
{
    return QByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

std::string stringOf(const QByteArray& bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

RenewalTerm::Result RenewalTerm::sign(const QString& term, const QByteArray& certificate, const Signer& sign,
                                      const char* source)
{
    TRACE_NAMED_SCOPE(Category, "sign", "Renewal");
    // An empty certificate is rejected before anything is logged or built.
    if (certificate.isEmpty()) {
        return {{}, text(QT_TRANSLATE_NOOP("Renewal", "It was not possible get the certificate value."))};
    }
    // The certificate and the signed term name the holder: size and digest only.
    LOG_DEBUG << QStringLiteral("Certificate %1: %2").arg(QLatin1String(source), LoggedText::digest(certificate));

    // Checked here rather than left to the attribute builder, so that the user learns which
    // configuration value is missing instead of being asked to try again.
    SignaturePolicy policy;
    const QString policyProblem = SignaturePolicy::read(policy);
    if (!policyProblem.isEmpty()) {
        LOG_ERROR << policyProblem;
        return {{}, policyProblem};
    }

    // The builders report by throwing; whatever they throw ends this signature with one message
    // instead of reaching the application's last-resort handler.
    try {
        const asn1_cv::pkcs6::Attributes attributes = renewal::buildP7(certificate);
        // Zero components is how buildP7 reports every failure; it has already logged the reason.
        if (attributes.GetNumComponents() == 0) {
            return {{},
                    text(QT_TRANSLATE_NOOP("Renewal",
                                           "It wasn't possible get the certificate, please try again."))};
        }
        P7::P7Data data(stringOf(term.toUtf8()), false);
        // signedData keeps the address of data. data is declared first, so it outlives signedData.
        P7::P7SignedData signedData(&data);
        // The signer digests the content when it is constructed, so it must come after signedData
        // holds the term.
        P7SignerInfo signer(SHA256_RSA, signedData, attributes);
        const Signature signature = sign(signedData.GetDataToSign(signer));
        if (!signature.error.isEmpty()) {
            return {{}, signature.error};
        }
        // A callback that returns neither bytes nor a message counts as a failed signature.
        if (signature.bytes.empty()) {
            LOG_ERROR << "The signature is wrong " << bytesOf(signature.bytes).toBase64();
            return {{},
                    text(QT_TRANSLATE_NOOP("Renewal",
                                           "An error occured while signing. Please contact your RA."))};
        }
        const std::string certificateDer = stringOf(certificate);
        // SetSignature throws if certificateDer does not decode, and the catch below reports it.
        // The signer is completed before AddSignerInfo takes it.
        signer.SetSignature(certificateDer, signature.bytes);
        signedData.AddSignerInfo(signer);
        signedData.AddCertificate(certificateDer);
        const QByteArray contentInfo = bytesOf(signedData.GetContentInfo());
        LOG_DEBUG << "P7 = " << LoggedText::digest(contentInfo);
        return {contentInfo, QString()};
    } catch (const std::exception& e) {
        LOG_ERROR << text(QT_TRANSLATE_NOOP("Renewal", "Error: %1")).arg(QString::fromUtf8(e.what()));
        return {{}, text(QT_TRANSLATE_NOOP("Renewal", "It was not possible to do the signature"))};
    }
}

RenewalTerm::Result RenewalTerm::signInStore(const QString& term, const QSystemCertificate& digitalId)
{
    TRACE_NAMED_SCOPE(Category, "sign_A1", "Renewal");
    // The digest is copied into the lambda so that the callback does not refer back to digitalId.
    const QByteArray sha1 = digitalId.digest;
    return sign(
        term, digitalId.certificate->data(),
        [sha1](const std::string& dataToSign) {
            std::string signature;
            const std::uint32_t code = QOSManager::signTerm(dataToSign, signature, QByteArray(), sha1);
            // A nonzero code yields a message and no bytes, which sign returns as is.
            if (code != 0) {
                return Signature{{}, storeSigningMessage(code)};
            }
            LOG_DEBUG << "Signature base64: " << bytesOf(signature).toBase64();
            return Signature{signature, QString()};
        },
        "A1");
}

QString RenewalTerm::storeSigningMessage(std::uint32_t code)
{
    const char* message = nullptr;
    // Three named codes share one message, and any code not listed gets the generic text.
    switch (code) {
    case NotInWindowsStore:
    case NoKeyContainer:
    case DigitalIdNotFound:
        message =
            QT_TRANSLATE_NOOP("Renewal", "The Digital ID selected was not found in Windows Store (0x%1). "
                                         "Please contact your RA.");
        break;
    case 0x80090008:
        message = QT_TRANSLATE_NOOP("Renewal",
                                    "The algorithm specified is invalid (0x%1). Please contact your RA.");
        break;
    case 0x80090016:
        message =
            QT_TRANSLATE_NOOP("Renewal", "The key set of Digital ID selected was not found in Windows Store "
                                         "(0x%1). Please contact your RA.");
        break;
    case 0x80090019:
        message =
            QT_TRANSLATE_NOOP("Renewal", "The key of Digital ID selected was not found in Windows Store, "
                                         "probably it is on token (0x%1). Please contact your RA.");
        break;
    case 0x8009001b:
        message =
            QT_TRANSLATE_NOOP("Renewal", "The key of Digital ID selected was not found in Windows Store "
                                         "(0x%1). Please contact your RA.");
        break;
    case InvalidSignatureSize:
        message = QT_TRANSLATE_NOOP("Renewal", "Error signing the data. The size of signature is invalid (0x%1). "
                                               "Please contact your RA.");
        break;
    default:
        message = QT_TRANSLATE_NOOP("Renewal", "Error signing the data. Crypto Api error (0x%1).");
        break;
    }
    // The %1 in every message is filled with the code in hex.
    return text(message).arg(hexCode(code));
}
