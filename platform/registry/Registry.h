#pragma once

#include "platform/registry/HiveFile.h"

#include <string>

// Plain UTF-8 reads for callers that do not work with the registry's handles and UTF-16 names
// (the console helpers, the configuration store). Keys are read in the 32-bit view, as every
// registry access of the program is, so "SOFTWARE\Wow6432Node\X" and "SOFTWARE\X" both work.
class Registry
{
public:
    enum class Root
    {
        LocalMachine,
        CurrentUser,
    };

    // The file that holds the root's hive, for messages that name it.
    static std::string hiveFile(Root root);

    // Why the root's hive gives no keys, found as a reader finds it (and with the parse readers share).
    static winreg_compat::HiveFile::Condition hiveCondition(Root root);

    // True when the key holds a value of that name, whatever its type.
    static bool valueExists(Root root, const std::string& keyPath, const std::string& valueName);

    // The text of a REG_SZ or REG_EXPAND_SZ value up to its first NUL, unexpanded, as UTF-8.
    // False (and `text` emptied) when the key or value is missing or of another type.
    static bool readString(Root root, const std::string& keyPath, const std::string& valueName,
                           std::string& text);
};
