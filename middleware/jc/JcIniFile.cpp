/*
 * Reads INI text into an ordered list of sections, each holding its entries with their line
 * numbers. Lines that are neither sections, entries, comments nor blank are recorded as bad. Every
 * parse starts again from scratch, and an unnamed section is always first to collect entries that
 * come before any header. Callers match section names and keys themselves using
 * `equalsIgnoreCase`.
 */
#include "middleware/jc/JcIniFile.h"

#include <cctype>
#include <fstream>
#include <sstream>

bool JcIniFile::load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Parsing replaces any earlier content; a file that can be read but is empty still gives one
    // unnamed section.
    parse(text.str());
    return true;
}

void JcIniFile::parse(const std::string& text)
{
    sections_.clear();
    badLines_.clear();
    // Entries before the first section header belong to an unnamed section.
    sections_.push_back(Section{});

    std::istringstream in(text);
    std::string raw;
    int lineNumber = 0;
    // Line numbers start at 1. A trailing CR is removed by `trimmed`, so CRLF files read the same
    // way.
    while (std::getline(in, raw)) {
        ++lineNumber;
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') {
            continue;
        }
        if (line.front() == '[') {
            // "[]" is too short and counts as a bad line, while "[ ]" is accepted as a section
            // whose trimmed name is empty.
            if (line.back() != ']' || line.size() < 3) {
                badLines_.push_back(lineNumber);
                continue;
            }
            sections_.push_back(Section{trimmed(line.substr(1, line.size() - 2)), lineNumber, {}});
            continue;
        }
        const std::size_t equals = line.find('=');
        // A line with no '=' or with an empty key is bad. The first '=' splits the line, so
        // "a=b=c" gives key "a" and value "b=c", and "a=" gives an empty value.
        if (equals == std::string::npos || equals == 0) {
            badLines_.push_back(lineNumber);
            continue;
        }
        sections_.back().entries.push_back(
            Entry{trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)), lineNumber});
    }
}

std::string JcIniFile::trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    // For example, "  ab \r" has first = 2 and last = 3, giving substr(2, 2) = "ab".
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool JcIniFile::equalsIgnoreCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The cast to `unsigned char` keeps bytes of 0x80 and above valid arguments for `tolower`.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}
