#include "platform/registry/HiveFile.h"

#include "common/FileDescriptor.h"
#include "common/RegularFile.h"
#include "common/TemporaryFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace winreg_compat {

namespace {

std::mutex& diagnosticMutex()
{
    static std::mutex mutex;
    return mutex;
}

DiagnosticHandler& diagnosticHandler()
{
    static DiagnosticHandler handler = nullptr;
    return handler;
}

// Every call re-reads its hive, so a malformed file would otherwise be reported on every call.
bool firstReportOf(const std::string& path, const std::string& text)
{
    static std::map<std::string, size_t> lastReported;
    std::lock_guard<std::mutex> lock(diagnosticMutex());
    const size_t digest = std::hash<std::string>()(text);
    auto it = lastReported.find(path);
    if (it != lastReported.end() && it->second == digest) {
        return false;
    }
    lastReported[path] = digest;
    return true;
}

// Far above any hive the program keeps (a few keys), and small enough to read at every call.
constexpr size_t MaxHiveFileSize = size_t(16) << 20;

// The status of a step of a write that the system refused: a full disk (or the user's share of it
// used up) as a full disk, any other refusal as access denied.
LONG writeFailure(int error)
{
    return error == ENOSPC || error == EDQUOT ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
}

// False with errno set when a folder of the path cannot be made.
bool makeFolders(const std::string& folder, mode_t mode)
{
    struct stat info;
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return true;
        }
        errno = ENOTDIR;
        return false;
    }
    const std::string parent = folderOf(folder);
    if (parent != folder && !makeFolders(parent, mode)) {
        return false;
    }
    return ::mkdir(folder.c_str(), mode) == 0 || errno == EEXIST;
}

} // namespace

void setDiagnosticHandler(DiagnosticHandler handler)
{
    std::lock_guard<std::mutex> lock(diagnosticMutex());
    diagnosticHandler() = handler;
}

void reportHiveProblem(const std::string& message)
{
    DiagnosticHandler handler = nullptr;
    {
        std::lock_guard<std::mutex> lock(diagnosticMutex());
        handler = diagnosticHandler();
    }
    if (handler) {
        handler(message);
        return;
    }
    std::fprintf(stderr, "keystead registry: %s\n", message.c_str());
}

HiveFile::HiveFile(std::string path, std::string rootName, bool privateToUser)
    : m_path(std::move(path)), m_rootName(std::move(rootName)), m_private(privateToUser)
{
}

namespace {

// The last parse of each hive file in the process, with the bytes it was made from. Readers hold
// it while they compare the file with its bytes, so it never changes once made.
struct SharedParse
{
    std::string text;
    std::shared_ptr<const RegistryHive> hive;
    bool tooDeep = false;
};

using SharedParses = std::map<std::string, std::shared_ptr<const SharedParse>>;

std::mutex& sharedParsesMutex()
{
    static std::mutex mutex;
    return mutex;
}

SharedParses& sharedParses()
{
    // Never destroyed: a hive of the largest size may hold millions of keys, and freeing them one by
    // one would only hold up the end of the process, which gives all of its memory back at once.
    static SharedParses& parsed = *new SharedParses;
    return parsed;
}

std::shared_ptr<const SharedParse> lastParseOf(const std::string& path)
{
    std::lock_guard<std::mutex> lock(sharedParsesMutex());
    const auto it = sharedParses().find(path);
    return it == sharedParses().end() ? nullptr : it->second;
}

HiveFile::Condition conditionOf(const RegularFile& file)
{
    using Kind = HiveFile::Condition::Kind;
    HiveFile::Condition condition;
    switch (file.status()) {
    case RegularFile::Status::Open:
        break;
    case RegularFile::Status::Missing:
        condition.kind = Kind::Missing;
        break;
    case RegularFile::Status::Folder:
        condition.kind = Kind::Folder;
        break;
    case RegularFile::Status::NotRegular:
        condition.kind = Kind::NotRegular;
        condition.mode = file.info().st_mode;
        break;
    case RegularFile::Status::TooLarge:
        condition.kind = Kind::TooLarge;
        condition.bound = MaxHiveFileSize;
        break;
    case RegularFile::Status::LinkRefused:
    case RegularFile::Status::Unreadable:
        condition.kind = Kind::Unreadable;
        condition.error = file.error();
        break;
    }
    return condition;
}

} // namespace

