#pragma once

#include <string>
#include <utility>
#include <vector>

// Temporary folders, files and child processes for the helper's tests.

namespace ffhelpertest {

// A fresh folder under $TMPDIR (or /tmp) with a random name, removed with everything in it.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

struct ProcessResult
{
    int exitCode = -1; // -1 when the process did not end normally
    std::string out;
    std::string err;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// A bound far above any run of the helper or of NSS's tools, that ends a child which hangs.
constexpr unsigned ProcessTimeLimitSeconds = 60;

// Runs argv[0] (searched on PATH) with the current environment plus the given variables, feeds it
// the input and collects both outputs separately. A child still running after
// ProcessTimeLimitSeconds is ended (exit code -1).
ProcessResult runProcess(const std::vector<std::string>& argv, const Environment& environment = {},
                         const std::string& input = {});

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
void makeFolders(const std::string& path);

// A profile as NSS's certutil creates it: databases and a pkcs11.txt with the internal module.
bool makeNssProfile(const std::string& folder);

// "modutil -list" of a profile (loads every module), and "-rawlist" (loads none).
std::string listModules(const std::string& profile, const Environment& environment = {});
std::string rawListModules(const std::string& profile);

// How often the text occurs.
int occurrences(const std::string& text, const std::string& part);

} // namespace ffhelpertest
