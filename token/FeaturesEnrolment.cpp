// The token side of enrolment and renewal: the key pair, the signed certificate request, the issued
// certificate with its chain, the attribute certificates of an order, and signing for renewal.
#include "token/Features.h"

#include "crypto/QACertificate.h"
#include "crypto/IssuedChain.h"
#include "crypto/QCertificate.h"
#include "crypto/QOSManager.h"
#include "crypto/asn1/OidConstants.h"
#include "crypto/cms/PKCS10Request.h"
#include "enrolment/PKCS10.h"
#include "foundation/AppResult.h"
#include "foundation/LoggedText.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "token/QPKCSManager.h"

#include <openssl/x509_vfy.h>

#include <exception>
#include <utility>

namespace {

constexpr int Category = ModeExpert;

const QString OpenFailureLog =
    QStringLiteral("Failed to open your certificate (0x%1). Please contact your RA (0x%1)");

QString caImportFailure(quint32 rv)
{
    switch (rv) {
    case FileAccess:
        return QStringLiteral("Failed to imported the CA Certificate. Cannot read from file (0x%1)");
    case AlreadyExists:
        return QStringLiteral("Failed to imported the CA Certificate. Certificate already exist (0x%1)");
    case CKR_DEVICE_MEMORY:
        return QStringLiteral("Failed to imported the CA Certificate. Token out of memory (0x%1)");
    case InvalidFormat:
        return QStringLiteral(
            "Failed to imported the CA Certificate. The format of the Certificate file is invalid (0x%1)");
    default:
        return QStringLiteral("Failed to imported the CA Certificate (0x%1)");
    }
}

} // namespace

// Closes only the session this object opened itself. `session` is cleared only while it still
// points at that same session, so a session set elsewhere stays as it is. Calling this twice does
// nothing the second time, because `ownSession` is zeroed.
void Features::closeOwnSession()
{
    if (ownSession == 0) {
        return;
    }
    manager->closeSession(ownSession);
    if (session == ownSession) {
        session = 0;
    }
    ownSession = 0;
}

// Every failure path in this file ends here. The owned session is released before the window is
// asked to close, so no path leaves a session open on the token.
void Features::endEnrolmentStep()
{
    closeOwnSession();
    emit closeThatWindow();
}

QString Features::tokenRemovedText()
{
    return tr("The token was removed before the process ended. Please insert it and start again.");
}

// Returns false only when the slot information reads back and its token-present flag is set; a
// failed read also counts as removal. On true it has already told the user and ended the step, so
// the caller must return at once and show nothing more.
bool Features::endedForRemovedToken()
{
    CK_SLOT_INFO info{};
    if (manager->getSlotInfo(slotId, &info) == CKR_OK && (info.flags & CKF_TOKEN_PRESENT) != 0) {
        return false;
    }
    LOG_INFO << "The token of the slot was removed.";
    emit messageError(tokenRemovedText());
    endEnrolmentStep();
    return true;
}

// Both handles are zeroed even when destroying one fails, so no later step uses a handle of a pair
// that is half gone. A handle of 0 is skipped.
void Features::discardGeneratedKeyPair()
{
    for (CK_OBJECT_HANDLE* key : {&publicKey, &privateKey}) {
        if (*key != 0 && manager->destroyObject(session, *key) != CKR_OK) {
            LOG_WARN << "A key of the new key pair could not be removed.";
        }
        *key = 0;
    }
}

// Decodes each text into one DER certificate, in the order given. Nothing is checked here: text
// that is not clean base64 still yields bytes, and only opening the certificate later rejects
// them.
QList<QByteArray> Features::decodedCertificates(const QList<QByteArray>& base64Texts)
{
    QList<QByteArray> certificates;
    for (const QByteArray& text : base64Texts) {
        certificates.append(QByteArray::fromBase64(text));
    }
    return certificates;
}

// Fills the subject, the alternative names and the public key. It writes `*toSign`, the
// CertificationRequestInfo the token must sign, only when all three succeed. On false the message
// is shown and the step has ended, so the caller only returns.
bool Features::requestInformation(certlib::PKCS10Request& pkcs10, const QByteArray& modulus,
                                  const QByteArray& exponent, std::string* toSign)
{
    // The names and values come from the server: any of them can make the builder throw, and an
    // incomplete request must never be signed and sent.
    try {
        LOG_DEBUG << "Put RDN values in pkcs10 object.";
        pkcs10.SetSubject(PKCS10::MessageToRDN(dataRequestMessages));
        LOG_DEBUG << "Put SANS values in pkcs10 object.";
        const std::vector<certlib::NameEntry> alternativeNames = PKCS10::MessageToSAN(dataRequestMessages);
        // An order without alternative names asks for no extension at all.
        if (!alternativeNames.empty()) {
            pkcs10.SetSubjectAltName(alternativeNames);
        }
        LOG_DEBUG << "Set public key in pkcs10 object.";
        // The modulus and exponent are the raw attribute bytes read from the token's public key.
        pkcs10.SetPublicKey(modulus.toStdString(), exponent.toStdString());
        *toSign = pkcs10.GetCertificationRequestInfo();
    } catch (const std::exception& error) {
        LOG_ERROR << "Runtime Error " << error.what();
        emit messageError(tr("The certificate request cannot be built (%1). Please contact your RA.")
                              .arg(QString::fromUtf8(error.what())));
        endEnrolmentStep();
        return false;
    }
    return true;
}

