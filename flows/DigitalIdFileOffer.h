#pragma once

#include <QCoreApplication>

class CertificateChain;
class Features;
class QWidget;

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
};
