/*
 * Tests the version information dialog against a test installation whose registry hive and
 * configuration each test rewrites. SetUp writes the product values and loads the configuration,
 * and TearDown frees it. Tests then build the dialog, read its labels and tree rows by object
 * name, or press the save button while a ModalDriver answers the file chooser and message box the
 * dialog opens. Saved reports are read back from a temporary folder and decoded as UTF-16 text
 * that starts with a byte-order mark, so their lines can be compared with expected strings.
 */
#include "ui/token/QVersionInfoDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "crypto/QOSManager.h"
#include "foundation/Configuration.h"
#include "platform/registry/Registry.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstallation.h"
#include "tests/ui/token/TokenDialogFixture.h"

using KeysteadTest::ModalDriver;
using KeysteadTest::TempDir;
using KeysteadTest::TestInstallation;

namespace {

// The versions the stand-ins of this build were given.
const QString ModuleVersion = QStringLiteral(KEYSTEAD_P11_VERSION ".0");
const QString JavaCardVersion = QStringLiteral(KEYSTEAD_JC_VERSION ".0");

const char ProductKey[] = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Brondel\\Tarnwick\\2.0]\n";

QString programName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// Decodes a saved report: the two bytes FF FE must lead, and the rest is read as 16-bit units, so
// 10 bytes give 4 characters and an odd trailing byte is dropped by the division.
QString fromReport(const QByteArray& bytes)
{
    if (!bytes.startsWith("\xFF\xFE")) {
        return QStringLiteral("(no byte-order mark)");
    }
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                              (bytes.size() - 2) / 2);
}

class VersionInfoDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every later step writes into the installation's folders, so nothing can run without
        // them.
        ASSERT_TRUE(m_installation.ok());
        setProduct(QStringLiteral(
            "\"ProductName\"=\"Tarnwick\"\n\"ProductVersion\"=\"2.0.1\"\n\"ProductBuild\"=\"123\"\n"
            "\"ProductDistributor\"=\"Acme\"\n\"ProductDistributorVersion\"=dword:00000007\n"));
        QString text;
        // A non-zero result stops the test, and the text the loader returned is printed with the
        // failure.
        ASSERT_EQ(loadConfiguration(text), 0u) << text.toStdString();
    }

    void TearDown() override { freeConfiguration(); }

    // The product key with the installation folder and these values.
    void setProduct(const QString& values)
    {
        // The configuration is written first, and the hive file is then replaced as a whole.
        // Truncating matters because a loop such as the distribution test calls this again, and
        // values from an earlier case must not remain.
        m_installation.writeConfiguration();
        const QString hive = QString::fromStdString(Registry::hiveFile(Registry::Root::LocalMachine));
        QFile file(hive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Hive text in REGEDIT4 form: the product key header, the installation directory, then the
        // caller's value lines, which may be empty.
        file.write(QStringLiteral("REGEDIT4\n\n%1\"InstallationDirectory\"=\"%2\"\n%3")
                       .arg(QLatin1String(ProductKey), m_installation.installationFolder(), values)
                       .toUtf8());
    }

    static QString label(QDialog& dialog, const char* name)
    {
        return dialog.findChild<QLabel*>(name)->text();
    }

    // One string list per top-level item, with one entry per tree column, in tree order.
    static QList<QStringList> rows(QDialog& dialog)
    {
        QList<QStringList> rows;
        auto* tree = dialog.findChild<QTreeWidget*>("installedFilesTreeWidget");
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QStringList row;
            for (int column = 0; column < tree->columnCount(); ++column) {
                row << tree->topLevelItem(i)->text(column);
            }
            rows << row;
        }
        return rows;
    }

    // The report saved from a new dialog; its result in `result`.
    QString savedReport(int* result = nullptr)
    {
        // The dialog is a child of m_parent and is destroyed when this function returns, so its
        // result is copied out before that.
        QVersionInfoDialog dialog(&m_parent);
        ModalDriver driver;
        // The name is given without an extension, and the file read back is versions.txt, so this
        // helper only passes when the dialog appends the extension.
        driver.answerWith(ModalDriver::chooseFile(m_files.path(), QStringLiteral("versions")));
        dialog.findChild<QPushButton*>("saveButton")->click();
        if (result != nullptr) {
            *result = dialog.result();
        }
        return fromReport(TempDir::readFile(m_files.filePath("versions.txt")));
    }

    TestInstallation m_installation;
    TempDir m_files;
    QWidget m_parent;
};

} // namespace

