#pragma once

#include "crypto/CertificateChain.h"
#include "enrolment/PersonalData.h"
#include "ui/framework/QBaseDialog.h"

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class ACNetworkManager;
class Features;
class NetworkManager;
class QKSUBalloonTip;
class QLabel;
class QWaitDialog;

namespace Ui {
class SelfEnrollment;
}

// The first dialog of every server-driven flow: the user types an order's request ID and its
// password; the ID's prefix chooses the server from the configuration ("PREFIXES_CV/<prefix>_CERT",
// else "_ACERT" for the attribute-certificate service), and the dialog sends the flow's first
// request with a client of its own. exec() gives 1 once the answer was received and parsed (then
// the accessors hold it), 0 on cancel and on every error, which it has shown.
class SelfEnrollment : public QBaseDialog
{
    Q_OBJECT

public:
    enum OperationMode
    {
        NoMode = 0,
        Personalise = 1,
        SynchroniseAttributeCertificates = 2,
    };

    // The worker of the visit (not owned) receives the request password.
    SelfEnrollment(Features* worker, QWidget* parent);
    ~SelfEnrollment() override;

    // The order's personal data (mode 1) and the attribute certificates (mode 2), copied from the
    // client; empty before an answer.
    PersonalData getRequestData() const;
    CertificateChain getAttributeCertificates() const;
    // The order's password, handed over once the dialog has ended: the caller's copy has characters
    // of its own, and the field is emptied and what it held overwritten.
    QString takePassword();
    // The same for a caller that needs no more of the password.
    void wipePassword();
    int getOperationMode() const;
    // The URL of the server the request went to.
    QString getPrefixValue() const;

    // The request ID in its normalised form ("ab-cdef-ghij" or "abcd-efgh"), or nothing when the
    // typed digits and hyphens fit neither.
    static std::optional<QString> normalisedRequestId(const QString& typed);

public slots:
    void closeWindow();
    void on_okButton_clicked();
    void on_cancelButton_clicked();
    void replyError(QString error);
    void networkDestroyed();
    void on_reqId_textEdited(QString reqID);
    void on_password_textEdited(QString password);
    void isNecessaryHifen(QString str);
    void completeReply();

private:
    void updateOkButton();
    // Shows the text in the balloon at the field and the wrong icon, or hides the balloon and shows
    // the correct icon when the text is empty.
    void showCheck(const QString& messages, QWidget* field, QLabel* status);
    // Shows why the request ID cannot be sent and lets the user try again.
    void refuseRequestId(const char* reason);
    void sendPersonalDataRequest();
    void sendAttributeCertificateRequest();
    // Ends the wait and the dialog.
    void finish(int result);
    // Overwrites the order's password in the field and in the worker before a failure's message.
    void forgetOnFailure();

    // Guarded: a client whose network access goes away deletes itself before the dialog ends.
    QPointer<NetworkManager> m_client;
    QPointer<ACNetworkManager> m_attributeClient;
    QKSUBalloonTip* m_balloon = nullptr;
    QPixmap m_correctIcon;
    QPixmap m_wrongIcon;
    bool m_requestIdValid = false;
    QString m_requestId;
    std::unique_ptr<Ui::SelfEnrollment> ui;
    // Closes itself, and is then gone, when the request ends.
    QPointer<QWaitDialog> m_waitDialog;
    Features* m_worker;
    QString m_prefixValue;
    int m_operationMode = NoMode;
};
