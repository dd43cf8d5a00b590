/*
 * Tests the loader that reads configuration.ini, oids.ini, the vendor's properties.ini and an
 * external theme's theme.ini into lookup maps, and returns a result code and a start-up text. Each
 * test lays out an InstallationFixture: it writes files, adds the component libraries, then calls
 * activate before loadConfiguration. It then reads the maps back through getConfigurationValue,
 * getConfigurationKeys, getVendorProperty and getOidName. The maps are state shared between calls:
 * a failed load keeps what the steps before the failure filled, and freeConfiguration empties
 * them. Table-driven tests pair a preparation with the expected code and a text built from the
 * fixture's folders, and helpers make FIFOs, links and sparse files at the names the loader reads.
 */
#include "foundation/Configuration.h"
#include "foundation/AppResult.h"
#include "foundation/Folders.h"

#include "tests/foundation/InstallationFixture.h"
#include "tests/support/Unprivileged.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The smallest configuration the loader accepts with result 0. AboutVendorAction is off so that no
// vendor folder is needed, and ThemeType is internal so that no theme folder is needed.
const QByteArray MinimalConfiguration = "[Product]\n"
                                        "LogFile=keystead.log\n"
                                        "LogMode=extensive\n"
                                        "LogType=file\n"
                                        "Language=en\n"
                                        "ThemeType=internal\n"
                                        "[Menus]\n"
                                        "TokenMenu=on\n"
                                        "TasksMenu=on\n"
                                        "[Actions]\n"
                                        "AboutVendorAction=off\n";

// One row of a table-driven loader test. `prepare` lays out files before activation, and `result`
// is compared with loadConfiguration's return, where 0 means success.
struct LoaderCase
{
    // Passed to SCOPED_TRACE, so a failing row is named in the test output.
    const char* name;
    // Runs on a fresh fixture before activate, so it may overwrite any file the caller wrote
    // earlier.
    std::function<void(InstallationFixture&)> prepare;
    std::uint32_t result;
    // The start-up text expected from the fixture's folders.
    std::function<QString(const InstallationFixture&)> text;
};

// Appends `extra` after the minimal text. A repeated section header such as a second [Actions]
// therefore sets keys again, and the vendor-page row shows that the later value is the one that
// takes effect.
QString withConfiguration(const QByteArray& extra)
{
    return QString::fromUtf8(MinimalConfiguration + extra);
}

} // namespace

