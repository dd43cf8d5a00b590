#pragma once

#include <map>
#include <string>
#include <vector>

// A read-only INI file: "[section]" headers, "key = value" lines, ';' or '#' comments. Keys compare
// case-sensitively; values are trimmed.
class IniFile
{
public:
    bool load(const std::string& path);

    std::vector<std::string> sections() const;
    bool has(const std::string& section, const std::string& key) const;
    std::string value(const std::string& section, const std::string& key,
                      const std::string& fallback = std::string()) const;
    bool boolValue(const std::string& section, const std::string& key, bool fallback) const;
    unsigned long numberValue(const std::string& section, const std::string& key,
                              unsigned long fallback) const;

private:
    std::map<std::string, std::map<std::string, std::string>> sections_;
};

// Shared text helpers of the stand-in.
std::string trimmed(const std::string& text);
// Parses decimal or 0x-prefixed hexadecimal; false for anything else.
bool parseNumber(const std::string& text, unsigned long* out);
bool parseBool(const std::string& text, bool* out);
std::vector<std::string> splitList(const std::string& text, char separator);
