#pragma once

#include <string_view>

// Opened as the first statement of a method. At level TRACE it logs "Enter Class::method" and, on
// leaving, "Leave Class::method" unless the method stored a result code in `result`.
//
//   TRACE_SCOPE(category);                           the enclosing function's own class and name
//   TRACE_NAMED_SCOPE(category, "step", "Class");    names of the caller's choosing: an inner step,
//                                                    or an operation done under another name
//
// Names given by the caller must outlive the scope (string literals in practice).
class TraceScope
{
public:
    // The compiler's name of the enclosing function (__PRETTY_FUNCTION__).
    struct Function
    {
        const char* name;
    };

    // The class and the method of a function as the compiler names it: "std::uint32_t
    // QCertificate::open(const QByteArray&, int)" gives "QCertificate" and "open". The class is the
    // innermost scope without its template arguments; a free function has an empty class.
    struct Names
    {
        std::string_view className;
        std::string_view method;
    };
    static Names namesOf(std::string_view function);

    TraceScope(Function function, int category);
    TraceScope(int category, const char* method, const char* className);
    ~TraceScope();

    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

    // The method's result variable when it chooses to keep it here. Always starts at -1, also
    // while logging is off, so reading it back is defined.
    int result = -1;

private:
    void enter(int category, Names names);

    int m_category = 0;
    Names m_names;
    bool m_recorded = false;
};

#define TRACE_SCOPE(category) TraceScope scope(TraceScope::Function{__PRETTY_FUNCTION__}, category)
#define TRACE_NAMED_SCOPE(category, method, className) TraceScope scope(category, method, className)
