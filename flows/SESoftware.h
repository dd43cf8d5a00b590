#pragma once

#include "flows/EnrolmentFlow.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

class NetworkManager;
class QWaitDialog;

// The self-enrolment of a certificate whose key is made in the user's software store instead of on
// a token. Started by verifyStatus() once the order's data was confirmed and handed to the worker:
// the worker finds or makes the order's key and builds and signs the request, the user types the
// certificate password, the server issues the chain, the worker stores it in the user's stores, and
// the flow offers to save the new digital ID as a PKCS#12 file.
//
// The flow runs the window's wait dialog itself: verifyStatus() returns once that run ended. It ends
// once (EnrolmentFlow), on every error, every cancel and the worker's end, closing that wait dialog
// too; the offer of the file comes after that end, and the flow is deleted after it.
class SESoftware : public EnrolmentFlow
{
    Q_OBJECT

public:
    // Neither the worker nor the wait dialog is owned; `parent` is the window the flow's dialogs and
    // messages lie over.
    SESoftware(int status, Features* worker, QWaitDialog* waitDialog, QString url, QObject* parent);
    ~SESoftware() override;

signals:
    void messageError(QString error);

public slots:
    void askForPassphraseSW_WIN(QByteArray p10, QString orderID);
    void PutAllCertificatesInStore();
    void verifyStatus();
    void replyError(QString error);
    void closeThisWindow();
    void buildP10();
    // The worker's offer to save the stored digital ID as a file: noted while the flow runs, made
    // once it has ended.
    void saveP12File();

protected:
    CertificateChain issuedChain() const override;

private:
    // Runs the wait dialog modally unless it runs already or was closed.
    void runWait();
    void setWaitText(const QString& text);

    QPointer<QWaitDialog> m_waitDialog;
    int m_status;
    NetworkManager* m_client = nullptr;
    QString m_url;
    bool m_waitRunning = false;
};
