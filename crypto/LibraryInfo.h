#pragma once

#include <QString>

// One installed component file of the token middleware.
struct LibraryInfo
{
    QString path;
    QString description; // translated
    QString fileName;
    QString version; // empty when the file is missing or carries no version
    bool present = false;
};
