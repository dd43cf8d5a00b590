/*
 * Tests the Firefox install dialog over a shown window by writing browser entries into the
 * installation's machine registry hive, pointing the installer at a helper, and driving the
 * dialog's rows and buttons with simulated mouse clicks. The helper is either a shell script that
 * records its request and prints a SUCCEEDED or FAILED line, or the real helper built with the
 * tests. A ModalDriver answers the modal dialogs in the order answers were queued. leaveWait
 * records each wait dialog's text and readBox records each message box's title and text, and both
 * reject at once. The tests then compare those records, the helper's request files and the profile
 * files with expected values; TearDown undoes the helper and configuration that the tests and
 * SetUp set.
 */
#include "firefox/FirefoxInstaller.h"
#include "firefox/QInstallFirefoxDialog.h"
#include "foundation/Configuration.h"
#include "tests/firefox-helper/HelperTestSupport.h"
#include "tests/firefox/FirefoxTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TestInstallation.h"
#include "tests/support/WaitUntil.h"
#include "ui/framework/QWaitDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace FirefoxTest;
using KeysteadTest::ModalDriver;
using KeysteadTest::ScopedEnvironment;
using KeysteadTest::TempDir;
using KeysteadTest::TestInstallation;
using KeysteadTest::waitUntil;

namespace {

// One message box as readBox saw it: the text of its title label and the plain text of its message
// widget.
struct Box
{
    QString title;
    QString text;
};

// The dialog over a window, with an installation whose registry names the browsers a test writes
// and a home folder of its own, whose ".config" is the configuration folder.
class FirefoxDialog : public ::testing::Test
{
protected:
    // Members are built in declaration order, so m_installation exists before m_home reads its
    // scratch folder; XDG_CONFIG_HOME is set empty for the fixture's life.
    FirefoxDialog()
        : m_home("HOME", (m_installation.scratchFolder() + "/home").toUtf8()), m_configHome("XDG_CONFIG_HOME", "")
    {
        QDir().mkpath(m_installation.scratchFolder() + "/home");
        // registerBrowsers appends to this machine hive, found in the folder named by
        // KEYSTEAD_REGISTRY_DIR.
        m_hive = QString::fromUtf8(qgetenv("KEYSTEAD_REGISTRY_DIR")) + "/HKEY_LOCAL_MACHINE.reg";
        // A shown window of fixed size gives the dialogs opened over it a laid-out tree, whose
        // item rectangles the click helpers use.
        m_window.resize(800, 600);
        m_window.show();
    }

    void SetUp() override
    {
        // An assertion in SetUp stops the test before its body runs.
        ASSERT_TRUE(m_installation.ok());
        QString text;
        // A nonzero result fails the test and prints the text loadConfiguration filled in.
        ASSERT_EQ(loadConfiguration(text), 0u) << text.toStdString();
    }

    void TearDown() override
    {
        // An empty helper with a zero timeout, so one test's script does not reach the next;
        // freeConfiguration pairs with SetUp's loadConfiguration.
        FirefoxInstaller::setHelper(QString(), 0);
        freeConfiguration();
    }

    QString scratch(const QString& name) const { return m_installation.scratchFolder() + "/" + name; }

    // Adds the sections to the installation's machine hive.
    void registerBrowsers(const QString& sections)
    {
        // Append mode keeps the entries the hive already holds; a failed assertion here returns
        // from this helper only, not from the test.
        QFile hive(m_hive);
        ASSERT_TRUE(hive.open(QIODevice::Append));
        // The leading newline keeps the first new section from joining the file's last line.
        hive.write("\n" + sections.toUtf8());
    }

    // Firefox 115.0 with an executable.
    QString registerFirefox()
    {
        // The executable's path goes into the registry keys and is returned, so tests can compare
        // it with what the helper received.
        const QString browser = writeExecutable(scratch("Mozilla Firefox/firefox"));
        registerBrowsers(firefoxKeys(browser));
        return browser;
    }