// Every result of the loader with the text that start-up shows beside it.
TEST(ConfigurationTest, LoaderResultsAndTheirStartupTexts)
{
    // With the internal theme, a successful load still leaves a path in `text`: the last row
    // expects the oids.ini path. Each failure text is the file or folder at fault, sometimes
    // followed by a reason line.
    const LoaderCase cases[] = {
        {"configuration file missing", [](InstallationFixture& f) { f.addComponents(); },
         MissingConfigurationFile,
         [](const InstallationFixture& f) {
             // For a missing configuration file, the text is the bare path, with no reason line.
             return f.installDir + "/configuration.ini";
         }},
        {"vendor folder missing while the vendor page is on",
         [](InstallationFixture& f) {
             // Turns the vendor page on, so the missing vendor folder becomes an error. The
             // expected text ends with a slash because it names a folder.
             f.write("configuration.ini", withConfiguration("[Actions]\nAboutVendorAction=on\n").toUtf8());
             f.addComponents();
         },
         MissingVendorInformation,
         [](const InstallationFixture& f) {
             return f.installDir + "/vendor/";
         }},
        {"PKCS#11 module missing: the Java Card library is not looked at",
         [](InstallationFixture& f) {
             f.write("configuration.ini", MinimalConfiguration);
             // Neither library is laid out, yet the text names only the PKCS#11 module. The loader
             // stops at the first missing component and never checks the Java Card library.
             f.addComponents(false, false);
         },
         MissingComponent,
         [](const InstallationFixture& f) {
             // The text uses CRLF pairs between its parts, unlike the single "\n" of the
             // file-format texts.
             return "Missing PKCS11 component (0x80001002).\r\n\r\nPKCS11 Library: " + f.systemDir +
                    "/libbrondelp11.so.";
         }},
        {"Java Card library missing",
         [](InstallationFixture& f) {
             f.write("configuration.ini", MinimalConfiguration);
             // With (true, false), the PKCS#11 module is present and only the Java Card library is
             // missing, as the expected text shows.
             f.addComponents(true, false);
         },
         MissingComponent,
         [](const InstallationFixture& f) {
             return "Missing Java Card component (0x80001002).\r\n\r\nJava Card Library: " + f.systemDir +
                    "/libbrondeljc1.so.";
         }},
        {"external theme folder missing",
         [](InstallationFixture& f) {
             // A second [Product] section switches the theme to external. Because no blue folder
             // is laid out, the loader reports the folder it looked for, installDir + "/blue".
             f.write("configuration.ini",
                     MinimalConfiguration + "[Product]\nThemeType=external\nTheme=blue\n");
             f.addComponents();
         },
         MissingThemeFolder,
         [](const InstallationFixture& f) {
             return f.installDir + "/blue";
         }},
        {"configuration file empty",
         [](InstallationFixture& f) {
             // Only blanks and newlines: whitespace counts as an empty file.
             f.write("configuration.ini", "  \n\n");
             f.addComponents();
         },
         InvalidFormat,
         [](const InstallationFixture& f) {
             return f.installDir + "/configuration.ini\nThe file is empty.";
         }},
        {"configuration file of comments only",
         [](InstallationFixture& f) {
             // A comment line and a line without '=' are not empty, but they hold no key, which
             // gives a different reason line from the empty case.
             f.write("configuration.ini", "; LogType=file\nno setting here\n");
             f.addComponents();
         },
         InvalidFormat,
         [](const InstallationFixture& f) {
             return f.installDir + "/configuration.ini\nThe file holds no settings.";
         }},
        {"configuration file of random bytes",
         [](InstallationFixture& f) {
             QByteArray bytes;
             for (int i = 0; i < 4096; ++i) {
                 // Builds 4096 bytes from a fixed formula, so every run sees the same file.
                 // Because 167 is odd, each run of 256 bytes holds every byte value once, NUL
                 // included.
                 bytes.append(static_cast<char>((i * 167 + 13) % 256));
             }
             f.write("configuration.ini", bytes);
             f.addComponents();
         },
         InvalidFormat,
         [](const InstallationFixture& f) {
             return f.installDir + "/configuration.ini\nThe file is not a text file.";
         }},
        {"configuration file in UTF-16",
         [](InstallationFixture& f) {
             // The length 10 is given explicitly because the literal holds NUL bytes, where a
             // plain C-string constructor would stop.
             f.write("configuration.ini", QByteArray("\xff\xfe[\0P\0]\0\n\0", 10));
             f.addComponents();
         },
         InvalidFormat,
         [](const InstallationFixture& f) {
             return f.installDir + "/configuration.ini\nThe file is not a text file.";
         }},
        {"configuration file is a folder",
         [](InstallationFixture& f) {
             // A folder at the file's name gives FileAccess, not MissingConfigurationFile:
             // something exists at that name but cannot be read as a file.
             QDir().mkpath(f.installDir + "/configuration.ini");
             f.addComponents();
         },
         FileAccess,
         [](const InstallationFixture& f) {
             return f.installDir + "/configuration.ini\nIt is a folder, not a file.";
         }},
        {"vendor folder missing is fine while the vendor page is off",
         [](InstallationFixture& f) {
             f.write("configuration.ini", MinimalConfiguration);
             f.addComponents();
         },
         0,
         [](const InstallationFixture& f) {
             return f.installDir + "/oids.ini";
         }},
    };

    // Each row gets its own fixture, so no files or activation carry over from one row to the
    // next.
    for (const LoaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        InstallationFixture fixture;
        c.prepare(fixture);
        fixture.activate();
        QString text;
        // `text` starts empty and is filled by the loader on every path, including success.
        EXPECT_EQ(loadConfiguration(text), c.result);
        EXPECT_EQ(text, c.text(fixture));
    }
}

// The configuration file without read rights for anyone. The suite runs as root in CI, and root
// reads any file: the load then runs as an unprivileged user, who may reach every folder.
TEST(ConfigurationTest, UnreadableConfigurationFileIsNamedWithTheSystemsReason)
{
    // The files are laid out readable first and activated; only then are the permissions taken
    // away.
    InstallationFixture fixture;
    fixture.write("configuration.ini", MinimalConfiguration);
    fixture.addComponents();
    fixture.activate();
    const QString path = fixture.installDir + "/configuration.ini";
    // Leaves the owner only the write right, so no one, the owner included, may read the file.
    // Only root would still get through, which is why the check runs in a child.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    // Owner rwx plus read and search for others on the fixture root and the install folder. The
    // unprivileged child can then reach the file and fail only on the file's own rights.
    for (const QString& folder : {fixture.root(), fixture.installDir}) {
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                      QFileDevice::ExeOther));
    }
    // The child of a test run as root must not use the test framework: it answers with a number.
    const int result = KeysteadTest::Unprivileged::run([&] {
        // Each failing check returns its own code (1, 2 or 3), so the parent's single comparison
        // with 0 still tells which step went wrong.
        QString text;
        if (loadConfiguration(text) != FileAccess) {
            return 1;
        }
        // The reason is the system's own error text, placed after the path on a second line.
        if (text != path + "\nPermission denied") {
            return 2;
        }
        // A load refused at the configuration file must leave no configuration values, so
        // Product/LogFile must be empty.
        return getConfigurationValue("Product/LogFile").isEmpty() ? 0 : 3;
    });
    EXPECT_EQ(result, 0);
}

