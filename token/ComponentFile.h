#pragma once

#include <QString>
#include <QtGlobal>

// The file of a token component (the PKCS#11 module, the Java Card library) before the loader is
// given its path. The path comes from the installation's configuration: a bare or relative name
// would make the loader search its path or the current folder for code to run, so only an absolute
// path is taken; and the loader opens the file by itself, so what lies there must be a regular file
// (a FIFO would hold the start until a writer came).
class ComponentFile
{
public:
    // 0 when the loader may be given `path`; MissingComponent when nothing is there,
    // InvalidComponent for a path that is not absolute or no regular file. The log says which.
    static quint32 check(const QString& path);
};