    void useHelper(const QString& script, int timeoutMs = 10000)
    {
        // Each script lands at scratch/helper/qelvfirefox; scripts that cd to dirname "$0" leave
        // their request and marker files in that folder.
        FirefoxInstaller::setHelper(writeExecutable(scratch("helper/qelvfirefox"), script), timeoutMs);
    }

    std::unique_ptr<QInstallFirefoxDialog> openDialog()
    {
        // The unique_ptr deletes the dialog when the test body ends, while the fixture's window
        // still exists.
        auto dialog = std::make_unique<QInstallFirefoxDialog>(&m_window);
        dialog->show();
        return dialog;
    }

    static QTreeWidget* tree(QDialog& dialog) { return dialog.findChild<QTreeWidget*>("treeWidget"); }
    static QPushButton* button(QDialog& dialog, const char* name)
    {
        return dialog.findChild<QPushButton*>(name);
    }

    static QPoint rowCentre(QDialog& dialog, int row)
    {
        // The centre of the row's rectangle in viewport coordinates, the frame the mouse events
        // below need.
        return tree(dialog)->visualItemRect(tree(dialog)->topLevelItem(row)).center();
    }
    static void clickRow(QDialog& dialog, int row)
    {
        // The click goes to the viewport, not the tree, since item rectangles are relative to it.
        QTest::mouseClick(tree(dialog)->viewport(), Qt::LeftButton, {}, rowCentre(dialog, row));
    }
    // As a mouse does it: the first click, then the second press that makes it a double-click.
    static void doubleClickRow(QDialog& dialog, int row)
    {
        clickRow(dialog, row);
        QTest::mouseDClick(tree(dialog)->viewport(), Qt::LeftButton, {}, rowCentre(dialog, row));
    }

    // Answers the next message box by reading it and closing it.
    void readBox(ModalDriver& driver)
    {
        // The box's children are found by the names titleLabel and message; the message's text is
        // read from its plainText property.
        driver.answerWith([this](QDialog& box) {
            m_boxes.append({box.findChild<QLabel*>("titleLabel")->text(),
                            box.findChild<QWidget*>("message")->property("plainText").toString()});
            box.reject();
            return 0;
        });
    }

    // One install of the first browser through the real helper, a box read after it. The error box's
    // text.
    QString installThroughTheHelper()
    {
        // The real helper with the default timeout, so the error comes from its actual answer.
        FirefoxInstaller::setHelper(QStringLiteral(KEYSTEAD_TEST_QELVFIREFOX), FirefoxInstaller::DefaultTimeoutMs);
        auto dialog = openDialog();
        clickRow(*dialog, 0);
        ModalDriver driver;
        // Queued in the order the dialogs open: the wait dialog first, then the result box.
        leaveWait(driver);
        readBox(driver);
        // The click returns only after the wait and the box have been answered, so the records can
        // be checked right after.
        button(*dialog, "installButton")->click();
        EXPECT_EQ(m_boxes.size(), 1);
        // value(0) gives an empty Box when no box appeared, since a failed EXPECT does not stop
        // the method.
        EXPECT_EQ(m_boxes.value(0).title, "Error");
        return m_boxes.value(0).text;
    }

    // Answers the wait dialog of a helper run: records its text and leaves it at once; the dialog
    // then still waits for the helper's end.
    void leaveWait(ModalDriver& driver)
    {
        driver.answerWith([this](QDialog& wait) {
            // The wait dialog is a QWaitDialog; its message is the text shown while the helper
            // runs.
            m_waits.append(qobject_cast<QWaitDialog*>(&wait)->message());
            wait.reject();
            return 0;
        });
    }

    TestInstallation m_installation;
    ScopedEnvironment m_home;
    ScopedEnvironment m_configHome;
    QString m_hive;
    QWidget m_window;
    // Filled by readBox and leaveWait in the order the dialogs appeared; tests that run several
    // commands clear them between runs.
    QList<Box> m_boxes;
    QStringList m_waits;
};

} // namespace

