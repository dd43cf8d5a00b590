#include "firefox-helper/Pkcs11Record.h"

#include <cstdlib>
#include <sstream>

// Any text either fails to read or survives a second rewrite unchanged.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    ffhelper::Pkcs11RecordList records;
    if (!ffhelper::ParsePkcs11Records(in, records))
        return 0;
    const std::string once = ffhelper::FormatPkcs11Records(records);
    std::istringstream again(once);
    ffhelper::Pkcs11RecordList reread;
    if (!ffhelper::ParsePkcs11Records(again, reread) || ffhelper::FormatPkcs11Records(reread) != once)
        std::abort();
    return 0;
}
