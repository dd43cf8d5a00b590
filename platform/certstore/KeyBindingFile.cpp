/*
 * Reads and writes the small INI-like text that binds a stored certificate to its key container.
 * formatKeyBinding writes a fixed section header and five key=value lines, escaping both names.
 * parseKeyBinding reads the text back line by line and skips headers, ';' comments and keys it
 * does not know. It fails only when no ContainerName line is present. Text written by
 * formatKeyBinding parses back to an equal KeyBinding.
 */
#include "platform/certstore/KeyBindingFile.h"

#include <cstdlib>

namespace wincrypt_compat {

namespace {

// Gives the value of one hex digit in either case, or -1 when the character is not a hex digit.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Doubles each backslash and writes control bytes 0x00–0x1F and 0x7F as \xHH in uppercase. A
// newline, for example, becomes the four characters \x0A. Bytes 0x80 and above pass through, so
// UTF-8 names stay readable.
std::string escape(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0x0F]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Undoes escape. A backslash starts an escape only before a second backslash or before 'x' and two
// hex digits in either case. Any other backslash is kept as it stands, so "C:\keys" reads
// unchanged.
std::string unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            out.push_back('\\');
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
                   hexValue(text[i + 2]) >= 0 && hexValue(text[i + 3]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3])));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool parseNumber(const std::string& text, DWORD& value)
{
    // Ten digits cover 4294967295, the largest DWORD. A longer string is refused before parsing.
    if (text.empty() || text.size() > 10) {
        return false;
    }
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
    // The whole string must be digits, and the value must fit in 32 bits. On failure `value` is
    // left as it was.
    if (end == nullptr || *end != '\0' || parsed > 0xFFFFFFFFull) {
        return false;
    }
    value = static_cast<DWORD>(parsed);
    return true;
}

} // namespace

std::optional<KeyBinding> parseKeyBinding(const std::string& text)
{
    KeyBinding binding;
    bool haveContainer = false;
    size_t start = 0;
    // Lines end at LF. The last line may have no terminator.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Drops the CR of CRLF line endings.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t equals = line.find('=');
        // The key is everything before the first '=' and is not trimmed. The value keeps any later
        // '=' characters.
        if (line.empty() || line.front() == '[' || line.front() == ';' || equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "ContainerName") {
            // A repeated key overwrites the earlier value. An empty value still counts as naming a
            // container.
            binding.containerName = unescape(value);
            haveContainer = true;
        } else if (key == "ProviderName") {
            binding.providerName = unescape(value);
        } else if (key == "ProviderType") {
            // parseNumber's result is not checked, so a malformed number keeps the field's earlier
            // value: zero, or what an earlier line set.
            parseNumber(value, binding.providerType);
        } else if (key == "Flags") {
            parseNumber(value, binding.flags);
        } else if (key == "KeySpec") {
            parseNumber(value, binding.keySpec);
        }
    }
    // A text without a ContainerName line yields nothing, even when the other fields are present.
    if (!haveContainer) {
        return std::nullopt;
    }
    return binding;
}

std::string formatKeyBinding(const KeyBinding& binding)
{
    // Numbers are written in decimal and every line ends with LF, in the form parseKeyBinding
    // reads back.
    return "[KeyProvInfo]\nContainerName=" + escape(binding.containerName) +
           "\nProviderName=" + escape(binding.providerName) +
           "\nProviderType=" + std::to_string(binding.providerType) +
           "\nFlags=" + std::to_string(binding.flags) + "\nKeySpec=" + std::to_string(binding.keySpec) + "\n";
}

} // namespace wincrypt_compat
