#pragma once

#include "tests/support/FolderOnSmallDisk.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SmallFileSystem.h"

namespace KeysteadTest {

// The two places where a write of the user settings meets a full disk, each on a small file system
// of its own while this object lives: the settings file's folder (FolderOnSmallDisk), and the
// temporary folder (TMPDIR) where the file's new text is made. available() is false where the file
// systems cannot be mounted: the test then skips.
class SettingsOnSmallDisks
{
public:
    SettingsOnSmallDisks();

    bool available() const { return m_settings.available() && m_temporary.available(); }
    // The file system of the temporary folder, or of the settings' folder.
    SmallFileSystem& disk(bool temporaryFolder) { return temporaryFolder ? m_temporary : m_settings.disk(); }

private:
    FolderOnSmallDisk m_settings;
    SmallFileSystem m_temporary;
    ScopedEnvironment m_staging;
};

} // namespace KeysteadTest
