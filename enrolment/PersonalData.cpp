#include "enrolment/PersonalData.h"

#include <QHash>

QString PersonalData::valueOf(const QString& key) const
{
    for (const DataRequestMessage& field : m_fields) {
        if (field.getName().compare(key, Qt::CaseInsensitive) == 0) {
            return field.getValue();
        }
    }
    return {};
}

QString PersonalData::conflictingOrderField() const
{
    QHash<QString, QString> seen;
    for (const DataRequestMessage& field : m_fields) {
        if (field.getInCertificate() || field.getIsSan() || field.getIsDocToSign()) {
            continue;
        }
        const QString name = field.getName().toLower();
        const auto earlier = seen.constFind(name);
        if (earlier == seen.constEnd()) {
            seen.insert(name, field.getValue());
        } else if (earlier.value() != field.getValue()) {
            return field.getName();
        }
    }
    return {};
}