// Attaches the algorithm and signature, then encodes the whole request as DER into `*der`. A
// builder exception is handled like one in `requestInformation`: a message, the end of the step,
// and false.
bool Features::signedRequest(certlib::PKCS10Request& pkcs10, const std::string& algorithmOid,
                             const std::string& signature, QByteArray* der)
{
    try {
        pkcs10.SetSignature(algorithmOid, signature);
        *der = QByteArray::fromStdString(pkcs10.GetCertificationRequest());
    } catch (const std::exception& error) {
        LOG_ERROR << "Error try generating P10 " << error.what();
        emit messageError(tr("The certificate request cannot be built (%1). Please contact your RA.")
                              .arg(QString::fromUtf8(error.what())));
        endEnrolmentStep();
        return false;
    }
    // The request names the holder: personal data, logged by size and digest only.
    LOG_DEBUG << "P10 Request certificate = " << LoggedText::digest(*der);
    return true;
}

// Opens a fresh session, then takes one of three routes. A pair matching the server's modulus is
// reused (to `getCertificateHW` on renewal, otherwise to `requestPassword`). An unbound pair made
// earlier for `orderId` goes to the server again. Otherwise a new pair is generated.
void Features::keyPairInToken(bool isRenewal)
{
    TRACE_SCOPE(Category);
    // When the request guard is false, the method stops before any token call.
    const Request request = beginRequest("keyPairInToken");
    if (!request) {
        return;
    }
    LOG_DEBUG << "Request ID = " << orderId;
    closeOwnSession();
    CK_SESSION_HANDLE opened = 0;
    // A failed open is first checked for a removed token, so the user sees either the removal text
    // or the contact text, never both.
    if (manager->openSession(slotId, &opened) != CKR_OK) {
        if (endedForRemovedToken()) {
            return;
        }
        emit messageError(tr("Unable to contact token."));
        endEnrolmentStep();
        return;
    }
    ownSession = opened;
    session = opened;

    // Both halves are looked up by the modulus the server sent; the pair is taken only when both
    // are found.
    const CK_OBJECT_HANDLE pub = manager->getPublicKey(session, serverModulus);
    const CK_OBJECT_HANDLE priv = manager->getPrivateKey(session, serverModulus);
    if (pub != 0 && priv != 0) {
        LOG_DEBUG << "Exists key pair in token.";
        publicKey = pub;
        privateKey = priv;
        if (status == 1) {
            emit messageError(tr("Your key pair is in token, but is not possible get certificate. If you have "
                                 "any questions please, contact your RA."));
            endEnrolmentStep();
            return;
        }
        emit changeMessageDialog(tr("Get Certificate Chain..."));
        // On renewal the certificate request is built at once; otherwise the user's password is
        // asked for first.
        if (isRenewal) {
            getCertificateHW();
            return;
        }
        emit requestPassword();
        return;
    }

    LOG_DEBUG << "Not key pair in token.";
    // No pair was found, and this status ends the attempt instead of generating one.
    if (status == 3) {
        emit messageError(tr("You should have a key pair compatible in token. If you have any questions please, "
                             "contact your RA."));
        endEnrolmentStep();
        return;
    }
    // A pair an earlier attempt made for this order and that no certificate took yet (its
    // association refused by no one, its reply lost, or the attempt cancelled) is the order's pair:
    // it goes to the server again rather than a second one being made.
    const QByteArray earlier = manager->findUnboundKeyPair(session, orderId);
    // The returned value is used both as the lookup key for the two handles and as what the server
    // receives, in place of a newly generated modulus.
    if (!earlier.isEmpty()) {
        LOG_INFO << "The key pair an earlier attempt made for the order is used again.";
        publicKey = manager->getPublicKey(session, earlier);
        privateKey = manager->getPrivateKey(session, earlier);
        emit sendModulusToCorvane(earlier, orderId, managementPassword);
        return;
    }
    LOG_DEBUG << "The key Pair will go generated in token.";
    generateKeyPairHW();
}

// Generates an RSA pair of `keySize` bits, giving `cn` and `orderId` to the manager. It then reads
// the public key back and sends its base64 modulus to the server. A pair whose values cannot be
// read is destroyed, so no pair the server never learned of stays on the token.
void Features::generateKeyPairHW()
{
    TRACE_SCOPE(Category);
    const Request request = beginRequest("generateKeyPairHW");
    if (!request) {
        return;
    }
    emit changeMessageDialog(tr("Generating key pair..."));
    quint32 rv = manager->generateKeyPair(session, CKM_RSA_PKCS_KEY_PAIR_GEN, cn, orderId,
                                          static_cast<CK_ULONG>(keySize), &publicKey, &privateKey);
    if (rv != CKR_OK) {
        if (endedForRemovedToken()) {
            return;
        }
        emit messageError(tr("The key pair has not been generated. Error: (0x%1)").arg(hexCode(rv)));
        endEnrolmentStep();
        return;
    }
    QVariant exponent;
    QVariant modulus;
    rv = manager->getAttributeValue(session, publicKey, CKA_PUBLIC_EXPONENT, &exponent);
    // The modulus is read only if the exponent read succeeded, so `rv` holds the first failure.
    // The exponent serves only as a check that the key is readable.
    if (rv == CKR_OK) {
        rv = manager->getAttributeValue(session, publicKey, CKA_MODULUS, &modulus);
    }
    if (rv != CKR_OK) {
        // The pair is discarded before the removal check. With the token gone, the destroy calls
        // fail and are only logged as warnings.
        discardGeneratedKeyPair();
        if (endedForRemovedToken()) {
            return;
        }
        emit messageDialogQuint32(tr("A value of the key pair can not be read (0x%1). Please contact your RA."), rv);
        endEnrolmentStep();
        return;
    }
    // One base64 text of the raw modulus bytes is both logged and sent.
    const QByteArray modulusText = modulus.toByteArray().toBase64();
    emit updateMainStatus(tr("Key pair generated with success!"));
    LOG_DEBUG << "Modulus Public Key = " << modulusText;
    emit sendModulusToCorvane(modulusText, orderId, managementPassword);
}

