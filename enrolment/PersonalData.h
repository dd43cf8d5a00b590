#pragma once

#include "enrolment/DataRequestMessage.h"

#include <QList>
#include <QString>

// The personal data of one order as the enrolment server sent it: the order (request) ID and the
// fields in reply order. A value: the log-in dialog hands out copies.
class PersonalData
{
public:
    QString getOrderId() const { return m_orderId; }
    void setOrderId(const QString& orderId) { m_orderId = orderId; }
    QList<DataRequestMessage> getFields() const { return m_fields; }
    void setFields(const QList<DataRequestMessage>& fields) { m_fields = fields; }

    // The value of the first field whose name equals the key, ignoring case; "" when none does.
    QString valueOf(const QString& key) const;

private:
    QString m_orderId;
    QList<DataRequestMessage> m_fields;
};
