#include "tests/support/SmallFileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace KeysteadTest {

namespace {

constexpr std::size_t Block = 4096;

// Runs the program (searched on PATH) and waits for it: its exit code, or -1 when it did not
// start or end normally; `output` gets what it wrote on either output.
int runTool(const std::vector<std::string>& argv, std::string& output)
{
    // Made before the fork: the child of a process with threads calls nothing that allocates.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    // Administration tools lie outside an ordinary user's search path.
    const std::string administrative = "/usr/sbin/" + argv[0];
    const std::string missing = argv[0] + ": not found\n";
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return -1;
    }
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::dup2(pipeEnds[1], STDERR_FILENO);
        ::execvp(args[0], args.data());
        ::execv(administrative.c_str(), args.data());
        (void)::write(STDERR_FILENO, missing.data(), missing.size());
        std::_Exit(127);
    }
    ::close(pipeEnds[1]);
    output.clear();
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            break;
        }
        output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) {
        output.pop_back();
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

SmallFileSystem::SmallFileSystem(std::size_t bytes, Kind kind)
{
    std::string pattern = "/tmp/keystead-smallfs-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        m_reason = "cannot make a folder in /tmp";
        return;
    }
    m_path = pattern;
    if (kind == Kind::Ext4) {
        m_mounted = mountExt4(bytes);
        return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    m_mounted = ::mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.c_str()) == 0;
    if (!m_mounted) {
        m_reason = unavailableReason();
    }
}

// Without a journal and without blocks kept for root, so that the whole size is room for files and
// root's filler leaves exactly the room asked for to any user.
bool SmallFileSystem::mountExt4(std::size_t bytes)
{
    m_image = m_path + ".img";
    const int fd = ::open(m_image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        m_reason = "cannot make the image file " + m_image;
        return false;
    }
    ::close(fd);
    std::string output;
    if (runTool({"mkfs.ext4", "-q", "-F", "-b", "1024", "-m", "0", "-O", "^has_journal", m_image}, output) != 0) {
        m_reason = "cannot make an ext4 file system (mkfs.ext4 of e2fsprogs: " + output + ")";
        return false;
    }
    if (runTool({"mount", "-t", "ext4", "-o", "loop,nosuid,nodev,noexec", m_image, m_path}, output) != 0) {
        m_reason = "cannot mount an ext4 image through a loop device (the test needs the right to mount and "
                   "loop devices, which a container may lack: " + output + ")";
        return false;
    }
    return true;
}

SmallFileSystem::~SmallFileSystem()
{
    // A loop device mounted this way is freed by the kernel once the file system is gone.
    if (m_mounted) {
        ::umount2(m_path.c_str(), MNT_DETACH);
    }
    if (!m_image.empty()) {
        ::unlink(m_image.c_str());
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
