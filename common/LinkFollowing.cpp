#include "common/LinkFollowing.h"

#include "common/TemporaryFile.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace {

// As many links as the kernel follows on one path.
constexpr int MaxLinks = 40;

bool readLink(const std::string& path, std::size_t sizeHint, std::string& target)
{
    std::vector<char> buffer(sizeHint + 2);
    for (;;) {
        const ssize_t size = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (size < 0) {
            return false;
        }
        // A link made longer since its size was read: once more with room for it.
        if (static_cast<std::size_t>(size) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(size));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

bool mayFollowLink(const struct stat& link, const struct stat& folder)
{
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

int followOwnLinks(const std::string& name, std::string& file, LinkOwners owners)
{
    std::string current = name;
    for (int links = 0; links < MaxLinks; ++links) {
        struct stat link = {};
        // Whatever is no link (nothing at all included) is the file; an error in reaching it shows
        // when it is opened.
        if (::lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            file = current;
            return 0;
        }
        const std::string folder = folderOf(current);
        struct stat folderInfo = {};
        if (::stat(folder.c_str(), &folderInfo) != 0) {
            return errno;
        }
        const bool mayFollow =
            owners == LinkOwners::UsersOwn ? link.st_uid == ::geteuid() : mayFollowLink(link, folderInfo);
        if (!mayFollow) {
            return EACCES;
        }
        std::string target;
        if (!readLink(current, static_cast<std::size_t>(link.st_size), target)) {
            return errno;
        }
        if (target.empty()) {
            return ENOENT;
        }
        current = target.front() == '/' ? target : (folder == "/" ? "/" : folder + "/") + target;
    }
    return ELOOP;
}
