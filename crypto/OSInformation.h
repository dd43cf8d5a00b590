#pragma once

#include <QString>

// The operating system the program runs on.
struct OSInformation
{
    QString name;
    QString version;      // "major.minor.patch"
    QString architecture; // "32-bit", "64-bit", "Intel Itanium-based" or empty
};
