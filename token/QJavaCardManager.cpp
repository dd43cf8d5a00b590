#include "token/QJavaCardManager.h"

#include "app/Logger.h"
#include "app/TraceScope.h"

QJavaCardManager::QJavaCardManager() = default;

QJavaCardManager::~QJavaCardManager() = default;

quint32 QJavaCardManager::get_VersionJavaCard() const
{
    TRACE_SCOPE(ModeExpert, "get_VersionJavaCard", "QJavaCardManager");
    return get_Version();
}
