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

#include <utility>

namespace {

// Category is the trace category used by each enrolment step in this file.
constexpr int Category = ModeExpert;

} // namespace

// Fills softwareKeyParts from generatekeyPair, using keySize and the container named by orderId.
// It then either stops, because the request is not ready, or goes on by emitting sesw_buildP10.
void Features::generateKeyPairSW_WIN()
{
    TRACE_SCOPE(Category);
    const Request request = beginRequest("generateKeyPairSW_WIN");
    if (!request) {
        return;
    }
    LOG_DEBUG << "Start function - Generate key pair in SW.";
    // Parts left from an earlier run are dropped, so a later step never works with another key's
    // data.
    softwareKeyParts.clear();
    const quint32 rv = generatekeyPair(softwareKeyParts, static_cast<unsigned>(keySize), orderId);
    scope.result = static_cast<int>(rv);
    if (rv != 0) {
        // Cleared again on failure. getCertificateSW_WIN needs exactly two parts, so it refuses to
        // go on after a failed generation.
        softwareKeyParts.clear();
        emit messageDialogQuint32(tr("Error generation the Key Pair. Crypto Api error (0x%1)."), rv);
        emit closeThatWindow();
        return;
    }
    emit updateMainStatus(tr("The key was found or generated successfully"));
    // When status is 1, the key is kept, but the window closes without a request being built.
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
    // Both parts from generateKeyPairSW_WIN are needed. With no API error to show, the dialog
    // reports code 0.
    if (softwareKeyParts.size() != 2) {
        emit messageDialogQuint32(tr("Error generating the key pair. Crypto Api error (0x%1)."), 0);
        emit closeThatWindow();
        return;
    }
    certlib::PKCS10Request pkcs10;
    std::string toSign;
    // requestInformation fills pkcs10 and toSign. On false this step just returns, with no dialog
    // or close here.
    if (!requestInformation(pkcs10, softwareKeyParts.at(0), softwareKeyParts.at(1), &toSign)) {
        return;
    }
    LOG_DEBUG << "Size data to sign = " << static_cast<qulonglong>(toSign.size());
    LOG_DEBUG << "Sign data with private key.";
    QByteArray signature;
    // The bytes are signed with the key of the container named by orderId, in its AT_SIGNATURE
    // slot.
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
    // The signature just made is set into the request under the sha256WithRSAEncryption algorithm
    // identifier, giving the DER of the signed request.
    if (!signedRequest(pkcs10, asn1_cv::oid::sha256WithRSAEncryption.ToString(), signature.toStdString(), &der)) {
        return;
    }
    LOG_INFO << "Waiting...Get certificates.";
    // The signed request travels on as base64 together with orderId.
    emit askPassprahse(der.toBase64(), orderId);
}

