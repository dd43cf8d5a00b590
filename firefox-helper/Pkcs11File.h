#pragma once

#include "firefox-helper/Pkcs11Record.h"

#include <string>

// A profile's "pkcs11.txt" on disk and the two edits the helper makes to it.

namespace ffhelper {

// False when the file cannot be opened or read, is larger than a record file could be (1 MiB, also
// reported on the error output), or holds a non-empty line without "=". A link at the name is
// followed by the rule the file is written by (see WritePkcs11Records). A file refused for what it
// is, not for what it holds (another user's link in a shared folder, a FIFO or a device, which are
// never waited on, a folder, a file over the bound), has `refusal` (when given) say so: "cannot
// read PATH: " and the reason. Such a file is no module list that any reader should be given.
bool ReadPkcs11Records(const std::string& path, Pkcs11RecordList& records, std::string* refusal = nullptr);

// Replaces the file only once the new text is complete on disk: written to a temporary file in the
// same folder, synced and renamed over the old one with its permission bits. A symbolic link is
// followed (in a shared sticky folder only the user's own or the folder owner's, as the kernel
// follows links there) and the file it leads to replaced the same way, beside itself, so the link
// stays. False on any failure, and the old file is left as it was; `writeFailure` (when given) then
// says what the system refused, "cannot write PATH: " and its reason ("No space left on device").
bool WritePkcs11Records(const std::string& path, const Pkcs11RecordList& records,
                        std::string* writeFailure = nullptr);

// True when the file name of the record's "library" value is exactly that of the module's path,
// whatever folder either names: "/opt/x/libbrondelp11.so" and "libbrondelp11.so" are the module,
// "libbrondelp11.so.bak" is not.
bool IsModuleRecord(const Pkcs11Record& record, const std::string& modulePath);

// Appends {library=modulePath, name=ModuleDisplayName} unless a record already is the module's;
// every other record is written back as it was read. False when the file cannot be read or
// rewritten; for a file refused as it is read, and for a failed rewrite, `writeFailure` (when
// given) says why, as above.
bool AddModuleRecord(const std::string& path, const std::string& modulePath, std::string* writeFailure = nullptr);

// Drops every record that is the module's and rewrites the file, also when none matched.
bool RemoveModuleRecords(const std::string& path, const std::string& modulePath,
                         std::string* writeFailure = nullptr);

} // namespace ffhelper