// A gate before the password prompt: with this status the order cannot continue yet, and the step
// ends without asking for anything.
void Features::isPossibleGetCertificateHW()
{
    TRACE_SCOPE(Category);
    const Request request = beginRequest("isPossibleGetCertificateHW");
    if (!request) {
        return;
    }
    if (status == 1) {
        emit messageError(tr("Your request is not yet available to continue the process. If you have any "
                             "questions please, contact your RA."));
        endEnrolmentStep();
        return;
    }
    emit changeMessageDialog(tr("Get Certificate Chain..."));
    emit requestPassword();
}

void Features::getCertificateHW()
{
    TRACE_SCOPE(Category);
    const Request request = beginRequest("getCertificateHW");
    if (!request) {
        return;
    }
    QVariant modulus;
    quint32 rv = manager->getAttributeValue(session, publicKey, CKA_MODULUS, &modulus);
    if (rv != CKR_OK) {
        if (endedForRemovedToken()) {
            return;
        }
        // Each read failure is checked for removal first; only a token still present gets the
        // code-specific message.
        emit messageDialogQuint32(tr("Cannot read contents of the 'modulus' object (0x%1). Please contact your RA."),
                                  rv);
        LOG_WARN << "Error when trying to find the value of the MODULUS.";
        endEnrolmentStep();
        return;
    }
    QVariant exponent;
    rv = manager->getAttributeValue(session, publicKey, CKA_PUBLIC_EXPONENT, &exponent);
    if (rv != CKR_OK) {
        if (endedForRemovedToken()) {
            return;
        }
        emit messageDialogQuint32(
            tr("Cannot read contents of the 'exponent' object (0x%1). Please contact your RA."), rv);
        LOG_WARN << "Error when trying to find the value of the PUBLIC EXPONENT.";
        endEnrolmentStep();
        return;
    }

    certlib::PKCS10Request pkcs10;
    std::string toSign;
    if (!requestInformation(pkcs10, modulus.toByteArray(), exponent.toByteArray(), &toSign)) {
        return;
    }

    // The session is checked after the request is built, so with no session nothing is sent to the
    // token for signing.
    if (session == 0) {
        emit messageError(tr("Failed! Session not open."));
        endEnrolmentStep();
        return;
    }
    // The slot defaults to `slotId`. The return of `sessionSlotID` is not checked, so a failed
    // lookup keeps that default.
    CK_SLOT_ID signingSlot = slotId;
    manager->sessionSlotID(session, &signingSlot);
    const std::string signature = manager->sign(session, signingSlot, privateKey, toSign, CKM_SHA1_RSA_PKCS, {});
    // An empty signature is the only failure sign `sign` gives; with no code to show, the message
    // carries 0.
    if (signature.empty()) {
        if (endedForRemovedToken()) {
            return;
        }
        emit messageDialogQuint32(tr("An error occured while signing P10. Please contact your RA (0x%1)."), 0);
        LOG_ERROR << "The signature is wrong (0x0)";
        endEnrolmentStep();
        return;
    }

    QByteArray der;
    if (!signedRequest(pkcs10, asn1_cv::oid::sha1WithRSAEncryption.ToString(), signature, &der)) {
        return;
    }

    // The server checks the request against the token's serial number, model and maker: a request
    // without them is never sent.
    CK_TOKEN_INFO info{};
    // The information is read by slot, not by session, so it describes whichever token is in
    // `slotId` now.
    const quint32 read = manager->getTokenInfo(slotId, &info);
    if (read != CKR_OK) {
        if (endedForRemovedToken()) {
            return;
        }
        emit messageDialogQuint32(tr("The token's information cannot be read (0x%1). Please contact your RA."), read);
        endEnrolmentStep();
        return;
    }
    emit connectCorvane(der, orderId, info);
}

// Picks from the end-user certificates the single one whose modulus equals the key's. It returns
// rv 0 with `*chosen` set when exactly one distinct certificate matches. It returns `several` with
// `*chosen` destroyed when two different ones match, and `CertificateMismatch` when none match.
// Example: [A matching, A again, B not matching] gives A with rv 0; [A, A2], both matching but
// different, gives `several`.
Features::KeyCertificate Features::certificateOfKey(const QList<QByteArray>& endUser, const QByteArray& keyModulus,
                                                   QCertificate* chosen)
{
    KeyCertificate found;
    found.rv = CertificateMismatch;
    bool anyOpened = false;
    // Keeps only the last open failure, which is reported only when no certificate opened at all.
    quint32 openFailure = 0;
    for (const QByteArray& der : endUser) {
        QCertificate certificate;
        const quint32 opened = certificate.open(der, 16);
        if (opened != 0) {
            LOG_ERROR << OpenFailureLog.arg(hexCode(opened));
            openFailure = opened;
            continue;
        }
        anyOpened = true;
        // An empty key modulus matches nothing, so a certificate with an empty modulus can never
        // be taken for the key's.
        if (keyModulus.isEmpty() || certificate.modulus() != keyModulus) {
            LOG_ERROR << OpenFailureLog.arg(hexCode(CertificateMismatch));
            continue;
        }
        // The same certificate twice is still one certificate.
        if (found.rv == 0 && chosen->data() == certificate.data()) {
            continue;
        }
        if (found.rv == 0) {
            LOG_ERROR << "The answer holds more than one certificate for the key pair.";
            found.rv = CertificateMismatch;
            found.several = true;
            chosen->destroy();
            return found;
        }
        found.rv = 0;
        *chosen = std::move(certificate);
    }
    // If even one certificate opened, a failed match outranks the open errors, and the answer
    // stays `CertificateMismatch`.
    if (!anyOpened && openFailure != 0) {
        found.rv = openFailure;
    }
    return found;
}

QString Features::severalCertificatesText()
{
    return tr("The server sent more than one certificate for your key pair. Nothing was stored. Please contact your "
              "RA.");
}

