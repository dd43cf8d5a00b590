#include "firefox-helper/Pkcs11File.h"

#include "common/FileDescriptor.h"
#include "common/LinkFollowing.h"
#include "common/RegularFile.h"
#include "common/TemporaryFile.h"
#include "firefox-helper/ModuleNames.h"

#include <cerrno>
#include <cstdio>
#include <sstream>
#include <sys/stat.h>
#include <system_error>

namespace ffhelper {

namespace {

// NSS's file holds one record per module, a few hundred bytes each; anything near this is not one.
constexpr std::size_t MaxPkcs11FileSize = std::size_t(1) << 20;

std::string fileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool ReadPkcs11Records(const std::string& path, Pkcs11RecordList& records, std::string* refusal)
{
    records.clear();
    // Links are followed by the rule the file is written by: what may not be written is not read.
    RegularFile file(path, RegularFile::Links::FollowOwn);
    std::string text;
    if (!file.readAll(text, MaxPkcs11FileSize)) {
        const RegularFile::Status status = file.status();
        // keystead logs what qelvfirefox writes to its error output: the one place this shows.
        if (status == RegularFile::Status::TooLarge)
            std::fprintf(stderr, "qelvfirefox: %s: larger than %zu MiB, not read\n", path.c_str(),
                         MaxPkcs11FileSize >> 20);
        const bool refused =
            status == RegularFile::Status::LinkRefused || status == RegularFile::Status::Folder ||
            status == RegularFile::Status::NotRegular || status == RegularFile::Status::TooLarge;
        if (refused && refusal != nullptr)
            *refusal = "cannot read " + path + ": " + file.reason();
        return false;
    }
    std::istringstream in(text);
    return ParsePkcs11Records(in, records);
}

bool WritePkcs11Records(const std::string& path, const Pkcs11RecordList& records, std::string* writeFailure)
{
    // A link at the name has the file it leads to replaced, so that the link stays a link.
    std::string target;
    int error = followOwnLinks(path, target);
    if (error == 0) {
        // The new file takes the old one's permission bits; a new file is private, like NSS's own.
        const mode_t mode = TemporaryFile::modeOf(target, S_IRUSR | S_IWUSR);
        error = TemporaryFile::replace(target, FormatPkcs11Records(records), mode);
    }
    if (error != 0 && writeFailure != nullptr)
        *writeFailure = "cannot write " + path + ": " + std::generic_category().message(error);
    return error == 0;
}

bool IsModuleRecord(const Pkcs11Record& record, const std::string& modulePath)
{
    std::string library;
    return GetRecordValue(record, "library", library) && fileNameOf(library) == fileNameOf(modulePath);
}

bool AddModuleRecord(const std::string& path, const std::string& modulePath, std::string* writeFailure)
{
    Pkcs11RecordList records;
    if (!ReadPkcs11Records(path, records, writeFailure))
        return false;
    for (const auto& record : records) {
        if (IsModuleRecord(record, modulePath))
            return true;
    }
    Pkcs11Record added;
    SetRecordValue(added, "library", modulePath);
    SetRecordValue(added, "name", ModuleDisplayName);
    records.push_back(added);
    return WritePkcs11Records(path, records, writeFailure);
}

bool RemoveModuleRecords(const std::string& path, const std::string& modulePath, std::string* writeFailure)
{
    Pkcs11RecordList records;
    if (!ReadPkcs11Records(path, records, writeFailure))
        return false;
    Pkcs11RecordList kept;
    for (const auto& record : records) {
        if (!IsModuleRecord(record, modulePath))
            kept.push_back(record);
    }
    return WritePkcs11Records(path, kept, writeFailure);
}

} // namespace ffhelper
