/*
 * Creates a uniquely named folder under the system temporary directory with mkdtemp, and on
 * destruction deletes it with everything in it, ignoring any removal errors.
 */
#include "tests/crypto/asn1/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "keystead-asn1-XXXXXX").string();
    // mkdtemp rewrites the X characters in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    path_ = buffer.data();
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