// Turns a chain result into the user's refusal text, or an empty text for `Chained`. `NoChain`
// falls through to a choice by the verification code and by whether the blocking CA certificate is
// known by name and dates.
QString Features::chainRefusal(const IssuedChain::Result& chain)
{
    switch (chain.verdict) {
    case IssuedChain::Verdict::Chained:
        return {};
    case IssuedChain::Verdict::Expired:
        return tr("The certificate the server issued for your key pair has already expired. Nothing was stored. "
                  "Please contact your RA.");
    case IssuedChain::Verdict::NeverValid:
        return tr("The certificate the server issued for your key pair is never valid: its validity ends before it "
                  "starts. Nothing was stored. Please contact your RA.");
    case IssuedChain::Verdict::StartsAfterChain:
        return tr("The certificate the server issued for your key pair starts on %1, after a CA certificate of its "
                  "chain has ended (0x%2). Nothing was stored. Please contact your RA.")
            .arg(localDateTimeText(chain.validFrom), hexCode(chain.code));
    case IssuedChain::Verdict::IsAuthority:
        return tr("The certificate the server issued for your key pair is a CA certificate, not one for you. "
                  "Nothing was stored. Please contact your RA.");
    case IssuedChain::Verdict::Unreadable:
        return tr("Failed to open your certificate (0x%1). Please contact your RA.").arg(hexCode(chain.code));
    case IssuedChain::Verdict::SearchExhausted:
        return searchBoundText(chain.bound);
    case IssuedChain::Verdict::NoChain:
        break;
    }
    // The chain is there, but a CA certificate it cannot do without is out of its validity, may not
    // sign certificates, or its signature does not verify. Its name is kept left to right in a
    // right-to-left sentence, so that a name wrapped over two lines reads in its order.
    const bool named = !chain.authorityName.isEmpty() && chain.authorityValidFrom.isValid() &&
                       chain.authorityValidUntil.isValid();
    // Computed for every code but used only by the named sentences.
    const QString authority = leftToRightIsolated(shownForeignText(chain.authorityName));
    if (chain.code == X509_V_ERR_CERT_HAS_EXPIRED && named) {
        return tr("The CA certificate '%1' in the chain of your certificate has expired: it ended on %2 (0x%3). "
                  "Nothing was stored. Please contact your RA.")
            .arg(authority, localDateTimeText(chain.authorityValidUntil), hexCode(chain.code));
    }
    if (chain.code == X509_V_ERR_CERT_HAS_EXPIRED) {
        return tr("A CA certificate in the chain of your certificate has expired (0x%1). Nothing was stored. Please "
                  "contact your RA.")
            .arg(hexCode(chain.code));
    }
    if (chain.code == X509_V_ERR_CERT_SIGNATURE_FAILURE && named) {
        return tr("The signature of the CA certificate '%1' in the chain of your certificate does not verify "
                  "(0x%2). Nothing was stored. Please contact your RA.")
            .arg(authority, hexCode(chain.code));
    }
    // Two codes share one sentence: a certificate that is not a CA and one whose key usage lacks
    // certificate signing.
    if ((chain.code == X509_V_ERR_INVALID_CA || chain.code == X509_V_ERR_KEYUSAGE_NO_CERTSIGN) && named) {
        return tr("The certificate '%1' in the chain of your certificate is not allowed to sign certificates "
                  "(0x%2). Nothing was stored. Please contact your RA.")
            .arg(authority, hexCode(chain.code));
    }
    if (chain.code == X509_V_ERR_CERT_NOT_YET_VALID && named) {
        return tr("The CA certificate '%1' in the chain of your certificate is not valid yet: it starts on %2 (0x%3). "
                  "Nothing was stored. Please contact your RA.")
            .arg(authority, localDateTimeText(chain.authorityValidFrom), hexCode(chain.code));
    }
    if (chain.code == X509_V_ERR_CERT_NOT_YET_VALID) {
        return tr("A CA certificate in the chain of your certificate is not valid yet (0x%1). Nothing was stored. "
                  "Please contact your RA.")
            .arg(hexCode(chain.code));
    }
    // Any other code, or a named-only case without a name, ends with the general text, which still
    // shows the code.
    return tr("The CA certificates the server sent do not make up the chain of your certificate (0x%1). Nothing was "
              "stored. Please contact your RA.")
        .arg(hexCode(chain.code));
}

// Names the limit that stopped the chain search, with that limit's own constant in the text.
// `None` names no limit and gets the same text as `SignatureChecks`.
QString Features::searchBoundText(IssuedChain::Bound bound)
{
    switch (bound) {
    case IssuedChain::Bound::ChainLength:
        return tr("The server sent a longer chain than can be checked: the search for the chain of your certificate "
                  "stops at %1 CA certificates. Nothing was stored. Please contact your RA.")
            .arg(IssuedChain::MaxChainLength);
    case IssuedChain::Bound::CandidateChains:
        return tr("The server sent more CA certificates than can be checked: the search for the chain of your "
                  "certificate stops after following %1 ways up from it to their end. Nothing was stored. Please "
                  "contact your RA.")
            .arg(IssuedChain::MaxCandidateChains);
    case IssuedChain::Bound::SignatureChecks:
    case IssuedChain::Bound::None:
        break;
    }
    return tr("The server sent more CA certificates than can be checked: the search for the chain of your "
              "certificate stops after as much work as %1 signature checks with a P-256 key, each check counted by "
              "what its key costs. Nothing was stored. Please contact your RA.")
        .arg(IssuedChain::MaxSignatureChecks);
}

// `later` must hold a %1 for the date. `issuedValidFrom` is reset and then set by
// `importEndUserCertificateHW`, so the CA import that follows it shows the date of the same
// answer.
QString Features::successText(const QString& now, const QString& later) const
{
    return issuedValidFrom.isNull() ? now : later.arg(localDateTimeText(issuedValidFrom));
}

