#include "foundation/TraceScope.h"

#include "foundation/LogMessage.h"

TraceScope::TraceScope(int category, const char* method, const char* className)
{
    if (!loggingOn()) {
        return;
    }
    m_recorded = true;
    m_category = category;
    m_method = method;
    m_className = className;
    LOG_TRACE << QStringLiteral("Enter %1::%2").arg(QLatin1String(m_className), QLatin1String(m_method));
}

TraceScope::~TraceScope()
{
    if (!m_recorded || result != -1) {
        return;
    }
    LOG_TRACE << QStringLiteral("Leave %1::%2").arg(QLatin1String(m_className), QLatin1String(m_method));
}