TEST_F(FirefoxDialog, WithoutBrowsersItSaysSoAndOffersOnlyClose)
{
    // Nor a Firefox of the machine's packages.
    QDir().mkpath(scratch("bin"));
    // A PATH of one empty folder, so no browser installed on the machine running the tests is
    // found.
    const ScopedEnvironment path("PATH", scratch("bin").toUtf8());
    auto dialog = openDialog();
    // Page 0 of the stack holds the status label; page 1 holds the browser list, as the next test
    // checks.
    EXPECT_EQ(dialog->findChild<QStackedWidget*>("stackedWidget")->currentIndex(), 0);
    EXPECT_TRUE(dialog->findChild<QLabel*>("msgInformation")->isHidden());
    EXPECT_TRUE(dialog->findChild<QLabel*>("statusLabel")->isVisible());
    EXPECT_TRUE(dialog->findChild<QLabel*>("statusLabel")
                    ->text()
                    .startsWith("Unable to find any Firefox or Netscape browser."));
    EXPECT_FALSE(button(*dialog, "installButton")->isEnabled());
    EXPECT_FALSE(button(*dialog, "uninstallButton")->isEnabled());
    // The application icon is shown even when no browser is found.
    EXPECT_FALSE(dialog->findChild<QLabel*>("appIcon")->pixmap(Qt::ReturnByValue).isNull());

    button(*dialog, "cancelButton")->click();
    EXPECT_FALSE(dialog->isVisible());
    // The cancel button closes the dialog as rejected.
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

// Found in the order Netscape, Firefox, Mozilla; listed by display name. A click on an entry
// enables both commands.
TEST_F(FirefoxDialog, TheBrowsersAreListedByDisplayNameAndAClickEnablesTheCommands)
{
    // Netscape and Mozilla are written to the hive before Firefox, so the list's order below
    // cannot come from the writing order.
    registerBrowsers(productKeys("SOFTWARE\\Netscape\\Netscape", "7.2",
                                 stringValue("PathToExe", writeExecutable(scratch("ns/netscp")))) +
                     productKeys("SOFTWARE\\mozilla.org\\Mozilla", "1.7",
                                 stringValue("PathToExe", writeExecutable(scratch("suite/mozilla")))));
    registerFirefox();
    auto dialog = openDialog();
    QStringList names;
    for (int row = 0; row < tree(*dialog)->topLevelItemCount(); ++row) {
        names << tree(*dialog)->topLevelItem(row)->text(0);
    }
    // Sorted by display name: "Firefox 115.0" before "Mozilla 1.7" before "Netscape 7.2".
    EXPECT_EQ(names, (QStringList{"Firefox 115.0", "Mozilla 1.7", "Netscape 7.2"}));
    EXPECT_EQ(dialog->findChild<QStackedWidget*>("stackedWidget")->currentIndex(), 1);
    EXPECT_TRUE(dialog->findChild<QLabel*>("msgInformation")->isVisible());
    EXPECT_TRUE(tree(*dialog)->header()->isHidden());
    // No row is selected on opening, so both commands start disabled.
    EXPECT_FALSE(button(*dialog, "installButton")->isEnabled());
    EXPECT_FALSE(button(*dialog, "uninstallButton")->isEnabled());

    // Row 1 is Mozilla; a click on it enables both commands.
    clickRow(*dialog, 1);
    EXPECT_TRUE(button(*dialog, "installButton")->isEnabled());
    EXPECT_TRUE(button(*dialog, "uninstallButton")->isEnabled());
}

// A double-click installs at once: one request to the helper, which runs while the GUI thread goes
// on handling events (the helper answers only once the test, on that thread, lets it), then the
// success box.
TEST_F(FirefoxDialog, ADoubleClickInstallsWhileTheWindowStaysResponsive)
{
    const QString browser = registerFirefox();
    // The script appends its standard input, the request, to a file named requests, polls until a
    // file named go exists, then prints success, so the test decides when the helper answers.
    useHelper(QStringLiteral("cd \"$(dirname \"$0\")\"\ncat >> requests\n"
                             "while [ ! -e go ]; do sleep 0.05; done\nprintf 'SUCCEEDED: good'\n"));
    auto dialog = openDialog();
    ModalDriver driver;
    bool requestedDuringTheWait = false;
    // While the wait dialog is open, the requests file showing up proves the helper was started;
    // writing go then lets it answer.
    driver.answerWith([&](QDialog& wait) {
        m_waits.append(qobject_cast<QWaitDialog*>(&wait)->message());
        requestedDuringTheWait = waitUntil([&] { return QFileInfo::exists(scratch("helper/requests")); });
        writeFile(scratch("helper/go"), "");
        wait.reject();
        return 0;
    });
    readBox(driver);

    doubleClickRow(*dialog, 0);

    EXPECT_TRUE(requestedDuringTheWait);
    EXPECT_EQ(m_waits, QStringList{"Installing Tarnwick in Firefox 115.0..."});
    // The request is three lines: 1, the command name, and the executable path that
    // registerFirefox registered.
    EXPECT_EQ(TempDir::readFile(scratch("helper/requests")),
              "1\nDoInstallInBrowser\n" + browser.toUtf8() + "\n");
    ASSERT_EQ(m_boxes.size(), 1);
    EXPECT_EQ(m_boxes[0].title, "Information");
    EXPECT_EQ(m_boxes[0].text, "Success. Tarnwick has been sucessfully installed in Firefox 115.0");
    // Both queued answers were used: exactly one wait dialog and one box opened.
    EXPECT_EQ(driver.pendingAnswers(), 0);
    // A finished install leaves the dialog open.
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(FirefoxDialog, EachOutcomeHasItsBox)
{
    registerFirefox();
    // A case names the button to click, the helper script and its timeout, and the expected wait
    // text, box title and box text.
    struct Case
    {
        const char* name;
        const char* button;
        const char* script;
        int timeoutMs;
        QString wait;
        QString title;
        QString text;
    };
    // Install failures end in (0x80001017); a no-profile answer adds advice and the folder between
    // U+2066 and U+2069, and it leaves the folder line out when the answer names no folder. A
    // removal failure shows the text in parentheses as the reason only when a closing parenthesis
    // ends it, so "(unfinished" gives the plain failure. "exec sleep 600" with a 1000 ms timeout
    // gives the same box as a failure.
    const Case cases[] = {
        {"install fails", "installButton", "printf 'FAILED: Cannot install in browser: x'; exit 1", 10000,
         "Installing Tarnwick in Firefox 115.0...", "Error",
         "Failure. Tarnwick failed to install in Firefox 115.0 (0x80001017)"},
        {"install finds no profile", "installButton",
         "printf 'FAILED: Firefox has no profile yet: /home/m (1)/.config/mozilla/firefox'; exit 1", 10000,
         "Installing Tarnwick in Firefox 115.0...", "Error",
         "Failure. Tarnwick failed to install in Firefox 115.0 (0x80001017)\n\nFirefox 115.0 has no profile yet. "
         "Start it once, so that it makes one, then install again.\n\nFolder searched: \u2066/home/m (1)/.config/"
         "mozilla/firefox\u2069"},
        {"install finds no profile, the folder not named", "installButton",
         "printf 'FAILED: Firefox has no profile yet: '; exit 1", 10000, "Installing Tarnwick in Firefox 115.0...",
         "Error",
         "Failure. Tarnwick failed to install in Firefox 115.0 (0x80001017)\n\nFirefox 115.0 has no profile yet. "
         "Start it once, so that it makes one, then install again."},
        {"install hangs", "installButton", "exec sleep 600", 1000, "Installing Tarnwick in Firefox 115.0...",
         "Error", "Failure. Tarnwick failed to install in Firefox 115.0 (0x80001017)"},
        {"removal succeeds", "uninstallButton", "printf 'SUCCEEDED: good'", 10000,
         "Removing Tarnwick from Firefox 115.0...", "Information",
         "Success. Tarnwick has been sucessfully uninstalled from Firefox 115.0"},
        {"removal fails", "uninstallButton", "printf 'FAILED: DoUninstallFromBrowser failed'; exit 1", 10000,
         "Removing Tarnwick from Firefox 115.0...", "Error",
         "Failure. Tarnwick failed to uninstall from Firefox 115.0"},
        {"removal fails with the system's reason", "uninstallButton",
         "printf 'FAILED: DoUninstallFromBrowser failed (cannot write /p (1)/pkcs11.txt: Read-only file system)'; "
         "exit 1",
         10000, "Removing Tarnwick from Firefox 115.0...", "Error",
         "Failure. Tarnwick failed to uninstall from Firefox 115.0\n\n\u2066cannot write /p (1)/pkcs11.txt: "
         "Read-only file system\u2069"},
        {"removal fails with text after the message that is no reason", "uninstallButton",
         "printf 'FAILED: DoUninstallFromBrowser failed (unfinished'; exit 1", 10000,
         "Removing Tarnwick from Firefox 115.0...", "Error",
         "Failure. Tarnwick failed to uninstall from Firefox 115.0"},
        {"removal hangs", "uninstallButton", "exec sleep 600", 1000,
         "Removing Tarnwick from Firefox 115.0...", "Error",
         "Failure. Tarnwick failed to uninstall from Firefox 115.0"},
    };
    auto dialog = openDialog();
    // One selection serves every case, since the dialog stays open after each command.
    clickRow(*dialog, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        m_waits.clear();
        // Each case rewrites the same helper file with its own script and timeout.
        useHelper(QString::fromUtf8(c.script), c.timeoutMs);
        // A fresh driver per case, with a wait answer and a box answer queued in the order they
        // open.
        ModalDriver driver;
        leaveWait(driver);
        readBox(driver);
        button(*dialog, c.button)->click();
        EXPECT_EQ(m_waits, QStringList{c.wait});
        ASSERT_EQ(m_boxes.size(), 1);
        EXPECT_EQ(m_boxes[0].title, c.title);
        EXPECT_EQ(m_boxes[0].text, c.text);
        EXPECT_TRUE(dialog->isVisible());
    }
}

// A command without a chosen browser starts no helper.
TEST_F(FirefoxDialog, WithoutAChosenBrowserNothingIsStarted)
{
    registerFirefox();
    // The script leaves a file named started beside itself, so its absence proves the helper never
    // ran.
    useHelper(QStringLiteral("touch \"$(dirname \"$0\")/started\"; printf 'SUCCEEDED: good'"));
    auto dialog = openDialog();
    ModalDriver driver;
    readBox(driver);
    // The slot is called by name because with no row chosen the install button is disabled, and
    // click() on a disabled button does nothing.
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog.get(), "on_installButton_clicked"));
    ASSERT_EQ(m_boxes.size(), 1);
    EXPECT_EQ(m_boxes[0].text, "Failure. Browser was not found. Try to install Mozilla Firefox 32bits.");
    EXPECT_FALSE(QFileInfo::exists(scratch("helper/started")));
}

