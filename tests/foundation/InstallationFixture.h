#pragma once

#include "foundation/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

// A keystead installation in a temporary folder: the installation folder named by a seeded
// registry, the system folder with the token components, a public folder and a private user data
// folder. activate() points the process (and the children it starts) at it.
class InstallationFixture
{
public:
    InstallationFixture()
        : installDir(m_root.path() + "/install"), systemDir(m_root.path() + "/system"),
          publicDir(m_root.path() + "/public"), dataHome(m_root.path() + "/home")
    {
        for (const QString& dir : {installDir, systemDir, publicDir, dataHome}) {
            QDir().mkpath(dir);
        }
    }

    // Writes a file below the installation folder, creating its folders.
    void write(const QString& relativePath, const QByteArray& content) const
    {
        const QString path = installDir + "/" + relativePath;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(content);
        }
    }

    void addComponents(bool pkcsModule = true, bool javaCardLibrary = true) const
    {
        if (pkcsModule) {
            touch(systemDir + "/libbrondelp11.so");
        }
        if (javaCardLibrary) {
            touch(systemDir + "/libbrondeljc1.so");
        }
    }

    // The registry's value as the installer wrote it; by default the installation folder.
    void activate(const QString& installationValue = QString()) const
    {
        seedRegistry(installationValue.isNull() ? installDir : installationValue);
        qputenv("KEYSTEAD_SYSTEM_DIR", QFile::encodeName(systemDir));
        qputenv("PUBLIC", QFile::encodeName(publicDir));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
        qunsetenv("DEBUG_TW_DEV");
        reloadBaseFolders();
    }

    QString root() const { return m_root.path(); }

private:
    static void touch(const QString& path)
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
    }

    // The machine hive as the middleware's installer leaves it; an empty value is left out.
    void seedRegistry(const QString& installationValue) const
    {
        const QString registryDir = m_root.path() + "/registry";
        QDir().mkpath(registryDir);
        QByteArray hive = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Brondel\\Tarnwick\\2.0]\n"
                          "\"ProductName\"=\"Keystead Middleware\"\n";
        if (!installationValue.isEmpty()) {
            QByteArray quoted = installationValue.toUtf8();
            quoted.replace("\\", "\\\\").replace("\"", "\\\"");
            hive += "\"InstallationDirectory\"=\"" + quoted + "\"\n";
        }
        QFile file(registryDir + "/HKEY_LOCAL_MACHINE.reg");
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(hive);
        }
        qputenv("KEYSTEAD_REGISTRY_DIR", QFile::encodeName(registryDir));
    }

    QTemporaryDir m_root;

public:
    const QString installDir;
    const QString systemDir;
    const QString publicDir;
    const QString dataHome;
};
