#include "platform/registry/RegistryHive.h"

#include "platform/registry/Utf16Text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace winreg_compat {

namespace {

constexpr std::string_view HeaderVersion4 = "REGEDIT4";
constexpr std::string_view HeaderVersion5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view LocalMachineName = "HKEY_LOCAL_MACHINE";

// regedit wraps hex data so that no line passes 80 columns.
constexpr size_t HexLineLimit = 77;

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool startsWithIgnoreCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && equalsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = lower(c);
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// 1 to `maxDigits` hexadecimal digits and nothing else.
bool parseHexNumber(std::string_view s, size_t maxDigits, std::uint32_t& value)
{
    if (s.empty() || s.size() > maxDigits) {
        return false;
    }
    value = 0;
    for (char c : s) {
        const int digit = hexDigit(c);
        if (digit < 0) {
            return false;
        }
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return true;
}

std::string littleEndian(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

std::u16string fromLittleEndian(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return out;
}

// Files saved by regedit are UTF-16LE with a byte-order mark, and read as their UTF-8 form in
// `decoded`; ours are UTF-8 and read where they are.
bool decodeFileText(std::string_view text, std::string& decoded, std::string_view& out)
{
    if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF &&
        static_cast<unsigned char>(text[1]) == 0xFE) {
        if (text.size() % 2 != 0 || !utf8FromUtf16(fromLittleEndian(text.substr(2)), decoded)) {
            return false;
        }
        out = decoded;
        return true;
    }
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    out = text;
    return true;
}

std::size_t count(std::string_view text, char c)
{
    std::size_t found = 0;
    for (const char each : text) {
        found += each == c ? 1 : 0;
    }
    return found;
}

// The lines of a text one after the other (without their LF), numbered from 1.
class TextLines
{
public:
    explicit TextLines(std::string_view text) : m_text(text) {}

    // False after the last line.
    bool next(std::string_view& line)
    {
        if (m_next >= m_text.size()) {
            return false;
        }
        const std::size_t end = m_text.find('\n', m_next);
        const std::size_t stop = end == std::string_view::npos ? m_text.size() : end;
        line = m_text.substr(m_next, stop - m_next);
        m_next = stop + 1;
        ++m_number;
        return true;
    }
    // The number of the line `next` gave last.
    int number() const { return m_number; }

private:
    std::string_view m_text;
    std::size_t m_next = 0;
    int m_number = 0;
};

// A double-quoted text starting at s[pos]; only \\ and \" are escapes, as regedit writes them.
bool parseQuoted(std::string_view s, size_t& pos, std::string& out, std::string& error)
{
    out.clear();
    ++pos;
    while (pos < s.size()) {
        const char c = s[pos++];
        if (c == '"') {
            return true;
        }
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (pos >= s.size() || (s[pos] != '\\' && s[pos] != '"')) {
            error = "unknown escape in quoted text";
            return false;
        }
        out.push_back(s[pos++]);
    }
    error = "unterminated quoted text";
    return false;
}

bool parseHexBytes(std::string_view list, std::string& bytes)
{
    bytes.clear();
    list = trim(list);
    if (list.empty()) {
        return true;
    }
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        const bool last = end == std::string_view::npos;
        if (last) {
            end = list.size();
        }
        const std::string_view item = trim(list.substr(start, end - start));
        std::uint32_t value = 0;
        if (item.empty() && last && start > 0) {
            return true; // a trailing comma
        }
        if (!parseHexNumber(item, 2, value)) {
            return false;
        }
        bytes.push_back(static_cast<char>(value));
        if (last) {
            return true;
        }
        start = end + 1;
    }
    return true;
}

bool isTextType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// The data part of a value line: a quoted text, dword:, hex: or hex(N):.
bool parseData(std::string_view data, bool version4, DWORD& type, std::string& bytes, std::string& error)
{
    if (!data.empty() && data.front() == '"') {
        size_t pos = 0;
        std::string text;
        if (!parseQuoted(data, pos, text, error)) {
            return false;
        }
        if (!trim(data.substr(pos)).empty()) {
            error = "text after the closing quote";
            return false;
        }
        type = REG_SZ;
        bytes = littleEndian(utf16FromUtf8(text));
        bytes.append(2, '\0');
        return true;
    }
    if (trim(data) == "-") {
        error = "value deletion is not supported";
        return false;
    }
    if (startsWithIgnoreCase(data, "dword:")) {
        std::uint32_t value = 0;
        if (!parseHexNumber(trim(data.substr(6)), 8, value)) {
            error = "bad dword";
            return false;
        }
        type = REG_DWORD;
        bytes.clear();
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
        return true;
    }
    if (!startsWithIgnoreCase(data, "hex")) {
        error = "unknown value type";
        return false;
    }
    data.remove_prefix(3);
    type = REG_BINARY;
    if (!data.empty() && data.front() == '(') {
        const size_t close = data.find(')');
        std::uint32_t number = 0;
        if (close == std::string_view::npos || !parseHexNumber(data.substr(1, close - 1), 8, number)) {
            error = "bad hex type";
            return false;
        }
        type = number;
        data.remove_prefix(close + 1);
    }
    if (data.empty() || data.front() != ':') {
        error = "unknown value type";
        return false;
    }
    if (!parseHexBytes(data.substr(1), bytes)) {
        error = "bad hex byte";
        return false;
    }
    // REGEDIT4 files carry the text types as 8-bit characters; the registry holds UTF-16.
    if (version4 && isTextType(type)) {
        bytes = littleEndian(utf16FromUtf8(bytes));
    }
    return true;
}

std::string quoted(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// A REG_SZ that the quoted form reproduces byte for byte: UTF-16 with exactly one terminating NUL
// at its end and no line breaks.
bool plainText(const RegistryValue& value, std::string& utf8)
{
    if (value.type != REG_SZ || value.data.size() < 2 || value.data.size() % 2 != 0) {
        return false;
    }
    std::u16string text = fromLittleEndian(value.data);
    if (text.back() != 0) {
        return false;
    }
    text.pop_back();
    if (text.find_first_of(u"\0\r\n", 0, 3) != std::u16string::npos) {
        return false;
    }
    return utf8FromUtf16(text, utf8);
}

void appendHex(const std::string& bytes, std::string& line, std::string& out)
{
    char digits[3];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(bytes[i]));
        if (i > 0) {
            if (line.size() + 3 > HexLineLimit) {
                out += line + ",\\\n";
                line = "  ";
            } else {
                line += ",";
            }
        }
        line += digits;
    }
    out += line;
}

