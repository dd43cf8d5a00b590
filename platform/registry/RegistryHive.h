#pragma once

#include "platform/registry/WinReg.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace winreg_compat {

struct RegistryValue
{
    std::u16string name;
    DWORD type = REG_NONE;
    std::string data; // raw bytes as the registry stores them
};

// The deepest key the registry holds: keys this many levels below the root, no deeper.
constexpr std::size_t MaxKeyDepth = 512;

// One key: its values in the order they were first set, and its subkeys by their names as
// created, ordered case-insensitively (the order of enumeration). A hive of the largest size may
// hold millions of keys, and a key many thousands of values: a key keeps little beside them, and a
// name is found without comparing it with every other.
class RegistryKey
{
public:
    // Names compared as the registry compares them (see foldName).
    struct NameOrder
    {
        using is_transparent = void;
        bool operator()(std::u16string_view a, std::u16string_view b) const;
    };
    using Children = std::map<std::u16string, std::unique_ptr<RegistryKey>, NameOrder>;

    RegistryKey();
    // Frees the subkeys without recursion (see the source).
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    Children children;

    RegistryKey* child(std::u16string_view childName) const;
    RegistryKey& ensureChild(std::u16string_view childName, bool& created);
    // Drops the child with its values and subkeys; false when there is none of that name.
    bool removeChild(std::u16string_view childName);
    // Each value in a block of its own: a key of many values grows by moving pointers only.
    const std::vector<std::unique_ptr<RegistryValue>>& values() const { return m_values; }
    const RegistryValue* value(std::u16string_view valueName) const;
    // Returns true when the stored value changed.
    bool setValue(std::u16string_view valueName, DWORD type, std::string data);

private:
    // Positions in m_values by the values' names.
    class ValueIndex;

    std::size_t find(std::u16string_view valueName) const;

    std::vector<std::unique_ptr<RegistryValue>> m_values;
    // Made once the key holds more values than are quickly compared one by one.
    std::unique_ptr<ValueIndex> m_valueIndex;
};

// The content of one hive file: parsed from and written back to the text of registry exports.
class RegistryHive
{
public:
    struct Problem
    {
        int line = 0;
        std::string reason;
        // A key deeper than MaxKeyDepth: the whole file is damaged.
        bool tooDeep = false;
    };

    // rootName: "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER"; sections must start with it.
    explicit RegistryHive(std::string rootName);

    // Reads the file text (UTF-8, or UTF-16LE with a byte-order mark). Lines that cannot be read
    // are skipped and listed in `problems`; a file without a known header, or with a key deeper
    // than MaxKeyDepth (no registry holds one: the file is damaged), yields no keys at all.
    static RegistryHive parse(const std::string& rootName, std::string_view text,
                              std::vector<Problem>& problems);

    // The whole file: a "Windows Registry Editor Version 5.00" header, every key sorted, LF ends.
    std::string serialize() const;

    // The key at a path of names below the root; null when missing.
    RegistryKey* find(const std::vector<std::u16string>& path) const;
    // Creates missing keys along the path; `created` tells whether the last one was new.
    RegistryKey& create(const std::vector<std::u16string>& path, bool& created);

    RegistryKey& root() { return *m_root; }

    // Splits a backslash-separated key path (empty parts ignored) and applies the hive's alias
    // rule: under HKEY_LOCAL_MACHINE, "SOFTWARE\Wow6432Node\X" names "SOFTWARE\X".
    static std::vector<std::u16string> canonicalPath(const std::string& rootName,
                                                     std::vector<std::u16string> parentPath,
                                                     std::u16string_view subKey);

private:
    std::string m_rootName;
    std::unique_ptr<RegistryKey> m_root;
};

// True when a name can be written to and read back from a hive file.
bool isStorableName(std::u16string_view name);

} // namespace winreg_compat
