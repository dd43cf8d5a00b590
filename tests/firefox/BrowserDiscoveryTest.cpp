#include "firefox/InstallFireFox.h"
#include "foundation/Regwrapper.h"
#include "tests/firefox/FirefoxTestSupport.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace FirefoxTest;
using KeysteadTest::ScopedEnvironment;
using KeysteadTest::TempDir;

namespace {

const QString FirefoxProduct = QStringLiteral("SOFTWARE\\Mozilla\\Mozilla Firefox");

// A private registry and an empty search path, so that neither the machine's registry nor a
// Firefox installed on it takes part. Each use of a registry gets a folder of its own.
class BrowserDiscovery : public ::testing::Test
{
protected:
    BrowserDiscovery() : m_path("PATH", m_dir.filePath(QStringLiteral("bin")).toUtf8())
    {
        QDir().mkpath(m_dir.filePath(QStringLiteral("bin")));
    }

    // A fresh folder whose registry is the one in use; %T in texts given later stands for it.
    void useFolder(const QString& name)
    {
        m_folder = m_dir.filePath(name);
        QDir().mkpath(m_folder);
        m_registry.reset();
        m_registry =
            std::make_unique<ScopedEnvironment>("KEYSTEAD_REGISTRY_DIR", (m_folder + "/registry").toUtf8());
    }

    // %R stands for the same folder relative to the working folder.
    QString inFolder(QString text) const
    {
        return text.replace(QLatin1String("%T"), m_folder)
            .replace(QLatin1String("%R"), QDir::current().relativeFilePath(m_folder));
    }

    void writeRegistry(const QString& sections)
    {
        writeMachineHive(m_folder + "/registry", inFolder(sections));
    }

    QString makeFile(const QString& relativePath) { return writeExecutable(m_folder + "/" + relativePath); }

    QMap<QString, QString> browsers()
    {
        QMap<QString, QString> found;
        InstallFireFox finder;
        const bool any = finder.FindBrowsers(found);
        EXPECT_EQ(any, !found.isEmpty());
        return found;
    }

    TempDir m_dir;
    ScopedEnvironment m_path;
    QString m_folder;
    std::unique_ptr<ScopedEnvironment> m_registry;
};

} // namespace

// The steps of one browser's search: the product key's "PathToExe", its "Install Directory" (with
// and without "Program"), then the application-path key's default value and its "Path"; only a
// file that exists is taken.
TEST_F(BrowserDiscovery, OneBrowserIsFoundAtTheFirstPathThatExists)
{
    struct Case
    {
        const char* name;
        QString sections;
        QStringList files;
        QString title; // empty: nothing found
        QString path;
        // A "PathToExe" of this type (1 or 2) stored as raw UTF-16 bytes, written with the real folder.
        int rawType = 0;
        QString rawPath = {};
    };
    const Case cases[] = {
        {"PathToExe", firefoxKeys("%T/ff/firefox"), {"ff/firefox"}, "Firefox 115.0", "%T/ff/firefox"},
        {"PathToExe missing, install directory without separator, Program folder",
         productKeys(FirefoxProduct, "115.0",
                     stringValue("PathToExe", "%T/gone/firefox") + stringValue("Install Directory", "%T/ff")),
         {"ff/Program/firefox", "ff/firefox"},
         "Firefox 115.0",
         "%T/ff/Program/firefox"},
        {"install directory with separator, executable directly in it",
         productKeys(FirefoxProduct, "115.0", stringValue("Install Directory", "%T/ff/")),
         {"ff/firefox"},
         "Firefox 115.0",
         "%T/ff/firefox"},
        {"no Main key: the application key's default value keeps the version in the name",
         productKeys(FirefoxProduct, "115.0", "") +
             applicationKeys("firefox.exe", stringValue("@", "%T/ff/firefox")),
         {"ff/firefox"},
         "Firefox 115.0",
         "%T/ff/firefox"},
        {"default value names a missing file: its Path folder",
         firefoxKeys("%T/gone/firefox") + applicationKeys("firefox.exe", stringValue("@", "%T/gone/firefox") +
                                                                             stringValue("Path", "%T/ff")),
         {"ff/firefox"},
         "Firefox 115.0",
         "%T/ff/firefox"},
        {"a current version that is no string is left out of the name",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Mozilla\\Mozilla Firefox]\n\"CurrentVersion\"=dword:00000073\n\n" +
             applicationKeys("firefox.exe", stringValue("Path", "%T/ff/")),
         {"ff/firefox"},
         "Firefox",
         "%T/ff/firefox"},
        {"the text ends at its first NUL",
         productKeys(FirefoxProduct, "115.0", ""),
         {"ff/firefox"},
         "Firefox 115.0",
         "%T/ff/firefox",
         1,
         QStringLiteral("%T/ff/firefox") + QChar(0) + "junk"},
        {"an expandable string is read unexpanded",
         productKeys(FirefoxProduct, "115.0", ""),
         {"ff/firefox"},
         "Firefox 115.0",
         "%T/ff/firefox",
         2,
         "%T/ff/firefox"},
        {"a path outside Latin-1",
         firefoxKeys("%T/Программы/فايرفوكس/firefox"),
         {"Программы/فايرفوكس/firefox"},
         "Firefox 115.0",
         "%T/Программы/فايرفوكس/firefox"},
        {"a folder is no executable", firefoxKeys("%T/ff"), {"ff/firefox"}, "", ""},
        {"a path relative to the working folder is no executable",
         firefoxKeys("%R/ff/firefox"),
         {"ff/firefox"},
         "",
         ""},
        {"nothing exists",
         productKeys(FirefoxProduct, "115.0",
                     stringValue("PathToExe", "%T/gone/firefox") +
                         stringValue("Install Directory", "%T/gone")) +
             applicationKeys("firefox.exe",
                             stringValue("@", "%T/gone/firefox") + stringValue("Path", "%T/gone")),
         {},
         "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useFolder(QStringLiteral("case%1").arg(&c - cases));
        QString sections = c.sections;
        if (c.rawType != 0) {
            sections += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Mozilla\\Mozilla Firefox\\115.0\\Main]\n" +
                        rawStringValue("PathToExe", inFolder(c.rawPath))
                            .replace("hex(1)", QStringLiteral("hex(%1)").arg(c.rawType));
        }
        writeRegistry(sections);
        for (const QString& file : c.files) {
            makeFile(file);
        }
        const QMap<QString, QString> found = browsers();
        if (c.title.isEmpty()) {
            EXPECT_TRUE(found.isEmpty()) << qPrintable(found.keys().join(", "));
        } else {
            EXPECT_EQ(found, (QMap<QString, QString>{{c.title, inFolder(c.path)}}));
        }
    }
}

