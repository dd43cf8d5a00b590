#include "firefox-helper/InstallerRequest.h"

#include <climits>
#include <istream>
#include <ostream>

namespace ffhelper {

namespace {

constexpr int ProtocolVersion = 1;

// Only A to Z are folded and lengths must match, so "doinstallinbrowser" matches
// "DoInstallInBrowser" but "DoInstallInBrowserX" does not.
bool equalsIgnoringAsciiCase(const std::string& text, const char* expected)
{
    std::size_t i = 0;
    for (; i < text.size() && expected[i] != '\0'; ++i) {
        auto fold = [](unsigned char c) {
            return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
        };
        if (fold(static_cast<unsigned char>(text[i])) != fold(static_cast<unsigned char>(expected[i])))
            return false;
    }
    return i == text.size() && expected[i] == '\0';
}

bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The failure message, with the system's reason where there is one.
std::string withReason(const std::string& message, const std::string& reason)
{
    return reason.empty() ? message : message + " (" + reason + ")";
}

// Counts every byte that is not a continuation byte (10xxxxxx), so "é" (C3 A9) counts as one
// character.
std::size_t utf8Characters(const std::string& text)
{
    std::size_t count = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

} // namespace

InstallerRequest::InstallerRequest(std::istream& in, std::ostream& out, Action install, Action uninstall,
                                   ProfileCheck hasProfile)
    : m_in(in), m_out(out), m_install(std::move(install)), m_uninstall(std::move(uninstall)),
      m_hasProfile(std::move(hasProfile))
{
}

int InstallerRequest::scanVersion(const std::string& line)
{
    std::size_t i = 0;
    while (i < line.size() && isCSpace(line[i]))
        ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
        negative = line[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        // Growth stops once the value passes INT_MAX + 1, so the long long cannot overflow (it
        // stays below about 2.2e10). "-2147483648" still reaches INT_MIN exactly, while
        // "99999999999" is clamped to INT_MAX below.
        if (value <= static_cast<long long>(INT_MAX) + 1)
            value = value * 10 + (line[i] - '0');
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Whole lines only: a line over its limit is refused, never split into the next field. A CR before
// the LF is dropped, as a text-mode reader would.
InstallerRequest::Line InstallerRequest::readLine(std::size_t maxCharacters, bool countUtf8,
                                                  std::string& line)
{
    // Bytes kept before giving up: enough for the longest accepted line in UTF-8 plus its CR.
    const std::size_t maxBytes = (countUtf8 ? 4 * maxCharacters : maxCharacters) + 1;
    // With countUtf8 the byte limit is four bytes per character plus one for a CR, so the
    // 259-character path line may hold up to 1037 bytes.
    line.clear();
    bool ended = false;
    for (int c = m_in.get(); c != std::char_traits<char>::eof(); c = m_in.get()) {
        if (c == '\n') {
            ended = true;
            break;
        }
        // The line is refused here without reading the rest of it, so the stream is left in the
        // middle of that line.
        if (line.size() == maxBytes)
            return Line::TooLong;
        line += static_cast<char>(c);
    }
    // The CR is dropped only when an LF followed it; a last line ended by end of input keeps a
    // trailing CR.
    if (ended && !line.empty() && line.back() == '\r')
        line.pop_back();
    const std::size_t characters = countUtf8 ? utf8Characters(line) : line.size();
    return characters > maxCharacters ? Line::TooLong : Line::Read;
}

int InstallerRequest::refuseLongLine(int number, std::size_t maxCharacters)
{
    reportFailure("request line " + std::to_string(number) + " is longer than " +
                  std::to_string(maxCharacters) + " characters");
    return 1;
}

int InstallerRequest::run()
{
    int status = 1;
    std::string line;
    // A too-long line is answered with its line number and limit, and no action runs.
    if (readLine(MaxVersionLine, false, line) == Line::TooLong)
        return refuseLongLine(1, MaxVersionLine);
    const int version = scanVersion(line);

    if (version != ProtocolVersion) {
        reportFailure("version mismatch " + std::to_string(version) + " got instead of " +
                      std::to_string(ProtocolVersion));
    } else {
        std::string command;
        if (readLine(MaxCommandLine, false, command) == Line::TooLong)
            return refuseLongLine(2, MaxCommandLine);
        const bool install = equalsIgnoringAsciiCase(command, "DoInstallInBrowser");
        const bool uninstall = equalsIgnoringAsciiCase(command, "DoUninstallFromBrowser");
        std::string path;
        // An unknown command never reads a third line; its answer repeats the command text, which
        // is at most 49 characters.
        if ((install || uninstall) && readLine(MaxPathLine, true, path) == Line::TooLong)
            return refuseLongLine(3, MaxPathLine);

        std::string reason;
        if (install) {
            if (m_install(path, reason)) {
                reportSuccess("Installed in the browser at " + path);
                status = 0;
            } else if (std::string folder; reason.empty() && m_hasProfile && !m_hasProfile(folder)) {
                reportFailure(NoProfileMessage + folder);
            } else {
                reportFailure(withReason("Cannot install in browser: " + path, reason));
            }
        } else if (uninstall) {
            if (m_uninstall(path, reason))
                status = 0;
            else
                reportFailure(withReason("DoUninstallFromBrowser failed", reason));
        } else {
            reportFailure(command + " is not an understood function");
        }
    }

    // This is only the fallback answer; report drops it whenever an earlier message was already
    // written.
    reportSuccess("good");
    return status;
}

void InstallerRequest::reportSuccess(const std::string& message)
{
    report("SUCCEEDED: ", message);
}

void InstallerRequest::reportFailure(const std::string& message)
{
    report("FAILED: ", message);
}

// One answer per run: the caller reads a single answer, and a second one would run into it.
void InstallerRequest::report(const char* prefix, const std::string& message)
{
    if (m_answered)
        return;
    m_answered = true;
    // The message is written as a single piece with no line end, and flushed so that the caller
    // can read it before the process exits.
    const std::string answer = prefix + message;
    m_out.write(answer.data(), static_cast<std::streamsize>(answer.size()));
    m_out.flush();
}

} // namespace ffhelper
