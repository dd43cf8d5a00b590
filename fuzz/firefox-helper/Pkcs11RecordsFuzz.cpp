#include "firefox-helper/Pkcs11Record.h"

#include <cstdlib>
#include <sstream>

// Any text either fails to read or survives a second rewrite unchanged; a text with LF line ends
// whose last record ends with its empty line is written back byte for byte.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    ffhelper::Pkcs11RecordList records;
    if (!ffhelper::ParsePkcs11Records(in, records))
        return 0;
    const std::string once = ffhelper::FormatPkcs11Records(records);
    std::istringstream again(once);
    ffhelper::Pkcs11RecordList reread;
    if (!ffhelper::ParsePkcs11Records(again, reread) || ffhelper::FormatPkcs11Records(reread) != once)
        std::abort();
    const bool complete =
        text.empty() || text == "\n" || (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0);
    if (text.find('\r') == std::string::npos && complete && once != text)
        std::abort();
    return 0;
}