// The CSP component is a text file, so its row has an empty version, while the other components
// show the versions their files carry.
TEST_F(VersionInfoDialogTest, ListsTheProductAndTheInstalledComponentsWithTheVersionsTheirFilesCarry)
{
    // A component that is there without a version in its name.
    m_files.writeFile(QStringLiteral("libbrondelcsp1.so"), "not a library");
    m_installation.setComponent(QStringLiteral("libbrondelcsp1.so"), m_files.filePath("libbrondelcsp1.so"));

    QVersionInfoDialog dialog(&m_parent);
    EXPECT_EQ(label(dialog, "productName"), QStringLiteral("Tarnwick"));
    EXPECT_EQ(label(dialog, "productVersion"), QStringLiteral("2.0.1"));
    EXPECT_EQ(label(dialog, "productBuild"), QStringLiteral("123"));
    // The distributor version 7 is shown padded to three digits after a dot.
    EXPECT_EQ(label(dialog, "productDistribution"), QStringLiteral("Acme.007"));

    auto* tree = dialog.findChild<QTreeWidget*>("installedFilesTreeWidget");
    EXPECT_EQ(tree->headerItem()->text(0), QStringLiteral("Description"));
    EXPECT_EQ(tree->headerItem()->text(1), QStringLiteral("File Name"));
    EXPECT_EQ(tree->headerItem()->text(2), QStringLiteral("File Version"));
    EXPECT_EQ(tree->columnWidth(0), 300);
    EXPECT_EQ(tree->columnWidth(1), 125);
    EXPECT_EQ(tree->columnWidth(2), 125);
    EXPECT_EQ(
        rows(dialog),
        (QList<QStringList>{
            {QStringLiteral("CSP Library"), QStringLiteral("libbrondelcsp1.so"), QString()},
            {QStringLiteral("Java Card Handling Library"), QStringLiteral("libbrondeljc1.so"),
             JavaCardVersion},
            {QStringLiteral("PKCS #11 Cryptoki Library"), QStringLiteral("libbrondelp11.so"), ModuleVersion},
            {QStringLiteral("Tarnwick Desk"), programName(), QStringLiteral("2.0.0.4201")},
        }));
    // Only the first row's version cell is checked for font: bold at 13 pixels.
    const QFont font = tree->topLevelItem(0)->font(2);
    EXPECT_TRUE(font.bold());
    EXPECT_EQ(font.pixelSize(), 13);
}

