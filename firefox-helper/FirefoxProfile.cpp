#include "firefox-helper/FirefoxProfile.h"

#include "common/RegularFile.h"
#include "common/UserFolders.h"

#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/convauto.h>
#include <wx/fileconf.h>
#include <wx/mstream.h>

namespace ffhelper {

namespace {

std::string withSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// Firefox asks only whether something is there: whatever lies at the older name keeps it there.
bool exists(const std::string& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string toUtf8(const wxString& text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

bool readEntry(wxFileConfig& config, const char* key, wxString& value)
{
    return config.Read(wxString::FromAscii(key), &value);
}

// Far above any list of profiles; a file beyond it is no "profiles.ini".
constexpr std::size_t MaxProfilesIniSize = std::size_t(1) << 20;

// The file is read here, by its bytes, so that a home folder in any encoding works; a file that is
// missing or cannot be read reads as a configuration without groups. One that is no regular file
// or too large is never waited on nor read whole: `refusal` (when given) says so.
std::unique_ptr<wxFileConfig> openProfilesIni(const std::string& path, std::string* refusal)
{
    RegularFile file(path, RegularFile::Links::Follow);
    std::string text;
    if (!file.readAll(text, MaxProfilesIniSize)) {
        text.clear();
        const RegularFile::Status status = file.status();
        if (refusal != nullptr && status != RegularFile::Status::Missing &&
            status != RegularFile::Status::Unreadable)
            *refusal = "cannot read " + path + ": " + file.reason();
    }
    wxMemoryInputStream stream(text.data(), text.size());
    return std::make_unique<wxFileConfig>(stream, wxConvAuto());
}

// Firefox 67 and later name each installation's profile in an [Install<hash>] group and may keep
// an unused [ProfileN] with Default=1 from before, so these groups are asked first.
bool installDefault(wxFileConfig& config, wxString& path)
{
    wxString group;
    long cookie = 0;
    for (bool more = config.GetFirstGroup(group, cookie); more; more = config.GetNextGroup(group, cookie)) {
        if (!group.StartsWith("Install"))
            continue;
        config.SetPath("/" + group);
        wxString value;
        const bool found = readEntry(config, "Default", value) && !value.empty();
        config.SetPath("/");
        if (found) {
            path = value;
            return true;
        }
    }
    return false;
}

// The profile walk: the first [Profile...] group (in the configuration's sorted order) whose
// Default begins with "1", else [Profile0].
bool profileDefault(wxFileConfig& config, wxString& path, bool& relative)
{
    bool chosen = false;
    bool hasPath = false;
    wxString group;
    long cookie = 0;
    for (bool more = config.GetFirstGroup(group, cookie); more && !chosen;
         more = config.GetNextGroup(group, cookie)) {
        if (!group.StartsWith("Profile"))
            continue;
        config.SetPath("/" + group);
        wxString value;
        if (readEntry(config, "Default", value) && value.StartsWith("1")) {
            chosen = true;
            wxString isRelative;
            if (readEntry(config, "IsRelative", isRelative)) {
                relative = isRelative.StartsWith("1");
                hasPath = readEntry(config, "Path", path);
            }
        }
        config.SetPath("/");
    }
    if (chosen)
        return hasPath;

    config.SetPath("/Profile0");
    wxString isRelative;
    hasPath = readEntry(config, "Path", path) && readEntry(config, "IsRelative", isRelative);
    relative = isRelative.StartsWith("1");
    config.SetPath("/");
    return hasPath;
}

bool configDirFrom(wxFileConfig& config, const std::string& folder, std::string& configDir)
{
    // Paths may hold "$" or "%"; they are never environment references.
    config.SetExpandEnvVars(false);

    wxString path;
    if (installDefault(config, path)) {
        const std::string value = toUtf8(path);
        configDir = value.front() == '/' ? value : folder + value;
        return true;
    }

    bool relative = false;
    if (!profileDefault(config, path, relative))
        return false;
    const std::string found = relative ? folder + toUtf8(path) : toUtf8(path);
    // A profile said to be absolute whose path is not (or is empty) names no folder Firefox could
    // use; taken as it stands it would put "pkcs11.txt" beside whatever folder we run in.
    if (found.empty() || found.front() != '/')
        return false;
    configDir = found;
    return true;
}

} // namespace

bool GetFirefoxFolder(std::string& folder)
{
    const std::string home = homeFolder();
    if (home.empty())
        return false;
    const std::string older = withSlash(home) + ".mozilla/firefox";
    folder = exists(older) ? older + '/' : withSlash(configHome()) + "mozilla/firefox/";
    return true;
}

bool GetFFConfigDir(std::string& configDir, std::string* refusal)
{
    std::string folder;
    if (!GetFirefoxFolder(folder))
        return false;
    return configDirFrom(*openProfilesIni(folder + "profiles.ini", refusal), folder, configDir);
}

bool ConfigDirFromProfilesIni(const std::string& profilesIni, const std::string& firefoxFolder,
                              std::string& configDir)
{
    wxMemoryInputStream stream(profilesIni.data(), profilesIni.size());
    wxFileConfig config(stream, wxConvAuto());
    return configDirFrom(config, firefoxFolder, configDir);
}

} // namespace ffhelper
