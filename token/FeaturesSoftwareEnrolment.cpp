// The key side of enrolment when the key lives in a key container of the user's software store
// instead of on a token: the container's key, the request signed with it, and the issued
// certificate with its chain in the user's stores.
#include "token/Features.h"

#include "crypto/IssuedChain.h"
#include "crypto/QCertificate.h"
#include "crypto/QOSManager.h"
#include "crypto/asn1/OidConstants.h"
#include "crypto/cms/PKCS10Request.h"
#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "platform/certstore/CryptTypes.h"

namespace {

constexpr int Category = ModeExpert;

// The root is stored only when it anchors the chain of the issued certificate: the store's roots
// end chains that the program verifies, so a root the server sent for no reason must not become
// one. 0, or the verification code that refused it.
quint32 anchorsChain(const QByteArray& rootDer, const QCertificate& endUser, const QList<QByteArray>& caCertificates)
{
    QList<QByteArray> chain;
    const quint32 rv = IssuedChain::build(endUser.data(), caCertificates + QList<QByteArray>{rootDer}, &chain);
    if (rv != 0) {
        return rv;
    }
    // A self-signed certificate of the CA list may anchor the chain in the root's place.
    return !chain.isEmpty() && chain.last() == rootDer ? 0 : CertificateMismatch;
}

} // namespace

void Features::generateKeyPairSW_WIN()
{
    TRACE_SCOPE(Category);
    const Request request = beginRequest("generateKeyPairSW_WIN");
    if (!request) {
        return;
    }
    LOG_DEBUG << "Start function - Generate key pair in SW.";
    softwareKeyParts.clear();
    const quint32 rv = generatekeyPair(softwareKeyParts, static_cast<unsigned>(keySize), orderId);
    scope.result = static_cast<int>(rv);
    if (rv != 0) {
        softwareKeyParts.clear();
        emit messageDialogQuint32(tr("Error generation the Key Pair. Crypto Api error (0x%1)."), rv);
        emit closeThatWindow();
        return;
    }
    emit updateMainStatus(tr("The key was found or generated successfully"));
    if (status == 1) {
        emit messageError(tr("Your request is not yet available to continue the process. If you have any "
                             "questions please, contact your RA."));
        emit closeThatWindow();
        return;
    }
    emit sesw_buildP10();
}

void Features::getCertificateSW_WIN()
{
    TRACE_SCOPE(Category);
    const Request request = beginRequest("getCertificateSW_WIN");
    if (!request) {
        return;
    }
    if (softwareKeyParts.size() != 2) {
        emit messageDialogQuint32(tr("Error generating the key pair. Crypto Api error (0x%1)."), 0);
        emit closeThatWindow();
        return;
    }
    certlib::PKCS10Request pkcs10;
    std::string toSign;
    if (!requestInformation(pkcs10, softwareKeyParts.at(0), softwareKeyParts.at(1), &toSign)) {
        return;
    }
    LOG_DEBUG << "Size data to sign = " << static_cast<qulonglong>(toSign.size());
    LOG_DEBUG << "Sign data with private key.";
    QByteArray signature;
    const quint32 rv = signData(QByteArray::fromStdString(toSign), signature, orderId, QString(),
                                wincrypt_compat::PROV_RSA_AES, wincrypt_compat::AT_SIGNATURE);
    scope.result = static_cast<int>(rv);
    if (rv != 0) {
        emit messageDialogQuint32(tr("Error signing the Certificate Request. Crypto Api error (0x%1)."), rv);
        emit closeThatWindow();
        return;
    }
    LOG_DEBUG << "Set signature in pkcs10 object.";
    QByteArray der;
    if (!signedRequest(pkcs10, asn1_cv::oid::sha256WithRSAEncryption.ToString(), signature.toStdString(), &der)) {
        return;
    }
    LOG_INFO << "Waiting...Get certificates.";
    emit askPassprahse(der.toBase64(), orderId);
}

void Features::storeCertificates_WIN(CertificateChain resp)
{
    TRACE_SCOPE(Category);
    const Request request = beginRequest("storeCertificates_WIN");
    if (!request) {
        return;
    }
    LOG_DEBUG << "Importing User Certificate.";
    const QList<QByteArray> endUser = decodedCertificates(resp.getCertsMY_List());
    LOG_DEBUG << "How many MY certificates ? = " << endUser.size();
    const QByteArray keyModulus = softwareKeyParts.value(0).toBase64();

    // The verdict is whether the certificate of the container's key was stored, whatever else the
    // list holds and in whatever order.
    quint32 rv = 0xFFFFFFFFU;
    QCertificate stored;
    for (const QByteArray& der : endUser) {
        QCertificate certificate;
        const bool opened = certificate.open(der, 16) == 0;
        if (!opened || keyModulus.isEmpty() || certificate.modulus().toBase64() != keyModulus) {
            if (stored.isEmpty()) {
                rv = CertificateMismatch;
            }
            emit messageDialogQuint32(tr("Failed to open the Certificate (0x%1). Please contact your RA."),
                                      CertificateMismatch);
            continue;
        }
        const quint32 e = setCertificateInMyStore(der, orderId);
        if (e != 0) {
            LOG_WARN << "Something wrong happened! This error is unknown.";
            if (stored.isEmpty()) {
                rv = e;
            }
            emit messageDialogQuint32(tr("An error occured while reading your Certificate. Please contact your "
                                         "RA.Crypto Api error (0x%1)."),
                                      e);
            continue;
        }
        emit updateMainStatus(tr("The User certificate is stored in your store."));
        rv = 0;
        stored = std::move(certificate);
    }
    scope.result = static_cast<int>(rv);
    if (rv != 0) {
        emit messageDialogQuint32(tr("The process finished unsuccessfully (0x%1). Please contact your RA."), rv);
        emit closeThatWindow();
        return;
    }

    const QList<QByteArray> roots = decodedCertificates(resp.getCertsROOT_List());
    const QList<QByteArray> authorities = decodedCertificates(resp.getCertsCA_List());
    LOG_DEBUG << "How many ROOT certificates ? = " << roots.size();
    for (const QByteArray& der : roots) {
        quint32 e = anchorsChain(der, stored, authorities);
        if (e == 0) {
            e = setCaCertificateInRootStore(der, true);
        }
        if (e != 0) {
            LOG_WARN << "Something wrong happened! Error in cryptoAPI.";
            emit updateMainStatus(
                tr("An error occured while reading the Root Certificate (0x%1). Please contact your RA.")
                    .arg(hexCode(e)));
        } else {
            emit updateMainStatus(tr("The Root certificate is stored in your Root store."));
        }
    }
    LOG_DEBUG << "How many CA certificates ? = " << authorities.size();
    for (const QByteArray& der : authorities) {
        const quint32 e = setCaCertificateInRootStore(der, false);
        if (e != 0) {
            LOG_WARN << "Something wrong happened! Error in cryptoAPI.";
            emit updateMainStatus(
                tr("An error occured while reading the CA Certificate (0x%1). Please contact your RA.")
                    .arg(hexCode(e)));
        } else {
            emit updateMainStatus(tr("The CA certificate is stored in your CA store."));
        }
    }
    emit updateMainStatus(tr("The process finished successfully. Your certificate is in your personal store."));
    // The offer to save the digital ID as a file comes first, so the flow knows of it when the one
    // end signal arrives.
    emit saveOnP12File();
    emit closeThatWindow();
}
