#include "foundation/TraceScope.h"

#include "foundation/LogMessage.h"

namespace {

constexpr auto None = std::string_view::npos;

QLatin1String latin1(std::string_view text)
{
    return QLatin1String(text.data(), static_cast<int>(text.size()));
}

// Where the bracket closing at `close` opens, scanning back over nested pairs; None when unmatched.
size_t openingOf(std::string_view text, size_t close, char open, char shut)
{
    int depth = 0;
    for (size_t i = close + 1; i-- > 0;) {
        if (text[i] == shut) {
            ++depth;
        } else if (text[i] == open && --depth == 0) {
            return i;
        }
    }
    return None;
}

// The last "::" of a qualified name outside template arguments and parentheses (Clang writes
// "(anonymous namespace)"), searching before `end`; None when there is none.
size_t lastSeparator(std::string_view name, size_t end)
{
    int depth = 0;
    for (size_t i = end; i-- > 1;) {
        const char c = name[i];
        if (c == '>' || c == ')') {
            ++depth;
        } else if ((c == '<' || c == '(') && depth > 0) {
            --depth;
        } else if (depth == 0 && c == ':' && name[i - 1] == ':') {
            return i - 1;
        }
    }
    return None;
}

std::string_view withoutTemplateArguments(std::string_view name)
{
    if (!name.empty() && name.back() == '>') {
        const size_t open = openingOf(name, name.size() - 1, '<', '>');
        if (open != None && open > 0) {
            return name.substr(0, open);
        }
    }
    return name;
}

} // namespace

TraceScope::Names TraceScope::namesOf(std::string_view function)
{
    // GCC appends the template arguments as " [with T = int]", Clang as " [T = int]".
    if (!function.empty() && function.back() == ']') {
        const size_t open = openingOf(function, function.size() - 1, '[', ']');
        if (open != None && open > 0 && function[open - 1] == ' ') {
            function = function.substr(0, open - 1);
        }
    }
    // The parameter list is the last parenthesised group; qualifiers such as " const" follow it.
    const size_t close = function.rfind(')');
    const size_t parameters = close == None ? None : openingOf(function, close, '(', ')');
    std::string_view name = parameters == None ? function : function.substr(0, parameters);

    // The return type ends at the last blank outside template arguments and parentheses.
    int depth = 0;
    for (size_t i = name.size(); i-- > 0;) {
        const char c = name[i];
        if (c == '>' || c == ')') {
            ++depth;
        } else if ((c == '<' || c == '(') && depth > 0) {
            --depth;
        } else if (c == ' ' && depth == 0) {
            name = name.substr(i + 1);
            break;
        }
    }

    const size_t separator = lastSeparator(name, name.size());
    if (separator == None) {
        return {{}, withoutTemplateArguments(name)};
    }
    std::string_view method = name.substr(separator + 2);
    if (method.substr(0, 8) != "operator") {
        method = withoutTemplateArguments(method);
    }
    const size_t outer = lastSeparator(name, separator);
    std::string_view className = withoutTemplateArguments(
        outer == None ? name.substr(0, separator) : name.substr(outer + 2, separator - outer - 2));
    // An anonymous namespace is no class: "{anonymous}" (GCC), "(anonymous namespace)" (Clang).
    if (!className.empty() && (className.front() == '{' || className.front() == '(')) {
        className = {};
    }
    return {className, method};
}

TraceScope::TraceScope(Function function, int category)
{
    // Below TRACE nothing is written: the compiler's name is not even taken apart.
    if (logWouldWrite(LogTrace)) {
        enter(category, namesOf(function.name));
    }
}

TraceScope::TraceScope(int category, const char* method, const char* className)
{
    if (logWouldWrite(LogTrace)) {
        enter(category, {className, method});
    }
}

void TraceScope::enter(int category, Names names)
{
    m_recorded = true;
    m_category = category;
    m_names = names;
    LOG_TRACE << QStringLiteral("Enter %1::%2").arg(latin1(m_names.className), latin1(m_names.method));
}

TraceScope::~TraceScope()
{
    if (!m_recorded || result != -1) {
        return;
    }
    LOG_TRACE << QStringLiteral("Leave %1::%2").arg(latin1(m_names.className), latin1(m_names.method));
}
