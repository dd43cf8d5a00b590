#include "ui/certificates/BackgroundVerification.h"

#include "token/TokenCall.h"
#include "ui/QMessageDialog.h"
#include "ui/QWaitDialog.h"
#include "ui/certificates/VerificationMessage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <optional>

void BackgroundVerification::run(QWidget* viewer, Check check)
{
    QPointer<QWaitDialog> wait = QWaitDialog::create(
        QCoreApplication::translate("QViewCertificateDialog", "The certificate is being verified."), viewer, 1.0);
    std::optional<std::uint32_t> code;
    QEventLoop afterWait;
    // Lives until the check has ended: its destructor waits for the thread.
    TokenCall call;
    call.start<std::uint32_t>(std::move(check), [&](std::uint32_t result) {
        code = result;
        if (wait != nullptr) {
            wait->close();
        }
        afterWait.quit();
    });
    wait->startExec();
    if (!code.has_value()) {
        // Only a test's dialog driver ends a wait dialog before its work; the result is still awaited.
        afterWait.exec();
    }
    const VerificationMessage message = VerificationMessage::forCode(*code);
    if (message.information) {
        QMessageDialog::showInformation(message.text, viewer, nullptr);
    } else {
        QMessageDialog::showError(message.text, viewer, nullptr);
    }
}
