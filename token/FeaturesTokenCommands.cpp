// The main window's token, object and digital-ID commands. Each reports once and then ends with
// closeWaitDialog(), which closes the window's wait dialog.
#include "token/Features.h"

#include <QList>
#include <QThread>

#include "crypto/CryptoFile.h"
#include "crypto/QACertificate.h"
#include "crypto/QCertificate.h"
#include "crypto/QOSManager.h"
#include "crypto/QSystemCertificate.h"
#include "foundation/AppResult.h"
#include "foundation/FileWriter.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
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

void Features::deleteObject(CK_OBJECT_HANDLE hObject)
{
    TRACE_SCOPE(Category);
    const Request request = beginRequest("deleteObject");
    if (!request) {
        return;
    }
    const quint32 rv = manager->destroyObject(session, hObject);
    scope.result = static_cast<int>(rv);
    if (rv != 0) {
        emit messageDialogQuint32(tr("Failed to delete object (0x%1)."), rv);
    } else {
        LOG_INFO << "Object deleted successfully.";
        emit updateMainStatus(tr("Object deleted successfully."));
    }
    emit closeWaitDialog();
}

void Features::editLabel(CK_OBJECT_HANDLE hObject, QByteArray label)
{
    TRACE_SCOPE(Category);
    const Request request = beginRequest("editLabel");
    if (!request) {
        return;
    }
    // The bytes are this request's own copy: the dialog may be gone before the request runs.
    CK_ATTRIBUTE attribute{CKA_LABEL, label.data(), static_cast<CK_ULONG>(label.size())};
    const quint32 rv = manager->setAttributeValue(session, hObject, &attribute, 1);
    scope.result = static_cast<int>(rv);
    finishDialogOperation(rv == 0 ? 1 : 0);
}

void Features::saveObject(CK_OBJECT_HANDLE hObject, QString filePath, QVariant type, uint enconding)
{
    TRACE_SCOPE(Category);
    const Request request = beginRequest("saveObject");
    if (!request) {
        return;
    }
    QVariant value;
    const quint32 rv = manager->getAttributeValue(session, hObject, CKA_VALUE, &value);
    if (rv != 0) {
        scope.result = static_cast<int>(rv);
        emit messageDialogQuint32(tr("Unable to save object. Cannot read object contents (0x%1)."), rv);
        emit closeWaitDialog();
        return;
    }

    // The value is parsed before the file is touched, and the file is replaced only once the new
    // content is complete: a value that is no certificate never costs the user an existing file.
    const QString cannotAccess =
        tr("Unable to save object. Cannot access file (0x%1).").arg(FileAccess, 0, 16) +
        QStringLiteral("\r\n\r\n") + filePath;
    // A write that failed says why.
    int fileError = 0;
    const auto cannotWrite = [&] { return cannotAccess + QStringLiteral("\r\n") + FileWriter::cause(fileError); };
    const QByteArray bytes = value.toByteArray();
    bool isNumber = false;
    const qulonglong certificateType = type.toULongLong(&isNumber);
    if (isNumber && certificateType == CKC_X_509) {
        QCertificate certificate;
        const quint32 c = certificate.open(bytes, FormatCertificate);
        if (c != 0) {
            emit messageError(
                tr("Failed to save the Certificate. The format of the Certificate file is invalid (0x%1).")
                    .arg(c, 0, 16));
        } else if (certificate.save(filePath, false, static_cast<int>(enconding), &fileError) != 0) {
            emit messageError(cannotWrite());
        } else {
            emit updateMainStatus(tr("Object is saved successfully."));
        }
    } else if (isNumber && certificateType == CKC_X_509_ATTR_CERT) {
        QACertificate certificate;
        const quint32 c = certificate.open(bytes, FormatCertificate);
        if (c != 0) {
            emit messageError(tr("Failed to save the Attribute Certificate. The format of the Attribute "
                                 "Certificate file is invalid (0x%1).")
                                  .arg(c, 0, 16));
        } else if (certificate.save(filePath, static_cast<int>(enconding), &fileError) != 0) {
            emit messageError(cannotWrite());
        } else {
            emit updateMainStatus(tr("Object is saved successfully."));
        }
    } else {
        emit messageError(cannotAccess);
    }
    emit closeWaitDialog();
}

