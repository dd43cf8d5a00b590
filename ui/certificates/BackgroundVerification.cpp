/*
 * Runs the check through OffThreadCall behind a wait text, then shows the code it returns as an
 * information or error box over the viewer.
 */
#include "ui/certificates/BackgroundVerification.h"

#include "ui/certificates/VerificationMessage.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/token/OffThreadCall.h"

#include <QCoreApplication>

void BackgroundVerification::run(QWidget* viewer, Check check)
{
    // The wait text is translated in the certificate viewer dialog's context.
    const std::uint32_t code = OffThreadCall::run(
        QCoreApplication::translate("QViewCertificateDialog", "The certificate is being verified."), viewer,
        std::move(check));
    const VerificationMessage message = VerificationMessage::forCode(code);
    // VerificationMessage decides which codes are merely informative.
    if (message.information) {
        QMessageDialog::showInformation(message.text, viewer, nullptr);
    } else {
        QMessageDialog::showError(message.text, viewer, nullptr);
    }
}
