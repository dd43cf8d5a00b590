#include "firefox-helper/Pkcs11File.h"

#include "common/TemporaryFile.h"
#include "firefox-helper/ModuleNames.h"

#include <fstream>
#include <sys/stat.h>

namespace ffhelper {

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
    const mode_t mode = TemporaryFile::modeOf(path, S_IRUSR | S_IWUSR);
    return TemporaryFile::replace(path, FormatPkcs11Records(records), mode) == 0;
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
