#pragma once

#include "platform/certstore/CryptTypes.h"

#include <string>
#include <sys/types.h>

// Where the stores and key containers live and how their files are written.
//
// Root: $KEYSTEAD_STORE_DIR when set, else the user's data folder (common/UserFolders.h:
// $XDG_DATA_HOME/keystead, by default ~/.local/share/keystead). Below it:
//   stores/CurrentUser/<STORE>/<SHA1-HEX>.cer   a DER certificate
//   stores/CurrentUser/<STORE>/<SHA1-HEX>.ini   its key-provider property, when it has one
//   stores/LocalMachine/<STORE>/...             the same for the machine location
//   keys/<namespace>/<SHA256-HEX of the container name>/sig.pem|kx.pem  PKCS#8 private keys
//   keys/<namespace>/<...>/sig.ini|kx.ini       "Exportable=true|false"
// Folders are created 0700 and key files 0600; files are replaced atomically.
namespace wincrypt_compat::files {

// The root folder; empty when neither variable nor a home folder is known.
std::string storeRoot();

// Lower-case hexadecimal of bytes.
std::string hexOf(const unsigned char* data, size_t size);

// SHA-256 of the bytes in lower-case hexadecimal: how outside names become file names.
std::string sha256Hex(const std::string& bytes);

// Creates the folder and any missing parent with mode 0700. ERROR_SUCCESS or a status code.
DWORD makePrivateFolder(const std::string& path);

// Writes the file through a temporary file in the same folder and a rename, so readers see the old
// or the new content, never a part. ERROR_SUCCESS or a status code.
DWORD writeFileAtomic(const std::string& path, const std::string& content, mode_t mode);

// The file's bytes when it is a regular file of at most `limit` bytes. Links are not followed, and
// a FIFO or a device at the name is refused without being waited on.
bool readFile(const std::string& path, std::string& content, size_t limit);

// Removes the file; a missing file is no failure. ERROR_SUCCESS or a status code.
DWORD removeFile(const std::string& path);

// The status code for a failed file-system call's errno.
DWORD statusFromErrno(int error, DWORD fallback);

} // namespace wincrypt_compat::files