// Checks the whole answer before storing anything. It chooses the key's one certificate, builds
// its chain from the sent CA and root certificates plus the trusted roots, and refuses any answer
// that does not chain. It then stores the certificate and binds the key pair to it. Only the
// chain's own authorities are handed on to `importCACertificatesHW`.
void Features::importEndUserCertificateHW(CertificateChain resp)
{
    TRACE_SCOPE(Category);
    const Request request = beginRequest("importEndUserCertificateHW");
    if (!request) {
        return;
    }
    // Cleared first, so a date from an earlier answer never shows in this one's success text.
    issuedValidFrom = QDateTime();
    const QList<QByteArray> endUser = decodedCertificates(resp.getCertsMY_List());
    // An answer without the certificate is no success, whatever CA certificates it carries.
    if (endUser.isEmpty()) {
        LOG_DEBUG << "End user certificate didn't come.";
        emit messageError(
            tr("The server sent no certificate for your key pair. Nothing was stored. Please contact your RA."));
        endEnrolmentStep();
        return;
    }
    const quint32 login = manager->loggedIn(session, CKU_USER);
    // The login result only produces a message; the import goes on either way.
    if (login != 0) {
        emit messageDialogQuint32(tr("Failed to imported the Certficate. Login error... (0x%1)."), login);
    }
    // The whole answer is judged before anything is stored: the one certificate of the key pair,
    // then its chain. Of the CA certificates the server sent, the token takes only those that make
    // up that chain; an answer whose CA certificates do not chain it is refused.
    QVariant keyModulus;
    quint32 rv = manager->getAttributeValue(session, publicKey, CKA_MODULUS, &keyModulus);
    QCertificate certificate;
    IssuedChain::Result chain;
    // A failed modulus read leaves `rv` as that token code, so no certificate is chosen and the
    // failure is reported by the switch below.
    if (rv != CKR_OK) {
        LOG_ERROR << QStringLiteral("Unable to get information about the key pair previously generated (0x%1). "
                                    "Please contact your RA (0x%1)")
                         .arg(hexCode(rv));
    } else {
        const KeyCertificate found = certificateOfKey(endUser, keyModulus.toByteArray(), &certificate);
        if (found.several) {
            emit messageError(severalCertificatesText());
            endEnrolmentStep();
            return;
        }
        rv = found.rv;
    }
    if (rv == 0) {
        // The chain is built only once a certificate has been chosen, from the CA and root lists
        // together.
        chain = IssuedChain::build(certificate.data(),
                                   decodedCertificates(resp.getCertsCA_List() + resp.getCertsROOT_List()),
                                   QOSManager::trustedRootCertificates());
        if (!chain.chained()) {
            emit messageError(chainRefusal(chain));
            endEnrolmentStep();
            return;
        }
        // The start date shown in the success texts comes from the chain result.
        issuedValidFrom = chain.validFrom;
        CK_OBJECT_HANDLE stored = CK_INVALID_HANDLE;
        rv = manager->importIssuedCertificate(session, &certificate, certificate.subjectLabel(), &stored);
        if (rv == 0) {
            bool keyFound = false;
            const quint32 bound = bindKeyPair(certificate, stored, &keyFound);
            // `bindKeyPair` has already shown its own message; the binding's code becomes this
            // step's result and the CA import is skipped.
            if (!keyFound) {
                // Its box is shown. The certificate is stored, but not with its keys: no success.
                scope.result = static_cast<int>(bound);
                endEnrolmentStep();
                return;
            }
            // A refusal that left the new certificate with its key has been told; the certificate
            // is usable, so its chain is still stored.
            LOG_INFO << "User Certificate imported with success.";
        }
    }
    // Records `rv` as this step's result: 0, an import code, or the code of the modulus read or
    // the certificate choice.
    scope.result = static_cast<int>(rv);

    QString failure;
    switch (rv) {
    case 0: {
        emit changeMessageDialog(tr("Importing CA Certificates..."));
        emit updateMainStatus(successText(tr("Your certificate was imported sucessfully"),
                                          tr("Your certificate was imported successfully. It is valid from %1.")));
        CertificateChain authorities;
        // Each chain authority is encoded to base64 again, the form `importCACertificatesHW`
        // decodes.
        for (const QByteArray& der : chain.authorities) {
            authorities.setCertsCA_List(der.toBase64());
        }
        importCACertificatesHW(authorities);
        return;
    }
    // A certificate already on the token is reported as a status, not a failure, and no CA
    // certificate is imported.
    case AlreadyExists:
        LOG_ERROR << QStringLiteral("Failed to import your certificate. Certificate already exist (0x%1)")
                         .arg(hexCode(rv));
        emit updateMainStatus(tr("Your certificate is on token"));
        endEnrolmentStep();
        return;
    case CertificateMismatch:
        failure = tr("Failed to open your certificate (0x%1). Please contact your RA.");
        break;
    case CKR_DEVICE_MEMORY:
        failure = tr("Failed to import your certificate. Token out of memory (0x%1).");
        break;
    case InvalidFormat:
        failure = tr("Failed to import your certificate. The format of the Certificate file is invalid (0x%1).");
        break;
    case FileAccess:
        failure = tr("Failed to import your certificate. Cannot read from file (0x%1).");
        break;
    default:
        failure = tr("Failed to import your certificate (0x%1).");
        break;
    }
    // A mismatch comes from the answer's contents, not the token, so it skips the removal check.
    if (rv != CertificateMismatch && endedForRemovedToken()) {
        return;
    }
    // `chopped(1)` drops the final period of the user text, so the log line ends with the code in
    // parentheses.
    LOG_ERROR << failure.chopped(1).arg(hexCode(rv));
    emit messageDialogQuint32(failure, rv);
    endEnrolmentStep();
}

