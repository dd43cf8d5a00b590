#pragma once

#include "tests/support/SmallFileSystem.h"

#include <QString>

namespace KeysteadTest {

// A folder of the test's installation moved onto a small file system that can be filled: its files
// are copied there and its name becomes a link to it, so that the program's paths stay as they were
// while its writes there meet a full disk. The folder comes back, with the files it then holds, when
// this object goes. available() is false where the file system cannot be mounted (no right to
// mount): the test then skips.
class FolderOnSmallDisk
{
public:
    explicit FolderOnSmallDisk(const QString& folder);
    ~FolderOnSmallDisk();
    FolderOnSmallDisk(const FolderOnSmallDisk&) = delete;
    FolderOnSmallDisk& operator=(const FolderOnSmallDisk&) = delete;

    bool available() const { return m_moved; }
    SmallFileSystem& disk() { return m_disk; }

private:
    SmallFileSystem m_disk;
    QString m_folder;
    bool m_moved = false;
};

} // namespace KeysteadTest
