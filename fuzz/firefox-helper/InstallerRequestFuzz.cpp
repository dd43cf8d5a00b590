#include "firefox-helper/InstallerRequest.h"

#include <cstdlib>
#include <sstream>

// Any request gets exactly one answer with one of the two prefixes, and an exit code to match.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    const auto action = [](const std::string& path, std::string& reason) {
        if (path.size() > 1 && path[1] == '!')
            reason = "cannot write " + path;
        return !path.empty() && path.front() == '/';
    };
    ffhelper::InstallerRequest request(in, out, action, action);
    const int status = request.run();
    const std::string answer = out.str();
    const bool succeeded = answer.rfind("SUCCEEDED: ", 0) == 0;
    const bool failed = answer.rfind("FAILED: ", 0) == 0;
    if (!(succeeded || failed) || (status == 0) != succeeded)
        std::abort();
    return 0;
}
