/*
 * Provides small text helpers and an INI reader. trimmed, parseNumber, parseBool and splitList do
 * the parsing for the configuration and the control commands. IniFile::load fills a map of
 * sections to key/value maps, and the typed getters read it with a fallback for any missing or
 * unparsable key.
 */
#include "middleware/p11/IniFile.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>

std::string trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return std::string();
    }
    auto last = text.find_last_not_of(blanks);
    // e.g. "  slot 1\r\n" gives "slot 1"; a text of only blanks gives "".
    return text.substr(first, last - first + 1);
}

bool parseNumber(const std::string& text, unsigned long* out)
{
    std::string t = trimmed(text);
    // strtoul would accept a sign and wrap "-1" to the largest value, so signs are refused here.
    if (t.empty() || t[0] == '-' || t[0] == '+') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    // Base 0: "0x1F" reads as 31, "017" as octal 15 and "10" as decimal.
    unsigned long v = std::strtoul(t.c_str(), &end, 0);
    // Out-of-range values, no digits and trailing text after the number all fail, and out is left
    // untouched.
    if (errno != 0 || end == t.c_str() || *end != '\0') {
        return false;
    }
    *out = v;
    return true;
}

bool parseBool(const std::string& text, bool* out)
{
    std::string t = trimmed(text);
    for (auto& c : t) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Case-insensitive after trimming, so " Yes " is true.
    if (t == "1" || t == "true" || t == "yes" || t == "on") {
        *out = true;
        return true;
    }
    if (t == "0" || t == "false" || t == "no" || t == "off") {
        *out = false;
        return true;
    }
    return false;
}

std::vector<std::string> splitList(const std::string& text, char separator)
{
    std::vector<std::string> items;
    std::string::size_type start = 0;
    // The <= also visits the item after the last separator: "a, ,b," gives {"a","b"}, because
    // blank and empty items are dropped.
    while (start <= text.size()) {
        auto end = text.find(separator, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string item = trimmed(text.substr(start, end - start));
        if (!item.empty()) {
            items.push_back(item);
        }
        start = end + 1;
    }
    return items;
}

bool IniFile::load(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    // Old contents are dropped only once the file has opened; a failed open keeps them.
    sections_.clear();
    std::string section;
    std::string line;
    while (std::getline(in, line)) {
        std::string t = trimmed(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') {
            continue;
        }
        if (t.front() == '[' && t.back() == ']') {
            section = trimmed(t.substr(1, t.size() - 2));
            // A header with nothing under it still creates the section; keys before any header go
            // to the section named "".
            sections_[section];
            continue;
        }
        auto eq = t.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        // Split at the first '=', so a value may itself contain '='; a repeated key keeps its last
        // value.
        sections_[section][trimmed(t.substr(0, eq))] = trimmed(t.substr(eq + 1));
    }
    return true;
}

std::vector<std::string> IniFile::sections() const
{
    std::vector<std::string> names;
    // Names come out in the map's sorted order.
    for (const auto& entry : sections_) {
        names.push_back(entry.first);
    }
    return names;
}

bool IniFile::has(const std::string& section, const std::string& key) const
{
    auto s = sections_.find(section);
    return s != sections_.end() && s->second.count(key) != 0;
}

std::string IniFile::value(const std::string& section, const std::string& key,
                           const std::string& fallback) const
{
    auto s = sections_.find(section);
    if (s == sections_.end()) {
        return fallback;
    }
    auto v = s->second.find(key);
    return v == s->second.end() ? fallback : v->second;
}

bool IniFile::boolValue(const std::string& section, const std::string& key, bool fallback) const
{
    bool result = fallback;
    // Missing and unparsable values both give the fallback.
    if (!has(section, key) || !parseBool(value(section, key), &result)) {
        return fallback;
    }
    return result;
}

unsigned long IniFile::numberValue(const std::string& section, const std::string& key,
                                   unsigned long fallback) const
{
    unsigned long result = fallback;
    if (!has(section, key) || !parseNumber(value(section, key), &result)) {
        return fallback;
    }
    return result;
}
