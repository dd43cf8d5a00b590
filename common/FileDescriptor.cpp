/*
 * Owns one POSIX file descriptor, held as -1 when empty, and closes it on destruction, on reset
 * and on close, while release hands it to the caller without closing it. The write and exact-read
 * methods loop through transferAll until every byte has passed, and readAll reads to end of file
 * under a size limit.
 */
#include "common/FileDescriptor.h"

#include <cerrno>
#include <unistd.h>

namespace {

// Repeats a read or a write until `size` bytes are through, going on after signals and short
// transfers. False when a call fails or transfers nothing.
template <typename Transfer>
bool transferAll(std::size_t size, Transfer transfer)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = transfer(done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

FileDescriptor::~FileDescriptor()
{
    close();
}

int FileDescriptor::close()
{
    const int rc = m_fd >= 0 ? ::close(m_fd) : 0;
    // Marked empty even when ::close fails, so a second close or the destructor does not close the
    // number again, and then returns 0.
    m_fd = -1;
    return rc;
}

void FileDescriptor::reset(int fd)
{
    close();
    m_fd = fd;
}

int FileDescriptor::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

bool FileDescriptor::writeAll(const void* data, std::size_t size) const
{
    const auto* bytes = static_cast<const char*>(data);
    return transferAll(size, [&](std::size_t done) { return ::write(m_fd, bytes + done, size - done); });
}

bool FileDescriptor::readExactly(void* data, std::size_t size) const
{
    auto* bytes = static_cast<char*>(data);
    return transferAll(size, [&](std::size_t done) { return ::read(m_fd, bytes + done, size - done); });
}

bool FileDescriptor::readAll(std::string& content, std::size_t limit) const
{
    content.clear();
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        // content never grows past limit, so the subtraction cannot wrap. With a limit of 20000, a
        // first read of 16384 leaves 3616 bytes of room, and a second read of 4000 clears content
        // and fails with EFBIG.
        if (static_cast<std::size_t>(n) > limit - content.size()) {
            content.clear();
            errno = EFBIG;
            return false;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
}
