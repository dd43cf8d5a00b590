#pragma once

#include "platform/registry/RegistryHive.h"

#include <functional>
#include <string>

namespace winreg_compat {

// One hive's file on disk. Reads take no lock: the file is only ever replaced by rename, so a
// reader sees either the old or the new content. Writers serialise on "<file>.lock".
class HiveFile
{
public:
    // privateToUser: folders are created 0700 and a new file 0600 (the current user's hive);
    // otherwise 0755 and 0644 so every user can read the machine hive.
    HiveFile(std::string path, std::string rootName, bool privateToUser);

    // The current content. A missing file is an empty hive. ERROR_ACCESS_DENIED when the file
    // exists but cannot be read, or is no regular file (a FIFO, a device, a folder) or too large to
    // be a hive (both reported, and never waited for: see common/RegularFile.h). Malformed lines
    // are reported and skipped.
    LONG load(RegistryHive& hive) const;

    // Applies `change` to the freshest content under the lock and, when it reports a change,
    // replaces the file atomically. The change's own non-zero status is returned as it is.
    // ERROR_ACCESS_DENIED when the file or its folder cannot be written, or when the file holds
    // malformed lines (a rewrite would silently drop them).
    using Change = std::function<LONG(RegistryHive& hive, bool& changed)>;
    LONG update(const Change& change) const;

private:
    bool readText(std::string& text) const;
    bool parse(const std::string& text, RegistryHive& hive) const;
    bool writeAtomically(const std::string& text) const;

    std::string m_path;
    std::string m_rootName;
    bool m_private;
};

// Routes hive-file problem reports (see setDiagnosticHandler in WinReg.h).
void reportHiveProblem(const std::string& message);

} // namespace winreg_compat
