/*
 * Tests QOSManager's registry reads, smart-card listings, component library listing and OS
 * information against temporary folders that SetUp names through two environment variables. The
 * registry is seeded from a .reg text file, HKEY_LOCAL_MACHINE.reg, in the registry folder, and
 * the libraries are plain files in the system folder. The logged helper runs a call with TRACE
 * logging into a fresh file, so a test can check which ERROR lines that call writes.
 */
#include "crypto/QOSManager.h"

#include "foundation/Logger.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

using KeysteadTest::TempDir;

namespace {

// Joins count copies of a hex byte with commas, as .reg hex values are written; repeated("ff", 3)
// gives "ff,ff,ff".
QByteArray repeated(const char* hexByte, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        out += (i ? "," : "") + QByteArray(hexByte);
    }
    return out;
}

// Written without the closing bracket so subkey paths can be appended before "]".
const QByteArray Product = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brondel\\Tarnwick\\2.0";
const QByteArray Calais = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards";

// The middleware's product key and the smart-card database as an installer would seed them. The
// product key is written without Wow6432Node and the cards with it: both reach the same keys.
QByteArray registryFixture()
{
    // Values cover text, expandable text, counted text without or with NULs, dword, binary and a
    // two-byte hex(4). The card entries include a 17-byte model, 16-byte mask and model, a card
    // with no mask, a 33-byte ATR with a 34-byte mask, and a card with no provider.
    return "Windows Registry Editor Version 5.00\r\n\r\n" + Product +
           "]\r\n"
           "\"InstallationDirectory\"=\"C:\\\\Program Files\\\\Tarnwick\"\r\n"
           "\"ProductName\"=\"Tarnwick\"\r\n"
           "\"ProductVersion\"=hex(2):25,00,50,00,56,00,25,00,2e,00,31,00,00,00\r\n"
           "\"ProductBuild\"=hex(1):31,00,32,00,33,00\r\n"
           "\"ProductDistributor\"=hex(1):41,00,00,00,42,00,00,00\r\n"
           "\"ProductDistributorVersion\"=dword:00000007\r\n"
           "\"Binary\"=hex:01,02\r\n"
           "\"TextNumber\"=\"7\"\r\n"
           "\"ShortNumber\"=hex(4):07,00\r\n"
           "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Brondel\\Tarnwick\\2.0\\Cards\\Model 1234]\r\n"
           "\"Mask\"=hex:ff,ff\r\n"
           "\"Model\"=hex:12,34\r\n"
           "\r\n" +
           Product +
           "\\Cards\\Model Long]\r\n"
           "\"Mask\"=hex:ff,00,ff\r\n"
           "\"Model\"=hex:" +
           repeated("11", 17) + "\r\n\r\n" + Product +
           "\\Cards\\Model Sixteen]\r\n"
           "\"Mask\"=hex:" +
           repeated("ff", 16) +
           "\r\n"
           "\"Model\"=hex:" +
           repeated("22", 16) + "\r\n\r\n" + Product +
           "\\Cards\\model without mask]\r\n"
           "\"Model\"=hex:56\r\n"
           "\r\n" +
           Calais +
           "\\Known Card]\r\n"
           "\"ATR\"=hex:3b,02,14,50\r\n"
           "\"ATRMask\"=hex:ff,ff,ff,ff\r\n"
           "\"Crypto Provider\"=\"Tarnwick CSP Version 1.0\"\r\n"
           "\r\n" +
           Calais +
           "\\Long ATR]\r\n"
           "\"ATR\"=hex:" +
           repeated("3b", 33) +
           "\r\n"
           "\"ATRMask\"=hex:" +
           repeated("ff", 34) +
           "\r\n"
           "\"Crypto Provider\"=hex(1):50,00\r\n"
           "\r\n" +
           Calais +
           "\\Zz without provider]\r\n"
           "\"ATR\"=hex:3b,00\r\n"
           "\"ATRMask\"=hex:ff,ff\r\n";
}

// Puts the status and each card's name, ATR hex, mask hex and provider into one string, so a whole
// listing is compared at once; for example "0: [Known Card|3b021450|ffffffff|...]".
QString describe(int status, const QVector<SmartCardInfo>& cards)
{
    QString text = QString::number(status) + ":";
    for (const SmartCardInfo& card : cards) {
        text += QStringLiteral(" [%1|%2|%3|%4]")
                    .arg(card.name, QString::fromLatin1(card.atr.toHex()),
                         QString::fromLatin1(card.atrMask.toHex()), card.cryptoProvider);
    }
    return text;
}

// Runs `call` with the log at TRACE level into a fresh file and returns what was logged.
QString logged(const TempDir& dir, const std::function<void()>& call)
{
    const QString path = dir.filePath("log.txt");
    // Removing the old file and closing the logger before reading limits the text to this call's
    // lines.
    QFile::remove(path);
    EXPECT_EQ(initLogger(ModeExtensive, LogToFile, LogTrace, path), 0u);
    call();
    closeLogger();
    return QString::fromUtf8(TempDir::readFile(path));
}

class QOSManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Points QOSManager's registry and system-folder lookups at this test's temporary folders.
        qputenv("KEYSTEAD_REGISTRY_DIR", registry.path().toUtf8());
        qputenv("KEYSTEAD_SYSTEM_DIR", system.path().toUtf8());
    }
    void TearDown() override
    {
        // Unset here so that later tests do not inherit folders that are deleted together with
        // this fixture.
        qunsetenv("KEYSTEAD_REGISTRY_DIR");
        qunsetenv("KEYSTEAD_SYSTEM_DIR");
    }

    TempDir registry;
    TempDir system;
    TempDir logs;
};

} // namespace

TEST_F(QOSManagerTest, RegistryReadsOverASeededRegistry)
{
    registry.writeFile("HKEY_LOCAL_MACHINE.reg", registryFixture());
    const QString wrongType = "Error reading the value from registry:(0x80001003)";
    const QString long33 = QString::fromLatin1(QByteArray(33, '\x3b').toHex());
    const QString sixteenMask = QString::fromLatin1(QByteArray(16, '\xff').toHex());
    const QString sixteenModel = QString::fromLatin1(QByteArray(16, '\x22').toHex());

    const auto text = [](const char* name) {
        return [name] {
            return QOSManager::getStringInRegistry(name);
        };
    };
    const auto number = [](const char* name) {
        return [name] {
            return QString::number(QOSManager::getIntegerInRegistry(name));
        };
    };
    struct Row
    {
        const char* what;
        std::function<QString()> call;
        QString expected;
        QStringList errors; // the texts of the ERROR lines expected, in order; no others
    };
    // Each row pairs a call that returns text with the expected text and the expected ERROR lines.
    // A type mismatch logs wrongType, while a missing value or a two-byte number returns empty or
    // 0 without any error.
    const Row rows[] = {
        {"text", text("ProductName"), "Tarnwick", {}},
        {"text with backslashes", text("InstallationDirectory"), "C:\\Program Files\\Tarnwick", {}},
        {"name in another case", text("PRODUCTNAME"), "Tarnwick", {}},
        {"expand string stays unexpanded", text("ProductVersion"), "%PV%.1", {}},
        {"text stored without its NUL", text("ProductBuild"), "123", {}},
        {"text ends at its first NUL", text("ProductDistributor"), "A", {}},
        {"number asked as text", text("ProductDistributorVersion"), "", {wrongType}},
        {"binary asked as text", text("Binary"), "", {wrongType}},
        {"missing text", text("Missing"), "", {}},
        {"number", number("ProductDistributorVersion"), "7", {}},
        {"text asked as number", number("TextNumber"), "0", {wrongType}},
        {"missing number", number("Missing"), "0", {}},
        {"number of two bytes", number("ShortNumber"), "0", {}},
        {"middleware card models",
         [] {
             // Model Long keeps its mask but loses its 17-byte model, and the card without a mask
             // lists an empty mask; the two ERROR lines must come in this order.
             QVector<SmartCardInfo> cards;
             const int status = QOSManager::enumerateProductSmartCards(cards);
             return describe(status, cards);
         },
         "0: [Model 1234|ffff|1234|] [Model Long|ff00ff||] [Model Sixteen|" + sixteenMask + "|" +
             sixteenModel + "|] [model without mask||56|]",
         {"Error in QueryValue. Error = ea", "Error in QueryValue. Error = 2"}},
        {"registered smart cards",
         [] {
             // Long ATR keeps its 33-byte ATR but not its 34-byte mask, a provider stored as
             // hex(1) is read as text, and a card with no provider gets an empty one.
             QVector<SmartCardInfo> cards;
             const int status = QOSManager::enumerateSupportedSmartCards(cards);
             return describe(status, cards);
         },
         "0: [Known Card|3b021450|ffffffff|Tarnwick CSP Version 1.0] [Long ATR|" + long33 +
             "||P] [Zz without provider|3b00|ffff|]",
         {}},
    };
    for (const Row& row : rows) {
        QString actual;
        // Each row gets its own log file, so the ERROR lines belong to that row alone.
        const QString log = logged(logs, [&] { actual = row.call(); });
        EXPECT_EQ(actual, row.expected) << row.what;
        QStringList errors;
        for (const QString& line : log.split('\n')) {
            // Each ERROR line must end with the expected message in quotes followed by a space.
            if (line.startsWith("[ERROR]")) {
                errors << line;
            }
        }
        // A count mismatch stops the test and prints the whole log.
        ASSERT_EQ(errors.size(), row.errors.size()) << row.what << "\n" << qPrintable(log);
        for (int i = 0; i < errors.size(); ++i) {
            EXPECT_TRUE(errors[i].endsWith(" \"" + row.errors[i] + "\" "))
                << row.what << ": " << qPrintable(errors[i]);
        }
    }
}

