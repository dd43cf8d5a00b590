/*
 * Answers the program's questions about its host from the environment, the file system and uname.
 * systemDirectory takes an environment override or the build-time folder. fileVersion resolves a
 * library path and turns the numbers after ".so." into a four-part dotted version with split,
 * isDigits and withoutLeadingZeros. osInfo reads uname, keeps the release's leading numbers and
 * maps the machine name through architectureText. The calls share no state.
 */
#include "platform/system/SystemInfo.h"

#include <climits>
#include <cstdlib>
#include <sys/utsname.h>
#include <vector>

#ifndef KEYSTEAD_SYSTEM_DIR_DEFAULT
#define KEYSTEAD_SYSTEM_DIR_DEFAULT "/usr/lib/keystead/system"
#endif

namespace Platform {

namespace {

// Accepts one to nine ASCII digits; an empty part, as "1..2" or a trailing dot gives, fails.
bool isDigits(const std::string& text)
{
    if (text.empty() || text.size() > 9) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Keeps empty parts: "1..2" gives "1", "", "2", and text without the separator gives one part.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// "007" and "7" are the same version number.
std::string withoutLeadingZeros(const std::string& digits)
{
    const size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? "0" : digits.substr(first);
}

} // namespace

std::string systemDirectory()
{
    const char* overridden = std::getenv("KEYSTEAD_SYSTEM_DIR");
    std::string folder = overridden && *overridden ? overridden : KEYSTEAD_SYSTEM_DIR_DEFAULT;
    // A lone "/" stays, so "/opt/ks//" gives "/opt/ks" and "/" gives "/".
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

std::string fileVersion(const std::string& path)
{
    char resolved[PATH_MAX];
    // realpath follows every link, so a "libx.so" linked to "libx.so.1.2" reports the target's
    // version.
    if (!::realpath(path.c_str(), resolved)) {
        return {};
    }
    std::string name(resolved);
    // Only the final name is searched, so a ".so." in a folder name is ignored.
    name = name.substr(name.rfind('/') + 1);
    // The last ".so." counts: "libx.so.1.so.2" reads "2".
    const size_t marker = name.rfind(".so.");
    if (marker == std::string::npos) {
        return {};
    }
    std::vector<std::string> numbers = split(name.substr(marker + 4), '.');
    if (numbers.size() > 4) {
        return {};
    }
    for (const std::string& number : numbers) {
        if (!isDigits(number)) {
            return {};
        }
    }
    numbers.resize(4, "0");
    std::string version;
    for (size_t i = 0; i < numbers.size(); ++i) {
        version += (i ? "." : "") + withoutLeadingZeros(numbers[i]);
    }
    return version;
}

std::string architectureText(const std::string& machine)
{
    if (machine == "x86_64") {
        return "64-bit";
    }
    // i386 through i686 only; "i786" or "i86" give empty.
    if (machine.size() == 4 && machine[0] == 'i' && machine[1] >= '3' && machine[1] <= '6' &&
        machine.compare(2, 2, "86") == 0) {
        return "32-bit";
    }
    if (machine == "ia64") {
        return "Intel Itanium-based";
    }
    return {};
}

bool osInfo(OsInfo& info)
{
    struct utsname system;
    if (::uname(&system) != 0) {
        return false;
    }
    // "6.1.0-18-amd64" gives "6.1.0": the numbers before the distribution's suffix.
    std::string version;
    int count = 0;
    const std::string release(system.release);
    for (size_t i = 0; i < release.size() && count < 3;) {
        size_t end = i;
        while (end < release.size() && release[end] >= '0' && release[end] <= '9') {
            ++end;
        }
        if (end == i) {
            break;
        }
        version += (count ? "." : "") + release.substr(i, end - i);
        ++count;
        if (end >= release.size() || release[end] != '.') {
            break;
        }
        i = end + 1;
    }
    // `info` is written only after uname has succeeded, so a failure leaves it untouched.
    info.name = system.sysname;
    info.version = version;
    info.architecture = architectureText(system.machine);
    return true;
}

} // namespace Platform