namespace {

QString netscapeKeys(const char* product, const char* version, const QString& executable)
{
    return productKeys(QStringLiteral("SOFTWARE\\Netscape\\") + product, version,
                       stringValue("PathToExe", executable));
}

} // namespace

// All five browsers: the list is ordered by display name, and Netscape 6 counts only where
// Netscape 7 is not found.
TEST_F(BrowserDiscovery, EveryBrowserOfTheRegistryIsListedByDisplayName)
{
    const QString sections =
        netscapeKeys("Netscape Navigator", "4.8", "%T/ns4/netscape") +
        netscapeKeys("Netscape", "7.2", "%T/ns7/netscp") +
        netscapeKeys("Netscape 6", "6.2", "%T/ns6/netscp6") + firefoxKeys("%T/ff/firefox") +
        productKeys("SOFTWARE\\mozilla.org\\Mozilla", "1.7.13", stringValue("Install Directory", "%T/suite"));
    useFolder("all");
    writeRegistry(sections);
    for (const char* file : {"ns4/netscape", "ns7/netscp", "ns6/netscp6", "ff/firefox", "suite/mozilla"}) {
        makeFile(file);
    }
    const QMap<QString, QString> found = browsers();
    EXPECT_EQ(found.keys(),
              (QStringList{"Firefox 115.0", "Mozilla 1.7.13", "Netscape 7.2", "Netscape Communicator 4.8"}));
    EXPECT_EQ(found.value("Netscape 7.2"), inFolder("%T/ns7/netscp"));
    EXPECT_EQ(found.value("Mozilla 1.7.13"), inFolder("%T/suite/mozilla"));

    useFolder("without-netscape7");
    writeRegistry(sections);
    for (const char* file : {"ns4/netscape", "ns6/netscp6", "ff/firefox", "suite/mozilla"}) {
        makeFile(file);
    }
    EXPECT_EQ(browsers().value("Netscape 6.2"), inFolder("%T/ns6/netscp6"));
}

