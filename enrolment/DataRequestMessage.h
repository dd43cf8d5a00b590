#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One personal-data field of an enrolment order as the server sent it. A plain value: the token
// worker keeps a list of them and hands it on unchanged. A new record has empty texts and false
// flags.
class DataRequestMessage
{
public:
    QString getTag() const;
    void setTag(const QString& tag);
    QString getTitle() const;
    void setTitle(const QString& title);
    QString getName() const;
    void setName(const QString& name);
    QString getType() const;
    void setType(const QString& type);
    bool isHidden() const;
    void setHidden(bool hidden);
    QString getValue() const;
    void setValue(const QString& value);
    bool getIsSan() const;
    void setIsSan(bool isSan);
    QString getEncoding() const;
    void setEncoding(const QString& encoding);
    bool getInCertificate() const;
    void setInCertificate(bool inCertificate);
    bool getIsDocToSign() const;
    void setIsDocToSign(bool isDocToSign);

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
