/*
 * Plain accessors for one personal-data field record. Each getter returns its member by value and
 * each setter overwrites it, with no check, trimming or conversion, so the record holds exactly
 * what its caller last set.
 */
#include "enrolment/DataRequestMessage.h"

QString DataRequestMessage::getTag() const
{
    return m_tag;
}

void DataRequestMessage::setTag(const QString& tag)
{
    m_tag = tag;
}

QString DataRequestMessage::getTitle() const
{
    return m_title;
}

void DataRequestMessage::setTitle(const QString& title)
{
    m_title = title;
}

QString DataRequestMessage::getName() const
{
    return m_name;
}

void DataRequestMessage::setName(const QString& name)
{
    m_name = name;
}

QString DataRequestMessage::getType() const
{
    return m_type;
}

void DataRequestMessage::setType(const QString& type)
{
    m_type = type;
}

bool DataRequestMessage::isHidden() const
{
    return m_hidden;
}

void DataRequestMessage::setHidden(bool hidden)
{
    m_hidden = hidden;
}

QString DataRequestMessage::getValue() const
{
    return m_value;
}

// The value is kept as given; nothing here checks it against the field's type or encoding.
void DataRequestMessage::setValue(const QString& value)
{
    m_value = value;
}

bool DataRequestMessage::getIsSan() const
{
    return m_isSan;
}

void DataRequestMessage::setIsSan(bool isSan)
{
    m_isSan = isSan;
}

QString DataRequestMessage::getEncoding() const
{
    return m_encoding;
}

// The encoding is only stored as text; nothing here applies it to the value.
void DataRequestMessage::setEncoding(const QString& encoding)
{
    m_encoding = encoding;
}

bool DataRequestMessage::getInCertificate() const
{
    return m_inCertificate;
}

void DataRequestMessage::setInCertificate(bool inCertificate)
{
    m_inCertificate = inCertificate;
}

bool DataRequestMessage::getIsDocToSign() const
{
    return m_isDocToSign;
}

void DataRequestMessage::setIsDocToSign(bool isDocToSign)
{
    m_isDocToSign = isDocToSign;
}