void serializeValue(const RegistryValue& value, std::string& out)
{
    std::string name;
    utf8FromUtf16(value.name, name);
    std::string line = value.name.empty() ? std::string("@") : quoted(name);
    std::string text;
    if (plainText(value, text)) {
        out += line + "=" + quoted(text) + "\n";
        return;
    }
    if (value.type == REG_DWORD && value.data.size() == 4) {
        std::uint32_t number = 0;
        for (int i = 3; i >= 0; --i) {
            number = (number << 8) | static_cast<unsigned char>(value.data[i]);
        }
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08x", number);
        out += line + "=dword:" + digits + "\n";
        return;
    }
    if (value.type == REG_BINARY) {
        line += "=hex:";
    } else {
        char type[24];
        std::snprintf(type, sizeof type, "=hex(%x):", static_cast<unsigned>(value.type));
        line += type;
    }
    appendHex(value.data, line, out);
    out += "\n";
}

// True when a path below the root (levels separated by single backslashes) starts with
// "SOFTWARE\Wow6432Node" under HKEY_LOCAL_MACHINE: its second level then names no key of its own.
// The words are ASCII, and no other character folds to an ASCII letter, so the text's bytes are
// compared as they are.
bool aliasedPath(const std::string& rootName, std::string_view path)
{
    if (rootName != LocalMachineName) {
        return false;
    }
    const std::size_t first = path.find('\\');
    if (first == std::string_view::npos) {
        return false;
    }
    const std::size_t second = path.find('\\', first + 1);
    return equalsIgnoreCase(path.substr(0, first), "SOFTWARE") &&
           equalsIgnoreCase(path.substr(first + 1, second == std::string_view::npos ? second : second - first - 1),
                            "WOW6432NODE");
}

