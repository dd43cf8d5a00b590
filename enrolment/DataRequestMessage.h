#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One personal-data field of an enrolment order as the server sent it. A plain value: the token
// worker keeps a list of them and hands it on unchanged, so the type lives in this header alone and
// the token layer needs nothing else of the enrolment code. A new record has empty texts and false
// flags.
class DataRequestMessage
{
public:
    QString getTag() const { return m_tag; }
    void setTag(const QString& tag) { m_tag = tag; }
    QString getTitle() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    QString getName() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    QString getType() const { return m_type; }
    void setType(const QString& type) { m_type = type; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    QString getValue() const { return m_value; }
    void setValue(const QString& value) { m_value = value; }
    bool getIsSan() const { return m_isSan; }
    void setIsSan(bool isSan) { m_isSan = isSan; }
    QString getEncoding() const { return m_encoding; }
    void setEncoding(const QString& encoding) { m_encoding = encoding; }
    bool getInCertificate() const { return m_inCertificate; }
    void setInCertificate(bool inCertificate) { m_inCertificate = inCertificate; }
    bool getIsDocToSign() const { return m_isDocToSign; }
    void setIsDocToSign(bool isDocToSign) { m_isDocToSign = isDocToSign; }

private:
    QString m_tag;
    QString m_title;
    QString m_name;
    QString m_type;
    bool m_hidden = false;
    QString m_value;
    bool m_isSan = false;
    QString m_encoding;
    bool m_inCertificate = false;
    bool m_isDocToSign = false;
};

// QList<DataRequestMessage> is a meta type through this declaration as well.
Q_DECLARE_METATYPE(DataRequestMessage)