// The loader reads the vendor properties and oids.ini, and sets the PKCS#11 path, before it checks
// the Java Card library. Failing at that check keeps those earlier maps while later keys stay
// unset.
TEST(ConfigurationTest, MapsFilledOnlyUpToTheStepThatFailed)
{
    InstallationFixture fixture;
    fixture.write("vendor/properties.ini", "[Vendor]\nEmail=help@example.org\n");
    fixture.write("configuration.ini", MinimalConfiguration);
    fixture.write("oids.ini", "[OIDS]\n2.5.4.3=Common Name\n");
    // The Java Card library is left out, so loading stops at the second component check.
    fixture.addComponents(true, false);
    fixture.activate();

    QString text;
    ASSERT_EQ(loadConfiguration(text), MissingComponent);
    EXPECT_EQ(getVendorProperty("Vendor/Email"), "help@example.org");
    EXPECT_EQ(getOidName("OIDS/2.5.4.3"), "Common Name");
    // The PKCS#11 path was stored before the failing check; the Java Card path and TrayIcon, set
    // later, are still empty.
    EXPECT_EQ(getConfigurationValue("System/PKC11LibPath"), fixture.systemDir + "/libbrondelp11.so");
    EXPECT_EQ(getConfigurationValue("System/JAVACARDLibPath"), "");
    EXPECT_EQ(getConfigurationValue("System/TrayIcon"), "");
    // The configuration file's own values are loaded before the component checks.
    EXPECT_EQ(getConfigurationValue("Menus/TasksMenu"), "on");

    // A later run that stops at the configuration file leaves nothing of the earlier one behind.
    QFile::remove(fixture.installDir + "/configuration.ini");
    // The same fixture without its configuration file: this run stops at the first step.
    ASSERT_EQ(loadConfiguration(text), MissingConfigurationFile);
    // The earlier run's configuration values are cleared, and so are the OIDs, even though
    // oids.ini still exists. Stopping at the configuration file therefore comes before oids.ini is
    // read.
    EXPECT_EQ(getConfigurationValue("Product/LogFile"), "");
    EXPECT_EQ(getOidName("OIDS/2.5.4.3"), "");
    // The vendor map is not cleared by a run that stops at the configuration file; the value from
    // the first run survives.
    EXPECT_EQ(getVendorProperty("Vendor/Email"), "help@example.org");
}

TEST(ConfigurationTest, LoaderFixesMenusSystemKeysAndTheEmbeddedTheme)
{
    InstallationFixture fixture;
    // Mixes in a theme colour to be overridden, a key only the configuration has, two URLs with
    // commas, and a trailing comment after a value.
    fixture.write("configuration.ini", MinimalConfiguration +
                                           "[Theme]\n"
                                           "PRIMARY_COLOR_DARK=#000000\n"
                                           "OWN_COLOUR=#123456\n"
                                           "[PREFIXES_CV]\n"
                                           "10_CERT=\"https://127.0.0.1:8443/enrol?a=1,b=2;c\"\n"
                                           "11_CERT=https://127.0.0.1:8443/x?a=1,b=2\n"
                                           "[Product]\n"
                                           "PROD_VERSION=1.0.0 ; build comment\n");
    fixture.addComponents();
    fixture.activate();

    QString text;
    // Streams the loader's text into the failure message, so an unexpected code shows its reason.
    ASSERT_EQ(loadConfiguration(text), 0u) << text.toStdString();

    // The file says TasksMenu=on, yet the loader forces it off. TokenMenu is kept as written.
    EXPECT_EQ(getConfigurationValue("Menus/TasksMenu"), "off");
    EXPECT_EQ(getConfigurationValue("Menus/TokenMenu"), "on");
    // TrayIcon, the library paths, Direction and ThemeFolder are keys the loader adds under
    // System/, and the configuration does not set them.
    EXPECT_EQ(getConfigurationValue("System/TrayIcon"), "on");
    EXPECT_EQ(getConfigurationValue("System/PKC11LibPath"), fixture.systemDir + "/libbrondelp11.so");
    EXPECT_EQ(getConfigurationValue("System/JAVACARDLibPath"), fixture.systemDir + "/libbrondeljc1.so");
    EXPECT_EQ(getConfigurationValue("System/Direction"), "ltr");
    // With the internal theme, ThemeFolder points at the embedded resource, not at a folder on
    // disk.
    EXPECT_EQ(getConfigurationValue("System/ThemeFolder"), "://defaulttheme/");
    EXPECT_EQ(getConfigurationValue("Product/Language"), "en");
    // A " ; comment" after a value is stripped together with the blank before it.
    EXPECT_EQ(getConfigurationValue("Product/PROD_VERSION"), "1.0.0");
    // An unknown key reads as an empty string, not as an error.
    EXPECT_EQ(getConfigurationValue("No/SuchKey"), "");

    // Quoted values are kept whole; an unquoted list is joined instead of being lost.
    EXPECT_EQ(getConfigurationValue("PREFIXES_CV/10_CERT"), "https://127.0.0.1:8443/enrol?a=1,b=2;c");
    // Unquoted commas split the value into a list, which the loader joins back with ", ". The
    // result therefore gains a blank after each comma: "a=1,b=2" becomes "a=1, b=2".
    EXPECT_EQ(getConfigurationValue("PREFIXES_CV/11_CERT"), "https://127.0.0.1:8443/x?a=1, b=2");

    // The theme's colours replace the configuration's; keys only the configuration has stay.
    EXPECT_EQ(getConfigurationValue("Theme/PRIMARY_COLOR_DARK"), "#075e71");
    EXPECT_EQ(getConfigurationValue("Theme/OWN_COLOUR"), "#123456");

    // 22 keys in sorted order: the 21 default colours plus OWN_COLOUR, which comes only from the
    // configuration.
    const QStringList expectedTheme = {
        "Theme/ALARM_COLOR_MEDIUM",
        "Theme/ALARM_FONTCOLOR",
        "Theme/DISAPLEDITEM_FONTCOLOR",
        "Theme/ERROR_COLOR_MEDIUM",
        "Theme/ERROR_FONTCOLOR",
        "Theme/ERROR_TITLE_FONTCOLOR",
        "Theme/INFORMATION_FONTCOLOR",
        "Theme/INFORMATION_TITLE_FONTCOLOR",
        "Theme/OWN_COLOUR",
        "Theme/PRIMARY_COLOR_DARK",
        "Theme/PRIMARY_COLOR_LIGHT",
        "Theme/PRIMARY_COLOR_MEDIUM",
        "Theme/PRIMARY_COLOR_VERYLIGHT",
        "Theme/PRIMARY_FONTCOLOR",
        "Theme/QUESTION_FONTCOLOR",
        "Theme/QUESTION_TITLE_FONTCOLOR",
        "Theme/SECONDAY_COLOR_DARK",
        "Theme/SECONDAY_COLOR_LIGHT",
        "Theme/SECONDAY_COLOR_MEDIUM",
        "Theme/SECONDAY_COLOR_VERYLIGHT",
        "Theme/SELECTEDTREEITEM_FONTCOLOR",
        "Theme/STATUS_FONTCOLOR",
    };
    EXPECT_EQ(getConfigurationKeys("Theme/"), expectedTheme);
    EXPECT_EQ(getConfigurationKeys("System/"),
              QStringList({"System/Direction", "System/JAVACARDLibPath", "System/PKC11LibPath",
                           "System/ThemeFolder", "System/TrayIcon"}));
    // The key prefix is case-sensitive, so "theme/" matches none of the "Theme/" keys.
    EXPECT_TRUE(getConfigurationKeys("theme/").isEmpty());

    // After freeConfiguration, both value lookups and key listings come back empty.
    freeConfiguration();
    EXPECT_EQ(getConfigurationValue("Menus/TasksMenu"), "");
    EXPECT_TRUE(getConfigurationKeys("Theme/").isEmpty());
}