// The keys of the last section line of a file, one for each level of its path. Export files list
// a key's subkeys right after it, so a section line mostly repeats the path of the line before:
// the keys of the levels both lines share are taken from here and only the levels after them are
// read and looked up, which keeps the parse linear in the file's size also with keys hundreds of
// levels deep.
class SectionKeys
{
public:
    // The key of a section's path below the root (UTF-8, levels separated by single backslashes;
    // the text must outlive the next call), created with the keys above it when missing. A
    // backslash is never part of a UTF-8 sequence, so each level decodes as it would in the whole.
    RegistryKey& key(RegistryHive& hive, const std::string& rootName, std::string_view path)
    {
        std::size_t start = 0;
        const std::size_t shared = sharedLevels(path, start);
        m_keys.resize(shared + 1);
        m_keys[0] = &hive.root();
        // Two levels written as before name the same keys as before.
        if (shared < 2) {
            m_aliased = aliasedPath(rootName, path);
        }
        for (std::size_t level = shared + 1; start < path.size(); ++level) {
            std::size_t end = path.find('\\', start);
            if (end == std::string_view::npos) {
                end = path.size();
            }
            // "Wow6432Node" below "SOFTWARE" is that key itself.
            bool created = false;
            m_keys.push_back(m_aliased && level == 2
                                 ? m_keys[1]
                                 : &m_keys.back()->ensureChild(utf16FromUtf8(path.substr(start, end - start)),
                                                               created));
            start = end + 1;
        }
        m_path = path;
        return *m_keys.back();
    }

private:
    // How many levels, from the root down, the path writes as the last path wrote them; `next` is
    // where the path's first other level starts.
    std::size_t sharedLevels(std::string_view path, std::size_t& next) const
    {
        next = 0;
        if (m_path.empty() || path.empty()) {
            return 0;
        }
        const std::size_t length = std::min(path.size(), m_path.size());
        std::size_t same = 0;
        while (same < length && path[same] == m_path[same]) {
            ++same;
        }
        const bool endsAtLevel = same == length && (same == path.size() || path[same] == '\\') &&
                                 (same == m_path.size() || m_path[same] == '\\');
        const std::size_t end = endsAtLevel ? same : path.rfind('\\', same == 0 ? 0 : same - 1);
        if (end == std::string_view::npos || end == 0) {
            return 0;
        }
        next = end + 1;
        return 1 + count(path.substr(0, end), '\\');
    }

    std::string_view m_path;
    bool m_aliased = false;
    // m_keys[n]: the key n levels of the last path below the root; m_keys[0] the root.
    std::vector<RegistryKey*> m_keys;
};

} // namespace

bool RegistryKey::NameOrder::operator()(std::u16string_view a, std::u16string_view b) const
{
    return foldedLess(a, b);
}

namespace {

// A key with up to this many values finds a name by comparing it with each.
constexpr std::size_t UnindexedValues = 8;

} // namespace

// An open-addressing hash table of positions in the values, by their folded names: a name is found
// at the cost of hashing it, whatever the number of values. Each slot keeps the name's hash beside
// the position, so that a search looks at no other value than the one it finds.
class RegistryKey::ValueIndex
{
public:
    explicit ValueIndex(const std::vector<std::unique_ptr<RegistryValue>>& values) : m_values(values), m_slots(16) {}