bool HiveFile::readText(std::string& text, Condition* condition, const std::string* known, bool* unchanged) const
{
    text.clear();
    RegularFile file(m_path, RegularFile::Links::Follow);
    bool same = false;
    const bool read = known != nullptr ? file.readAllUnless(*known, text, MaxHiveFileSize, same)
                                       : file.readAll(text, MaxHiveFileSize);
    if (unchanged != nullptr) {
        *unchanged = read && same;
    }
    if (condition != nullptr) {
        *condition = conditionOf(file);
    }
    if (read) {
        return true;
    }
    if (file.status() == RegularFile::Status::Missing) {
        return true;
    }
    // What lies at the hive's name and is no hive is said once; a file the system refuses to read
    // is the user's to mend and reads as before.
    if (file.status() != RegularFile::Status::Unreadable && firstReportOf(m_path, file.reason())) {
        reportHiveProblem(m_path + ": " + file.reason() +
                          (file.status() == RegularFile::Status::TooLarge ? ", not read" : ""));
    }
    return false;
}

bool HiveFile::parse(const std::string& text, RegistryHive& hive, bool* tooDeep) const
{
    std::vector<RegistryHive::Problem> problems;
    hive = RegistryHive::parse(m_rootName, text, problems);
    if (tooDeep != nullptr) {
        *tooDeep = !problems.empty() && problems.back().tooDeep;
    }
    if (!problems.empty() && firstReportOf(m_path, text)) {
        for (const RegistryHive::Problem& problem : problems) {
            reportHiveProblem(m_path + ":" + std::to_string(problem.line) + ": " + problem.reason);
        }
    }
    return problems.empty();
}

LONG HiveFile::load(std::shared_ptr<const RegistryHive>& hive, Condition* condition) const
{
    std::shared_ptr<const SharedParse> current = lastParseOf(m_path);
    std::string text;
    bool unchanged = false;
    Condition found;
    if (!readText(text, &found, current ? &current->text : nullptr, &unchanged)) {
        hive = std::make_shared<const RegistryHive>(m_rootName);
        if (condition != nullptr) {
            *condition = found;
        }
        return ERROR_ACCESS_DENIED;
    }
    if (!unchanged) {
        // Freed after the lock is let go, when no reader holds it any more.
        std::shared_ptr<const SharedParse> replaced;
        // One parse at a time: readers that come together for the same bytes wait for the first
        // one's parse rather than each making its own.
        std::lock_guard<std::mutex> lock(sharedParsesMutex());
        std::shared_ptr<const SharedParse>& shared = sharedParses()[m_path];
        if (!shared || shared->text != text) {
            auto parsed = std::make_shared<SharedParse>();
            auto parsedHive = std::make_shared<RegistryHive>(m_rootName);
            parse(text, *parsedHive, &parsed->tooDeep);
            parsed->hive = std::move(parsedHive);
            parsed->text = std::move(text);
            replaced = std::move(shared);
            shared = std::move(parsed);
        }
        current = shared;
    }
    hive = current->hive;
    if (condition != nullptr) {
        *condition = found;
        if (current->tooDeep) {
            condition->kind = Condition::Kind::TooDeep;
            condition->bound = MaxKeyDepth;
        }
    }
    return ERROR_SUCCESS;
}

int HiveFile::writeAtomically(const std::string& text) const
{
    const mode_t mode = TemporaryFile::modeOf(m_path, m_private ? 0600 : 0644);
    return TemporaryFile::replace(m_path, text, mode);
}

LONG HiveFile::update(const Change& change) const
{
    const std::string folder = folderOf(m_path);
    if (!makeFolders(folder, m_private ? 0700 : 0755)) {
        return writeFailure(errno);
    }
    const std::string lockPath = m_path + ".lock";
    FileDescriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, m_private ? 0600 : 0644));
    if (!lock.valid()) {
        return writeFailure(errno);
    }
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return ERROR_ACCESS_DENIED;
        }
    }
    // A read-only hive file stays read-only, even for an owner who could replace it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0 ||
        (::access(m_path.c_str(), F_OK) == 0 && ::access(m_path.c_str(), W_OK) != 0)) {
        return ERROR_ACCESS_DENIED;
    }
    std::string text;
    if (!readText(text)) {
        return ERROR_ACCESS_DENIED;
    }
    RegistryHive hive(m_rootName);
    if (!parse(text, hive)) {
        return ERROR_ACCESS_DENIED;
    }
    bool changed = false;
    const LONG status = change(hive, changed);
    if (status != ERROR_SUCCESS || !changed) {
        return status;
    }
    const int error = writeAtomically(hive.serialize());
    return error == 0 ? ERROR_SUCCESS : writeFailure(error);
}

} // namespace winreg_compat