TEST_F(QOSManagerTest, CardListsAppendAndTreatAMissingKeyAsEmpty)
{
    // With no .reg file, both listings return 0, leave the existing entry alone, and the value
    // reads give an empty string and 0.
    QVector<SmartCardInfo> cards(1);
    cards[0].name = "kept";
    EXPECT_EQ(QOSManager::enumerateProductSmartCards(cards), 0);
    EXPECT_EQ(QOSManager::enumerateSupportedSmartCards(cards), 0);
    EXPECT_EQ(QOSManager::getStringInRegistry("ProductName"), "");
    EXPECT_EQ(QOSManager::getIntegerInRegistry("ProductDistributorVersion"), 0u);
    ASSERT_EQ(cards.size(), 1);

    registry.writeFile("HKEY_LOCAL_MACHINE.reg", registryFixture());
    // Once the registry is seeded, the three registered cards are appended after the existing
    // entry.
    EXPECT_EQ(QOSManager::enumerateSupportedSmartCards(cards), 0);
    ASSERT_EQ(cards.size(), 4);
    EXPECT_EQ(cards[0].name, "kept");
    EXPECT_EQ(cards[1].name, "Known Card");
}

TEST_F(QOSManagerTest, ComponentListFromTheSystemDirectory)
{
    system.writeFile("libbrondelp11.so.2.7.1", "ELF");
    // The relative link target resolves inside the system folder; the library's version is read
    // from the link target's suffix.
    ASSERT_TRUE(QFile::link("libbrondelp11.so.2.7.1", system.filePath("libbrondelp11.so")));
    system.writeFile("libbrondeljc1.so", "ELF");

    QVector<LibraryInfo> libraries(1);
    QString log = logged(logs, [&] { EXPECT_EQ(QOSManager::enumerateLibrariesInfos(libraries), 0); });
    // Eleven components are appended in a fixed order after the existing entry, which is then
    // dropped.
    ASSERT_EQ(libraries.size(), 12);
    libraries.removeFirst();

    const struct
    {
        const char* fileName;
        const char* description;
        bool present;
        const char* version;
    } expected[] = {
        {"libbrondelcng.so", "", false, ""},
        {"libbrondelcsp1.so", "CSP Library", false, ""},
        {"libbrondeldl1.so", "Common Dialogs", false, ""},
        {"libbrondeljc1.so", "Java Card Handling Library", true, ""},
        {"libbrondelp11.so", "PKCS #11 Cryptoki Library", true, "2.7.1.0"},
        {"libbrondelp11w.so", "PKCS #11 Library wrapper with automatic login", false, ""},
        {"libbrondeltask.so", "Task Manager", false, ""},
        {"libbrondelsm1.so", "Secure Messaging Library", false, ""},
        {"libbrondelkit1.so", "Kit Library", false, ""},
        {"libbrondelcp1.so", "Tarnwick Credential Provider", false, ""},
        {"libbrondelrwcm1.so", "Read-write card-module (pkcs#15 compliant)", false, ""},
    };
    for (int i = 0; i < libraries.size(); ++i) {
        const LibraryInfo& library = libraries[i];
        EXPECT_EQ(library.fileName, expected[i].fileName);
        EXPECT_EQ(library.path, system.path() + "/" + expected[i].fileName);
        EXPECT_EQ(library.description, expected[i].description) << expected[i].fileName;
        EXPECT_EQ(library.present, expected[i].present) << expected[i].fileName;
        EXPECT_EQ(library.version, expected[i].version) << expected[i].fileName;
        // Each component's full path must appear in the log.
        EXPECT_TRUE(log.contains("Path: \"" + library.path + "\"")) << qPrintable(log);
    }
    // The three-part suffix is padded to four parts. A file with no numeric suffix, or a missing
    // file, gives no version.
    EXPECT_EQ(getLibraryVersion(system.filePath("libbrondelp11.so.2.7.1")), "2.7.1.0");
    EXPECT_EQ(getLibraryVersion(system.filePath("libbrondeljc1.so")), "");
    EXPECT_EQ(getLibraryVersion(system.filePath("absent.so.1")), "");
}

TEST_F(QOSManagerTest, OperatingSystemMatchesUname)
{
    const auto uname = [](const char* option) {
        QProcess process;
        process.start("uname", {option});
        process.waitForFinished();
        return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
    };
    OSInformation information;
    ASSERT_EQ(QOSManager::getOSInformation(information), 0);
    EXPECT_EQ(information.name, uname("-s"));
    EXPECT_FALSE(information.version.isEmpty());
    // The version only has to be a prefix of uname -r. The architecture is checked only for the
    // x86_64, i686 and i386 machine names.
    EXPECT_TRUE(uname("-r").startsWith(information.version)) << qPrintable(information.version);
    const QString machine = uname("-m");
    if (machine == "x86_64") {
        EXPECT_EQ(information.architecture, "64-bit");
    } else if (machine == "i686" || machine == "i386") {
        EXPECT_EQ(information.architecture, "32-bit");
    }
}
