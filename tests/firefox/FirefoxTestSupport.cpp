/*
 * Builds the text of registry hive files in the .reg format and writes test files to disk.
 * stringValue and rawStringValue make single value lines. productKeys, applicationKeys and
 * firefoxKeys group those lines into key sections. writeMachineHive adds the format header and
 * writes the result as HKEY_LOCAL_MACHINE.reg. writeExecutable writes either a shell script or a
 * placeholder file and makes it runnable by its owner.
 */
#include "tests/firefox/FirefoxTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace FirefoxTest {

namespace {

QString quoted(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\"))
        .replace(QLatin1String("\""), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString valueName(const QString& name)
{
    // The name "@" stays unquoted, since it stands for the key's default value rather than a named
    // one.
    return name == QLatin1String("@") ? name : quoted(name);
}

} // namespace

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // ASSERT_* on failure only returns from this void function, so the caller goes on; the path is
    // printed with the failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    ASSERT_EQ(file.write(content), content.size());
}

QString stringValue(const QString& name, const QString& text)
{
    return valueName(name) + QLatin1Char('=') + quoted(text) + QLatin1Char('\n');
}

QString rawStringValue(const QString& name, const QString& text)
{
    QStringList bytes;
    // A NUL terminator is appended, and each character gives its low byte, then its high byte.
    // Example: "A" gives 41,00,00,00.
    for (const QChar c : text + QChar(0)) {
        bytes << QStringLiteral("%1").arg(c.unicode() & 0xFF, 2, 16, QLatin1Char('0'))
              << QStringLiteral("%1").arg(c.unicode() >> 8, 2, 16, QLatin1Char('0'));
    }
    return valueName(name) + QStringLiteral("=hex(1):") + bytes.join(QLatin1Char(',')) + QLatin1Char('\n');
}

QString productKeys(const QString& productKey, const QString& version, const QString& mainValues)
{
    QString text = QStringLiteral("[HKEY_LOCAL_MACHINE\\%1]\n").arg(productKey) +
                   stringValue(QStringLiteral("CurrentVersion"), version) + QLatin1Char('\n');
    // An empty mainValues writes no "Main" section at all.
    if (!mainValues.isEmpty()) {
        text += QStringLiteral("[HKEY_LOCAL_MACHINE\\%1\\%2\\Main]\n").arg(productKey, version) + mainValues +
                QLatin1Char('\n');
    }
    return text;
}

QString applicationKeys(const QString& applicationKey, const QString& values)
{
    return QStringLiteral(
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\MICROSOFT\\Windows\\CurrentVersion\\App Paths\\%1]\n")
               .arg(applicationKey) +
           values + QLatin1Char('\n');
}

QString firefoxKeys(const QString& executable)
{
    return productKeys(QStringLiteral("SOFTWARE\\Mozilla\\Mozilla Firefox"), QStringLiteral("115.0"),
                       stringValue(QStringLiteral("PathToExe"), executable));
}

void writeMachineHive(const QString& registryFolder, const QString& sections)
{
    writeFile(registryFolder + QStringLiteral("/HKEY_LOCAL_MACHINE.reg"),
              (QStringLiteral("Windows Registry Editor Version 5.00\n\n") + sections).toUtf8());
}

QString writeExecutable(const QString& path, const QString& script)
{
    writeFile(path,
              script.isNull() ? QByteArray("dummy") : (QStringLiteral("#!/bin/sh\n") + script).toUtf8());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace FirefoxTest
