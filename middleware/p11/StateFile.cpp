/*
 * Reads and writes flat key=value state files and turns bytes into hex text and back. load fills a
 * map from lines split at their first '=', and save writes a header and every entry to
 * "<path>.tmp", syncs it and renames it over the path. append adds text to the end of a file. Both
 * writers go through writeAll, which resumes after a short write.
 */
#include "middleware/p11/StateFile.h"

#include "middleware/p11/IniFile.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

bool StateFile::load(const std::string& path, Map* out)
{
    // A file that cannot be opened returns false, so the caller can tell a missing file from an
    // empty one.
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    // The map is cleared only after the open succeeds, so a failed load leaves the caller's map as
    // it was.
    out->clear();
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        // The '#' test comes after the '=' search: a comment line is skipped whether or not it
        // holds '='. Only the key is trimmed, so "a = b" stores key "a" with value " b".
        if (eq == std::string::npos || line.empty() || line[0] == '#') {
            continue;
        }
        (*out)[trimmed(line.substr(0, eq))] = line.substr(eq + 1);
    }
    return true;
}

namespace {

bool writeAll(int fd, const std::string& text)
{
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        // A write that returns 0 also ends the loop as a failure.
        if (n <= 0) {
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool StateFile::save(const std::string& path, const Map& values)
{
    // The header starts with '#', so load skips it.
    std::string text = "# state of the token module stand-in; rewritten on every change\n";
    for (const auto& entry : values) {
        text += entry.first + "=" + entry.second + "\n";
    }
    std::string temp = path + ".tmp";
    // O_TRUNC drops whatever an earlier failed save left in the temporary file. O_NOFOLLOW refuses
    // a symbolic link at that path.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    if (!writeAll(fd, text)) {
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    // The data is synced and the descriptor closed before the rename, so the name never points at
    // unwritten bytes.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

bool StateFile::append(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written = writeAll(fd, text);
    // close is checked even after a failed write; the result is true only when both succeed.
    return ::close(fd) == 0 && written;
}

bool StateFile::remove(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

std::string StateFile::toHex(const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        // The high nibble comes first, so byte 0xA5 becomes "a5".
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

bool StateFile::fromHex(const std::string& text, std::vector<unsigned char>* out)
{
    auto nibble = [](char c) -> int {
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
    };
    std::string t = trimmed(text);
    // An odd count of digits cannot form whole bytes and is rejected before out is touched.
    if (t.size() % 2 != 0) {
        return false;
    }
    out->clear();
    for (size_t i = 0; i < t.size(); i += 2) {
        int hi = nibble(t[i]);
        int lo = nibble(t[i + 1]);
        // On a bad digit, out keeps the bytes decoded before it.
        if (hi < 0 || lo < 0) {
            return false;
        }
        out->push_back(static_cast<unsigned char>(hi << 4 | lo));
    }
    return true;
}
