/*
 * Opens a path for reading only when it is a regular file, under the caller's link policy, and
 * keeps the reason when it is not: refuse() closes the descriptor and records a Status and errno,
 * which reason() turns into text. The constructor looks at the path, opens it non-blocking, then
 * judges the opened descriptor again with fstat, since the path may have changed in between.
 * readAll reads the whole open file within a limit; readAllUnless first compares it with content
 * already known and reads it only when it differs. sizeText writes a limit for those messages.
 */
#include "common/RegularFile.h"

#include "common/LinkFollowing.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {

// Only reached for NotRegular, after regular files, folders and links are ruled out; any remaining
// kind is "a special file".
std::string kindOf(mode_t mode)
{
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "a special file";
}

// True when reading the descriptor on to its end gives exactly `expected`.
bool readsAs(int fd, std::string_view expected)
{
    char buffer[16384];
    std::size_t offset = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero is the end of the file, a negative count a failed read; a match needs the end
        // exactly where `expected` ends.
        if (n <= 0) {
            return n == 0 && offset == expected.size();
        }
        const auto count = static_cast<std::size_t>(n);
        // offset never exceeds expected.size(), so the subtraction cannot wrap: with 10 bytes
        // expected and 12 read, 12 > 10 fails as soon as the extra bytes arrive.
        if (count > expected.size() - offset || std::memcmp(buffer, expected.data() + offset, count) != 0) {
            return false;
        }
        offset += count;
    }
}

} // namespace

RegularFile::RegularFile(const std::string& path, Links links) : m_links(links)
{
    // O_NONBLOCK: opening a FIFO waits for a writer otherwise. O_NOCTTY: a terminal opened here must
    // not become the process's controlling terminal.
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    std::string file = path;
    if (links == Links::FollowOwn) {
        const int error = followOwnLinks(path, file);
        if (error != 0) {
            // Only EACCES is the ownership rule's refusal; ELOOP and any other error are
            // Unreadable with their errno.
            refuse(error == EACCES ? Status::LinkRefused : Status::Unreadable, error);
            return;
        }
        // What the links led to was no link; one put there since is not followed.
        flags |= O_NOFOLLOW;
    } else if (links == Links::Refuse) {
        flags |= O_NOFOLLOW;
    }
    struct stat seen = {};
    // Under O_NOFOLLOW lstat shows a link as a link, which takes() refuses; otherwise stat judges
    // what the link leads to.
    const int looked = (flags & O_NOFOLLOW) != 0 ? ::lstat(file.c_str(), &seen) : ::stat(file.c_str(), &seen);
    if (looked != 0) {
        refuse(errno == ENOENT ? Status::Missing : Status::Unreadable, errno);
        return;
    }
    // A folder or special file found here is refused without ever being opened.
    if (!takes(seen)) {
        return;
    }
    m_fd.reset(::open(file.c_str(), flags));
    if (!m_fd.valid()) {
        const int error = errno;
        // ELOOP under O_NOFOLLOW means the last name became a link after lstat; no errno is kept,
        // so reason() gives the link text.
        if (error == ELOOP && (flags & O_NOFOLLOW) != 0) {
            refuse(Status::LinkRefused);
        } else {
            refuse(error == ENOENT ? Status::Missing : Status::Unreadable, error);
        }
        return;
    }
    // Whatever was opened is judged itself: the path may have changed since it was looked at.
    if (::fstat(m_fd.get(), &m_info) != 0) {
        refuse(Status::Unreadable, errno);
        return;
    }
    if (!takes(m_info)) {
        return;
    }
    // Non-blocking was wanted only for the open; reads from here on wait as usual.
    const int status = ::fcntl(m_fd.get(), F_GETFL);
    if (status == -1 || ::fcntl(m_fd.get(), F_SETFL, status & ~O_NONBLOCK) == -1) {
        refuse(Status::Unreadable, errno);
        return;
    }
    m_status = Status::Open;
}

// m_info is kept even on refusal, so reason() can name the kind. A link is seen here only through
// lstat.
bool RegularFile::takes(const struct stat& info)
{
    m_info = info;
    if (S_ISREG(info.st_mode)) {
        return true;
    }
    if (S_ISLNK(info.st_mode)) {
        return refuse(Status::LinkRefused);
    }
    return refuse(S_ISDIR(info.st_mode) ? Status::Folder : Status::NotRegular);
}

// Returns false so callers can `return refuse(...)`; the closed descriptor makes later reads fail.
bool RegularFile::refuse(Status status, int error)
{
    m_fd.reset();
    m_status = status;
    m_error = error;
    return false;
}

bool RegularFile::readAll(std::string& content, std::size_t limit)
{
    content.clear();
    if (!isOpen()) {
        return false;
    }
    // Kept for reason(), which names the limit a TooLarge file went over.
    m_limit = limit;
    // The size is known before a byte is read; a file that grows meanwhile is caught by the read.
    if (m_info.st_size < 0 || static_cast<unsigned long long>(m_info.st_size) > limit) {
        return refuse(Status::TooLarge);
    }
    if (!m_fd.readAll(content, limit)) {
        const int error = errno;
        content.clear();
        return refuse(error == EFBIG ? Status::TooLarge : Status::Unreadable, error == EFBIG ? 0 : error);
    }
    return true;
}

// `unchanged` is true only when the file's bytes equal `known` exactly, and `content` then stays
// empty; a size that differs skips the comparison and reads in full.
bool RegularFile::readAllUnless(std::string_view known, std::string& content, std::size_t limit, bool& unchanged)
{
    unchanged = false;
    content.clear();
    if (!isOpen() || known.size() > limit || static_cast<unsigned long long>(m_info.st_size) != known.size()) {
        return readAll(content, limit);
    }
    if (readsAs(m_fd.get(), known)) {
        unchanged = true;
        return true;
    }
    // Other bytes, or a read that failed: the whole file is read from its start, as readAll reads it.
    if (::lseek(m_fd.get(), 0, SEEK_SET) != 0) {
        return refuse(Status::Unreadable, errno);
    }
    return readAll(content, limit);
}

std::string RegularFile::reason() const
{
    switch (m_status) {
    case Status::Open:
        return {};
    case Status::LinkRefused:
        return m_links == Links::FollowOwn
                   ? "a symbolic link of another user in a folder that everyone may write, not followed"
                   : "a symbolic link, not followed here";
    case Status::Folder:
        return "a folder, not a file";
    case Status::NotRegular:
        return kindOf(m_info.st_mode) + ", not a regular file";
    case Status::TooLarge:
        return "larger than " + sizeText(m_limit);
    case Status::Missing:
    case Status::Unreadable:
        break;
    }
    // Missing and Unreadable give the system's text for m_error, such as ENOENT's "No such file or
    // directory".
    return std::generic_category().message(m_error);
}

// Whole MiB or KiB only, else bytes: 8388608 gives "8 MiB", 2048 "2 KiB", 1536 "1536 bytes", 1 "1
// byte".
std::string sizeText(std::size_t bytes)
{
    constexpr std::size_t KiB = 1024;
    constexpr std::size_t MiB = KiB * KiB;
    if (bytes >= MiB && bytes % MiB == 0) {
        return std::to_string(bytes / MiB) + " MiB";
    }
    if (bytes >= KiB && bytes % KiB == 0) {
        return std::to_string(bytes / KiB) + " KiB";
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}