TEST_F(VersionInfoDialogTest, SavedReportEqualsTheGoldenReport)
{
    m_files.writeFile(QStringLiteral("libbrondelcsp1.so"), "not a library");
    m_installation.setComponent(QStringLiteral("libbrondelcsp1.so"), m_files.filePath("libbrondelcsp1.so"));
    int result = -1;
    QString report = savedReport(&result);
    // A result of 1 is the accepted result after a successful save.
    EXPECT_EQ(result, 1);
    // The raw bytes start with the byte-order mark and then a carriage return and line feed as
    // little-endian 16-bit units, because the report begins with an empty line.
    EXPECT_TRUE(TempDir::readFile(m_files.filePath("versions.txt")).startsWith("\xFF\xFE\r\0\n\0"));

    // The stand-ins' versions are masked, after checking they are the ones the files carry.
    EXPECT_EQ(report.count(ModuleVersion + QStringLiteral("\r\n")), 1);
    EXPECT_EQ(report.count(JavaCardVersion + QStringLiteral("\r\n")), 1);
    report.replace(QStringLiteral("libbrondelp11.so: ") + ModuleVersion,
                   QStringLiteral("libbrondelp11.so: <version>"));
    report.replace(QStringLiteral("libbrondeljc1.so: ") + JavaCardVersion,
                   QStringLiteral("libbrondeljc1.so: <version>"));
    OSInformation system;
    ASSERT_EQ(QOSManager::getOSInformation(system), 0);
    // The golden report lists eleven libraries, each either with its version, "unknown version"
    // for an unreadable file, or "not installed". The operating system line is filled from the
    // same sources the dialog reads, so it matches on any host.
    const QString golden =
        QStringLiteral("\r\n"
                       "Product Name: Tarnwick\r\n"
                       "Product Version: 2.0.1\r\n"
                       "Product Build: 123\r\n"
                       "Product Distribution: Acme.007\r\n"
                       "\r\n"
                       "libbrondelcng.so: not installed\r\n"
                       "libbrondelcsp1.so: unknown version\r\n"
                       "libbrondeldl1.so: not installed\r\n"
                       "libbrondeljc1.so: <version>\r\n"
                       "libbrondelp11.so: <version>\r\n"
                       "libbrondelp11w.so: not installed\r\n"
                       "libbrondeltask.so: not installed\r\n"
                       "libbrondelsm1.so: not installed\r\n"
                       "libbrondelkit1.so: not installed\r\n"
                       "libbrondelcp1.so: not installed\r\n"
                       "libbrondelrwcm1.so: not installed\r\n"
                       "%1: 2.0.0.4201\r\n"
                       "\r\n"
                       "Operating system: %2, %3\r\n"
                       "Application was built in %4 architecture and is currently running in %5 architecture")
            .arg(programName(), QSysInfo::prettyProductName(), system.architecture,
                 QSysInfo::buildCpuArchitecture(), QSysInfo::currentCpuArchitecture());
    EXPECT_EQ(report, golden);
}