// A user who never started Firefox has no profile for the module: the real helper's answer makes
// the box say so and name the folder where Firefox would keep it (the older folder where it exists,
// else the configuration folder), as the log does; nothing is made in the user's home.
TEST_F(FirefoxDialog, WithoutAProfileTheFailureSaysWhatToDoAndWhere)
{
    registerFirefox();
    const QString failure = QStringLiteral("Failure. Tarnwick failed to install in Firefox 115.0 (0x80001017)\n\n"
                                           "Firefox 115.0 has no profile yet. Start it once, so that it makes one, "
                                           "then install again.\n\nFolder searched: ");
    // The first pass has no older folder, so the configuration folder is named; the second makes
    // home/.mozilla/firefox, which is then named.
    for (const QString& folder : {scratch("home/.config/mozilla/firefox"), scratch("home/.mozilla/firefox")}) {
        SCOPED_TRACE(folder.toStdString());
        if (folder.endsWith(".mozilla/firefox")) {
            // Only the older folder is made; the check at the end requires that home/.config never
            // exists.
            ASSERT_TRUE(QDir().mkpath(folder));
        }
        m_boxes.clear();
        // A new capture per pass, so each pass checks only its own log lines.
        KeysteadTest::LogCapture log;
        ASSERT_TRUE(log.ok());
        // The folder kept left to right inside an Arabic sentence too: a left-to-right isolate.
        EXPECT_EQ(installThroughTheHelper(), failure + QChar(0x2066) + folder + QChar(0x2069));
        EXPECT_TRUE(log.text().contains("no profile yet: " + folder.toUtf8())) << log.text().constData();
        // The log line quotes the folder after two spaces.
        EXPECT_TRUE(log.text().contains("Firefox has no profile in the folder where it keeps them:  \"" +
                                        folder.toUtf8() + '"'))
            << log.text().constData();
    }
    // The helper made neither the configuration folder nor a profiles.ini in the older one.
    EXPECT_FALSE(QFileInfo::exists(scratch("home/.config")));
    EXPECT_FALSE(QFileInfo::exists(scratch("home/.mozilla/firefox/profiles.ini")));
}

