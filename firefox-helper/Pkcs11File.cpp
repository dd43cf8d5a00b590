#include "firefox-helper/Pkcs11File.h"

#include "firefox-helper/ModuleNames.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace ffhelper {

namespace {

// Owns a new file beside the target; it is removed again unless it was renamed over the target.
class TemporaryFile
{
public:
    explicit TemporaryFile(const std::string& target) : m_path(target + ".XXXXXX")
    {
        m_fd = ::mkostemp(m_path.data(), O_CLOEXEC);
        m_exists = m_fd >= 0;
    }
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_exists)
            ::unlink(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // A failed close can be the first report of a failed write.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }
    bool renameTo(const std::string& target)
    {
        if (::rename(m_path.c_str(), target.c_str()) != 0)
            return false;
        m_exists = false;
        return true;
    }

private:
    std::string m_path;
    int m_fd = -1;
    bool m_exists = false;
};

bool writeAll(int fd, const std::string& text)
{
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The rename is durable only once the folder's entry is on disk; a failure here loses nothing.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

bool ReadPkcs11Records(const std::string& path, Pkcs11RecordList& records)
{
    records.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return false;
    return ParsePkcs11Records(in, records);
}

bool WritePkcs11Records(const std::string& path, const Pkcs11RecordList& records)
{
    // The new file takes the old one's permission bits; a new file is private, like NSS's own.
    mode_t mode = S_IRUSR | S_IWUSR;
    struct stat old = {};
    if (::stat(path.c_str(), &old) == 0)
        mode = old.st_mode & 07777;

    TemporaryFile temporary(path);
    if (!temporary.isOpen())
        return false;
    if (::fchmod(temporary.fd(), mode) != 0)
        return false;
    if (!writeAll(temporary.fd(), FormatPkcs11Records(records)))
        return false;
    if (::fsync(temporary.fd()) != 0)
        return false;
    if (!temporary.close())
        return false;
    if (!temporary.renameTo(path))
        return false;
    syncFolder(folderOf(path));
    return true;
}

bool IsModuleRecord(const Pkcs11Record& record, const std::string& moduleName)
{
    std::string library;
    return GetRecordValue(record, "library", library) && library.find(moduleName) != std::string::npos;
}

bool AddModuleRecord(const std::string& path, const std::string& moduleName)
{
    Pkcs11RecordList records;
    if (!ReadPkcs11Records(path, records))
        return false;
    for (const auto& record : records) {
        if (IsModuleRecord(record, moduleName))
            return true;
    }
    Pkcs11Record added;
    SetRecordValue(added, "library", moduleName);
    SetRecordValue(added, "name", ModuleDisplayName);
    records.push_back(added);
    return WritePkcs11Records(path, records);
}

bool RemoveModuleRecords(const std::string& path, const std::string& moduleName)
{
    Pkcs11RecordList records;
    if (!ReadPkcs11Records(path, records))
        return false;
    Pkcs11RecordList kept;
    for (const auto& record : records) {
        if (!IsModuleRecord(record, moduleName))
            kept.push_back(record);
    }
    return WritePkcs11Records(path, kept);
}

} // namespace ffhelper
