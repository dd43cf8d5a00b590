/*
 * Looks up order fields by name, ignoring case; the first match in reply order wins.
 */
#include "enrolment/PersonalData.h"

QString PersonalData::valueOf(const QString& key) const
{
    for (const DataRequestMessage& field : m_fields) {
        if (field.getName().compare(key, Qt::CaseInsensitive) == 0) {
            return field.getValue();
        }
    }
    return {};
}
