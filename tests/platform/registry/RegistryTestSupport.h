#pragma once

#include "platform/registry/WinReg.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

// A private temporary folder that holds the hives of one test; KEYSTEAD_REGISTRY_DIR points at it
// while the object lives.
class TemporaryRegistry
{
public:
    TemporaryRegistry()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/keystead-registry-XXXXXX";
        m_folder = ::mkdtemp(pattern.data()) ? pattern : std::string();
        ::setenv("KEYSTEAD_REGISTRY_DIR", m_folder.c_str(), 1);
    }
    ~TemporaryRegistry()
    {
        ::unsetenv("KEYSTEAD_REGISTRY_DIR");
        if (!m_folder.empty()) {
            std::string command = "rm -rf '" + m_folder + "'";
            (void)std::system(command.c_str());
        }
    }
    TemporaryRegistry(const TemporaryRegistry&) = delete;
    TemporaryRegistry& operator=(const TemporaryRegistry&) = delete;

    const std::string& folder() const { return m_folder; }
    std::string machineFile() const { return m_folder + "/HKEY_LOCAL_MACHINE.reg"; }
    std::string userFile() const { return m_folder + "/HKEY_CURRENT_USER.reg"; }

    static void write(const std::string& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string m_folder;
};

// Bytes as the registry stores a text: UTF-16LE, with the terminating NUL when asked.
inline std::string utf16Bytes(const std::u16string& text, bool withNul = true)
{
    std::string out;
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    if (withNul) {
        out.append(2, '\0');
    }
    return out;
}

// A machine hive of `size` bytes at most that names the installation folder first and then holds
// as many further keys as fit: `deep` keys 511 levels below the root (each section line naming
// its whole path, as exports do), or shallow ones, each beside the others under one key.
inline std::string hiveOfSize(std::size_t size, bool deep)
{
    std::string text = "Windows Registry Editor Version 5.00\n\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Brondel\\Tarnwick\\2.0]\n"
                       "\"InstallationDirectory\"=\"/opt/keystead\"\n";
    std::string stem = "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keys";
    if (deep) {
        for (int level = 0; level < 508; ++level) {
            stem += "\\k";
        }
    }
    for (std::size_t n = 0;; ++n) {
        const std::string key = stem + "\\n" + std::to_string(n) + "]\n\"V\"=dword:00000001\n";
        if (text.size() + key.size() > size) {
            return text;
        }
        text += key;
    }
}