// Reads the value first; an equal value means no write and no record. After a successful write,
// the old value is added to `made` for undo. Example: `CKA_ID` holds X and Y is wanted; the write
// succeeds and `made` gains {object, `CKA_ID`, X}. A read failure returns its code without setting
// `*refused`.
quint32 Features::writeWhereDifferent(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, const QByteArray& value,
                                      QVector<PairingWrite>* made, bool* refused)
{
    QVariant held;
    const quint32 read = manager->getAttributeValue(session, object, type, &held);
    if (read != CKR_OK) {
        return read;
    }
    const QByteArray before = held.toByteArray();
    if (before == value) {
        return CKR_OK;
    }
    QByteArray written = value;
    // `CK_ATTRIBUTE` takes a non-const pointer, hence the local copy of `value`.
    CK_ATTRIBUTE attribute = {type, written.data(), static_cast<CK_ULONG>(written.size())};
    const quint32 rv = manager->setAttributeValue(session, object, &attribute, 1);
    if (rv != CKR_OK) {
        *refused = true;
        // A token can make a write and still report it failed (a card pulled out during the call):
        // unless the object still holds what it held, the write goes back with the others.
        if (!holds(object, type, before)) {
            LOG_WARN << QStringLiteral("The token reported a write failed (0x%1), but the value changed.")
                            .arg(hexCode(rv));
            made->append({object, type, before});
        }
        return rv;
    }
    made->append({object, type, before});
    return CKR_OK;
}

// A failed read also yields false. In `writeWhereDifferent` this means a value that cannot be read
// back counts as changed, and its write is queued for undo.
bool Features::holds(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, const QByteArray& value)
{
    QVariant held;
    return manager->getAttributeValue(session, object, type, &held) == CKR_OK && held.toByteArray() == value;
}

// Writes `CKA_ID` and then `CKA_SUBJECT` on the public key, then on the private key: four writes
// in that order. It stops at the first failure and leaves `made` for the caller to undo. On both
// outcomes the public key's resulting values are logged.
quint32 Features::configurationKeyHW(const QByteArray& subjectData, const QByteArray& pkcsID,
                                     QVector<PairingWrite>* made, bool* refused)
{
    TRACE_SCOPE(Category);
    LOG_DEBUG << "ID = " << pkcsID.toBase64();
    LOG_DEBUG << "Subject Data = " << LoggedText::digest(subjectData);
    // One attribute a write, so that what the token took is known exactly and can be put back.
    for (const CK_OBJECT_HANDLE key : {publicKey, privateKey}) {
        for (const auto& [type, value] : {std::make_pair(CKA_ID, pkcsID), std::make_pair(CKA_SUBJECT, subjectData)}) {
            const quint32 rv = writeWhereDifferent(key, type, value, made, refused);
            if (rv != CKR_OK) {
                scope.result = static_cast<int>(rv);
                logPublicKeyValues();
                return rv;
            }
        }
    }
    scope.result = CKR_OK;
    logPublicKeyValues();
    return CKR_OK;
}

// Only logs. A read failure logs the first failing code and nothing else.
void Features::logPublicKeyValues()
{
    // What the token holds now, which is what the certificate's key lookup sees.
    QVariant id;
    const quint32 idRead = manager->getAttributeValue(session, publicKey, CKA_ID, &id);
    QVariant subject;
    const quint32 subjectRead = manager->getAttributeValue(session, publicKey, CKA_SUBJECT, &subject);
    if (idRead != CKR_OK || subjectRead != CKR_OK) {
        LOG_WARN << QStringLiteral("The public key's values cannot be read back (0x%1).")
                        .arg(hexCode(idRead != CKR_OK ? idRead : subjectRead));
        return;
    }
    LOG_DEBUG << "Public Key - ID = " << id.toByteArray().toBase64();
    // The subject names the holder: personal data, logged by size and digest only.
    LOG_DEBUG << "Public key - SUBJECT = " << LoggedText::digest(subject.toByteArray());
}

// Writes back in the reverse of the order the values were changed, so the latest change is undone
// first. It returns each write that was neither put back nor found holding its old value anyway.
QVector<Features::PairingWrite> Features::undoPairing(const QVector<PairingWrite>& made)
{
    QVector<PairingWrite> refused;
    for (auto it = made.crbegin(); it != made.crend(); ++it) {
        QByteArray value = it->before;
        CK_ATTRIBUTE attribute = {it->type, value.data(), static_cast<CK_ULONG>(value.size())};
        const quint32 rv = manager->setAttributeValue(session, it->object, &attribute, 1);
        if (rv == CKR_OK) {
            continue;
        }
        // A write back the token made while it reported a failure has put the value back all the same.
        if (holds(it->object, it->type, it->before)) {
            LOG_WARN << QStringLiteral("The token reported a write back failed (0x%1), but made it.").arg(hexCode(rv));
            continue;
        }
        LOG_ERROR << QStringLiteral("A value the pairing changed could not be put back (0x%1).").arg(hexCode(rv));
        refused.append(*it);
    }
    return refused;
}

// Returns empty when the label cannot be read or is blank. A usable label is wrapped in U+2068 and
// U+2069, the Unicode first-strong isolate and its closing mark.
QString Features::certificateLabel(CK_OBJECT_HANDLE object)
{
    QVariant label;
    if (manager->getAttributeValue(session, object, CKA_LABEL, &label) != CKR_OK) {
        return {};
    }
    const QString text = QString::fromUtf8(label.toByteArray());
    if (text.trimmed().isEmpty()) {
        return {};
    }
    // Isolated, so that a name of the other writing direction keeps its order inside the sentence.
    return QChar(0x2068) + shownForeignText(text) + QChar(0x2069);
}

