#pragma once

#include "tests/support/QtPrinters.h"

#include <QString>
#include <ostream>

// Registry entries of browsers, executables and helper stand-ins for the Firefox tests.
namespace FirefoxTest {

// `"name"="text"` of a hive file; the name "@" is the key's default value.
QString stringValue(const QString& name, const QString& text);
// The same text stored as raw UTF-16LE (hex(1)), so that it can hold NUL characters.
QString rawStringValue(const QString& name, const QString& text);

// A browser's product key with its current version, and the version's "Main" key with the given
// value lines (none: no "Main" key).
QString productKeys(const QString& productKey, const QString& version, const QString& mainValues);
// An application-path key under "App Paths" with the given value lines.
QString applicationKeys(const QString& applicationKey, const QString& values);
// The Firefox product key of version "115.0" whose "PathToExe" names the executable.
QString firefoxKeys(const QString& executable);

// Writes HKEY_LOCAL_MACHINE.reg in the registry folder: the file header and the sections.
void writeMachineHive(const QString& registryFolder, const QString& sections);

// Writes the file, making its folders.
void writeFile(const QString& path, const QByteArray& content);

// Writes an executable file (a shell script when `script` is given, else a dummy) and returns its path.
QString writeExecutable(const QString& path, const QString& script = QString());

} // namespace FirefoxTest
