/*
 * Gives UTF-8 reads over the registry calls for callers that don't use handles. Each read opens
 * its key under the chosen root in the 32-bit view through OpenedKey, queries it, and closes it
 * when the object leaves scope. hiveCondition instead loads the root's hive file directly, with
 * the same parse other readers share.
 */
#include "platform/registry/Registry.h"

#include "platform/registry/Utf16Text.h"
#include "platform/registry/WinReg.h"

#include <vector>

using namespace winreg_compat;

namespace {

// Holds a key opened for reading, or null when the open failed. Copying is deleted so that the
// handle is closed only once.
class OpenedKey
{
public:
    OpenedKey(Registry::Root root, const std::string& keyPath)
    {
        const std::u16string path = utf16FromUtf8(keyPath);
        const HKEY parent = root == Registry::Root::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        // On failure m_key is reset to null, so get() tells callers whether the key could be
        // opened.
        if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &m_key) != ERROR_SUCCESS) {
            m_key = nullptr;
        }
    }
    ~OpenedKey()
    {
        if (m_key) {
            RegCloseKey(m_key);
        }
    }
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;

    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

} // namespace

std::string Registry::hiveFile(Root root)
{
    return hiveFilePath(root == Root::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER);
}

winreg_compat::HiveFile::Condition Registry::hiveCondition(Root root)
{
    const bool machine = root == Root::LocalMachine;
    // The current user's hive is opened as private and the machine hive is not. The condition is
    // returned whatever status load gives.
    const HiveFile file(hiveFile(root), machine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER", !machine);
    std::shared_ptr<const RegistryHive> hive;
    HiveFile::Condition condition;
    file.load(hive, &condition);
    return condition;
}

bool Registry::valueExists(Root root, const std::string& keyPath, const std::string& valueName)
{
    OpenedKey key(root, keyPath);
    const std::u16string name = utf16FromUtf8(valueName);
    // The type, data and size pointers are null, so the query only asks whether the name is there.
    return key.get() &&
           RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool Registry::readString(Root root, const std::string& keyPath, const std::string& valueName,
                          std::string& text)
{
    text.clear();
    OpenedKey key(root, keyPath);
    if (!key.get()) {
        return false;
    }
    const std::u16string name = utf16FromUtf8(valueName);
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return false;
    }
    // Another process may grow the value between the two calls.
    std::vector<BYTE> data(size);
    LONG status = ERROR_MORE_DATA;
    // The status starts as ERROR_MORE_DATA so the loop runs once. After each ERROR_MORE_DATA the
    // buffer is resized to the size the last call put in `size`.
    while (status == ERROR_MORE_DATA) {
        data.resize(size);
        status = RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, data.data(), &size);
    }
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return false;
    }
    std::u16string wide;
    // The bytes pair up little-endian and decoding stops at the first NUL: bytes 41 00 42 00 00 00
    // give "AB". An odd last byte is ignored.
    for (DWORD i = 0; i + 1 < size; i += 2) {
        const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (c == 0) {
            break;
        }
        wide.push_back(c);
    }
    // When the UTF-16 can't be converted, `text` is emptied so that a false result always leaves
    // it empty.
    if (!utf8FromUtf16(wide, text)) {
        text.clear();
        return false;
    }
    return true;
}
