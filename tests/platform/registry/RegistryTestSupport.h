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
