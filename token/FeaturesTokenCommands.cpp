// The main window's token, object and digital-ID commands. Each reports once and then ends with
// closeWaitDialog(), which closes the window's wait dialog.
#include "token/Features.h"

#include <QList>

#include "app/AppResult.h"
#include "app/LogMessage.h"
#include "app/TraceScope.h"
#include "crypto/QOSManager.h"
#include "crypto/QSystemCertificate.h"
#include "token/QJavaCardManager.h"
#include "token/QPKCSManager.h"

namespace {

constexpr int Category = ModeExpert;

// The records the store services hand out belong to the list that receives them.
struct SystemRecords
{
    SystemRecords() = default;
    SystemRecords(const SystemRecords&) = delete;
    SystemRecords& operator=(const SystemRecords&) = delete;
    ~SystemRecords() { qDeleteAll(list); }

    QList<QSystemCertificate*> list;
};

// Adds the CA certificates of the Windows chain to the digital ID; each goes to the front of its
// CA list, so the list ends up nearest issuer last.
void addChain(QDigitalID& digitalID, const SystemRecords& chain)
{
    for (QSystemCertificate* record : chain.list) {
        LOG_DEBUG << "Add certificates.";
        digitalID.addCACertificate(record->certificate.get());
    }
}

} // namespace

void Features::recycleToken()
{
    TRACE_SCOPE(Category, "recycleToken", "Features");
    CK_SLOT_INFO slotInfo{};
    if (manager->getSlotInfo(slotId, &slotInfo) != CKR_OK) {
        // Nothing to report: the token row is gone or going with the next slot event.
        emit closeWaitDialog();
        return;
    }
    QByteArray reader = QJavaCardManager::readerName(slotInfo);
    // Only the main window's worker has the Java Card library; the others cannot recycle.
    const quint32 rv = javaCardManager ? javaCardManager->recycleToken(reader.data()) : NotSupported;
    scope.result = static_cast<int>(rv);

    if (rv == NotSupported) {
        emit messageDialogQuint32(
            tr("The token was not recycled because the javacard version is minor than 6 (0x%1)."), rv);
    } else if (rv != 0) {
        emit messageDialogQuint32(tr("The token was not recycled (0x%1)."), rv);
    } else {
        emit updateMainStatus(tr("The token was recycled successfully."));
        // The main window goes on with the initialisation of the blank token.
        emit signal_initializeToken();
    }
    emit closeWaitDialog();
}

void Features::exportDigitalID(QDigitalID digitalID, QString path, QString password, QString label)
{
    TRACE_SCOPE(Category, "exportDigitalID", "Features");
    const QByteArray sha1 = digitalID.certificate().digest(1);
    {
        // No chain in the stores simply adds nothing. Only the certificates of the records are used,
        // so the token cache is not asked about them.
        SystemRecords chain;
        QOSManager::enumerateSystemCACertificates(sha1, chain.list, nullptr);
        addChain(digitalID, chain);
    }
    const quint32 rv = digitalID.save(path, password, label);
    wipe(password);
    scope.result = static_cast<int>(rv);

    switch (rv) {
    case 0:
        emit messageInformation(tr("Digital ID '%1' was exported successfully.").arg(label));
        break;
    case InvalidFormat:
        emit messageError(tr("Failed to export Digital ID. The format of the Digital ID is invalid (0x%1).")
                              .arg(rv, 0, 16));
        break;
    case FileAccess:
        emit messageError(tr("Failed to export Digital ID. Cannot read from file (0x%1).").arg(rv, 0, 16));
        break;
    case WrongPassword:
        emit messageError(tr("Failed to export Digital ID. Password is wrong (0x%1).").arg(rv, 0, 16));
        break;
    case OpenSslFailure:
        emit messageError(
            tr("Failed to export Digital ID. Occured an error on openssl (0x%1).").arg(rv, 0, 16));
        break;
    default:
        emit messageError(tr("Failed to export Digital ID (0x%1).").arg(rv, 0, 16));
        break;
    }
    emit closeWaitDialog();
}
