#include "tests/support/SmallFileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KeysteadTest {

namespace {

constexpr std::size_t Block = 4096;

} // namespace

SmallFileSystem::SmallFileSystem(std::size_t bytes)
{
    std::string pattern = "/tmp/keystead-smallfs-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return;
    }
    m_path = pattern;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    m_mounted = ::mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem()
{
    if (m_mounted) {
        ::umount2(m_path.c_str(), MNT_DETACH);
    }
    if (!m_path.empty()) {
        ::rmdir(m_path.c_str());
    }
}

bool SmallFileSystem::fill(std::size_t room)
{
    if (!m_mounted) {
        return false;
    }
    const std::string filler = filePath("filler");
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    static const char zeros[Block] = {};
    ssize_t written = 0;
    do {
        written = ::write(fd, zeros, sizeof zeros);
    } while (written > 0);
    const bool full = written < 0 && errno == ENOSPC;
    struct stat info = {};
    bool gaveBack = true;
    if (full && room > 0 && ::fstat(fd, &info) == 0) {
        const std::size_t pages = (room + Block - 1) / Block;
        gaveBack = ::ftruncate(fd, info.st_size - static_cast<off_t>(pages * Block)) == 0;
    }
    ::close(fd);
    return full && gaveBack;
}

void SmallFileSystem::empty()
{
    ::unlink(filePath("filler").c_str());
}

} // namespace KeysteadTest
