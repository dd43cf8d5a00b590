#pragma once

#include <QString>

#include <ostream>

// Readable QStrings (and lists of them) in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
