#include "token/TokenRenewalTerm.h"

#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "token/QPKCSManager.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QVariant>

namespace {

constexpr int Category = ModeExpert;

} // namespace

RenewalTerm::Result TokenRenewalTerm::sign(QPKCSManager& manager, CK_SESSION_HANDLE session,
                                           CK_OBJECT_HANDLE certificate, const QString& term)
{
    TRACE_NAMED_SCOPE(Category, "sign_A3", "Renewal");
    // One operation on the session from the certificate's read to the signature: a flow that goes
    // meanwhile closes its session only after it.
    const SessionLocks::Guard guard = manager.lockSession(session);
    QVariant value;
    const quint32 read = manager.getAttributeValue(session, certificate, CKA_VALUE, &value);
    if (read != CKR_OK) {
        return {
            {},
            QCoreApplication::translate("Renewal", "It was not possible get the certificate value (0x%1).")
                .arg(hexCode(read))};
    }

    const auto signOnToken = [&manager, session, certificate](const std::string& dataToSign) {
        // The chooser lists only certificates with a key; a token changed since then may have lost it.
        const CK_OBJECT_HANDLE key = manager.findCertificateKey(session, certificate);
        if (key == 0) {
            LOG_ERROR << "No private key with the CKA_ID of certificate " << certificate;
            return RenewalTerm::Signature{
                {},
                QCoreApplication::translate("Renewal",
                                            "The key of the Digital ID selected was not found on the token. "
                                            "Please start the renewal again.")};
        }
        CK_SLOT_ID slot = 0;
        if (manager.sessionSlotID(session, &slot) != CKR_OK) {
            return RenewalTerm::Signature{};
        }
        std::string signature = manager.sign(session, slot, key, dataToSign, CKM_SHA256_RSA_PKCS, {});
        LOG_DEBUG << "Signature base64: " << QByteArray::fromStdString(signature).toBase64();
        return RenewalTerm::Signature{std::move(signature), QString()};
    };
    return RenewalTerm::sign(term, value.toByteArray(), signOnToken, "A3");
}
