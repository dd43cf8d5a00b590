/*
 * Builds a keystead installation in a temporary folder and points the process environment at it
 * until destruction. Each variable goes through setVariable(), which records its earlier value in
 * m_saved for the destructor to replay backwards. The folders of a process that ends through
 * exit() are removed by an exit handler instead. The theme helpers copy the built-in theme out and
 * can swap its PNGs for costly ones.
 */
#include "tests/support/TestInstallation.h"

#include "tests/support/ClaimedPicture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdlib>
#include <gtest/gtest.h>

#include "foundation/Folders.h"

namespace KeysteadTest {

namespace {

// Marks a variable that was unset: a value read through qgetenv cannot hold a NUL byte, so no real
// value compares equal to it.
const QByteArray Unset("\0", 1);

// A function-local static, built on its first call; removeAtExit() calls it before registering the
// handler, so the list is still alive when the handler runs at exit.
QStringList& foldersToRemoveAtExit()
{
    static QStringList folders;
    return folders;
}

void removeFoldersAtExit()
{
    for (const QString& folder : foldersToRemoveAtExit()) {
        QDir(folder).removeRecursively();
    }
}

} // namespace

TestInstallation::TestInstallation() : m_tokens(std::make_unique<SoftHsmFixture>())
{
    EXPECT_TRUE(m_tokens->ok()) << m_tokens->error();
    for (const QString& folder : {installationFolder(), systemFolder(), publicFolder(), dataHome(),
                                  scratchFolder(), m_dir.filePath("registry")}) {
        QDir().mkpath(folder);
    }
    m_dir.writeFile(
        "registry/HKEY_LOCAL_MACHINE.reg",
        QStringLiteral("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Brondel\\Tarnwick\\2.0]\n"
                       "\"InstallationDirectory\"=\"%1\"\n")
            .arg(installationFolder())
            .toUtf8());
    writeConfiguration();
    m_dir.writeFile("installation/oids.ini", "[OIDS]\n2.5.4.3=CN\n");
    m_dir.writeFile("installation/vendor/properties.ini", "[Vendor]\nEmail=support@example.org\n");
    setComponent(QStringLiteral("libbrondelp11.so"), standInModule());
    setComponent(QStringLiteral("libbrondeljc1.so"), standInJavaCardLibrary());

    setVariable("KEYSTEAD_REGISTRY_DIR", m_dir.filePath("registry"));
    setVariable("KEYSTEAD_SYSTEM_DIR", systemFolder());
    setVariable("PUBLIC", publicFolder());
    setVariable("XDG_DATA_HOME", dataHome());
    setVariable("DEBUG_TW_DEV", QString());
    reloadBaseFolders();
    // Failures of mkpath or of the file writes do not count here.
    m_ok = m_tokens->ok() && m_dir.isValid();
}

TestInstallation::~TestInstallation()
{
    // Reverse order matters when a name was saved twice: with X=orig saved, then X=first, going
    // backwards sets X=first and then X=orig, leaving the value from before the fixture.
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
        if (it->second == Unset) {
            qunsetenv(it->first.constData());
        } else {
            qputenv(it->first.constData(), it->second);
        }
    }
    reloadBaseFolders();
}

void TestInstallation::setVariable(const char* name, const QString& value)
{
    // Saved before the change; a null value unsets the variable, while an empty but non-null one
    // sets it to the empty string.
    m_saved.append({QByteArray(name), qEnvironmentVariableIsSet(name) ? qgetenv(name) : Unset});
    if (value.isNull()) {
        qunsetenv(name);
    } else {
        qputenv(name, value.toUtf8());
    }
}

QString TestInstallation::defaultConfiguration()
{
    return QStringLiteral("[Product]\n"
                          "LogFile=keystead.log\n"
                          "LogMode=extensive\n"
                          "LogType=file\n"
                          "Language=en\n"
                          "PROD_VERSION=2.0.0\n"
                          "[Menus]\n"
                          "TokenMenu=on\n"
                          "DigitalIDsMenu=on\n"
                          "HelpMenu=on\n"
                          "[Actions]\n"
                          "AboutVendorAction=on\n");
}

void TestInstallation::writeConfiguration(const QString& extraLines) const
{
    writeConfigurationText((defaultConfiguration() + extraLines).toUtf8());
}

void TestInstallation::writeConfigurationText(const QByteArray& text) const
{
    m_dir.writeFile("installation/configuration.ini", text);
}

void TestInstallation::setComponent(const QString& fileName, const QString& target) const
{
    const QString link = systemFolder() + QLatin1Char('/') + fileName;
    // Removing first lets the call replace a link, since QFile::link does not overwrite an
    // existing file; an empty target leaves the component missing.
    QFile::remove(link);
    if (!target.isEmpty()) {
        EXPECT_TRUE(QFile::link(target, link)) << qPrintable(link);
    }
}

void TestInstallation::removeAtExit() const
{
    // The list only grows, so it is empty only on the first call and the handler is registered
    // once per process.
    if (foldersToRemoveAtExit().isEmpty()) {
        std::atexit(&removeFoldersAtExit);
    }
    foldersToRemoveAtExit() << m_dir.path() << QString::fromStdString(m_tokens->folder());
}

QProcessEnvironment TestInstallation::environment() const
{
    // The process environment already holds the fixture's variables and the token fixture's.
    return QProcessEnvironment::systemEnvironment();
}

QString TestInstallation::standInModule()
{
    return QStringLiteral(KEYSTEAD_STANDIN_P11_MODULE);
}

QString TestInstallation::standInJavaCardLibrary()
{
    return QStringLiteral(KEYSTEAD_STANDIN_JC_LIBRARY);
}

QStringList TestInstallation::writeShippedTheme(const QString& folder)
{
    QStringList files;
    // Subdirectories makes the walk recursive; names are taken relative to the resource root, e.g.
    // ":/defaulttheme/common/logo.png" gives "common/logo.png".
    QDirIterator entries(QStringLiteral(":/defaulttheme"), QDir::Files, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString resource = entries.next();
        const QString name = resource.mid(QStringLiteral(":/defaulttheme/").size());
        if (name.startsWith(QLatin1String("defaulttheme/"))) {
            continue; // a second name of a file listed already
        }
        const QString path = folder + "/" + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QFile::copy does not overwrite, so a file already in the folder keeps its content.
        QFile::copy(resource, path);
        // A copy of a resource is read-only; the tests change some of them.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        files << name;
    }
    return files;
}

void TestInstallation::writeThemeAtItsBounds(const QString& folder, bool atAPicturesBound)
{
    // Both pictures are built once, before the loop, and written into every PNG that qualifies.
    const QByteArray large = pngOfZeros({5000, 5000}, 16, 6, true);
    const QByteArray small = pngOfZeros({1024, 1024}, 16, 6, true);
    for (const QString& name : writeShippedTheme(folder)) {
        if (!name.endsWith(QLatin1String(".png"))) {
            continue;
        }
        // A background, either logo, or any PNG when atAPicturesBound is set gets the large
        // picture; every other PNG gets the small one.
        const bool picture = atAPicturesBound || name.contains(QLatin1String("/backgrounds/")) ||
                             name == QLatin1String("common/about_logo.png") ||
                             name == QLatin1String("common/logo.png");
        QFile file(folder + "/" + name);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(picture ? large : small);
        }
    }
}

} // namespace KeysteadTest
