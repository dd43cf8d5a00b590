/*
 * Checks a component path before the loader gets it, in order: the path must be absolute,
 * something must be there, and it must open as a regular file. Each check maps to a result code
 * and logs the reason.
 */
#include "token/ComponentFile.h"

#include "common/RegularFile.h"
#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"

#include <QDir>
#include <QFile>

quint32 ComponentFile::check(const QString& path)
{
    if (!QDir::isAbsolutePath(path)) {
        LOG_DEBUG << "The " + path + " lib path is not absolute.";
        return InvalidComponent;
    }
    const RegularFile library(QFile::encodeName(path).toStdString(), RegularFile::Links::Follow);
    if (library.status() == RegularFile::Status::Missing) {
        LOG_DEBUG << "The " + path + " lib does not exist.";
        return MissingComponent;
    }
    // The file exists but could not be opened as a regular file, so it is not handed to the
    // loader.
    if (!library.isOpen()) {
        LOG_DEBUG << "The " + path + " lib cannot be loaded:" << QString::fromStdString(library.reason());
        return InvalidComponent;
    }
    return 0;
}
