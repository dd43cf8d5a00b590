#include "flows/DigitalIdFileOffer.h"

#include "crypto/CertificateChain.h"
#include "crypto/QCertificate.h"
#include "crypto/QDigitalID.h"
#include "crypto/QOSManager.h"
#include "foundation/AppResult.h"
#include "foundation/LoggedText.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TraceScope.h"
#include "token/Features.h"
#include "ui/enrolment/SelectFolderST.h"
#include "ui/framework/ModalRunner.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/QWaitDialog.h"

#include <memory>

namespace {

constexpr int Category = ModeBasic;

// A password's characters of their own, overwritten when their last holder lets go.
struct PasswordCopy
{
    QString text;
    PasswordCopy() = default;
    PasswordCopy(const PasswordCopy&) = delete;
    PasswordCopy& operator=(const PasswordCopy&) = delete;
    ~PasswordCopy() { Features::wipe(text); }
};

} // namespace

void DigitalIdFileOffer::offer(Features* worker, const CertificateChain& chain, QWidget* window)
{
    TRACE_SCOPE(Category);
    if (QMessageDialog::showQuestion(tr("Would you like to save your certificate on a P12 File?"), window,
                                     nullptr) != 1) {
        return;
    }
    LOG_DEBUG << "Importing User Certificate.";
    const QList<QByteArray> endUser = chain.getCertsMY_List();
    LOG_DEBUG << "How many MY certificates ? = " << endUser.size();
    if (endUser.isEmpty()) {
        return;
    }
    const QByteArray der = QByteArray::fromBase64(endUser.first());
    LOG_DEBUG << "User Certificate = " << LoggedText::digest(der);

    // Only a digital ID that is in the store with its key may be written: anything else would be a
    // file without the key, or no file at all after the user chose one.
    QCertificate certificate;
    quint32 rv = certificate.open(der, 16);
    QDigitalID digitalId;
    if (rv == 0) {
        rv = QOSManager::findSystemDigitalID(certificate.digest(1), &digitalId);
    }
    if (rv != 0) {
        QMessageDialog::showError(tr("Your digital ID cannot be saved as a P12 file (0x%1).").arg(hexCode(rv)),
                                  window, nullptr);
        return;
    }

    const QString fileName = SelectFolderST::fileNameFor(certificate.subjectCommonName());
    SelectFolderST destination(fileName, true, window);
    if (ModalRunner::exec(destination) != 1) {
        return;
    }
    QWaitDialog* wait = QWaitDialog::create(tr("Exporting Digital ID to a p12 file."), window, 1.0);
    // The export ends with the worker's closeWaitDialog(), whoever else listens to it.
    QObject::connect(worker, &Features::closeWaitDialog, wait, &QWaitDialog::close);
    QMetaObject::invokeMethod(worker, exportCall(worker, digitalId, destination, fileName), Qt::QueuedConnection);
    wait->startExec();
}

std::function<void()> DigitalIdFileOffer::exportCall(Features* worker, const QDigitalID& digitalId,
                                                     SelectFolderST& destination, const QString& fileName)
{
    // The call gets a copy of the password's characters of its own, which it moves into the
    // worker's export: the export is then its only holder and overwrites it once the file is
    // written. Unrun (the worker's thread ended first), the call overwrites it as it goes. (A copy
    // that shared the fields' characters would be held by the fields, the call and the export at
    // once, and whoever let go last could not know to overwrite it.)
    QString password = destination.getPassword();
    auto secret = std::make_shared<PasswordCopy>();
    secret->text = QString(password.constData(), password.size());
    // This copy shares its characters with the fields: it lets go first, then the fields, the last
    // holders, overwrite them.
    Features::wipe(password);
    destination.wipePasswords();
    return [worker, digitalId, path = destination.getFilePath(), secret = std::move(secret), fileName] {
        worker->exportDigitalID(digitalId, path, std::move(secret->text), fileName);
    };
}
