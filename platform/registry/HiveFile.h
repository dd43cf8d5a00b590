#pragma once

#include "platform/registry/RegistryHive.h"

#include <cstddef>
#include <functional>
#include <memory>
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

    // Why the file gives no keys; Usable when it gives what it holds.
    struct Condition
    {
        enum class Kind
        {
            Usable,
            Missing,
            Folder,
            // A FIFO, a device or a socket; `mode` says which.
            NotRegular,
            // Larger than `bound` bytes.
            TooLarge,
            // A key more than `bound` levels below the root: the file is damaged as a whole.
            TooDeep,
            // The system refused the read; `error` says why.
            Unreadable,
        };
        Kind kind = Kind::Usable;
        unsigned mode = 0;
        int error = 0;
        std::size_t bound = 0;
    };

    // The current content. A missing file is an empty hive. ERROR_ACCESS_DENIED when the file
    // exists but cannot be read, or is no regular file (a FIFO, a device, a folder) or too large to
    // be a hive (both reported, and never waited for: see common/RegularFile.h). Malformed lines
    // are reported and skipped.
    //
    // The file's bytes are read at every call, so that another process's write is seen at once;
    // they are parsed only when they differ from the bytes last parsed for this file in the
    // process, and every reader of the same bytes shares that one parse. A start that reads a
    // value opens its key and queries the value twice: one parse serves the three calls.
    LONG load(std::shared_ptr<const RegistryHive>& hive, Condition* condition = nullptr) const;

    // Applies `change` to the freshest content under the lock and, when it reports a change,
    // replaces the file atomically. The change's own non-zero status is returned as it is.
    // ERROR_ACCESS_DENIED when the file or its folder cannot be written, or when the file holds
    // malformed lines (a rewrite would silently drop them); ERROR_DISK_FULL when the file system has
    // no room for it. The file stays as it was after any failure.
    using Change = std::function<LONG(RegistryHive& hive, bool& changed)>;
    LONG update(const Change& change) const;

private:
    // The file's bytes into `text`. Given `known` (the bytes last parsed), a file that holds them is
    // only compared with them: `unchanged` is set and `text` stays empty.
    bool readText(std::string& text, Condition* condition = nullptr, const std::string* known = nullptr,
                  bool* unchanged = nullptr) const;
    // False when the text holds problems; `tooDeep` tells whether a key deeper than the registry
    // holds refused the whole file.
    bool parse(const std::string& text, RegistryHive& hive, bool* tooDeep = nullptr) const;
    // 0, or the errno of the step that failed.
    int writeAtomically(const std::string& text) const;

    std::string m_path;
    std::string m_rootName;
    bool m_private;
};

// Routes hive-file problem reports (see setDiagnosticHandler in WinReg.h).
void reportHiveProblem(const std::string& message);

} // namespace winreg_compat
