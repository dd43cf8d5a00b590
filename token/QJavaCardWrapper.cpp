/*
 * Loads the Java Card library and forwards calls into the function table it hands back. initialize
 * checks the path, loads the file and resolves JC_GetFunctionList. It keeps the table only when
 * all of that succeeds, and unloads the file on each failure after the load. finalize leaves the
 * table in place. Each call-through fetches its entry from the table by index and answers
 * InvalidComponent while there is no table. Otherwise it holds m_callMutex for the whole library
 * call, so calls from different threads run one after another.
 */
#include "token/QJavaCardWrapper.h"

#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "token/ComponentFile.h"

namespace {

constexpr int Category = ModeExpert;

quint32 recorded(TraceScope& scope, quint32 rv)
{
    scope.result = static_cast<int>(rv);
    return rv;
}

} // namespace

QJavaCardWrapper::QJavaCardWrapper() = default;

QJavaCardWrapper::~QJavaCardWrapper() = default;

quint32 QJavaCardWrapper::initialize(const QString& path)
{
    TRACE_SCOPE(Category);
    // The path is checked before QLibrary sees it, so only a path ComponentFile::check accepts is
    // ever loaded.
    const quint32 unusable = ComponentFile::check(path);
    if (unusable != 0) {
        return recorded(scope, unusable);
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
    // Set only after every step succeeded, so a failed attempt never stores a table of its own.
    m_table = table;
    scope.result = 0;
    return 0;
}

quint32 QJavaCardWrapper::finalize()
{
    TRACE_SCOPE(Category);
    // Nothing is unloaded or cleared here, so the call-throughs and get_Version keep working after
    // it.
    scope.result = 0;
    return 0;
}

quint32 QJavaCardWrapper::get_Version() const
{
    return m_table ? m_table->version : 0;
}

quint32 QJavaCardWrapper::JC_IsAJavaCard(char* reader, int* isJavaCard, int* cardInitialised)
{
    TRACE_SCOPE(Category);
    // The entry is looked up before the lock: with no table, InvalidComponent comes back without
    // waiting behind another thread's call.
    const auto fn = entry<JC_IsAJavaCard_t>(JC_INDEX_IS_A_JAVA_CARD);
    if (!fn) {
        return recorded(scope, InvalidComponent);
    }
    std::lock_guard<std::mutex> lock(m_callMutex);
    return recorded(scope, fn(reader, isJavaCard, cardInitialised));
}

quint32 QJavaCardWrapper::JC_GetCardInfo(char* reader, unsigned char* buffer, JC_ULONG* length)
{
    TRACE_SCOPE(Category);
    const auto fn = entry<JC_GetCardInfo_t>(JC_INDEX_GET_CARD_INFO);
    if (!fn) {
        return recorded(scope, InvalidComponent);
    }
    std::lock_guard<std::mutex> lock(m_callMutex);
    return recorded(scope, fn(reader, buffer, length));
}

quint32 QJavaCardWrapper::JC_GetCardKey(char* reader, unsigned char* buffer, JC_ULONG* length)
{
    TRACE_SCOPE(Category);
    const auto fn = entry<JC_GetCardKey_t>(JC_INDEX_GET_CARD_KEY);
    if (!fn) {
        return recorded(scope, InvalidComponent);
    }
    std::lock_guard<std::mutex> lock(m_callMutex);
    return recorded(scope, fn(reader, buffer, length));
}

quint32 QJavaCardWrapper::JC_TerminateCurrentApp(char* reader)
{
    TRACE_SCOPE(Category);
    const auto fn = entry<JC_TerminateCurrentApp_t>(JC_INDEX_TERMINATE_CURRENT_APP);
    if (!fn) {
        return recorded(scope, InvalidComponent);
    }
    std::lock_guard<std::mutex> lock(m_callMutex);
    return recorded(scope, fn(reader));
}

quint32 QJavaCardWrapper::JC_GetAppletInfo(char* reader, unsigned int kind, unsigned char* buffer,
                                           JC_ULONG* length)
{
    TRACE_SCOPE(Category);
    const auto fn = entry<JC_GetAppletInfo_t>(JC_INDEX_GET_APPLET_INFO);
    if (!fn) {
        return recorded(scope, InvalidComponent);
    }
    std::lock_guard<std::mutex> lock(m_callMutex);
    return recorded(scope, fn(reader, kind, buffer, length));
}