void Features::dumpTokenObjects(QString filePath)
{
    TRACE_SCOPE(Category);
    const Request request = beginRequest("dumpTokenObjects");
    if (!request) {
        return;
    }
    int fileError = 0;
    const quint32 rv = manager->dumpTokenObjects(session, filePath, &fileError);
    scope.result = static_cast<int>(rv);
    LOG_INFO << "Thread " << QThread::currentThreadId();
    if (rv == FileAccess) {
        // The message is whole here: the path may hold "%1" itself.
        emit messageError(tr("Failed to save (0x%1).").arg(hexCode(rv)) + FileWriter::failureDetails(filePath, fileError));
    } else if (rv != 0) {
        emit messageDialogQuint32(tr("Failed to save (0x%1)."), rv);
    } else {
        emit updateMainStatus(tr("The token contents have been dumped successfully."));
    }
    emit closeWaitDialog();
}

void Features::recycleToken()
{
    TRACE_SCOPE(Category);
    const Request request = beginRequest("recycleToken");
    if (!request) {
        return;
    }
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

void Features::deleteDigitalID(QByteArray sha1, QString label)
{
    TRACE_SCOPE(Category);
    const Request request = beginRequest("deleteDigitalID");
    if (!request) {
        return;
    }
    LOG_DEBUG << "Delete Digital ID " << label;
    quint32 rv = 0xFFFFFFFF;
    CK_OBJECT_HANDLE certificate = 0;
    if (manager->findCertificateObject(sha1, session, &certificate, CKO_CERTIFICATE) == 0) {
        rv = manager->deleteCertificate(session, certificate);
    }
    // The main window opened this session for the command alone.
    manager->closeSession(session);
    scope.result = static_cast<int>(rv);

    if (rv != 0) {
        emit messageDialogQuint32(tr("Failed to delete the Digital ID from the token (0x%1)."), rv);
    } else {
        emit updateMainStatus(tr("The Digital ID was deleted successfully from the token."));
        emit showDigitalIDs();
    }
    emit closeWaitDialog();
}

void Features::exportDigitalID(QDigitalID digitalID, QString path, QString password, QString label)
{
    TRACE_SCOPE(Category);
    const Request request = beginRequest("exportDigitalID");
    if (!request) {
        wipe(password);
        return;
    }
    const QByteArray sha1 = digitalID.certificate().digest(1);
    {
        // No chain in the stores simply adds nothing.
        SystemRecords chain;
        QOSManager::enumerateSystemCACertificates(sha1, chain.list, manager);
        addChain(digitalID, chain);
    }
    // The user chose a name no file had; one that appeared since is not replaced.
    QByteArray bytes;
    quint32 rv = digitalID.save(bytes, password, label);
    wipe(password);
    int fileError = 0;
    if (rv == 0) {
        rv = CryptoFile::createSecret(path, bytes, &fileError);
    }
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
        // Only the file is written here: a failure is a write's, with the system's reason.
        emit messageError(tr("Failed to export Digital ID. Cannot write the file (0x%1).").arg(rv, 0, 16) +
                          FileWriter::failureDetails(path, fileError));
        break;
    case AlreadyExists:
        emit messageError(
            tr("Failed to export Digital ID. A file with that name exists already (0x%1).").arg(rv, 0, 16));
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

QString Features::transferFailure(quint32 rv)
{
    switch (rv) {
    case CKR_DEVICE_MEMORY:
        return tr("Failed to transfer the Digital ID. Token out of memory (0x%1).");
    case KeyNotExportable:
        return tr("Failed to transfer the Digital ID. The private key belonging to the Digital "
                  "ID is non-exportable (0x%1).");
    case NoPrivateKey:
        return tr("Failed to transfer the Digital ID. There is no private key for this certificate (0x%1).");
    default:
        return tr("Failed to transfer the Digital ID (0x%1).");
    }
}

void Features::transferDigitalID(QByteArray sha1, QString label, bool importCACertificates)
{
    TRACE_SCOPE(Category);
    const Request request = beginRequest("transferDigitalID");
    if (!request) {
        return;
    }
    SystemRecords chain;
    if (importCACertificates) {
        QOSManager::enumerateSystemCACertificates(sha1, chain.list, manager);
    }
    LOG_DEBUG << "Find System Digital ID´s.";
    QDigitalID digitalID;
    quint32 rv = QOSManager::findSystemDigitalID(sha1, &digitalID);
    if (rv == 0) {
        addChain(digitalID, chain);
        rv = manager->importDigitalID(session, &digitalID, label, importCACertificates);
    }
    LOG_DEBUG << "Size of systemCACertificates = " << chain.list.size();
    for (const QSystemCertificate* record : chain.list) {
        LOG_DEBUG << "CA Certificate Label = " << record->label;
    }
    scope.result = static_cast<int>(rv);

    switch (rv) {
    case 0:
    case AlreadyExists:
        emit updateMainStatus(tr("The Digital ID was transferred successfully."));
        emit showDigitalIDs();
        break;
    default:
        emit messageDialogQuint32(transferFailure(rv), rv);
        break;
    }
    emit closeWaitDialog();
}