TEST(ConfigurationTest, DefaultThemeHasTheTwentyOneColoursInOrder)
{
    InstallationFixture fixture;
    fixture.write("configuration.ini", MinimalConfiguration);
    fixture.addComponents();
    fixture.activate();
    QString text;
    ASSERT_EQ(loadConfiguration(text), 0u);

    // Exactly the embedded theme's colours, because this configuration adds none of its own.
    const QStringList keys = getConfigurationKeys("Theme/");
    ASSERT_EQ(keys.size(), 21);
    EXPECT_EQ(keys.first(), "Theme/ALARM_COLOR_MEDIUM");
    EXPECT_EQ(keys.last(), "Theme/STATUS_FONTCOLOR");
    QStringList sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    // The keys come back sorted by name, not in the order of the colour table below, which is
    // checked by comparing them with a sorted copy.
    EXPECT_EQ(keys, sorted);

    const struct
    {
        const char* key;
        const char* value;
    } colours[] = {
        {"Theme/PRIMARY_COLOR_VERYLIGHT", "#54a1b1"},
        {"Theme/PRIMARY_COLOR_LIGHT", "#47919E"},
        {"Theme/PRIMARY_COLOR_MEDIUM", "#09798F"},
        {"Theme/PRIMARY_COLOR_DARK", "#075e71"},
        {"Theme/ALARM_COLOR_MEDIUM", "#b13c35"},
        {"Theme/ERROR_COLOR_MEDIUM", "#b13c35"},
        {"Theme/SECONDAY_COLOR_VERYLIGHT", "#dbdee3"},
        {"Theme/SECONDAY_COLOR_LIGHT", "#9CA0A5"},
        {"Theme/SECONDAY_COLOR_MEDIUM", "#666666"},
        {"Theme/SECONDAY_COLOR_DARK", "#333333"},
        {"Theme/PRIMARY_FONTCOLOR", "#075e70"},
        {"Theme/DISAPLEDITEM_FONTCOLOR", "#53a2b1"},
        {"Theme/ALARM_FONTCOLOR", "white"},
        {"Theme/ERROR_FONTCOLOR", "white"},
        {"Theme/ERROR_TITLE_FONTCOLOR", "white"},
        {"Theme/QUESTION_FONTCOLOR", "white"},
        {"Theme/QUESTION_TITLE_FONTCOLOR", "white"},
        {"Theme/INFORMATION_FONTCOLOR", "white"},
        {"Theme/INFORMATION_TITLE_FONTCOLOR", "white"},
        {"Theme/STATUS_FONTCOLOR", "black"},
        {"Theme/SELECTEDTREEITEM_FONTCOLOR", "black"},
    };
    // Streams the key into the failure message, so a mismatch names the colour at fault.
    for (const auto& colour : colours) {
        EXPECT_EQ(getConfigurationValue(colour.key), colour.value) << colour.key;
    }
}

