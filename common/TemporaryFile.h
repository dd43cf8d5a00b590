#pragma once

#include "common/FileDescriptor.h"

#include <cstddef>
#include <string>
#include <sys/types.h>

// A new file beside a target path that takes the target's place only once it is complete and on
// disk, so readers of the target see the old content or the new, never a part. Until then the
// target is left as it was, and the temporary file is removed again when this object goes.
class TemporaryFile
{
public:
    // Creates "<target>.XXXXXX" in the target's folder; see isOpen().
    explicit TemporaryFile(const std::string& target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool isOpen() const { return m_fd.valid(); }

    // Gives the file its mode before any byte is written (a secret never sits readable by others),
    // writes the bytes, syncs and closes it. False, with errno set, at the first step that fails.
    bool write(const void* data, std::size_t size, mode_t mode);

    // Renames the written file over the target and syncs the folder's entry. False with errno set.
    bool replaceTarget();

    // Links the written file in as the target unless a target exists (false, errno EEXIST): of
    // writers racing for a new target, the first wins with its complete file.
    bool linkAsTarget();

    // The whole replacement: the content in a file of that mode in place of the target. 0, or the
    // errno of the step that failed.
    static int replace(const std::string& target, const std::string& content, mode_t mode);

    // The permission bits of the file at `path`, or `fallback` when there is none, so that a
    // replacement keeps the rights its owner gave the old file.
    static mode_t modeOf(const std::string& path, mode_t fallback);

private:
    std::string m_target;
    std::string m_path;
    FileDescriptor m_fd;
    bool m_exists = false;
};

// The folder part of a path: "." for a bare name, "/" for a name in the root folder.
std::string folderOf(const std::string& path);
