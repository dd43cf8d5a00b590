#pragma once

#include "firefox-helper/Pkcs11Record.h"

#include <string>

// A profile's "pkcs11.txt" on disk and the two edits the helper makes to it.

namespace ffhelper {

// False when the file cannot be opened or read, or holds a non-empty line without "=".
bool ReadPkcs11Records(const std::string& path, Pkcs11RecordList& records);

// Replaces the file only once the new text is complete on disk: written to a temporary file in the
// same folder, checked, synced and renamed over the old one with its permission bits. False on any
// failure, and the old file is left as it was.
bool WritePkcs11Records(const std::string& path, const Pkcs11RecordList& records);

// True when some record's "library" value contains the module name (exact bytes).
bool IsModuleRecord(const Pkcs11Record& record, const std::string& moduleName);

// Appends {library=moduleName, name=ModuleDisplayName} unless a record already names the module.
// False when the file cannot be read or rewritten.
bool AddModuleRecord(const std::string& path, const std::string& moduleName);

// Drops every record naming the module and rewrites the file, also when none matched.
bool RemoveModuleRecords(const std::string& path, const std::string& moduleName);

} // namespace ffhelper
