#pragma once

#include <string>

// Registration of the token module in the default Firefox profile: "pkcs11.txt" first, the
// browser's module database when that file cannot serve (missing, or not in the record form). A
// record file that was read but cannot be written ends the request with `reason` saying what the
// system refused: the module database is that same file, and NSS does not check its writes (on a
// full disk its removal leaves the file empty and reports success). So does a record file refused
// for what it is: NSS would follow another user's link (making the file where a link that leads
// nowhere points, or appending its records to whatever file it leads to), wait forever on a FIFO
// and read a file of any size whole.

namespace ffhelper {

bool DoInstallInBrowser(const std::string& browserExecutable, std::string& reason);
bool DoUninstallFromBrowser(const std::string& browserExecutable, std::string& reason);

} // namespace ffhelper
