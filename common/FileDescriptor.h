#pragma once

#include <cstddef>
#include <string>

// Owns an open file descriptor and closes it when it goes; -1 holds none.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

    // Closes now: 0, or -1 with errno set. A failed close can be the first report of a failed write.
    int close();

    // Gives up ownership without closing.
    int release();

    // Closes the one held (ignoring the outcome) and takes `fd` instead.
    void reset(int fd = -1);

    // Writes every byte, going on after signals and short writes. False, with errno set when the
    // system gave one, when a write fails or writes nothing.
    bool writeAll(const void* data, std::size_t size) const;

    // Reads exactly `size` bytes, going on after signals and short reads. False when the file ends
    // before or a read fails.
    bool readExactly(void* data, std::size_t size) const;

    // Reads to the end of the file, at most `limit` bytes: a file that holds more is refused (false,
    // errno EFBIG) rather than read whole into memory. False, with errno set, when a read fails.
    bool readAll(std::string& content, std::size_t limit) const;

private:
    int m_fd;
};
