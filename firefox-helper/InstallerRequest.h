#pragma once

#include <functional>
#include <iosfwd>
#include <string>

// One request of keystead on standard input and its single answer on standard output:
//   line 1  protocol version, read like "%d", must be 1
//   line 2  "DoInstallInBrowser" or "DoUninstallFromBrowser", any ASCII case
//   line 3  the browser executable's path, UTF-8
// The answer begins "SUCCEEDED: " or "FAILED: " and has no line end. An install into a user who has
// no Firefox profile yet answers "FAILED: Firefox has no profile yet: " and the folder where the
// profiles were looked for, so keystead can tell the user why and where. A failure with a reason (a
// profile file that cannot be written, or one refused as it was read) ends with it in parentheses,
// also when no profile could be found for it:
// "FAILED: Cannot install in browser: PATH (REASON)", "FAILED: DoUninstallFromBrowser failed (REASON)".

namespace ffhelper {

class InstallerRequest
{
public:
    // Sets `reason` on a failure the system gave a reason for.
    using Action = std::function<bool(const std::string& browserExecutable, std::string& reason)>;
    // Whether the user has a Firefox profile to register the module in; without one, `folder` names
    // where it was looked for.
    using ProfileCheck = std::function<bool(std::string& folder)>;

    static constexpr const char* NoProfileMessage = "Firefox has no profile yet: ";

    // Longest accepted lines, in characters (line 3 counts UTF-8 characters, not bytes).
    static constexpr std::size_t MaxVersionLine = 511;
    static constexpr std::size_t MaxCommandLine = 49;
    static constexpr std::size_t MaxPathLine = 259;

    // Without a profile check every failed install has the same answer.
    InstallerRequest(std::istream& in, std::ostream& out, Action install, Action uninstall,
                     ProfileCheck hasProfile = {});

    // Reads the request, runs it and answers; the result is the exit code (0 or 1).
    int run();

    // "%d" as the C library scans it: leading white space, a sign, the digits up to the first other
    // character; 0 without digits. Out-of-range numbers stop at the int limits.
    static int scanVersion(const std::string& line);

private:
    enum class Line
    {
        Read,
        TooLong,
    };

    Line readLine(std::size_t maxCharacters, bool countUtf8, std::string& line);
    int refuseLongLine(int number, std::size_t maxCharacters);
    void reportSuccess(const std::string& message);
    void reportFailure(const std::string& message);
    void report(const char* prefix, const std::string& message);

    std::istream& m_in;
    std::ostream& m_out;
    Action m_install;
    Action m_uninstall;
    ProfileCheck m_hasProfile;
    bool m_answered = false;
};

} // namespace ffhelper
