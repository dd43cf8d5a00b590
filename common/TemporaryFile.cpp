#include "common/TemporaryFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A rename or link is durable only once the folder's entry is on disk; a failure here loses nothing.
void syncFolder(const std::string& folder)
{
    const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) {
        ::fsync(fd.get());
    }
}

} // namespace

TemporaryFile::TemporaryFile(const std::string& target)
    : m_target(target), m_path(target + ".XXXXXX"), m_fd(::mkostemp(m_path.data(), O_CLOEXEC)),
      m_exists(m_fd.valid())
{
}

TemporaryFile::~TemporaryFile()
{
    const int error = errno;
    m_fd.close();
    if (m_exists) {
        ::unlink(m_path.c_str());
    }
    // The caller reads errno of the step that failed after this object is gone.
    errno = error;
}

bool TemporaryFile::write(const void* data, std::size_t size, mode_t mode)
{
    return m_fd.valid() && ::fchmod(m_fd.get(), mode) == 0 && m_fd.writeAll(data, size) &&
           ::fsync(m_fd.get()) == 0 && m_fd.close() == 0;
}

bool TemporaryFile::replaceTarget()
{
    if (!m_exists || ::rename(m_path.c_str(), m_target.c_str()) != 0) {
        return false;
    }
    m_exists = false;
    syncFolder(folderOf(m_target));
    return true;
}

bool TemporaryFile::linkAsTarget()
{
    if (!m_exists || ::link(m_path.c_str(), m_target.c_str()) != 0) {
        return false;
    }
    syncFolder(folderOf(m_target));
    return true;
}

int TemporaryFile::replace(const std::string& target, const std::string& content, mode_t mode)
{
    TemporaryFile file(target);
    if (!file.isOpen() || !file.write(content.data(), content.size(), mode) || !file.replaceTarget()) {
        return errno != 0 ? errno : EIO;
    }
    return 0;
}

mode_t TemporaryFile::modeOf(const std::string& path, mode_t fallback)
{
    struct stat current = {};
    return ::stat(path.c_str(), &current) == 0 ? current.st_mode & 07777 : fallback;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}
