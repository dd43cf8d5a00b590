#pragma once

#include "common/FileDescriptor.h"

#include <cstddef>
#include <string>
#include <sys/types.h>

// A new file beside a target path that takes the target's place only once it is complete and on
// disk, so readers of the target see the old content or the new, never a part. Until then the
// target is left as it was.
//
// Where the file system allows it the file has no name while it is written (O_TMPFILE), so a
// process killed meanwhile leaves nothing behind; it gets a name only for the moment of its rename
// over the target. Elsewhere it is written under a hidden name beside the target,
// ".<name>.keystead-XXXXXX", held locked while its writer lives. Such a name left by a writer that
// was killed (its lock gone with it) is removed by the next writer of the same target; a failed
// write removes its own at once.
class TemporaryFile
{
public:
    // Creates the file in the target's folder; see isOpen() (errno tells why not).
    explicit TemporaryFile(const std::string& target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool isOpen() const { return m_fd.valid(); }

    // Gives the file its mode before any byte is written (a secret never sits readable by others),
    // writes the bytes, syncs them to disk and closes the file for writing (a failed close can be
    // the first report of a failed write). False, with errno set, at the first step that fails.
    bool write(const void* data, std::size_t size, mode_t mode);

    // Renames the written file over the target and syncs the folder's entry. False with errno set.
    bool replaceTarget();

    // Links the written file in as the target unless a target exists (false, errno EEXIST): of
    // writers racing for a new target, the first wins with its complete file.
    bool linkAsTarget();

    // The whole replacement: the content in a file of that mode in place of the target. 0, or the
    // errno of the step that failed.
    static int replace(const std::string& target, const std::string& content, mode_t mode);

    // The same, but where no file can be made in the target's folder (the user may not write there)
    // while the target itself may be written, the target is overwritten in place: given `mode`
    // first where it has another, then every byte written, the rest cut off and all synced, each
    // step checked. Readers may then see a part, and a failure midway leaves a part: `inPlace`
    // tells the caller that this route was taken, and the caller says so. The target must be a
    // regular file; the creation's error is given when it cannot be written either.
    static int replaceOrOverwrite(const std::string& target, const std::string& content, mode_t mode,
                                  bool& inPlace);

    // The whole creation: the content in a new file of that mode under the target's name, never
    // over an existing file. 0, EEXIST when the target exists (it stays as it is), or the errno of
    // the step that failed.
    static int create(const std::string& target, const std::string& content, mode_t mode);

    // The permission bits of the file at `path`, or `fallback` when there is none, so that a
    // replacement keeps the rights its owner gave the old file. A link at `path` is what a rename
    // replaces, not the file it leads to: it gives `fallback` too.
    static mode_t modeOf(const std::string& path, mode_t fallback);

    // The rights a new file of no special secrecy gets: 0666 less the process's umask.
    static mode_t newFileMode();

    // Whether files without a name may be used where the file system offers them; tests turn them
    // off to take the named route on any file system.
    static void setUnnamedFilesAllowed(bool allowed);

private:
    // Writes the opened file and puts it in the target's place.
    int replaceTargetWith(const std::string& content, mode_t mode);
    // The in-place write of replaceOrOverwrite: 0 or the errno of the step that failed. `opened`
    // tells whether the target could be opened for it at all (a regular file the user may write).
    static int overwrite(const std::string& target, const std::string& content, mode_t mode, bool& opened);

    bool openUnnamed();
    bool openNamed();
    // Gives the unnamed file a fresh hidden name beside the target, for its rename.
    bool giveName();
    bool isWritten() const;
    void removeLeftovers() const;

    std::string m_target;
    std::string m_folder;
    // The hidden name the file has, empty while it has none.
    std::string m_path;
    // The descriptor written through, closed by write().
    FileDescriptor m_fd;
    // A second descriptor of the same file that holds its lock (and, for an unnamed file, the file
    // itself) until it has taken the target's place.
    FileDescriptor m_hold;
    bool m_unnamed = false;
};

// The folder part of a path: "." for a bare name, "/" for a name in the root folder.
std::string folderOf(const std::string& path);