TEST_F(VersionInfoDialogTest, TheDistributionVersionHasAtLeastThreeDigits)
{
    // The dword values are hexadecimal: 5 gives "Acme.005" and 0x4d2 gives "Acme.1234", so more
    // than three digits are kept. A missing version shows 000, and with no values the distributor
    // is empty while ".000" remains.
    const struct
    {
        const char* values;
        const char* shown;
    } cases[] = {
        {"\"ProductDistributor\"=\"Acme\"\n\"ProductDistributorVersion\"=dword:00000005\n", "Acme.005"},
        {"\"ProductDistributor\"=\"Acme\"\n\"ProductDistributorVersion\"=dword:000004d2\n", "Acme.1234"},
        {"\"ProductDistributor\"=\"Acme\"\n", "Acme.000"},
        {"", ".000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        setProduct(QString::fromLatin1(c.values));
        QVersionInfoDialog dialog(&m_parent);
        EXPECT_EQ(label(dialog, "productDistribution"), QLatin1String(c.shown));
        // In these cases the hive holds no product name, so the label is empty.
        EXPECT_EQ(label(dialog, "productName"), QString());
        // The label and the saved report must agree on the same formatted distribution.
        EXPECT_TRUE(savedReport().contains(
            QStringLiteral("\r\nProduct Distribution: %1\r\n").arg(QLatin1String(c.shown))));
    }
}

TEST_F(VersionInfoDialogTest, WithoutComponentsOnlyTheProgramIsListedAndTheReportSaysSo)
{
    // Clearing a component's path removes it from the installation.
    for (const char* component : {"libbrondelp11.so", "libbrondeljc1.so"}) {
        m_installation.setComponent(QLatin1String(component), QString());
    }
    QVersionInfoDialog dialog(&m_parent);
    EXPECT_EQ(rows(dialog), (QList<QStringList>{{QStringLiteral("Tarnwick Desk"), programName(),
                                                 QStringLiteral("2.0.0.4201")}}));
    // All eleven library lines of the report say not installed, while the tree still lists the
    // program.
    EXPECT_EQ(savedReport().count(QStringLiteral(": not installed\r\n")), 11);
}

TEST_F(VersionInfoDialogTest, SavingAsksForANameAddsTheExtensionAndReportsAFileThatCannotBeWritten)
{
    QVersionInfoDialog dialog(&m_parent);
    QSignalSpy finished(&dialog, &QDialog::finished);
    ModalDriver driver;
    // A dismissed file chooser must neither close the dialog nor write any file.
    driver.dismiss();
    dialog.findChild<QPushButton*>("saveButton")->click();
    EXPECT_EQ(finished.count(), 0) << "a cancelled choice keeps the dialog open";
    EXPECT_TRUE(QDir(m_files.path()).isEmpty());

    QString error;
    // The subfolder does not exist, so opening the file fails and the second answer reads the
    // message box's text.
    driver.answerWith(ModalDriver::chooseFile(m_files.path(), QStringLiteral("missing/versions.txt")));
    driver.answerWith([&error](QDialog& box) {
        error = box.findChild<QTextEdit*>("message")->toPlainText();
        box.reject();
        return box.result();
    });
    dialog.findChild<QPushButton*>("saveButton")->click();
    EXPECT_EQ(error, QStringLiteral("Failed to save (0x80001004).\n\n") + m_files.filePath("missing/versions.txt") +
                         QStringLiteral("\nNo such file or directory"));
    ASSERT_EQ(finished.count(), 1);
    // After a failed save the dialog finishes with result 0, the rejected result.
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);

    // A name that already has a dotted extension is saved under exactly that name.
    for (const char* name : {"Versions.TXT.old"}) {
        QVersionInfoDialog saving(&m_parent);
        driver.answerWith(ModalDriver::chooseFile(m_files.path(), QLatin1String(name)));
        saving.findChild<QPushButton*>("saveButton")->click();
        EXPECT_EQ(saving.result(), 1);
        EXPECT_TRUE(QFile::exists(m_files.filePath(QLatin1String(name))));
    }
}

// On a full disk the report is not saved: the report saved before keeps its content, nothing else
// is left, and the box says why.
TEST_F(VersionInfoDialogTest, AReportOnAFullDiskKeepsTheOldFileAndSaysWhy)
{
    // The small file system may not be available on the host, in which case the test is skipped
    // with the reason given.
    KeysteadTest::SmallFileSystem disk;
    if (!disk.available()) {
        GTEST_SKIP() << KeysteadTest::SmallFileSystem::unavailableReason();
    }
    const QString folder = QString::fromStdString(disk.path());
    const QString target = QString::fromStdString(disk.filePath("versions.txt"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the report saved before");
    old.close();
    // The old report is written first, then the disk is filled, so the save fails for lack of
    // space and not for the name.
    ASSERT_TRUE(disk.fill());

    QVersionInfoDialog dialog(&m_parent);
    ModalDriver driver;
    QString error;
    driver.answerWith(ModalDriver::chooseFile(folder, QStringLiteral("versions.txt")));
    driver.answerWith([&error](QDialog& box) {
        error = box.findChild<QTextEdit*>("message")->toPlainText();
        box.reject();
        return box.result();
    });
    dialog.findChild<QPushButton*>("saveButton")->click();
    EXPECT_EQ(error, "Failed to save (0x80001004).\n\n" + target + "\nNo space left on device");
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(TempDir::readFile(target), QByteArray("the report saved before"));
    // Hidden files are listed as well, so a temporary file left by the failed save would show up
    // here.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"filler", "versions.txt"}));
}
