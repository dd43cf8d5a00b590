#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>

#include "tests/support/SoftHsmFixture.h"
#include "tests/support/TempDir.h"

namespace KeysteadTest {

// A complete keystead installation in a temporary folder, as the program finds it on a machine:
// the machine registry hive naming the installation folder, configuration.ini, oids.ini and
// vendor/properties.ini there, a system directory holding the two token components (links to the
// middleware stand-ins), a public folder for the log, a private data folder for the start-up log,
// and a private copy of the demo tokens. While the object lives the process environment points at
// all of it and the program's base folders are recomputed; both are restored afterwards.
class TestInstallation
{
public:
    TestInstallation();
    ~TestInstallation();

    TestInstallation(const TestInstallation&) = delete;
    TestInstallation& operator=(const TestInstallation&) = delete;

    bool ok() const { return m_ok; }

    QString installationFolder() const { return m_dir.filePath("installation"); }
    QString systemFolder() const { return m_dir.filePath("system"); }
    QString publicFolder() const { return m_dir.filePath("public"); }
    QString dataHome() const { return m_dir.filePath("data"); }
    QString startupLogPath() const { return dataHome() + QStringLiteral("/keystead/ksustarterlog.log"); }
    QString pkcsModulePath() const { return systemFolder() + QStringLiteral("/libbrondelp11.so"); }
    QString javaCardLibraryPath() const { return systemFolder() + QStringLiteral("/libbrondeljc1.so"); }
    // The folder for anything else a test needs to make.
    QString scratchFolder() const { return m_dir.filePath("scratch"); }

    // configuration.ini: the defaults below with the given lines appended (later keys win).
    void writeConfiguration(const QString& extraLines = QString()) const;
    void writeConfigurationText(const QByteArray& text) const;
    static QString defaultConfiguration();
    // Copies the theme built into the program (":/defaulttheme") into the folder, each file writable
    // by its owner; returns the files' names within it ("common/DroidSans.ttf"). The test's program
    // must hold the program's resources.
    static QStringList writeShippedTheme(const QString& folder);
    // writeShippedTheme(), every PNG of it then replaced by a 16-bit interlaced picture of RGB and
    // alpha (the costliest PNG to decode a pixel of) at the bound of its use: a background or a logo
    // at 5,000 x 5,000, every other picture, drawn at a few dozen pixels, at 1,024 x
    // 1,024. With `atAPicturesBound`, every one at 5,000 x 5,000.
    static void writeThemeAtItsBounds(const QString& folder, bool atAPicturesBound);

    // Points a component of the system directory at another file (or at nothing, when empty).
    void setComponent(const QString& fileName, const QString& target) const;

    // The environment a keystead process started by the test needs (the current one plus the
    // fixture's variables).
    QProcessEnvironment environment() const;

    // For a process that ends through exit() (a death test's child), where no destructor runs:
    // the folders are removed by an exit handler instead.
    void removeAtExit() const;

    static QString standInModule();
    static QString standInJavaCardLibrary();

private:
    void setVariable(const char* name, const QString& value);

    TempDir m_dir;
    std::unique_ptr<SoftHsmFixture> m_tokens;
    QList<QPair<QByteArray, QByteArray>> m_saved; // name, previous value ("\0" when unset)
    bool m_ok = false;
};

} // namespace KeysteadTest
