#include "firefox-helper/Pkcs11Record.h"

#include <algorithm>

namespace ffhelper {

namespace {

unsigned char foldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

#ifdef _WIN32
constexpr const char* LineEnd = "\r\n";
#else
constexpr const char* LineEnd = "\n";
#endif

} // namespace

bool CaseInsensitiveLess::operator()(const std::string& left, const std::string& right) const
{
    return std::lexicographical_compare(
        left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
            return foldAscii(static_cast<unsigned char>(a)) < foldAscii(static_cast<unsigned char>(b));
        });
}

bool GetRecordValue(const Pkcs11Record& record, const std::string& key, std::string& value)
{
    const auto found = record.find(key);
    if (found == record.end())
        return false;
    value = found->second;
    return true;
}

void SetRecordValue(Pkcs11Record& record, const std::string& key, const std::string& value)
{
    // operator[] keeps the stored spelling of an existing key.
    record[key] = value;
}

std::string Trim(const std::string& text, const char* characters)
{
    const auto first = text.find_first_not_of(characters);
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

std::string TrimRight(const std::string& text, const char* characters)
{
    const auto last = text.find_last_not_of(characters);
    if (last == std::string::npos)
        return {};
    return text.substr(0, last + 1);
}

bool ParsePkcs11Records(std::istream& in, Pkcs11RecordList& records)
{
    records.clear();
    Pkcs11Record current;
    std::string line;
    while (std::getline(in, line)) {
        line = TrimRight(line, "\r\n");
        if (line.empty()) {
            records.push_back(current);
            current.clear();
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            return false;
        SetRecordValue(current, Trim(line.substr(0, equals), " \t\r\n"),
                       Trim(line.substr(equals + 1), " \t\r\n"));
    }
    if (in.bad())
        return false;
    if (!current.empty())
        records.push_back(current);
    return true;
}

std::string FormatPkcs11Records(const Pkcs11RecordList& records)
{
    std::string text;
    for (const auto& record : records) {
        for (const auto& [key, value] : record) {
            text += key;
            text += '=';
            text += value;
            text += LineEnd;
        }
        text += LineEnd;
    }
    return text;
}

} // namespace ffhelper