// Netscape 4 and Netscape 7 under one display name: the later row's executable is listed.
TEST_F(BrowserDiscovery, ALaterBrowserOfTheSameNameReplacesTheEarlier)
{
    useFolder("same-name");
    writeRegistry(netscapeKeys("Netscape Navigator", "4.8", "%T/ns4/netscape") +
                  netscapeKeys("Netscape", "Communicator 4.8", "%T/ns7/netscp"));
    makeFile("ns4/netscape");
    makeFile("ns7/netscp");
    EXPECT_EQ(browsers(), (QMap<QString, QString>{{"Netscape Communicator 4.8", inFolder("%T/ns7/netscp")}}));
}

// The Firefox of the system's packages: its command on the search path leads to the executable
// itself, named with the version of its application.ini. It stands in only where the registry names
// no Firefox.
TEST_F(BrowserDiscovery, AFirefoxOfThePackagesIsFoundWhereTheRegistryNamesNone)
{
    useFolder("packaged");
    const QString executable = makeFile("lib/firefox-esr/firefox-esr");
    writeFile(m_folder + "/lib/firefox-esr/application.ini",
              "[App]\nVendor=Mozilla\nName=Firefox\nVersion=115.9.1esr\n");
    ASSERT_TRUE(QFile::link(executable, m_dir.filePath("bin/firefox-esr")));
    writeRegistry(netscapeKeys("Netscape", "7.2", "%T/ns7/netscp"));
    makeFile("ns7/netscp");
    EXPECT_EQ(browsers(), (QMap<QString, QString>{{"Firefox 115.9.1esr", executable},
                                                  {"Netscape 7.2", inFolder("%T/ns7/netscp")}}));

    // An application.ini that is a FIFO is not waited on: the name is the label alone.
    QFile::remove(m_folder + "/lib/firefox-esr/application.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(m_folder + "/lib/firefox-esr/application.ini").constData(), 0600),
              0);
    EXPECT_EQ(browsers().value("Firefox"), executable);

    // Without application.ini the name is the label alone; a command that may not be run is none.
    QFile::remove(m_folder + "/lib/firefox-esr/application.ini");
    writeExecutable(m_dir.filePath("bin/firefox"));
    QFile::setPermissions(m_dir.filePath("bin/firefox"), QFileDevice::ReadOwner);
    EXPECT_EQ(browsers().value("Firefox"), executable);

    writeRegistry(firefoxKeys("%T/ff/firefox"));
    makeFile("ff/firefox");
    EXPECT_EQ(browsers(), (QMap<QString, QString>{{"Firefox 115.0", inFolder("%T/ff/firefox")}}));

    // A FIFO where the registry names the program is no program, and is not waited on.
    QFile::remove(inFolder("%T/ff/firefox"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(inFolder("%T/ff/firefox")).constData(), 0700), 0);
    EXPECT_EQ(browsers().value("Firefox 115.0"), QString());
}

namespace {

int openKeys = 0;

Regwrapper::LONG countedOpen(Regwrapper::HKEY parent, const Regwrapper::TCHAR* subKey,
                             Regwrapper::DWORD options, Regwrapper::REGSAM access, Regwrapper::HKEY* key)
{
    const Regwrapper::LONG status =
        Regwrapper::defaultBackend().openKeyEx(parent, subKey, options, access, key);
    openKeys += status == Regwrapper::ERROR_SUCCESS ? 1 : 0;
    return status;
}

Regwrapper::LONG countedClose(Regwrapper::HKEY key)
{
    --openKeys;
    return Regwrapper::defaultBackend().closeKey(key);
}

} // namespace

// Found, not found, found late: every key the search opened is closed again.
TEST_F(BrowserDiscovery, EveryKeyOpenedIsClosed)
{
    Regwrapper::Backend counting = Regwrapper::defaultBackend();
    counting.openKeyEx = countedOpen;
    counting.closeKey = countedClose;
    Regwrapper::setBackend(&counting);
    useFolder("keys");
    writeRegistry(netscapeKeys("Netscape Navigator", "4.8", "%T/gone/netscape") +
                  netscapeKeys("Netscape", "7.2", "%T/ns7/netscp") +
                  productKeys(FirefoxProduct, "115.0", stringValue("Install Directory", "%T/gone")) +
                  applicationKeys("firefox.exe", stringValue("Path", "%T/ff")) +
                  productKeys("SOFTWARE\\mozilla.org\\Mozilla", "1.7", ""));
    makeFile("ns7/netscp");
    makeFile("ff/firefox");
    openKeys = 0;
    EXPECT_EQ(browsers().keys(), (QStringList{"Firefox 115.0", "Netscape 7.2"}));
    Regwrapper::setBackend(nullptr);
    EXPECT_EQ(openKeys, 0);
}
