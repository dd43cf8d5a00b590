/*
 * Gives each test its own copy of the demo tokens and points SoftHSM2 and the module at it. The
 * constructor first saves both environment variables, then makes a folder, copies the tokens into
 * it, writes a softhsm2.conf that names the copy, and sets the variables. The destructor restores
 * the variables and removes the folder. A failed step sets error_ and stops there, leaving the
 * variables as they were.
 */
#include "tests/support/SoftHsmFixture.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Tells an unset variable apart from one set to an empty value, so restoreEnv can unset it rather
// than set it empty; *value is left untouched when unset.
bool saveEnv(const char* name, std::string* value)
{
    const char* v = std::getenv(name);
    if (v == nullptr) {
        return false;
    }
    *value = v;
    return true;
}

void restoreEnv(const char* name, bool had, const std::string& value)
{
    if (had) {
        qputenv(name, QByteArray::fromStdString(value));
    } else {
        qunsetenv(name);
    }
}

} // namespace

SoftHsmFixture::SoftHsmFixture()
{
    // Saved before anything can fail, so the destructor's restore is right on every path out of
    // the constructor.
    hadSofthsmConf_ = saveEnv("SOFTHSM2_CONF", &savedSofthsmConf_);
    hadConfig_ = saveEnv("SIMP11_CONFIG", &savedConfig_);

    std::string pattern = (fs::temp_directory_path() / "keystead-tokens-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error_ = "cannot make a temporary folder";
        return;
    }
    folder_ = pattern;
    std::error_code ec;
    // A recursive copy into the existing folder puts the demo set's contents directly under
    // folder_.
    fs::copy(KEYSTEAD_DEMO_TOKENS, folder_, fs::copy_options::recursive, ec);
    if (ec) {
        error_ = "cannot copy the demo tokens: " + ec.message();
        return;
    }
    // SoftHSM2 wants an absolute token folder: point the copy's configuration at the copy.
    std::ofstream conf(softhsmConf(), std::ios::trunc);
    conf << "directories.tokendir = " << folder_ << "/tokens\n"
         << "objectstore.backend = file\n"
         << "log.level = ERROR\n"
         << "slots.removable = false\n";
    // The stream's state covers both the open and the writes above.
    if (!conf) {
        error_ = "cannot write softhsm2.conf";
        return;
    }
    // Through Qt, under the lock its own reads take (see ScopedEnvironment).
    qputenv("SOFTHSM2_CONF", QByteArray::fromStdString(softhsmConf()));
    qputenv("SIMP11_CONFIG", QByteArray::fromStdString(configPath()));
}

SoftHsmFixture::~SoftHsmFixture()
{
    restoreEnv("SOFTHSM2_CONF", hadSofthsmConf_, savedSofthsmConf_);
    restoreEnv("SIMP11_CONFIG", hadConfig_, savedConfig_);
    // folder_ stays empty when mkdtemp failed, and then there is nothing to remove.
    if (!folder_.empty()) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
}

// Reads the whole file into one string; a file that cannot be opened gives an empty string.
std::string SoftHsmFixture::config() const
{
    std::ifstream in(configPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool SoftHsmFixture::writeConfig(const std::string& text) const
{
    std::ofstream out(configPath(), std::ios::trunc);
    out << text;
    // False when the file could not be opened or the write failed.
    return static_cast<bool>(out);
}

std::string SoftHsmFixture::modulePath()
{
    return KEYSTEAD_P11_MODULE;
}

std::string SoftHsmFixture::softhsmModule()
{
    return "/usr/lib/softhsm/libsofthsm2.so";
}