void Features::storeCertificates_WIN(CertificateChain resp)
{
    TRACE_SCOPE(Category);
    const Request request = beginRequest("storeCertificates_WIN");
    if (!request) {
        return;
    }
    // Results of an earlier answer are reset, so a failure here leaves no root pending and no
    // stale validity date.
    pendingRoot.clear();
    issuedValidFrom = QDateTime();
    LOG_DEBUG << "Importing User Certificate.";
    const QList<QByteArray> endUser = decodedCertificates(resp.getCertsMY_List());
    LOG_DEBUG << "How many MY certificates ? = " << endUser.size();
    // Most failures show a coded dialog and close the window; fail bundles those two steps.
    const auto fail = [this](const QString& text, quint32 code) {
        emit messageDialogQuint32(text, code);
        emit closeThatWindow();
    };
    if (endUser.isEmpty()) {
        // An answer with no end-user certificate is reported with the code 0xFFFFFFFF.
        fail(tr("The process finished unsuccessfully (0x%1). Please contact your RA."), 0xFFFFFFFFU);
        return;
    }

    // The whole answer is judged before anything is stored, under the token's rules: the one
    // certificate of the container's key, then its chain; only the CA certificates of that chain
    // reach the user's stores.
    QCertificate certificate;
    // value(0) yields an empty array when no key parts exist, so the lookup then runs with empty
    // key data.
    const KeyCertificate found = certificateOfKey(endUser, softwareKeyParts.value(0), &certificate);
    scope.result = static_cast<int>(found.rv);
    if (found.several) {
        emit messageError(severalCertificatesText());
        emit closeThatWindow();
        return;
    }
    if (found.rv != 0) {
        // Any failed lookup is shown as CertificateMismatch, although the trace keeps found.rv.
        fail(tr("Failed to open the Certificate (0x%1). Please contact your RA."), CertificateMismatch);
        return;
    }
    const QList<QByteArray> authorities = decodedCertificates(resp.getCertsCA_List());
    const QList<QByteArray> roots = decodedCertificates(resp.getCertsROOT_List());
    LOG_DEBUG << "How many CA certificates ? = " << authorities.size();
    LOG_DEBUG << "How many ROOT certificates ? = " << roots.size();
    const QList<QByteArray> trusted = QOSManager::trustedRootCertificates();
    // The CA and root lists are joined into one pool, and the chain is judged against the user's
    // trusted roots.
    const IssuedChain::Result chain = IssuedChain::build(certificate.data(), authorities + roots, trusted);
    if (!chain.chained()) {
        scope.result = static_cast<int>(chain.code);
        emit messageError(chainRefusal(chain));
        emit closeThatWindow();
        return;
    }
    issuedValidFrom = chain.validFrom;

    // The end-user certificate is stored first. If that fails, no CA or root certificate is
    // stored.
    const quint32 stored = setCertificateInMyStore(certificate.data(), orderId);
    scope.result = static_cast<int>(stored);
    if (stored != 0) {
        LOG_WARN << "Something wrong happened! This error is unknown.";
        fail(tr("An error occured while reading your Certificate. Please contact your RA.Crypto Api error (0x%1)."),
             stored);
        return;
    }
    emit updateMainStatus(tr("The User certificate is stored in your store."));

    // The chain's root is skipped in this loop and handled after it.
    for (const QByteArray& der : chain.authorities) {
        if (der == chain.root) {
            continue;
        }
        const quint32 e = setCaCertificateInRootStore(der, false);
        // A CA certificate that fails is reported, and the loop goes on with the next one.
        if (e != 0) {
            LOG_WARN << "Something wrong happened! Error in cryptoAPI.";
            emit updateMainStatus(
                tr("An error occured while reading the CA Certificate (0x%1). Please contact your RA.")
                    .arg(hexCode(e)));
        } else {
            emit updateMainStatus(tr("The CA certificate is stored in your CA store."));
        }
    }
    // The user's roots end every chain the program verifies: a new one joins them only once the
    // user has seen it and agreed.
    if (!chain.root.isEmpty() && !trusted.contains(chain.root)) {
        // The root waits in pendingRoot until storeRootCertificate receives the user's answer.
        pendingRoot = chain.root;
        emit rootCertificateToConfirm(chain.root);
        return;
    }
    if (!chain.root.isEmpty()) {
        // Already among the user's roots: it counts as stored.
        pendingRoot = chain.root;
        // A root already trusted goes through the confirmed path, so it is stored again and the
        // run ends there.
        storeRootCertificate(true);
        return;
    }
    // With no root in the chain, nothing waits and the run ends now.
    endStoringCertificates();
}

void Features::storeRootCertificate(bool confirmed)
{
    TRACE_SCOPE(Category);
    const Request request = beginRequest("storeRootCertificate");
    if (!request) {
        return;
    }
    // Taking the root also clears it, so a second call finds nothing and only closes the window.
    const QByteArray root = std::exchange(pendingRoot, QByteArray());
    if (root.isEmpty()) {
        LOG_WARN << "No root certificate waits to be stored.";
        emit closeThatWindow();
        return;
    }
    if (!confirmed) {
        LOG_INFO << "The user left the root certificate out of the Root store.";
        emit updateMainStatus(tr("The Root certificate was not added to your Root store."));
        endStoringCertificates();
        return;
    }
    // The second argument is true only for the root here. CA certificates pass false.
    const quint32 e = setCaCertificateInRootStore(root, true);
    // A failed store is reported, yet the run still ends with the success path below.
    if (e != 0) {
        LOG_WARN << "Something wrong happened! Error in cryptoAPI.";
        emit updateMainStatus(
            tr("An error occured while reading the Root Certificate (0x%1). Please contact your RA.").arg(hexCode(e)));
    } else {
        emit updateMainStatus(tr("The Root certificate is stored in your Root store."));
    }
    endStoringCertificates();
}

void Features::endStoringCertificates()
{
    // successText is given two variants; only the second has a %1 for a date.
    emit updateMainStatus(successText(
        tr("The process finished successfully. Your certificate is in your personal store."),
        tr("The process finished successfully. Your certificate is in your personal store. It is valid from %1.")));
    // The offer to save the digital ID as a file comes first, so the flow knows of it when the one
    // end signal arrives.
    emit saveOnP12File();
    // Closing the window is the final signal of a finished run.
    emit closeThatWindow();
}