    // The position of the value of that name (whose foldedHash is `hash`); the number of values when
    // there is none.
    std::size_t find(std::u16string_view name, std::size_t hash) const
    {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const Slot& held = m_slots[slot];
            if (held.position == Empty) {
                return m_values.size();
            }
            if (held.hash == static_cast<std::uint32_t>(hash) && foldedEqual(m_values[held.position]->name, name)) {
                return held.position;
            }
        }
    }

    // Adds the value at `position`, whose name the index does not hold yet.
    void add(std::size_t position, std::size_t hash)
    {
        // At most half full, so that a search ends after a few slots.
        if ((m_count + 1) * 2 > m_slots.size()) {
            std::vector<Slot> slots(m_slots.size() * 2);
            m_slots.swap(slots);
            for (const Slot& held : slots) {
                if (held.position != Empty) {
                    place(held);
                }
            }
        }
        place({static_cast<std::uint32_t>(position), static_cast<std::uint32_t>(hash)});
        ++m_count;
    }

private:
    static constexpr std::uint32_t Empty = static_cast<std::uint32_t>(-1);

    // The position, and the low half of the name's hash. A key holds far fewer values than 2^32:
    // its hive is at most 16 MiB.
    struct Slot
    {
        std::uint32_t position = Empty;
        std::uint32_t hash = 0;
    };

    void place(const Slot& entry)
    {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t slot = entry.hash & mask;
        while (m_slots[slot].position != Empty) {
            slot = (slot + 1) & mask;
        }
        m_slots[slot] = entry;
    }

    const std::vector<std::unique_ptr<RegistryValue>>& m_values;
    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
};

RegistryKey::RegistryKey() = default;

RegistryKey::~RegistryKey()
{
    // Freed by recursion, every level of a deep tree would take its frame of the stack. The
    // subkeys are taken off their parents onto a list instead, and each freed once it has none.
    std::vector<std::unique_ptr<RegistryKey>> pending;
    const auto takeSubkeys = [&pending](RegistryKey& key) {
        for (auto& entry : key.children) {
            pending.push_back(std::move(entry.second));
        }
        key.children.clear();
    };
    takeSubkeys(*this);
    while (!pending.empty()) {
        std::unique_ptr<RegistryKey> key = std::move(pending.back());
        pending.pop_back();
        takeSubkeys(*key);
    }
}

RegistryKey* RegistryKey::child(std::u16string_view childName) const
{
    const auto it = children.find(childName);
    return it == children.end() ? nullptr : it->second.get();
}

RegistryKey& RegistryKey::ensureChild(std::u16string_view childName, bool& created)
{
    auto it = children.lower_bound(childName);
    created = it == children.end() || !foldedEqual(it->first, childName);
    if (created) {
        it = children.emplace_hint(it, std::u16string(childName), std::make_unique<RegistryKey>());
    }
    return *it->second;
}

bool RegistryKey::removeChild(std::u16string_view childName)
{
    const auto it = children.find(childName);
    if (it == children.end()) {
        return false;
    }
    children.erase(it);
    return true;
}

std::size_t RegistryKey::find(std::u16string_view valueName) const
{
    if (m_valueIndex) {
        return m_valueIndex->find(valueName, foldedHash(valueName));
    }
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        if (foldedEqual(m_values[i]->name, valueName)) {
            return i;
        }
    }
    return m_values.size();
}

const RegistryValue* RegistryKey::value(std::u16string_view valueName) const
{
    const std::size_t position = find(valueName);
    return position == m_values.size() ? nullptr : m_values[position].get();
}

bool RegistryKey::setValue(std::u16string_view valueName, DWORD type, std::string data)
{
    const std::size_t hash = m_valueIndex ? foldedHash(valueName) : 0;
    const std::size_t position = m_valueIndex ? m_valueIndex->find(valueName, hash) : find(valueName);
    if (position < m_values.size()) {
        RegistryValue& stored = *m_values[position];
        if (stored.type == type && stored.data == data) {
            return false;
        }
        stored.type = type;
        stored.data = std::move(data);
        return true;
    }
    m_values.push_back(std::make_unique<RegistryValue>(RegistryValue{std::u16string(valueName), type, std::move(data)}));
    if (m_valueIndex) {
        m_valueIndex->add(position, hash);
    } else if (m_values.size() > UnindexedValues) {
        m_valueIndex = std::make_unique<ValueIndex>(m_values);
        for (std::size_t i = 0; i < m_values.size(); ++i) {
            m_valueIndex->add(i, foldedHash(m_values[i]->name));
        }
    }
    return true;
}