// The real helper registers the installation's token module in the default profile of the user's
// Firefox, and removes it again; NSS's own tool sees both. The profile lies where Firefox keeps it:
// in the configuration folder, in the older folder, or in the older one of both.
class FirefoxDialogProfiles : public FirefoxDialog, public ::testing::WithParamInterface<const char*>
{
};

// "configuration" puts the profile under .config/mozilla/firefox and "older" under
// .mozilla/firefox. "both" also writes one under .config as other, whose pkcs11.txt must stay byte
// for byte as it was.
TEST_P(FirefoxDialogProfiles, TheHelperInstallsAndRemovesTheModuleInTheProfile)
{
    registerFirefox();
    FirefoxInstaller::setHelper(QStringLiteral(KEYSTEAD_TEST_QELVFIREFOX),
                                FirefoxInstaller::DefaultTimeoutMs);
    const QString place = QString::fromLatin1(GetParam());
    // Writes a profiles.ini naming one relative default profile and makes an NSS database in that
    // profile's folder. Returns the folder, or an empty string when makeNssProfile fails.
    const auto writeProfile = [this](const QString& firefox) {
        writeFile(firefox + "/profiles.ini", "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default-esr\n"
                                             "IsRelative=1\nPath=k3ys7ead.default-esr\nDefault=1\n");
        const std::string folder = (firefox + "/k3ys7ead.default-esr").toStdString();
        return ffhelpertest::makeNssProfile(folder) ? folder : std::string();
    };
    std::string other;
    QByteArray untouched;
    if (place == "both") {
        other = writeProfile(scratch("home/.config/mozilla/firefox"));
        // The other profile's record file is saved before any install, to compare after install
        // and removal.
        untouched = TempDir::readFile(QString::fromStdString(other) + "/pkcs11.txt");
    }
    const std::string profile =
        writeProfile(scratch(place == "configuration" ? "home/.config/mozilla/firefox" : "home/.mozilla/firefox"));
    // An empty path means makeNssProfile failed, taken to mean certutil is missing, so the test is
    // skipped rather than failed.
    if (profile.empty() || (place == "both" && other.empty())) {
        GTEST_SKIP() << "certutil is not available";
    }
    const QString module = m_installation.pkcsModulePath();
    // True only when the profile's module list shows both the module's name and its library path.
    const auto listed = [&] {
        const std::string modules = ffhelpertest::listModules(profile);
        return modules.find("Tarnwick PKCS #11 Library") != std::string::npos &&
               modules.find("library name: " + module.toStdString()) != std::string::npos;
    };
    auto dialog = openDialog();
    clickRow(*dialog, 0);
    // Four answers for two commands: wait and box for the install, then wait and box for the
    // removal.
    ModalDriver driver;
    leaveWait(driver);
    readBox(driver);
    leaveWait(driver);
    readBox(driver);

    button(*dialog, "installButton")->click();
    ASSERT_EQ(m_boxes.size(), 1);
    EXPECT_EQ(m_boxes[0].text, "Success. Tarnwick has been sucessfully installed in Firefox 115.0");
    QStringList lines =
        QString::fromUtf8(TempDir::readFile(QString::fromStdString(profile) + "/pkcs11.txt")).split('\n');
    // Lines are trimmed so surrounding whitespace cannot spoil the exact match for "library=" and
    // the module path.
    for (QString& line : lines) {
        line = line.trimmed();
    }
    EXPECT_TRUE(lines.contains("library=" + module)) << qPrintable(lines.join('|'));
    EXPECT_TRUE(QFileInfo(module).isAbsolute());
    EXPECT_TRUE(listed());
    if (!other.empty()) {
        EXPECT_EQ(TempDir::readFile(QString::fromStdString(other) + "/pkcs11.txt"), untouched);
    }

    button(*dialog, "uninstallButton")->click();
    ASSERT_EQ(m_boxes.size(), 2);
    EXPECT_EQ(m_boxes[1].text, "Success. Tarnwick has been sucessfully uninstalled from Firefox 115.0");
    EXPECT_FALSE(listed());
    // The internal NSS module is still listed after removal, so only the Tarnwick entry was taken
    // out.
    EXPECT_NE(ffhelpertest::listModules(profile).find("NSS Internal PKCS #11 Module"), std::string::npos);
    if (!other.empty()) {
        EXPECT_EQ(TempDir::readFile(QString::fromStdString(other) + "/pkcs11.txt"), untouched);
    }
}

