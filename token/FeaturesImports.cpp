// The import dialogs' requests: a digital ID from a PKCS#12 file, and a certificate, a chain or an
// attribute certificate from a file. Both answer the dialog with done(1) or done(0), after
// importFailed with the reason; the dialog names the file.
#include "token/Features.h"

#include "crypto/QACertificate.h"
#include "crypto/QCertificate.h"
#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "token/QPKCSManager.h"

namespace {

// Category is the trace category passed to TRACE_SCOPE by both import requests below.
constexpr int Category = ModeExpert;

// Maps a nonzero import code to the full sentence for the dialog. The %1 placeholder is left
// unfilled here, and importFailed carries the code beside the text.
QString digitalIdFailure(quint32 rv)
{
    switch (rv) {
    case FileAccess:
        return Features::tr("Failed to import the Digital ID. Cannot read from file (0x%1).");
    case AlreadyExists:
        return Features::tr(
            "Failed to import the Digital ID. Digital ID or Certificate already exist (0x%1).");
    case InvalidFormat:
        return Features::tr(
            "Failed to import the Digital ID. The format of the Digital ID file is invalid (0x%1).");
    case WrongPassword:
        return Features::tr(
            "Failed to import the Digital ID. The Digital ID file needs a different password (0x%1).");
    // The switch mixes application codes with the PKCS#11 value CKR_DEVICE_MEMORY, so every case
    // label must be a distinct number in one quint32 space.
    case CKR_DEVICE_MEMORY:
        return Features::tr("Failed to import the Digital ID. Token out of memory (0x%1).");
    case PrivateKeyExists:
        return Features::tr("Failed to import the Digital ID. Private Key already exist (0x%1).");
    case PrivateKeyExistsNotImported:
        return Features::tr(
            "Failed to import the Digital ID. Private Key already exist, the Digital ID has not "
            "been imported (0x%1).");
    case KeyTooSmall:
        return Features::tr("Failed to import the Digital ID. Key size is smaller than 768 bits (0x%1).");
    case KeyTooLarge:
        return Features::tr("Failed to import the Digital ID. Key size is larger than 2048 bits (0x%1).");
    // Any code not listed above, such as another token error returned by importDigitalID, gets
    // only the generic sentence.
    default:
        return Features::tr("Failed to import the Digital ID (0x%1).");
    }
}

// Builds only the reason part of the message. importCertificate adds "Failed to import the
// Certificate. " or the attribute certificate prefix in front of it. An unlisted code gives the
// prefix followed by "(0x%1).".
QString certificateFailureSuffix(quint32 rv)
{
    switch (rv) {
    case FileAccess:
        return Features::tr("Cannot read from file (0x%1).");
    case AlreadyExists:
        return Features::tr("Certificate already exist (0x%1).");
    case InvalidFormat:
        return Features::tr("The format of the Certificate file is invalid (0x%1).");
    case CKR_DEVICE_MEMORY:
        return Features::tr("Token out of memory (0x%1).");
    default:
        return Features::tr("(0x%1).");
    }
}

} // namespace

void Features::importDigitalID(QString digitalIDFilePath, QString label, QString password,
                               bool importCACheckBox)
{
    TRACE_SCOPE(Category);
    // A refused request returns at once. Neither done(1) nor done(0) is sent from here.
    const Request request = beginRequest("importDigitalID");
    if (!request) {
        return;
    }
    QDigitalID digitalID;
    quint32 rv = digitalID.open(digitalIDFilePath, password);
    // Only open needs the password, so it is wiped before the import, whether or not open
    // succeeded.
    wipe(password);
    if (rv == 0) {
        // The import runs only after a successful open. Otherwise rv keeps open's code, and that
        // code picks the message below.
        rv = manager->importDigitalID(session, &digitalID, label, importCACheckBox);
    }
    // Records the final code, from open or from the import, in the trace scope.
    scope.result = static_cast<int>(rv);
    if (rv == 0) {
        finishDialogOperation(1);
        return;
    }
    // The reason is emitted before done(0), so the dialog already has it when the operation ends.
    emit importFailed(digitalIdFailure(rv), rv);
    finishDialogOperation(0);
}

void Features::importCertificate(QString digitalIDFilePath, bool importCACheckBox)
{
    TRACE_SCOPE(Category);
    const Request request = beginRequest("importCertificate");
    if (!request) {
        return;
    }
    QCertificate certificate;
    // InvalidFormat from this open is not final, because the file is tried again as an attribute
    // certificate.
    quint32 rv = certificate.open(digitalIDFilePath);
    // A file that is no certificate may still be an attribute certificate; from here on its result
    // is the one reported.
    const bool attributeCertificate = rv == InvalidFormat;
    if (attributeCertificate) {
        QACertificate acertificate;
        rv = acertificate.open(digitalIDFilePath);
        if (rv == 0) {
            LOG_DEBUG << "It will import attribute certificate";
            // The CA check box plays no part on this path: the attribute import passes no label,
            // true and no output pointer.
            rv = manager->importAttrCertificate(session, &acertificate, QString(), true, nullptr);
        }
    } else if (rv == 0) {
        LOG_DEBUG << "It will import certificate";
        // The CA check box is passed through only for ordinary certificates.
        rv = manager->importCertificate(session, &certificate, QString(), importCACheckBox, true, nullptr);
    }
    scope.result = static_cast<int>(rv);
    if (rv == 0) {
        finishDialogOperation(1);
        return;
    }
    // The prefix follows the path taken. A file that opens as neither kind has its InvalidFormat
    // from the attribute open, so it reads "Failed to import the Attribute Certificate. The format
    // of the Certificate file is invalid (0x%1).".
    const QString prefix = attributeCertificate ? tr("Failed to import the Attribute Certificate. ")
                                                : tr("Failed to import the Certificate. ");
    emit importFailed(prefix + certificateFailureSuffix(rv), rv);
    finishDialogOperation(0);
}
