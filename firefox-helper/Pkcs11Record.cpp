/*
 * Reads the text of an NSS "pkcs11.txt" into records of raw lines, edits values inside a record,
 * and writes the records back as text. ParsePkcs11Records keeps each line exactly as read, minus
 * its CR/LF, so a record that is not edited comes back unchanged. GetRecordValue and
 * SetRecordValue both find their line through lastLineOf. When a key appears twice, the line that
 * is read is therefore the same line that gets changed. Keys are matched with blanks trimmed and
 * ASCII case ignored.
 */
#include "firefox-helper/Pkcs11Record.h"

#include <algorithm>

namespace ffhelper {

namespace {

unsigned char foldAscii(unsigned char c)
{
    // Only A-Z fold: 'Q' becomes 'q', while bytes from 0x80 up keep their value and so their
    // order.
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

#ifdef _WIN32
constexpr const char* LineEnd = "\r\n";
#else
constexpr const char* LineEnd = "\n";
#endif

constexpr const char* Blanks = " \t\r\n";

// Keys are equal when neither sorts before the other, so "Library" and "library" match.
bool sameKey(const std::string& left, const std::string& right)
{
    const CaseInsensitiveLess less;
    return !less(left, right) && !less(right, left);
}

// The index of the key's last line; the number of lines when the record has none.
std::size_t lastLineOf(const Pkcs11Record& record, const std::string& key)
{
    // Walking back from the end makes the last matching line win: for {"library=a", "Library=b"}
    // the result is 1.
    for (std::size_t i = record.lines.size(); i > 0; --i) {
        const std::string& line = record.lines[i - 1];
        // With no '=', find gives npos and substr keeps the whole line as the key.
        if (sameKey(Trim(line.substr(0, line.find('=')), Blanks), key))
            return i - 1;
    }
    // The line count serves as the "not found" mark, since no line has that index.
    return record.lines.size();
}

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
    const std::size_t line = lastLineOf(record, key);
    if (line == record.lines.size())
        return false;
    const std::string& text = record.lines[line];
    // The value starts after the first '=', so "name = a=b" gives "a=b".
    value = Trim(text.substr(text.find('=') + 1), Blanks);
    return true;
}

void SetRecordValue(Pkcs11Record& record, const std::string& key, const std::string& value)
{
    const std::size_t line = lastLineOf(record, key);
    if (line == record.lines.size()) {
        // A missing key is added with the spelling the caller passed.
        record.lines.push_back(key + "=" + value);
        return;
    }
    std::string& text = record.lines[line];
    // Everything up to and including the first '=' is kept, so "Library = old" set to "new"
    // becomes "Library =new".
    text = text.substr(0, text.find('=') + 1) + value;
}

std::string Trim(const std::string& text, const char* characters)
{
    // Text made only of the given characters, or empty text, gives "".
    const auto first = text.find_first_not_of(characters);
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(characters);
    // For "  ab \t", first is 2 and last is 3, so substr(2, 2) gives "ab".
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
        // getline has already dropped the '\n'; removing the CR as well makes a CR LF file parse
        // like an LF one.
        line = TrimRight(line, "\r\n");
        if (line.empty()) {
            // An empty record is kept as well, and FormatPkcs11Records writes it back as a lone
            // line end.
            records.push_back(current);
            current.lines.clear();
            continue;
        }
        if (line.find('=') == std::string::npos)
            return false;
        current.lines.push_back(line);
    }
    // Reaching the end sets eof and fail, which is the normal way out; only bad() means a read
    // error.
    if (in.bad())
        return false;
    if (!current.lines.empty())
        records.push_back(current);
    return true;
}

std::string FormatPkcs11Records(const Pkcs11RecordList& records)
{
    std::string text;
    for (const auto& record : records) {
        for (const auto& line : record.lines) {
            text += line;
            text += LineEnd;
        }
        // The empty line after every record, including the last one, makes the text parse back
        // into the same records.
        text += LineEnd;
    }
    return text;
}

} // namespace ffhelper