TEST(ConfigurationTest, ExternalThemeAndLanguageRules)
{
    // Each row gives a Language line, the language the loader resolves it to, and the resulting
    // text direction.
    const struct
    {
        const char* language;
        const char* resolved;
        const char* direction;
    } languages[] = {
        {"Language=ar\n", "ar", "rtl"}, {"Language=br\n", "br", "ltr"}, {"Language=pt\n", "pt", "ltr"},
        {"Language=AR\n", "AR", "ltr"}, {"Language=\n", "en", "ltr"},   {"", "en", "ltr"},
    };
    // "ar" alone gives rtl. "AR" is kept as written but gets ltr, so both the match and the value
    // are case-sensitive. An empty or absent Language falls back to "en".
    for (const auto& language : languages) {
        SCOPED_TRACE(language.language);
        InstallationFixture fixture;
        QByteArray configuration = "[Product]\nThemeType=external\nTheme=blue\n";
        configuration += language.language;
        fixture.write("configuration.ini", configuration);
        // The external theme supplies a single colour, so the embedded defaults must not be mixed
        // in; the key list below checks this.
        fixture.write("blue/common/theme.ini", "[Theme]\nPRIMARY_COLOR_DARK=navy\n");
        fixture.addComponents();
        fixture.activate();

        QString text;
        ASSERT_EQ(loadConfiguration(text), 0u);
        EXPECT_EQ(getConfigurationValue("Product/Language"), language.resolved);
        EXPECT_EQ(getConfigurationValue("System/Direction"), language.direction);
        EXPECT_EQ(getConfigurationValue("System/ThemeFolder"), fixture.installDir + "/blue");
        // On success with an external theme, the text holds the theme folder, not the oids.ini
        // path it holds with the internal theme.
        EXPECT_EQ(text, fixture.installDir + "/blue");
        EXPECT_EQ(getConfigurationKeys("Theme/"), QStringList{"Theme/PRIMARY_COLOR_DARK"});
        EXPECT_EQ(getConfigurationValue("Theme/PRIMARY_COLOR_DARK"), "navy");
    }
}

TEST(ConfigurationTest, VendorPropertiesAreUtf8AndOidsHaveTwoSections)
{
    InstallationFixture fixture;
    fixture.write("configuration.ini", MinimalConfiguration);
    // The city value is written as raw UTF-8 bytes: 13 bytes that make 10 characters.
    fixture.write("vendor/properties.ini",
                  "[Vendor]\nEmail=support@example.org\nCity=Z\xc3\xbcrich \xc3\xa9t\xc3\xa9\n");
    fixture.write("oids.ini", "[OIDS]\n2.5.4.3=Common Name\n1.2.840.113549.1.9.1=E-mail\n"
                              "[Extensions]\nfriendlyName=Friendly name\n");
    fixture.addComponents();
    fixture.activate();

    QString text;
    ASSERT_EQ(loadConfiguration(text), 0u);
    EXPECT_EQ(getVendorProperty("Vendor/City"), QString::fromUtf8("Z\xc3\xbcrich \xc3\xa9t\xc3\xa9"));
    // Ten characters rather than 13 shows that the bytes were decoded as UTF-8, not one character
    // per byte.
    EXPECT_EQ(getVendorProperty("Vendor/City").size(), 10);
    EXPECT_EQ(getVendorProperty("Vendor/Email"), "support@example.org");
    EXPECT_EQ(getVendorProperty("Vendor/Missing"), "");
    EXPECT_EQ(getOidName("OIDS/2.5.4.3"), "Common Name");
    EXPECT_EQ(getOidName("OIDS/1.2.840.113549.1.9.1"), "E-mail");
    // Keys under both the OIDS and the Extensions sections can be looked up, each with its section
    // as the prefix.
    EXPECT_EQ(getOidName("Extensions/friendlyName"), "Friendly name");
    EXPECT_EQ(getOidName("OIDS/2.5.4.4"), "");
}

// QLocale::system() is fixed when a process starts, so "local" is resolved in child processes
// started with other locales.
TEST(ConfigurationTest, LocalLanguageFollowsTheSystemLocale)
{
    InstallationFixture fixture;
    // Language=local is resolved from the system locale, so the answer depends on the process that
    // loads the configuration.
    fixture.write("configuration.ini", "[Product]\nLanguage=local\n");
    fixture.addComponents();
    fixture.activate();

    const struct
    {
        const char* locale;
        const char* expected;
    } cases[] = {
        {"de_DE.UTF-8", "0 en ltr"}, {"ar_SA.UTF-8", "0 ar rtl"}, {"pt_BR.UTF-8", "0 br ltr"},
        {"pt_PT.UTF-8", "0 br ltr"}, {"nl_NL.UTF-8", "0 nl ltr"}, {"en_US.UTF-8", "0 en ltr"},
        {"C", "0 en ltr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LC_ALL", c.locale);
        environment.insert("LANG", c.locale);
        // LANGUAGE is emptied so that a value inherited from the test's own environment cannot
        // take precedence over LC_ALL and LANG.
        environment.insert("LANGUAGE", "");
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(KEYSTEAD_LANGUAGE_PROBE, {});
        // Waits at most 30 s. A probe that never ends fails here instead of blocking the suite.
        ASSERT_TRUE(probe.waitForFinished(30000));
        EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), c.expected);
    }
}