RegistryHive::RegistryHive(std::string rootName)
    : m_rootName(std::move(rootName)), m_root(std::make_unique<RegistryKey>())
{
}

std::vector<std::u16string> RegistryHive::canonicalPath(const std::string& rootName,
                                                        std::vector<std::u16string> parentPath,
                                                        std::u16string_view subKey)
{
    size_t start = 0;
    while (start <= subKey.size()) {
        size_t end = subKey.find(u'\\', start);
        if (end == std::u16string_view::npos) {
            end = subKey.size();
        }
        if (end > start) {
            parentPath.emplace_back(subKey.substr(start, end - start));
        }
        start = end + 1;
    }
    if (rootName == LocalMachineName && parentPath.size() >= 2 && foldedEqual(parentPath[0], u"SOFTWARE") &&
        foldedEqual(parentPath[1], u"WOW6432NODE")) {
        parentPath.erase(parentPath.begin() + 1);
    }
    return parentPath;
}

RegistryKey* RegistryHive::find(const std::vector<std::u16string>& path) const
{
    RegistryKey* key = m_root.get();
    for (const std::u16string& name : path) {
        key = key->child(name);
        if (!key) {
            return nullptr;
        }
    }
    return key;
}

RegistryKey& RegistryHive::create(const std::vector<std::u16string>& path, bool& created)
{
    RegistryKey* key = m_root.get();
    created = false;
    for (const std::u16string& name : path) {
        key = &key->ensureChild(name, created);
    }
    return *key;
}

