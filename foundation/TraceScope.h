#pragma once

// Opened as the first statement of a method. At level TRACE it logs "Enter Class::method" and, on
// leaving, "Leave Class::method" unless the method stored a result code in `result`.
// The names must outlive the scope (string literals in practice).
class TraceScope
{
public:
    TraceScope(int category, const char* method, const char* className);
    ~TraceScope();

    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

    // The method's result variable when it chooses to keep it here. Always starts at -1, also
    // while logging is off, so reading it back is defined.
    int result = -1;

private:
    int m_category = 0;
    const char* m_method = "";
    const char* m_className = "";
    bool m_recorded = false;
};

#define TRACE_SCOPE(category, method, className) TraceScope scope(category, method, className)
