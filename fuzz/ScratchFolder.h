#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// A private folder under /tmp for a fuzz target's files, made at the first call and removed with
// everything in it when the process exits normally, so that the suite's seed replays leave nothing
// behind. One per process.
inline const std::string& fuzzScratchFolder()
{
    static const std::string folder = [] {
        std::string path = "/tmp/keystead-fuzz.XXXXXX";
        if (::mkdtemp(path.data()) == nullptr)
            std::abort();
        return path;
    }();
    static const bool removedAtExit = std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(fuzzScratchFolder(), ignored);
    }) == 0;
    (void)removedAtExit;
    return folder;
}