// The two keys are recognized by handle; any other object is named as a certificate, by its label
// when it has one.
QString Features::pairingObjectName(CK_OBJECT_HANDLE object)
{
    if (object == publicKey) {
        return tr("the public key");
    }
    if (object == privateKey) {
        return tr("the private key");
    }
    const QString label = certificateLabel(object);
    return label.isEmpty() ? tr("a certificate of your key pair") : tr("the certificate '%1'").arg(label);
}

// Joins the items through the translated pattern, left to right. Example: [a, b, c] gives "a, b",
// then "a, b, c". One item is returned as it is.
QString Features::listText(const QStringList& items)
{
    if (items.isEmpty()) {
        return {};
    }
    // The separator is the language's own (a comma, in Arabic its own comma).
    QString text = items.first();
    for (int i = 1; i < items.size(); ++i) {
        text = tr("%1, %2", "a list of names, one more joined to those before").arg(text, items.at(i));
    }
    return text;
}

QString Features::leftWithoutKeyText(CK_OBJECT_HANDLE certificate)
{
    const QString label = certificateLabel(certificate);
    if (label.isEmpty()) {
        return tr("A certificate of your key pair is left without its key: it cannot sign, and Register in Windows "
                  "does not find its private key.");
    }
    return tr("The certificate '%1' is left without its key: it cannot sign, and Register in Windows does not find "
              "its private key.")
        .arg(label);
}

// The sentences follow a fixed order: the failure with its code, the new certificate's state, what
// could not be put back, each certificate left without its key, then the contact line.
QString Features::pairingFailureText(quint32 rv, bool withoutKey, const QVector<PairingWrite>& notUndone,
                                     const QVector<CK_OBJECT_HANDLE>& leftWithoutKey)
{
    QStringList sentences{
        tr("Your new certificate could not be paired with its key pair on the token (0x%1).").arg(hexCode(rv))};
    if (withoutKey) {
        sentences.append(tr("Your new certificate is on the token without its key, so it cannot be used."));
    }
    if (notUndone.isEmpty()) {
        sentences.append(tr("Your key pair and its other certificates are as they were before."));
    } else {
        QStringList names;
        // One object can have two failed writes (ID and subject), so names are listed once each.
        for (const PairingWrite& write : notUndone) {
            const QString name = pairingObjectName(write.object);
            if (!names.contains(name)) {
                names.append(name);
            }
        }
        sentences.append(tr("The token did not let these be put back as they were: %1.").arg(listText(names)));
    }
    for (const CK_OBJECT_HANDLE certificate : leftWithoutKey) {
        sentences.append(leftWithoutKeyText(certificate));
    }
    if (!leftWithoutKey.isEmpty()) {
        sentences.append(
            tr("The key pair is still on the token: delete nothing from the token, so that it can be paired again."));
    }
    sentences.append(tr("Please contact your RA."));
    return sentences.join(QLatin1Char(' '));
}

// Keeps the certificates whose key lookup yields the current private key. With no private key,
// none are kept.
QVector<CK_OBJECT_HANDLE> Features::certificatesFindingKey(const QVector<CK_OBJECT_HANDLE>& certificates)
{
    QVector<CK_OBJECT_HANDLE> finding;
    for (const CK_OBJECT_HANDLE certificate : certificates) {
        if (privateKey != 0 && manager->findCertificateKey(session, certificate) == privateKey) {
            finding.append(certificate);
        }
    }
    return finding;
}

// Gives the new certificate's PKCS#11 ID to the pair's other certificates, then the ID and subject
// to both keys. On success `*keyFound` is true. On failure every recorded write is undone. The
// method then checks whether the new certificate still finds its key, names any certificate that
// lost its key, and shows one message.
quint32 Features::bindKeyPair(const QCertificate& certificate, CK_OBJECT_HANDLE stored, bool* keyFound)
{
    TRACE_SCOPE(Category);
    const QByteArray id = certificate.PKCS11ID();
    QVector<CK_OBJECT_HANDLE> pairCertificates;
    // The result of the find carries into the loop: when the find fails, the loop stops before its
    // first write and nothing is changed.
    quint32 rv = manager->findKeyPairCertificates(session, certificate.modulus(), &pairCertificates);
    pairCertificates.removeAll(stored);
    // Which of them sign with the key now, so that a failure can name each one it leaves without it.
    const QVector<CK_OBJECT_HANDLE> foundKeyBefore = certificatesFindingKey(pairCertificates);
    // The pair's other certificates move first, then the keys. Whatever read or write fails, every
    // value written before it goes back, so that each certificate of the pair that found its key
    // before still finds it.
    QVector<PairingWrite> made;
    bool refused = false;
    for (const CK_OBJECT_HANDLE other : qAsConst(pairCertificates)) {
        if (rv != CKR_OK) {
            break;
        }
        rv = writeWhereDifferent(other, CKA_ID, id, &made, &refused);
    }
    if (rv == CKR_OK) {
        rv = configurationKeyHW(certificate.subjectData(), id, &made, &refused);
    }
    scope.result = static_cast<int>(rv);
    if (rv == CKR_OK) {
        *keyFound = true;
        return rv;
    }
    const QVector<PairingWrite> notUndone = undoPairing(made);
    // The key lookup that signing and the registration in Windows make.
    const bool withoutKey = privateKey == 0 || manager->findCertificateKey(session, stored) != privateKey;
    *keyFound = !withoutKey;
    QVector<CK_OBJECT_HANDLE> leftWithoutKey;
    // After a full undo every certificate is as before, so the search for certificates that lost
    // their key runs only when some write stayed.
    if (!notUndone.isEmpty()) {
        const QVector<CK_OBJECT_HANDLE> foundKeyAfter = certificatesFindingKey(foundKeyBefore);
        for (const CK_OBJECT_HANDLE other : foundKeyBefore) {
            if (!foundKeyAfter.contains(other)) {
                leftWithoutKey.append(other);
            }
        }
    }
    if (withoutKey || !notUndone.isEmpty()) {
        emit messageError(pairingFailureText(rv, withoutKey, notUndone, leftWithoutKey));
        return rv;
    }
    // Nothing changed, and the new certificate finds its key: only the failure is news.
    emit messageDialogQuint32(refused ? tr("Cannot write object contents (0x%1). Please contact your RA.")
                                      : tr("A value of the key pair can not be read (0x%1). Please contact your RA."),
                              rv);
    return rv;
}

