#pragma once

#include "crypto/CertificateChain.h"
#include "enrolment/PersonalData.h"
#include "enrolment/SoapClientBase.h"

#include <QHash>
#include <QMap>
#include <QString>

class QDomElement;
class SoapReply;

// Sends one enrolment server request (a body of EnrolmentRequestBuilder) and turns the reply into
// exactly one signal: the result signal of its kind (ServerMessageKind) or replyError. A reply
// counts only when it carries the approval statement; a SOAP fault or a server error code becomes
// a message. The owner is the client's parent and reads the parsed data after the result signal.
class NetworkManager : public SoapClientBase
{
    Q_OBJECT

public:
    NetworkManager(const QByteArray& body, int kind, const QString& reqId, const QString& url, QObject* parent);
    ~NetworkManager() override;

    PersonalData personalData() const { return m_personalData; }
    CertificateChain certificateChain() const { return m_certificateChain; }

    // True when the reply holds exactly one statement and it is the approval sentence.
    bool checkStatement() const;
    // True when the reply is an error report: a SOAP fault (reported here, with its text) or a
    // server error code (reported by the parser that asked).
    bool checkFault();

    // The message for a server error text: the table's text for its last five characters, or the
    // unknown-error text, followed by the whole error text.
    QString errorMessage(const QString& errorText, bool withFullStop = true) const;

    // The reply parsers, one for each kind.
    void extractPersonalData();
    void getCertificateP10();
    void extractTokenInfo();
    void extractModulusKeyPair();
    void extractReplyDefinePassAndEmail();
    void extractReplyValidateTerm();

signals:
    void certificateReceived();
    void personalDataReceived();
    void dataToSign(const QString& data);
    void tokenInfoReceived(bool success, const QString& message);
    void replyModulusKey(bool success, const QString& message);
    void replyValidateTerm(bool success, const QString& message);
    void definePassAndEmailReceived();
    void closeWindow();

protected:
    void fillErrorTable() override;
    QString embeddedDocument() const override;
    void handleServerReply() override;
    bool isServerErrorReport() const override;

private:
    enum class TextEncoding
    {
        Utf8,
        Latin1,
    };

    void readGroup(const SoapReply& reply, const QString& group, const char* countText, TextEncoding encoding,
                   bool isSan);
    // The rows of the term the user signs: the document elements of the decoded "docToSign".
    void readDocumentToSign(const SoapReply& term);
    // Fills the record from the element and appends a copy to the new fields.
    void appendField(DataRequestMessage& record, const QDomElement& element, const QString& value);
    // Fills the record from the element: its tag, the value, and the attributes it has; the others
    // keep the record's.
    static void readElement(DataRequestMessage& record, const QDomElement& element, const QString& value);
    // Keeps the value of an order row that names an order value the flows read; marks the reply
    // when an earlier such row gave that name another value.
    void noteOrderValue(const DataRequestMessage& record, const QDomElement& element);
    // The reports of kinds 2 and 6, and of kinds 4 and 7, for an error that is not a fault.
    QString codeMessage(const SoapReply& reply) const;
    QString errorElementMessage(const SoapReply& reply) const;
    void reportCheck(void (NetworkManager::*resultSignal)(bool, const QString&));

    PersonalData m_personalData;
    CertificateChain m_certificateChain;
    QString m_reqId;
    // The record each field of the GetRequestData reply starts from: attributes that a field
    // lacks carry over from the one before.
    DataRequestMessage m_workingRecord;
    QList<DataRequestMessage> m_newFields;
    // The values of the order rows read so far that name an order value the flows read, by the
    // name in lower case; set when two of them give one name two values.
    QHash<QString, QString> m_namedOrderValues;
    bool m_conflictingOrderValue = false;
    QMap<QString, QString> m_errorTable;
    // Set when checkFault reported a SOAP fault: the parser then reports nothing more.
    bool m_faultReported = false;
};
