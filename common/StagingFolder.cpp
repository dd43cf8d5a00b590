/*
 * Makes a private folder in the temporary folder and removes it again, along with folders that
 * killed makers left behind. The constructor creates the folder with mkdtemp, creates a fresh lock
 * file inside it, and locks it. It keeps the folder only if the lock file found by name is still
 * the one it holds. The destructor empties the folder, deletes the lock file and the folder, and
 * only then closes the lock. removeLeftovers takes a folder's lock without waiting, so it removes
 * only folders whose maker no longer holds that lock.
 */
#include "common/StagingFolder.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char Prefix[] = "keystead-";
constexpr std::size_t RandomLength = 6;
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The mark of a folder this class made, and the lock its maker holds.
constexpr char LockName[] = ".keystead-staging";
constexpr int NameAttempts = 100;

struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool isStagingName(const std::string& name)
{
    // sizeof counts the terminating null, so the prefix is 9 characters and a staging name is
    // exactly 15.
    const std::size_t prefix = sizeof Prefix - 1;
    return name.size() == prefix + RandomLength && name.compare(0, prefix, Prefix) == 0 &&
           name.find_first_not_of(Alphabet, prefix) == std::string::npos;
}

std::string joined(const std::string& folder, const std::string& name)
{
    // Keeps a root temporary folder from giving a path with a doubled slash.
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Removes every entry of the folder but the lock file, never following a link. A folder inside
// (which the program never makes) stays, and so does the folder around it.
void removeContent(int folder)
{
    // fdopendir takes over the descriptor it is given, and closedir closes it, so it gets a
    // duplicate and the caller's descriptor stays usable for unlinkat.
    const int listed = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (listed < 0) {
        return;
    }
    const std::unique_ptr<DIR, DirCloser> entries(::fdopendir(listed));
    // On failure the duplicate still belongs to this code and must be closed here.
    if (!entries) {
        ::close(listed);
        return;
    }
    while (const dirent* entry = ::readdir(entries.get())) {
        const std::string name = entry->d_name;
        // unlinkat with flags 0 removes a link itself rather than its target, and fails on a
        // folder. The lock file is skipped so it stays in place until removeFolder deletes it
        // last.
        if (name != "." && name != ".." && name != LockName) {
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
}

// Removes the folder, whose lock file the caller holds locked. False when it stays.
bool removeFolder(const std::string& path, int folder)
{
    removeContent(folder);
    ::unlinkat(folder, LockName, 0);
    // rmdir fails while anything is left, such as a folder inside, and the false result reports
    // that.
    return ::rmdir(path.c_str()) == 0;
}

bool locked(int fd)
{
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool sameFile(int folder, const char* name, int fd)
{
    struct stat byName = {};
    struct stat byDescriptor = {};
    // AT_SYMLINK_NOFOLLOW keeps a link under the lock's name from matching the file it leads to.
    return ::fstatat(folder, name, &byName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &byDescriptor) == 0 &&
           byName.st_dev == byDescriptor.st_dev && byName.st_ino == byDescriptor.st_ino;
}

} // namespace

StagingFolder::StagingFolder(const std::string& temporaryFolder)
{
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        // mkdtemp replaces the six trailing X's in place and creates the folder with mode 0700.
        std::string path = joined(temporaryFolder, std::string(Prefix) + std::string(RandomLength, 'X'));
        if (::mkdtemp(path.data()) == nullptr) {
            return;
        }
        // O_NOFOLLOW refuses a link swapped in at the fresh path.
        const FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        FileDescriptor lock(folder.valid() ? ::openat(folder.get(), LockName,
                                                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                                           : -1);
        if (!lock.valid() || !locked(lock.get())) {
            const int error = errno;
            ::rmdir(path.c_str());
            errno = error;
            return;
        }
        // Another start may have taken the fresh folder for a leftover before it was locked; it
        // is gone then, and another is made.
        if (!sameFile(folder.get(), LockName, lock.get())) {
            continue;
        }
        m_path = path;
        m_lock.reset(lock.release());
        return;
    }
    // Every attempt lost its fresh folder to another start.
    errno = EEXIST;
}

StagingFolder::~StagingFolder()
{
    if (!isValid()) {
        return;
    }
    // The caller may still read errno from an earlier step.
    const int error = errno;
    const FileDescriptor folder(::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.valid()) {
        removeFolder(m_path, folder.get());
    }
    m_lock.close();
    errno = error;
}

int StagingFolder::removeLeftovers(const std::string& temporaryFolder)
{
    const std::unique_ptr<DIR, DirCloser> entries(::opendir(temporaryFolder.c_str()));
    if (!entries) {
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(entries.get())) {
        const std::string name = entry->d_name;
        if (!isStagingName(name)) {
            continue;
        }
        const std::string path = joined(temporaryFolder, name);
        const FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat folderInfo = {};
        // O_NOFOLLOW and the owner check skip links and other users' folders that carry a matching
        // name.
        if (!folder.valid() || ::fstat(folder.get(), &folderInfo) != 0 || folderInfo.st_uid != ::geteuid()) {
            continue;
        }
        // O_NONBLOCK keeps a FIFO under the lock's name from blocking the open, and its kind is
        // refused just below.
        const FileDescriptor lock(::openat(folder.get(), LockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat lockInfo = {};
        if (!lock.valid() || ::fstat(lock.get(), &lockInfo) != 0 || !S_ISREG(lockInfo.st_mode) ||
            lockInfo.st_uid != ::geteuid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        if (removeFolder(path, folder.get())) {
            ++removed;
        }
    }
    return removed;
}