// Imports each CA and root certificate. A certificate that is already there counts as stored; one
// that fails to open or import does not. The code of the last certificate becomes the step's
// result. An empty list stores nothing and is reported as a success.
void Features::importCACertificatesHW(CertificateChain resp)
{
    TRACE_SCOPE(Category);
    const Request request = beginRequest("importCACertificatesHW");
    if (!request) {
        return;
    }
    const QList<QByteArray> chain = decodedCertificates(resp.getCertsCA_List() + resp.getCertsROOT_List());
    // A chain is stored when each of its certificates is on the token afterwards, stored now or
    // found there. An issued certificate whose answer carried no CA certificate, or whose chain
    // ends at a root the user trusts already, has nothing more to store: that chain is complete.
    bool allStored = true;
    quint32 last = 0;
    for (const QByteArray& der : chain) {
        QCertificate certificate;
        quint32 r = certificate.open(der, 16);
        if (r == 0) {
            const quint32 login = manager->loggedIn(session, CKU_USER);
            if (login != 0) {
                emit messageDialogQuint32(tr("Failed to imported the Certficate. Login error... (0x%1)."), login);
            }
            r = manager->importCertificate(session, &certificate, QString(), false, true, nullptr);
        }
        last = r;
        if (r == 0) {
            LOG_INFO << "CA Certificate imported with success.";
            continue;
        }
        LOG_ERROR << caImportFailure(r).arg(hexCode(r));
        if (r == InvalidFormat) {
            emit messageDialogQuint32(tr("Failed to imported the CA Certificate. The format of the Certificate file "
                                         "is invalid (0x%1)"),
                                      r);
        }
        // Example: codes [0, `AlreadyExists`, `InvalidFormat`] leave `allStored` false and `last`
        // as `InvalidFormat`.
        allStored = allStored && r == AlreadyExists;
    }
    scope.result = static_cast<int>(last);
    if (allStored) {
        emit updateMainStatus(
            successText(tr("Your certificate chain was imported sucessfully"),
                        tr("Your certificate chain was imported successfully. Your certificate is valid from %1.")));
    } else {
        LOG_ERROR << QStringLiteral("Failed to imported the CA Certificate (0x%1)").arg(hexCode(last));
    }
    endEnrolmentStep();
}

// Imports each attribute certificate of the order that opens. Certificates that cannot be opened
// or imported are only logged. A login failure stops the loop at once.
void Features::storeACertificates(CertificateChain resp)
{
    TRACE_SCOPE(Category);
    const Request request = beginRequest("storeACertificates");
    if (!request) {
        return;
    }
    const QList<QByteArray> received = decodedCertificates(resp.getCertsMY_List());
    if (received.isEmpty()) {
        LOG_DEBUG << "Attribute Certificate didn't come.";
    }
    int count = 0;
    for (const QByteArray& der : received) {
        QACertificate attributeCertificate;
        const quint32 opened = attributeCertificate.open(der, 16);
        if (opened != 0) {
            LOG_DEBUG << "Failed to open the Attribute Certificate. Invalid format (0x" << hexCode(opened) << ")";
            continue;
        }
        const quint32 login = manager->loggedIn(session, CKU_USER);
        if (login != 0) {
            emit messageDialogQuint32(tr("Failed to imported the Attribute Certficate. Login error... (0x%1)."),
                                      login);
            emit closeThatWindow();
            return;
        }
        const quint32 rv = manager->importAttrCertificate(session, &attributeCertificate, QString(), false, nullptr);
        if (rv == 0) {
            ++count;
            LOG_INFO << "Attribute Certificate imported with success.";
        } else {
            LOG_DEBUG << "Failed to import the Attribute Certificate (0x" << hexCode(rv) << ")";
        }
    }
    // The count covers only certificates imported now, so an empty answer and an answer where
    // every import failed both show the "none found" text.
    scope.result = count;
    if (count == 0) {
        emit messageInformation(tr("No certificates were found to synchronize."));
    } else if (count == 1) {
        emit messageInformation(tr("Synchronized %1 new certificate successfully").arg(count));
    } else {
        emit messageInformation(tr("Synchronized %1 new certificates successfully").arg(count));
    }
    emit closeThatWindow();
}

// Signs for renewal in the current session, on the slot the session reports. An empty result means
// no session or a failed signature. Only the missing-session case shows a message and closes the
// window here.
std::string Features::sign(CK_OBJECT_HANDLE key, std::string dataToSign, CK_MECHANISM_TYPE mechanismType)
{
    TRACE_SCOPE(Category);
    if (session == 0) {
        emit messageError(tr("Failed! Session not open."));
        emit closeThatWindow();
        return {};
    }
    CK_SLOT_ID signingSlot = slotId;
    manager->sessionSlotID(session, &signingSlot);
    const std::string signature = manager->sign(session, signingSlot, key, dataToSign, mechanismType, {});
    if (!signature.empty()) {
        LOG_DEBUG << "Signature BASE64 = " << QByteArray::fromStdString(signature).toBase64();
        LOG_DEBUG << "Signature = " << QByteArray::fromStdString(signature).toHex();
    }
    return signature;
}