RegistryHive RegistryHive::parse(const std::string& rootName, std::string_view fileText,
                                 std::vector<Problem>& problems)
{
    RegistryHive hive(rootName);
    std::string decoded;
    std::string_view text;
    if (!decodeFileText(fileText, decoded, text)) {
        problems.push_back({1, "broken UTF-16 text"});
        return hive;
    }
    TextLines lines(text);
    const std::string shortRoot = rootName == LocalMachineName ? "HKLM" : "HKCU";

    SectionKeys sections;
    bool headerSeen = false;
    bool version4 = false;
    bool insideBadSection = false;
    RegistryKey* current = nullptr;

    std::string_view read;
    while (lines.next(read)) {
        const int lineNumber = lines.number();
        std::string_view line = trim(read);
        if (!headerSeen) {
            if (line.empty()) {
                continue;
            }
            version4 = equalsIgnoreCase(line, HeaderVersion4);
            if (!version4 && !equalsIgnoreCase(line, HeaderVersion5)) {
                problems.push_back({lineNumber, "missing REGEDIT4 or version 5.00 header"});
                return RegistryHive(rootName);
            }
            headerSeen = true;
            continue;
        }
        if (line.empty() || line.front() == ';') {
            continue;
        }

        if (line.front() == '[') {
            current = nullptr;
            insideBadSection = true;
            if (line.back() != ']' || line.size() < 2) {
                problems.push_back({lineNumber, "unterminated key name"});
                continue;
            }
            const std::string_view path = line.substr(1, line.size() - 2);
            if (!path.empty() && path.front() == '-') {
                problems.push_back({lineNumber, "key deletion is not supported"});
                continue;
            }
            const size_t slash = path.find('\\');
            const std::string_view root = path.substr(0, slash);
            if (!equalsIgnoreCase(root, rootName) && !equalsIgnoreCase(root, shortRoot)) {
                problems.push_back({lineNumber, "key outside of " + rootName});
                continue;
            }
            const std::string_view rest =
                slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
            if (slash != std::string_view::npos &&
                (rest.empty() || rest.front() == '\\' || rest.back() == '\\' ||
                 rest.find("\\\\") != std::string_view::npos)) {
                problems.push_back({lineNumber, "empty key name"});
                continue;
            }
            // Counted before the names are split out: a line of the largest file would otherwise
            // make millions of them first.
            const std::size_t levels = slash == std::string_view::npos ? 0 : 1 + count(rest, '\\');
            // One level more is fine when "Wow6432Node" is one of them: it names no key of its own.
            if (levels > MaxKeyDepth + 1 || (levels == MaxKeyDepth + 1 && !aliasedPath(rootName, rest))) {
                problems.push_back(
                    {lineNumber, "key deeper than " + std::to_string(MaxKeyDepth) + " levels", true});
                return RegistryHive(rootName);
            }
            current = &sections.key(hive, rootName, rest);
            insideBadSection = false;
            continue;
        }

        if (line.front() != '"' && line.front() != '@') {
            problems.push_back({lineNumber, "unrecognised line"});
            continue;
        }

        std::string name;
        std::string error;
        size_t pos = 0;
        if (line.front() == '@') {
            pos = 1;
        } else if (!parseQuoted(line, pos, name, error)) {
            problems.push_back({lineNumber, error});
            continue;
        }
        std::string_view rest = trim(line.substr(pos));
        if (rest.empty() || rest.front() != '=') {
            problems.push_back({lineNumber, "missing '=' after the value name"});
            continue;
        }
        std::string data(trim(rest.substr(1)));
        // Only hex data continues on the next line; a text may legitimately end in a backslash.
        if (startsWithIgnoreCase(data, "hex")) {
            bool unfinished = false;
            while (!data.empty() && data.back() == '\\') {
                data.pop_back();
                std::string_view continued;
                if (!lines.next(continued)) {
                    unfinished = true;
                    break;
                }
                data += trim(continued);
            }
            if (unfinished) {
                problems.push_back({lineNumber, "continuation at the end of the file"});
                continue;
            }
        }
        if (!current) {
            if (!insideBadSection) {
                problems.push_back({lineNumber, "value outside of a key"});
            }
            continue;
        }
        DWORD type = REG_NONE;
        std::string bytes;
        if (!parseData(data, version4, type, bytes, error)) {
            problems.push_back({lineNumber, error});
            continue;
        }
        current->setValue(utf16FromUtf8(name), type, std::move(bytes));
    }
    return hive;
}

std::string RegistryHive::serialize() const
{
    std::string out(HeaderVersion5);
    out += "\n";
    if (!m_root->values().empty()) {
        out += "\n[" + m_rootName + "]\n";
        for (const auto& value : m_root->values()) {
            serializeValue(*value, out);
        }
    }
    // Each key before its subkeys, siblings in their sorted order; walked with a list of its own
    // rather than by recursion, whose depth the stack would have to hold.
    std::vector<std::pair<const RegistryKey*, std::string>> pending;
    const auto addSubkeys = [&pending](const RegistryKey& key, const std::string& path) {
        for (auto it = key.children.rbegin(); it != key.children.rend(); ++it) {
            std::string name;
            utf8FromUtf16(it->first, name);
            pending.emplace_back(it->second.get(), path + "\\" + name);
        }
    };
    addSubkeys(*m_root, m_rootName);
    while (!pending.empty()) {
        const RegistryKey* key = pending.back().first;
        const std::string path = std::move(pending.back().second);
        pending.pop_back();
        out += "\n[" + path + "]\n";
        for (const auto& value : key->values()) {
            serializeValue(*value, out);
        }
        addSubkeys(*key, path);
    }
    return out;
}

bool isStorableName(std::u16string_view name)
{
    std::string utf8;
    return name.find_first_of(u"\r\n") == std::u16string_view::npos && utf8FromUtf16(name, utf8);
}

} // namespace winreg_compat
