#pragma once

#include "common/FileDescriptor.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/stat.h>

// A file that the program reads from a path whose content it does not control: the installation's
// files, the registry hives, the certificate stores, a file to import, a browser profile's files.
// Whatever sits at such a path is opened without blocking and taken only when it is a regular file
// (a link to one is fine where links are followed); its content is read up to a bound that the
// caller gives for the kind of file. A FIFO would block the open until a writer comes, a device such
// as /dev/zero never ends, and a huge file would be read whole into memory: each is refused at once,
// with a reason that names what was found.
//
// The checks are made on the descriptor that is read, so nothing swapped in at the path between a
// check and the read is ever read. A path that leads to no regular file is looked at before it is
// opened, so a device is not even opened (an open can have effects of its own, such as a tape's
// rewind).
class RegularFile
{
public:
    // How a symbolic link at the path is treated.
    enum class Links
    {
        // Followed, as any program follows links.
        Follow,
        // Followed under the kernel's rule for shared sticky folders (common/LinkFollowing.h): the
        // rule the program writes such a file by, so that it never reads what it would not write.
        FollowOwn,
        // Not followed: a link at the path is refused.
        Refuse,
    };

    enum class Status
    {
        Open,
        // Nothing at the path (also a link that leads nowhere).
        Missing,
        // A link that the rule above does not follow.
        LinkRefused,
        Folder,
        // A FIFO, a device or a socket.
        NotRegular,
        // Larger than the bound the reader gave.
        TooLarge,
        // The system refused the open or the read; error() says why.
        Unreadable,
    };

    // Opens the file for reading; see status().
    RegularFile(const std::string& path, Links links);

    bool isOpen() const { return m_status == Status::Open; }
    Status status() const { return m_status; }
    // The system's error number for Missing and Unreadable, else 0.
    int error() const { return m_error; }
    // The open file's attributes (as fstat gives them); the kind of file found for NotRegular.
    const struct stat& info() const { return m_info; }
    const FileDescriptor& descriptor() const { return m_fd; }

    // Reads the whole file, at most `limit` bytes. False when the file is not open, holds more
    // (status TooLarge, nothing kept) or a read fails (Unreadable).
    bool readAll(std::string& content, std::size_t limit);
    // As readAll, for a reader that keeps what it read before: when the file holds exactly `known`,
    // `unchanged` is set and nothing is copied (`content` stays empty), so that reading an unchanged
    // file again costs its reads and a comparison, and no memory of its size.
    bool readAllUnless(std::string_view known, std::string& content, std::size_t limit, bool& unchanged);

    // Why the file was not taken, in words that follow a path and a colon in a message: "No such
    // file or directory", "a symbolic link that is not followed here", "a folder, not a file", "a
    // FIFO, not a regular file", "larger than 1 MiB", or the system's reason. Empty when open.
    std::string reason() const;

private:
    // Records the attributes; false (refused) for anything but a regular file.
    bool takes(const struct stat& info);
    bool refuse(Status status, int error = 0);

    FileDescriptor m_fd;
    Links m_links;
    Status m_status = Status::Unreadable;
    int m_error = 0;
    std::size_t m_limit = 0;
    struct stat m_info = {};
};

// A size in words for messages: "1 MiB", "64 KiB", "100 bytes".
std::string sizeText(std::size_t bytes);