namespace {

// Ends the test's process should the loader wait for good (a FIFO that no one writes): a failure
// then, where the loader refuses at once.
class HangGuard
{
public:
    // alarm's default action for SIGALRM ends the whole test process. A hang therefore becomes a
    // crash of the suite, not a wait without end.
    explicit HangGuard(unsigned seconds) { ::alarm(seconds); }
    // Cancels the pending alarm when the guarded scope ends, so it cannot fire during a later
    // test.
    ~HangGuard() { ::alarm(0); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

// Replaces whatever lies at the path with a FIFO that has no writer, so opening it for reading
// blocks until a writer appears.
void makeFifo(const InstallationFixture& f, const QString& relativePath)
{
    const QString path = f.installDir + "/" + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // mkfifo fails when the path exists, so any earlier file is removed first.
    QFile::remove(path);
    // ASSERT in a void helper only returns from this helper. The caller's case goes on and reports
    // its own mismatch.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

// Creates a symbolic link at the path. A relative target is resolved from the link's own folder,
// as the "real/oids.ini" link below relies on.
void makeLink(const InstallationFixture& f, const QString& relativePath, const QString& target)
{
    const QString path = f.installDir + "/" + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(target, path));
}

// A file of `size` bytes that holds nothing but holes: made at once, whatever its size.
void makeSparse(const InstallationFixture& f, const QString& relativePath, qint64 size)
{
    // Truncate first, then resize: the added bytes are not written, so even 100 MB costs no time
    // or disk space.
    QFile file(f.installDir + "/" + relativePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(file.resize(size));
}

// The configuration padded with comment lines to exactly `size` bytes.
// An installation with `configuration`, a vendor folder and what `prepare` adds, made current.
void layOutInstallation(InstallationFixture& fixture, const QByteArray& configuration,
                        const std::function<void(InstallationFixture&)>& prepare)
{
    // The configuration and an empty vendor folder come before `prepare`, so a case may replace
    // either of them or put a FIFO or link in their place.
    fixture.write("configuration.ini", configuration);
    QDir().mkpath(fixture.installDir + "/vendor");
    prepare(fixture);
    // Components are added after `prepare`, so no case can disturb them; activate comes last, once
    // the layout is complete.
    fixture.addComponents();
    fixture.activate();
}

// Each pass appends one line that fits the remaining room: "; " plus up to 200 x's and a newline,
// at most 203 bytes. With 5 bytes left it appends "; xx\n"; with 1 or 2 left it appends a lone
// newline. Content already at or over `size` is returned unchanged.
QByteArray paddedTo(const QByteArray& content, int size)
{
    QByteArray padded = content;
    while (padded.size() < size) {
        const int room = size - padded.size();
        padded += room >= 3 ? "; " + QByteArray(std::min(room - 3, 200), 'x') + "\n" : QByteArray("\n");
    }
    return padded;
}

} // namespace

// Whatever lies at the names of the installation's files is taken only as a regular file (a link
// to one is fine) of at most 1 MiB: a FIFO is never waited on, a device never read without end, a
// huge file never read whole. Each stops the start at once with the file named and the reason.
// Honest files up to the bound are taken.
TEST(ConfigurationTest, InstallationFilesAreTakenOnlyAsRegularFilesWithinTheirBound)
{
    const QByteArray configuration = MinimalConfiguration + "[Actions]\nAboutVendorAction=on\n";
    // 1 << 20 = 1048576 bytes. The MiB + 1 case is refused and the cases of exactly MiB are taken,
    // so the bound is inclusive.
    const int MiB = 1 << 20;
    // Each file the loader reads is tried as a FIFO, as a device behind a link, as a 100 MB sparse
    // file, and as a folder where that applies. The last row is made of legal files at the bound.
    const LoaderCase cases[] = {
        {"configuration.ini is a FIFO", [](InstallationFixture& f) { makeFifo(f, "configuration.ini"); },
         FileAccess,
         [](const InstallationFixture& f) {
             return f.installDir + "/configuration.ini\nIt is a FIFO, not a regular file.";
         }},
        {"configuration.ini is a link to /dev/zero",
         [](InstallationFixture& f) { makeLink(f, "configuration.ini", "/dev/zero"); }, FileAccess,
         [](const InstallationFixture& f) {
             return f.installDir + "/configuration.ini\nIt is a device, not a regular file.";
         }},
        {"configuration.ini of 100 MB",
         [](InstallationFixture& f) { makeSparse(f, "configuration.ini", 100 * 1000 * 1000); }, InvalidFormat,
         [](const InstallationFixture& f) {
             return f.installDir + "/configuration.ini\nThe file is larger than 1 MiB.";
         }},
        {"configuration.ini one byte over 1 MiB",
         [&](InstallationFixture& f) { f.write("configuration.ini", paddedTo(configuration, MiB + 1)); },
         InvalidFormat,
         [](const InstallationFixture& f) {
             return f.installDir + "/configuration.ini\nThe file is larger than 1 MiB.";
         }},
        {"oids.ini is a FIFO", [](InstallationFixture& f) { makeFifo(f, "oids.ini"); }, FileAccess,
         [](const InstallationFixture& f) {
             return f.installDir + "/oids.ini\nIt is a FIFO, not a regular file.";
         }},
        {"oids.ini is a link to /dev/zero",
         [](InstallationFixture& f) { makeLink(f, "oids.ini", "/dev/zero"); }, FileAccess,
         [](const InstallationFixture& f) {
             return f.installDir + "/oids.ini\nIt is a device, not a regular file.";
         }},
        {"oids.ini of 100 MB", [](InstallationFixture& f) { makeSparse(f, "oids.ini", 100 * 1000 * 1000); },
         InvalidFormat,
         [](const InstallationFixture& f) {
             return f.installDir + "/oids.ini\nThe file is larger than 1 MiB.";
         }},
        {"properties.ini is a FIFO", [](InstallationFixture& f) { makeFifo(f, "vendor/properties.ini"); },
         FileAccess,
         [](const InstallationFixture& f) {
             return f.installDir + "/vendor/properties.ini\nIt is a FIFO, not a regular file.";
         }},
        {"properties.ini of 100 MB",
         [](InstallationFixture& f) { makeSparse(f, "vendor/properties.ini", 100 * 1000 * 1000); },
         InvalidFormat,
         [](const InstallationFixture& f) {
             return f.installDir + "/vendor/properties.ini\nThe file is larger than 1 MiB.";
         }},
        {"properties.ini is a folder",
         [](InstallationFixture& f) { QDir().mkpath(f.installDir + "/vendor/properties.ini"); }, FileAccess,
         [](const InstallationFixture& f) {
             return f.installDir + "/vendor/properties.ini\nIt is a folder, not a file.";
         }},
        {"the theme's theme.ini is a FIFO",
         [](InstallationFixture& f) {
             // Switches to an external theme without writing its theme.ini, so the FIFO below is
             // the only file at that name.
             f.write("configuration.ini",
                     MinimalConfiguration + "[Product]\nThemeType=external\nTheme=blue\n");
             QDir().mkpath(f.installDir + "/blue/common");
             makeFifo(f, "blue/common/theme.ini");
         },
         FileAccess,
         [](const InstallationFixture& f) {
             return f.installDir + "/blue/common/theme.ini\nIt is a FIFO, not a regular file.";
         }},
        // The honest neighbours: links to regular files, and files up to the bound.
        {"every file a link to a regular file, each of 1 MiB",
         [&](InstallationFixture& f) {
             // Every real file is padded to exactly 1 MiB, the largest size still accepted.
             f.write("real/configuration.ini", paddedTo(configuration, MiB));
             f.write("real/oids.ini", paddedTo("[OIDS]\n2.5.4.3=Common Name\n", MiB));
             f.write("real/properties.ini", paddedTo("[Vendor]\nEmail=help@example.org\n", MiB));
             makeLink(f, "configuration.ini", f.installDir + "/real/configuration.ini");
             // This is the only relative target; it resolves against installDir, where the link
             // lies.
             makeLink(f, "oids.ini", "real/oids.ini");
             makeLink(f, "vendor/properties.ini", f.installDir + "/real/properties.ini");
             // A link in the vendor folder that the loader does not read; it must not change the
             // result.
             makeLink(f, "vendor/logo.png", f.installDir + "/real/oids.ini");
         },
         0,
         [](const InstallationFixture& f) {
             return f.installDir + "/oids.ini";
         }},
    };
    for (const LoaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        InstallationFixture fixture;
        layOutInstallation(fixture, configuration, c.prepare);
        // Made after the layout, so the 60 s bound covers only the loader's call.
        const HangGuard guard(60);
        QString text;
        EXPECT_EQ(loadConfiguration(text), c.result);
        EXPECT_EQ(text, c.text(fixture));
        // On success, one value from each of the three files read proves that links to regular
        // files were followed.
        if (c.result == 0) {
            EXPECT_EQ(getConfigurationValue("Menus/TokenMenu"), "on");
            EXPECT_EQ(getOidName("OIDS/2.5.4.3"), "Common Name");
            EXPECT_EQ(getVendorProperty("Vendor/Email"), "help@example.org");
        }
    }
}

// The loader reads the vendor's and the theme's INI files only. The pictures, fonts and pages of
// those folders are each read where the window uses them, within the bound of their kind: whatever
// else lies there (a font of tens of MB, a manual the vendor's page links to, even a FIFO or a huge
// picture) does not stop the start. Of the INI files, the box names the kind of the one at fault.
TEST(ConfigurationTest, TheLoaderOpensNoPictureFontOrPageOfTheThemeOrVendorFolders)
{
    // The vendor page is on and the theme is external, so the loader must read both the vendor's
    // properties.ini and the theme's theme.ini.
    const QByteArray configuration = MinimalConfiguration +
                                     "[Actions]\nAboutVendorAction=on\n[Product]\nThemeType=external\nTheme=blue\n";
    struct Case
    {
        const char* name;
        std::function<void(InstallationFixture&)> prepare;
        std::uint32_t result;
        // Which kind of installation file the loader names through its optional out-parameter.
        InstallationFile atFault;
        std::function<QString(const InstallationFixture&)> text;
    };
    // On success with this external theme, the loader leaves the theme folder in `text`.
    const auto themeFolder = [](const InstallationFixture& f) { return f.installDir + "/blue"; };
    const Case cases[] = {
        {"a 19 MiB font among the theme's fonts",
         [](InstallationFixture& f) { makeSparse(f, "blue/common/DroidSans.ttf", 19 << 20); }, 0,
         InstallationFile::Configuration, themeFolder},
        {"a 40 MB manual the vendor's page links to",
         [](InstallationFixture& f) {
             f.write("vendor/about_en.html", "<a href=\"manual.pdf\">Manual</a>");
             makeSparse(f, "vendor/manual.pdf", 40 * 1000 * 1000);
         },
         0, InstallationFile::Configuration, themeFolder},
        {"a FIFO among the theme's pictures",
         [](InstallationFixture& f) { makeFifo(f, "blue/ltr/backgrounds/background_top.png"); }, 0,
         InstallationFile::Configuration, themeFolder},
        {"a FIFO among the theme's fonts",
         [](InstallationFixture& f) { makeFifo(f, "blue/common/DroidSansArabic.ttf"); }, 0,
         InstallationFile::Configuration, themeFolder},
        {"a theme picture of 100 MB",
         [](InstallationFixture& f) { makeSparse(f, "blue/common/logo", 100 * 1000 * 1000); }, 0,
         InstallationFile::Configuration, themeFolder},
        {"a FIFO in the vendor folder", [](InstallationFixture& f) { makeFifo(f, "vendor/about_logo.png"); },
         0, InstallationFile::Configuration, themeFolder},
        {"the vendor's properties.ini is a FIFO",
         [](InstallationFixture& f) { makeFifo(f, "vendor/properties.ini"); }, FileAccess,
         InstallationFile::VendorProperties,
         [](const InstallationFixture& f) {
             return f.installDir + "/vendor/properties.ini\nIt is a FIFO, not a regular file.";
         }},
        {"the theme's theme.ini of 100 MB",
         [](InstallationFixture& f) { makeSparse(f, "blue/common/theme.ini", 100 * 1000 * 1000); },
         InvalidFormat, InstallationFile::ThemeSettings,
         [](const InstallationFixture& f) {
             return f.installDir + "/blue/common/theme.ini\nThe file is larger than 1 MiB.";
         }},
        {"configuration.ini is a FIFO", [](InstallationFixture& f) { makeFifo(f, "configuration.ini"); },
         FileAccess, InstallationFile::Configuration,
         [](const InstallationFixture& f) {
             return f.installDir + "/configuration.ini\nIt is a FIFO, not a regular file.";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallationFixture fixture;
        // Written before the layout so that a case may replace it; makeSparse truncates it to a
        // sparse file.
        fixture.write("blue/common/theme.ini", "[Theme]\nPRIMARY_COLOR_DARK=navy\n");
        layOutInstallation(fixture, configuration, c.prepare);
        const HangGuard guard(60);
        QString text;
        // Starts as ThemeSettings, so a row that expects another kind shows that the loader wrote
        // the value. On success the expected kind is Configuration.
        InstallationFile atFault = InstallationFile::ThemeSettings;
        EXPECT_EQ(loadConfiguration(text, &atFault), c.result);
        EXPECT_EQ(text, c.text(fixture));
        EXPECT_EQ(atFault, c.atFault);
    }
}

// A configuration whose settings lost their [section] lines would start with no menu, no
// sections and no log: it is refused, naming what is missing, as an empty file is.
TEST(ConfigurationTest, AConfigurationWithoutItsSectionsSaysWhichIsMissing)
{
    const LoaderCase cases[] = {
        {"no [section] lines",
         [](InstallationFixture& f) {
             // Removes each section header line, so the settings stay but lie outside any section.
             QByteArray flat = MinimalConfiguration;
             for (const char* section : {"[Product]\n", "[Menus]\n", "[Actions]\n"}) {
                 flat.replace(section, "");
             }
             f.write("configuration.ini", flat);
         },
         InvalidFormat,
         [](const InstallationFixture& f) {
             // With no header at all, the one text gives two reasons: the settings lie outside any
             // section, and [Product] is missing.
             return f.installDir + "/configuration.ini\nThe file has no [section] lines: its settings lie "
                                   "outside any section, "
                                   "and the [Product] section is missing.";
         }},
        {"no [Product] section",
         [](InstallationFixture& f) {
             // Other sections are present, so only the missing [Product] section is named.
             f.write("configuration.ini", "[Menus]\nTokenMenu=on\n[Actions]\nAboutVendorAction=off\n");
         },
         InvalidFormat,
         [](const InstallationFixture& f) {
             return f.installDir + "/configuration.ini\nThe file has no [Product] section.";
         }},
        {"the [Product] section with a setting of its own",
         [](InstallationFixture& f) { f.write("configuration.ini", "[Product]\nLanguage=en\n"); }, 0,
         [](const InstallationFixture& f) {
             return f.installDir + "/oids.ini";
         }},
    };
    for (const LoaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        InstallationFixture fixture;
        c.prepare(fixture);
        // No vendor folder is made here, because every row keeps the vendor page off.
        fixture.addComponents();
        fixture.activate();
        QString text;
        EXPECT_EQ(loadConfiguration(text), c.result);
        EXPECT_EQ(text, c.text(fixture));
    }
}
