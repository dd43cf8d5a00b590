#include "common/TemporaryFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> unnamedFilesAllowed{true};

// The hidden names of a target's temporary files: ".<name>.keystead-" and six of these characters.
constexpr char Marker[] = ".keystead-";
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t RandomLength = 6;
// A long target name is cut in its temporary names, which must stay within the name limit.
constexpr std::size_t MaxNameInPrefix = 200;
constexpr int NameAttempts = 100;

std::string baseOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string hiddenPrefix(const std::string& target)
{
    return "." + baseOf(target).substr(0, MaxNameInPrefix) + Marker;
}

bool isTemporaryName(const std::string& name, const std::string& prefix)
{
    if (name.size() != prefix.size() + RandomLength || name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    return name.find_first_not_of(Alphabet, prefix.size()) == std::string::npos;
}

std::string randomCharacters()
{
    thread_local std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof Alphabet - 2);
    std::string characters;
    for (std::size_t i = 0; i < RandomLength; ++i) {
        characters += Alphabet[pick(engine)];
    }
    return characters;
}

// The name under which the kernel lets a file without a name be linked into a folder.
std::string procPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

bool sameFile(const std::string& path, int fd)
{
    struct stat byName = {};
    struct stat byDescriptor = {};
    return ::stat(path.c_str(), &byName) == 0 && ::fstat(fd, &byDescriptor) == 0 &&
           byName.st_dev == byDescriptor.st_dev && byName.st_ino == byDescriptor.st_ino;
}

// The writer holds its file locked as long as it lives; a temporary file that no one holds locked
// was left by a writer that is gone. Where the file system has no such locks nobody can take
// one, and nothing is ever taken for a leftover.
void holdLock(int fd)
{
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// A rename or link is durable only once the folder's entry is on disk; a failure here loses nothing.
void syncFolder(const std::string& folder)
{
    const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) {
        ::fsync(fd.get());
    }
}

struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

TemporaryFile::TemporaryFile(const std::string& target) : m_target(target), m_folder(folderOf(target))
{
    removeLeftovers();
    if (!openUnnamed()) {
        openNamed();
    }
}

TemporaryFile::~TemporaryFile()
{
    const int error = errno;
    m_fd.close();
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
    }
    m_hold.close();
    // The caller reads errno of the step that failed after this object is gone.
    errno = error;
}

bool TemporaryFile::openUnnamed()
{
    if (!unnamedFilesAllowed) {
        return false;
    }
    FileDescriptor fd(::open(m_folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR));
    // Without /proc the file could never get a name: the named route is taken instead.
    if (!fd.valid() || ::access(procPath(fd.get()).c_str(), F_OK) != 0) {
        return false;
    }
    m_hold.reset(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!m_hold.valid()) {
        return false;
    }
    holdLock(m_hold.get());
    m_fd.reset(fd.release());
    m_unnamed = true;
    return true;
}

bool TemporaryFile::openNamed()
{
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        std::string path = joined(m_folder, hiddenPrefix(m_target) + "XXXXXX");
        FileDescriptor fd(::mkostemp(path.data(), O_CLOEXEC));
        if (!fd.valid()) {
            return false;
        }
        holdLock(fd.get());
        // Another writer may have taken the fresh file for a leftover before it was locked.
        if (!sameFile(path, fd.get())) {
            continue;
        }
        m_hold.reset(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
        if (!m_hold.valid()) {
            const int error = errno;
            ::unlink(path.c_str());
            errno = error;
            return false;
        }
        m_path = path;
        m_fd.reset(fd.release());
        return true;
    }
    errno = EEXIST;
    return false;
}

void TemporaryFile::removeLeftovers() const
{
    const std::unique_ptr<DIR, DirCloser> folder(::opendir(m_folder.c_str()));
    if (!folder) {
        return;
    }
    const std::string prefix = hiddenPrefix(m_target);
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string name = entry->d_name;
        if (!isTemporaryName(name, prefix)) {
            continue;
        }
        const std::string path = joined(m_folder, name);
        const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info = {};
        if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
            ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        if (sameFile(path, fd.get())) {
            ::unlink(path.c_str());
        }
    }
}

bool TemporaryFile::write(const void* data, std::size_t size, mode_t mode)
{
    return m_fd.valid() && ::fchmod(m_fd.get(), mode) == 0 && m_fd.writeAll(data, size) &&
           ::fsync(m_fd.get()) == 0 && m_fd.close() == 0;
}

