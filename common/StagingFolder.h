#pragma once

#include "common/FileDescriptor.h"

#include <string>

// A private folder of the program's own in the temporary folder, "keystead-XXXXXX" (mode 0700), for
// copies that another reader must open by their name (Qt's INI reader reads the settings, the
// proxy's among them, from such a copy). Its maker holds the lock file in it locked for as long as
// it lives and removes the folder with everything in it when it goes.
//
// A maker that was killed (kill -9, a crash) leaves its folder, and the lock with it is gone. The
// program's start clears such leftovers (removeLeftovers): only folders of that exact name that are
// the user's own and hold the lock file that only this class makes, and only when nobody holds that
// lock: another keystead running at the same time keeps its folder.
class StagingFolder
{
public:
    // Makes the folder in `temporaryFolder`; see isValid() (errno tells why not).
    explicit StagingFolder(const std::string& temporaryFolder);
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    bool isValid() const { return m_lock.valid(); }
    // The folder; empty when it could not be made.
    const std::string& path() const { return m_path; }

    // Removes what killed makers left in `temporaryFolder`, as above, and gives how many folders went.
    static int removeLeftovers(const std::string& temporaryFolder);

private:
    std::string m_path;
    FileDescriptor m_lock;
};
