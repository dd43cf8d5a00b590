/*
 * Finds the root folder, turns bytes into lower-case hex names, maps errno values to status codes
 * and wraps the folder and file calls of the store and key code. makePrivateFolder,
 * writeFileAtomic and removeFile report failures through statusFromErrno, each with its own
 * fallback code.
 */
#include "platform/certstore/StoreFiles.h"

#include "common/FileDescriptor.h"
#include "common/RegularFile.h"
#include "common/TemporaryFile.h"
#include "common/UserFolders.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wincrypt_compat::files {

std::string storeRoot()
{
    // Whenever environmentFolder gives an empty string, the user data folder is the root.
    const std::string overridden = environmentFolder("KEYSTEAD_STORE_DIR");
    return overridden.empty() ? userDataFolder() : overridden;
}

std::string hexOf(const unsigned char* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        // High nibble first: byte 0xA7 gives "a7", so the output is twice size characters.
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0x0F]);
    }
    return out;
}

std::string sha256Hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    size_t length = 0;
    if (EVP_Q_digest(nullptr, "SHA256", nullptr, bytes.data(), bytes.size(), digest, &length) != 1) {
        return {};
    }
    return hexOf(digest, length);
}

DWORD statusFromErrno(int error, DWORD fallback)
{
    // Example: EROFS gives ERROR_ACCESS_DENIED; an unlisted value such as EIO gives the caller's
    // fallback.
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return fallback;
    }
}

DWORD makePrivateFolder(const std::string& path)
{
    if (path.empty()) {
        return ERROR_PATH_NOT_FOUND;
    }
    struct stat info
    {
    };
    // An existing folder is accepted with its mode unchanged; an existing non-folder gives
    // ERROR_PATH_NOT_FOUND.
    if (::stat(path.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
    }
    if (errno != ENOENT) {
        return statusFromErrno(errno, ERROR_PATH_NOT_FOUND);
    }
    const std::string parent = folderOf(path);
    // Parents are made first; the recursion stops when folderOf returns the path unchanged.
    if (parent != path) {
        const DWORD status = makePrivateFolder(parent);
        if (status != ERROR_SUCCESS) {
            return status;
        }
    }
    // mkdir applies the umask, which can only take rights away; 0700 is what we want anyway.
    if (::mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
        return statusFromErrno(errno, ERROR_WRITE_FAULT);
    }
    // Also reached on EEXIST, when another process made the folder between the stat and the mkdir.
    return ERROR_SUCCESS;
}

DWORD writeFileAtomic(const std::string& path, const std::string& content, mode_t mode)
{
    const int error = TemporaryFile::replace(path, content, mode);
    // TemporaryFile::replace gives 0 or an errno value, mapped here with ERROR_WRITE_FAULT as
    // fallback.
    return error == 0 ? ERROR_SUCCESS : statusFromErrno(error, ERROR_WRITE_FAULT);
}

bool readFile(const std::string& path, std::string& content, size_t limit)
{
    RegularFile file(path, RegularFile::Links::Refuse);
    return file.readAll(content, limit);
}

DWORD removeFile(const std::string& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return statusFromErrno(errno, ERROR_WRITE_FAULT);
    }
    return ERROR_SUCCESS;
}

} // namespace wincrypt_compat::files
