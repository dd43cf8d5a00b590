#include "token/QJavaCardWrapper.h"

#include <QDir>
#include <QFile>

#include "app/AppResult.h"
#include "app/LogMessage.h"
#include "app/TraceScope.h"

namespace {

constexpr int Category = ModeExpert;

} // namespace

QJavaCardWrapper::QJavaCardWrapper() = default;

QJavaCardWrapper::~QJavaCardWrapper() = default;

quint32 QJavaCardWrapper::initialize(const QString& path)
{
    TRACE_SCOPE(Category, "initialize", "QJavaCardWrapper");
    // As for the token module: code is only ever loaded from an absolute, configured path.
    if (!QDir::isAbsolutePath(path)) {
        LOG_DEBUG << "The " + path + " lib path is not absolute.";
        scope.result = static_cast<int>(InvalidComponent);
        return InvalidComponent;
    }
    if (!QFile::exists(path)) {
        scope.result = static_cast<int>(MissingComponent);
        return MissingComponent;
    }
    m_library.setFileName(path);
    if (!m_library.load()) {
        LOG_DEBUG << "It was not possible load the library" << m_library.errorString();
        scope.result = static_cast<int>(InvalidComponent);
        return InvalidComponent;
    }
    auto getFunctionList = reinterpret_cast<JC_GetFunctionList_t>(m_library.resolve("JC_GetFunctionList"));
    if (!getFunctionList) {
        m_library.unload();
        scope.result = static_cast<int>(InvalidComponent);
        return InvalidComponent;
    }
    // Every later call goes through the table, so a library that offers none is as unusable as one
    // without the entry point.
    JavaCardFunctionTable* table = getFunctionList();
    if (!table) {
        LOG_DEBUG << "The Java Card library returned no function table.";
        m_library.unload();
        scope.result = static_cast<int>(InvalidComponent);
        return InvalidComponent;
    }
    m_table = table;
    scope.result = 0;
    return 0;
}

quint32 QJavaCardWrapper::finalize()
{
    TRACE_SCOPE(Category, "finalize", "QJavaCardWrapper");
    scope.result = 0;
    return 0;
}

quint32 QJavaCardWrapper::get_Version() const
{
    return m_table ? m_table->version : 0;
}
