#pragma once

#include <QString>
#include <cstddef>
#include <sys/types.h>

// The sentences the start's boxes give below the path of an installation file it does not take
// (the INI files, the machine registry hive): what was found in the file's place, or why the file
// is no such file. One wording for every such box, translated once.
class FileRefusal
{
public:
    // "It is a folder, not a file."
    static QString folder();
    // "It is a FIFO, not a regular file.", "It is a device, ..." or "It is not a regular file."
    static QString notRegular(mode_t mode);
    // "The file is larger than 1 MiB."
    static QString tooLarge(std::size_t bound);
};