// Each instance is named after its parameter, for example
// Places/FirefoxDialogProfiles.TheHelperInstallsAndRemovesTheModuleInTheProfile/both.
INSTANTIATE_TEST_SUITE_P(Places, FirefoxDialogProfiles, ::testing::Values("configuration", "older", "both"),
                         [](const auto& info) { return std::string(info.param); });

// On a full disk the real helper cannot rewrite the profile's record file: the box gives the
// system's reason, and the file stays as it was.
TEST_F(FirefoxDialog, AFullDiskIsShownWithTheSystemsReason)
{
    // A small file system that the test can fill; where it cannot be had, the test is skipped with
    // the reason.
    KeysteadTest::SmallFileSystem disk;
    if (!disk.available()) {
        GTEST_SKIP() << KeysteadTest::SmallFileSystem::unavailableReason();
    }
    registerFirefox();
    const std::string profile = disk.filePath("k3ys7ead.default-esr");
    // IsRelative=0 with an absolute Path puts the profile on the small disk, while profiles.ini
    // stays in the home folder.
    writeFile(scratch("home/.mozilla/firefox/profiles.ini"),
              QByteArray("[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default-esr\nIsRelative=0\nPath=") +
                  profile.c_str() + "\nDefault=1\n");
    if (!ffhelpertest::makeNssProfile(profile)) {
        GTEST_SKIP() << "certutil is not available";
    }
    const QString records = QString::fromStdString(profile) + "/pkcs11.txt";
    // The record file as it was before the disk was filled, to compare after the failed install.
    const QByteArray before = TempDir::readFile(records);
    // The disk is filled only after the profile exists, so making it succeeded and only the
    // helper's rewrite fails.
    ASSERT_TRUE(disk.fill());
    // The system's reason, naming the record file, follows the install failure inside a
    // left-to-right isolate.
    EXPECT_EQ(installThroughTheHelper(), "Failure. Tarnwick failed to install in Firefox 115.0 (0x80001017)\n\n"
                                         "\u2066cannot write " + records + ": No space left on device\u2069");
    // The failed write left the record file as it was.
    EXPECT_EQ(TempDir::readFile(records), before);
}
