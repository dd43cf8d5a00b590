#pragma once

#include <QCoreApplication>
#include <QString>

#include <functional>

class CertificateChain;
class Features;
class QDigitalID;
class QWidget;
class SelectFolderST;

// The offer, once a certificate has been issued into the user's store, to save the new digital ID
// as a PKCS#12 file: the user is asked, the digital ID of the chain's end-user certificate is looked
// up in the store with its key, the user chooses the file's folder and password, and the worker
// writes the file under a wait dialog of its own.
class DigitalIdFileOffer
{
    Q_DECLARE_TR_FUNCTIONS(DigitalIdFileOffer)

public:
    // Returns when the user declined, the digital ID could not be found (with a message), or the
    // export has been handed to the worker.
    static void offer(Features* worker, const CertificateChain& chain, QWidget* window);

    // The worker's export of the digital ID to the file and with the password the user chose in
    // `destination`, to be queued to the worker (which ends it with closeWaitDialog()). The call
    // holds the one copy of the password's characters that is left: the dialog's fields are wiped
    // before this returns, and the worker overwrites its copy as soon as the file is written, before
    // it says so. So no copy outlives the export, whatever box follows it and however long the
    // queued call lingers.
    static std::function<void()> exportCall(Features* worker, const QDigitalID& digitalId,
                                            SelectFolderST& destination, const QString& fileName);
};