bool TemporaryFile::giveName()
{
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        const std::string path = joined(m_folder, hiddenPrefix(m_target) + randomCharacters());
        if (::linkat(AT_FDCWD, procPath(m_hold.get()).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_path = path;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool TemporaryFile::isWritten() const
{
    // write() closes the writing descriptor once every byte is on disk.
    return m_hold.valid() && !m_fd.valid();
}

bool TemporaryFile::replaceTarget()
{
    if (!isWritten()) {
        errno = EBADF;
        return false;
    }
    // An unnamed file is named only now, for the rename.
    if (m_unnamed && m_path.empty() && !giveName()) {
        return false;
    }
    if (::rename(m_path.c_str(), m_target.c_str()) != 0) {
        return false;
    }
    m_path.clear();
    m_hold.close();
    syncFolder(m_folder);
    return true;
}

bool TemporaryFile::linkAsTarget()
{
    if (!isWritten()) {
        errno = EBADF;
        return false;
    }
    const bool linked =
        m_unnamed
            ? ::linkat(AT_FDCWD, procPath(m_hold.get()).c_str(), AT_FDCWD, m_target.c_str(), AT_SYMLINK_FOLLOW) == 0
            : ::link(m_path.c_str(), m_target.c_str()) == 0;
    if (!linked) {
        return false;
    }
    syncFolder(m_folder);
    return true;
}

int TemporaryFile::replaceTargetWith(const std::string& content, mode_t mode)
{
    if (!isOpen() || !write(content.data(), content.size(), mode) || !replaceTarget()) {
        return errno != 0 ? errno : EIO;
    }
    return 0;
}

int TemporaryFile::replace(const std::string& target, const std::string& content, mode_t mode)
{
    TemporaryFile file(target);
    return file.replaceTargetWith(content, mode);
}

int TemporaryFile::replaceOrOverwrite(const std::string& target, const std::string& content, mode_t mode,
                                      bool& inPlace)
{
    inPlace = false;
    TemporaryFile file(target);
    const int error = file.isOpen() ? 0 : (errno != 0 ? errno : EIO);
    if (error != EACCES && error != EPERM) {
        return file.replaceTargetWith(content, mode);
    }
    const int written = overwrite(target, content, mode, inPlace);
    return inPlace ? written : error;
}

int TemporaryFile::overwrite(const std::string& target, const std::string& content, mode_t mode, bool& opened)
{
    opened = false;
    // Never through a link, never into anything but a regular file (a pipe would block).
    FileDescriptor fd(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info = {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return errno;
    }
    // A secret never goes into a file that others may read. Taking their rights away first is not
    // enough: whoever opened the file before keeps reading it. Such a file is not written in place,
    // and the caller reports that no file could be made. A file the user does not own keeps its
    // rights only when they are the ones asked for.
    if ((mode & 077) == 0 && (info.st_mode & 077) != 0) {
        return EACCES;
    }
    if ((info.st_mode & 07777) != mode && ::fchmod(fd.get(), mode) != 0) {
        return errno;
    }
    opened = true;
    // Room for the whole content first, where the file system can say so, without changing the
    // file's size: a full disk then leaves the old content as it was (a plain fallocate that runs
    // out of room part way keeps the length it reached, zeros after the old content).
    const auto size = static_cast<off_t>(content.size());
    if (size > 0 && ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        return errno;
    }
    errno = 0;
    if (!fd.writeAll(content.data(), content.size()) || ::ftruncate(fd.get(), size) != 0 ||
        ::fsync(fd.get()) != 0 || fd.close() != 0) {
        return errno != 0 ? errno : EIO;
    }
    return 0;
}

int TemporaryFile::create(const std::string& target, const std::string& content, mode_t mode)
{
    TemporaryFile file(target);
    if (!file.isOpen() || !file.write(content.data(), content.size(), mode) || !file.linkAsTarget()) {
        return errno != 0 ? errno : EIO;
    }
    return 0;
}

mode_t TemporaryFile::modeOf(const std::string& path, mode_t fallback)
{
    struct stat current = {};
    return ::lstat(path.c_str(), &current) == 0 && !S_ISLNK(current.st_mode) ? current.st_mode & 07777
                                                                             : fallback;
}

mode_t TemporaryFile::newFileMode()
{
    // The umask read without changing it, which umask() cannot do safely beside other threads.
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, 6, "Umask:") == 0) {
            mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
            break;
        }
    }
    return 0666 & ~mask;
}

void TemporaryFile::setUnnamedFilesAllowed(bool allowed)
{
    unnamedFilesAllowed = allowed;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}
