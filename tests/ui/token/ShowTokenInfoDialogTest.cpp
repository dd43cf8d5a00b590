// The token information dialog over the token module stand-in and the Java Card library stand-in,
// with a seeded machine registry; the saved report is compared with a golden text.
#include "ui/token/QShowTokenInfoDialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <csignal>
#include <cstring>
#include <functional>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "foundation/Configuration.h"
#include "foundation/Logger.h"
#include "middleware/jc/JcControl.h"
#include "vendorabi/VendorP11.h"
#include "tests/support/LanguageScope.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/PaintedText.h"
#include "tests/support/Pkcs11Tool.h"
#include "tests/support/StandInControl.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstallation.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/token/TokenDialogFixture.h"
#include "token/QJavaCardManager.h"
#include "token/QPKCSManager.h"
#include "token/SlotEventStatus.h"
#include "token/TokenFactsReader.h"

using KeysteadTest::ModalDriver;
using KeysteadTest::Pkcs11Tool;
using KeysteadTest::TempDir;
using KeysteadTest::TestInstallation;
using KeysteadTest::waitUntil;

namespace {

// The ATR the card in the demo reader answers with in open(); it also seeds the registry pattern
// in the report test.
const QByteArray CardAtr = QByteArray::fromHex("3B8F8001804F0CA000000306030001000000006A");
// Only this reader's card answers the ATR reader installed by open().
const char DemoReader[] = "Virtual Reader 0";

// A control function of the Java Card library stand-in, on the copy the manager loaded.
template <typename F>
F javaCardControl(const char* name)
{
    const QByteArray path = QFile::encodeName(TestInstallation::standInJavaCardLibrary());
    // RTLD_NOLOAD returns a handle only when the library is already loaded. The lookup therefore
    // reaches the copy the manager uses and never loads a second copy whose state the dialog would
    // not see. dlclose then drops the reference this dlopen added.
    void* handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD);
    void* symbol = handle ? ::dlsym(handle, name) : nullptr;
    if (handle) {
        ::dlclose(handle);
    }
    // A missing symbol fails the test and names the symbol.
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<F>(symbol);
}

// Sets slot 0's credential authId to tries left out of maxTries; locked and toBeChanged default to
// off. The ASSERT inside returns only from this helper.
void setPinState(CK_ULONG authId, CK_ULONG tries, CK_ULONG maxTries, int locked = 0, int toBeChanged = 0)
{
    using SetPinState = int (*)(CK_SLOT_ID, CK_ULONG, CK_ULONG, CK_ULONG, int, int);
    ASSERT_EQ(StandInControl::function<SetPinState>("simp11_set_pin_state")(0, authId, tries, maxTries, locked,
                                                                            toBeChanged),
              0);
}

// Writes length raw bytes as attribute type of slot 0's credential authId.
void setCredentialAttribute(CK_ULONG authId, CK_ATTRIBUTE_TYPE type, const void* value, size_t length)
{
    using SetAttribute = int (*)(CK_SLOT_ID, CK_ULONG, CK_ATTRIBUTE_TYPE, const void*, size_t);
    ASSERT_EQ(StandInControl::function<SetAttribute>("simp11_set_credential_attr")(0, authId, type, value, length),
              0);
}

// The rows as "name|value".
QStringList rows(QDialog& dialog)
{
    // Only top-level items count: column 0 is the name and column 1 the value.
    QStringList result;
    const auto* tree = dialog.findChild<QTreeWidget*>("informationTreeWidget");
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        result << tree->topLevelItem(row)->text(0) + QLatin1Char('|') + tree->topLevelItem(row)->text(1);
    }
    return result;
}

QStringList names(QDialog& dialog)
{
    QStringList result;
    for (const QString& row : rows(dialog)) {
        result << row.section(QLatin1Char('|'), 0, 0);
    }
    return result;
}

QString value(QDialog& dialog, const QString& name)
{
    for (const QString& row : rows(dialog)) {
        if (row.section(QLatin1Char('|'), 0, 0) == name) {
            // Taking the sections from 1 onward keeps everything after the first '|', so a value
            // containing '|' stays whole. The "<no row>" fallback never equals an expected value,
            // so a missing row shows up in the failure message.
            return row.section(QLatin1Char('|'), 1);
        }
    }
    return QStringLiteral("<no row>");
}

// Answers the next error box, keeping its text.
ModalDriver::Answer recordBox(QStringList* texts)
{
    // The box's message text is kept, then reject() makes result() 0, which is handed back to the
    // driver.
    return [texts](QDialog& box) {
        texts->append(box.findChild<QTextEdit*>("message")->toPlainText());
        box.reject();
        return box.result();
    };
}

// What iconv makes of a saved report: an independent reading of its encoding.
QString iconvText(const QString& path)
{
    QProcess iconv;
    // Decoding as UTF-16 lets iconv take the byte order from the file's leading mark,
    // independently of the dialog's own encoder. The comparisons that prepend a CR LF rely on that
    // mark not appearing in the output.
    iconv.start(QStringLiteral("iconv"), {"-f", "UTF-16", "-t", "UTF-8", path});
    // An iconv run that fails or outlasts 30 s gives empty or partial text, which then fails the
    // comparison.
    iconv.waitForFinished(30000);
    return QString::fromUtf8(iconv.readAllStandardOutput());
}

// A line of `pkcs11-tool --list-slots` for the slot's token ("serial num", "PIN min/max").
QString toolField(const QString& listing, CK_SLOT_ID slot, const QString& field)
{
    // Searching from "Slot N " finds the field in that slot's block first; if the heading is
    // missing, the whole listing is searched. The result is whatever follows the colon, trimmed.
    const int start = listing.indexOf(QStringLiteral("Slot %1 ").arg(slot));
    const QRegularExpression line(QRegularExpression::escape(field) + QStringLiteral("\\s*:\\s*(.*)"));
    const QRegularExpressionMatch match = line.match(listing, start < 0 ? 0 : start);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

class ShowTokenInfoDialogTest : public KeysteadTest::TokenDialogFixture
{
protected:
    void SetUp() override
    {
        TokenDialogFixture::SetUp();
        // The Java Card library is reset around every test, so versions, counters and settings
        // made by one test do not reach the next.
        javaCardControl<decltype(&simjc_reset)>("simjc_reset")();
        // The parent is sized to 900 by 700 before any dialog is opened over it.
        m_parent.resize(900, 700);
    }

    void TearDown() override
    {
        javaCardControl<decltype(&simjc_reset)>("simjc_reset")();
        TokenDialogFixture::TearDown();
    }

    // The dialog for the slot, with the card in the demo reader answering with its ATR, shown once
    // the facts have come back.
    std::unique_ptr<QShowTokenInfoDialog> open(CK_SLOT_ID slot, bool cardAnswers = true)
    {
        auto dialog = std::make_unique<QShowTokenInfoDialog>(&m_manager, &m_javaCard, slot, &m_parent);
        // The ATR reader returns 1 for any other reader, or for every reader when cardAnswers is
        // false, and returns 0 with CardAtr otherwise.
        dialog->setAtrReader([cardAnswers](const QString& reader, QByteArray& atr) {
            if (!cardAnswers || reader != QLatin1String(DemoReader)) {
                return 1;
            }
            atr = CardAtr;
            return 0;
        });
        dialog->show();
        auto* save = dialog->findChild<QPushButton*>("saveButton");
        // An enabled save button is taken as the sign that reading has finished. After 30 s the
        // expectation fails, but the dialog is still returned.
        EXPECT_TRUE(waitUntil([save] { return save->isEnabled(); }, 30000));
        return dialog;
    }

    void appendToMachineHive(const QByteArray& text)
    {
        // The machine hive is a text file in the directory named by KEYSTEAD_REGISTRY_DIR. The
        // surrounding newlines keep an appended section apart from whatever ends the file.
        QFile hive(qEnvironmentVariable("KEYSTEAD_REGISTRY_DIR") + QStringLiteral("/HKEY_LOCAL_MACHINE.reg"));
        ASSERT_TRUE(hive.open(QIODevice::Append));
        hive.write("\n" + text + "\n");
    }

    // Saves the report under the name in the folder; the error boxes' texts go to `boxes`.
    void save(QShowTokenInfoDialog& dialog, const QString& folder, const QString& name, QStringList* boxes = nullptr)
    {
        ModalDriver driver;
        // Answers are queued in order: the file chooser gets folder and name, then any error box
        // is recorded into boxes. When no list is given, the texts go into a local list that is
        // discarded.
        driver.answerWith(ModalDriver::chooseFile(folder, name));
        QStringList ignored;
        driver.answerWith(recordBox(boxes != nullptr ? boxes : &ignored));
        dialog.findChild<QPushButton*>("saveButton")->click();
    }

};

} // namespace

// Everything the dialog knows of a token, saved as the report for support: UTF-16 with its mark,
// CR LF, compared with the golden text; the serial number and PIN limits are pkcs11-tool's.
TEST_F(ShowTokenInfoDialogTest, ShowsTheFactsOfATokenAndSavesThemAsTheReport)
{
    using SetModel = int (*)(CK_SLOT_ID, const char*);
    // Read as hex pairs 12 34 56 and so on, the second byte 0x34 matches Demo Card A's masked
    // model. Demo Card B needs 0x99 in the third byte, where 0x56 stands, so only A matches.
    ASSERT_EQ(StandInControl::function<SetModel>("simp11_set_model")(0, "12345678ABCDEFC0"), 0);
    // The maker's card models: the first selects "34" at the model's third and fourth characters.
    appendToMachineHive("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Brondel\\Tarnwick\\2.0\\Cards\\Demo Card A]\n"
                        "\"Mask\"=hex:00,ff\n\"Model\"=hex:00,34\n\n"
                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Brondel\\Tarnwick\\2.0\\Cards\\Demo Card B]\n"
                        "\"Mask\"=hex:00,00,ff\n\"Model\"=hex:00,00,99\n");
    // A registered card whose mask leaves out the ATR's last byte.
    QByteArray pattern = CardAtr;
    // The pattern is the ATR with its last byte zeroed, and the mask is 0xFF everywhere but that
    // byte. The card's ATR therefore matches under the mask whatever its last byte is.
    pattern[pattern.size() - 1] = 0;
    QByteArray mask(CardAtr.size(), char(0xFF));
    mask[mask.size() - 1] = 0;
    // toHex(',') writes the bytes in the comma-separated form that the hive's hex: values use.
    appendToMachineHive("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Cryptography\\Calais\\SmartCards\\"
                        "Demo Smart Card]\n\"ATR\"=hex:" +
                        pattern.toHex(',') + "\n\"ATRMask\"=hex:" + mask.toHex(',') +
                        "\n\"Crypto Provider\"=\"Tarnwick Demo CSP\"\n");
    const unsigned char version[4] = {2, 1, 0, 7};
    ASSERT_EQ(javaCardControl<decltype(&simjc_set_applet_version)>("simjc_set_applet_version")(DemoReader, version),
              0);
    ASSERT_EQ(javaCardControl<decltype(&simjc_set_recycle)>("simjc_set_recycle")(DemoReader, 3, 10), 0);
    const unsigned char secureMessaging[] = {0x03, 0x04, 0x00, 0x00, 0x00, 0x06};
    ASSERT_EQ(javaCardControl<decltype(&simjc_set_secure_messaging)>("simjc_set_secure_messaging")(
                  DemoReader, secureMessaging, sizeof secureMessaging),
              0);
    // The user PIN has 2 tries left out of 3.
    setPinState(vendorp11::CKAID_USER_PIN, 2, 3);
    const CK_ULONG timeout = 300;
    // The time-out goes in as the raw bytes of a CK_ULONG, and the last change as 8 characters
    // without a terminator.
    setCredentialAttribute(vendorp11::CKAID_USER_PIN, vendorp11::CKA_AUTH_TIMEOUT, &timeout, sizeof timeout);
    setCredentialAttribute(vendorp11::CKAID_USER_PIN, vendorp11::CKA_AUTH_LAST_CHANGE, "20240102", 8);

    auto dialog = open(0);
    // The spy starts after open(), so only the save's status message is counted.
    QSignalSpy status(dialog.get(), &QShowTokenInfoDialog::updateMainStatus);
    TempDir folder;
    save(*dialog, folder.path(), "report");
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.at(0).at(0).toString(), "The file was saved sucessfully");
    const QByteArray bytes = TempDir::readFile(folder.filePath("report.txt"));
    // FF FE is the little-endian UTF-16 byte-order mark.
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE")) << bytes.left(4).toHex().toStdString();
    const QString report = iconvText(folder.filePath("report.txt"));
    // The saved report is the copy-all text with one CR LF in front.
    EXPECT_EQ(report, QStringLiteral("\r\n") + dialog->allInfoToText());

    QString expected = QString::fromUtf8(TempDir::readFile(QStringLiteral(KEYSTEAD_TOKEN_DIALOG_DATA) +
                                                           QStringLiteral("/token-information-report.txt")));
    // The golden file is kept with LF endings and turned into the report's CR LF. <days> is filled
    // with the days from the stored last-change date to today, so the expectation keeps matching
    // as time passes.
    expected.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    expected.replace(QStringLiteral("<days>"), QString::number(QDate(2024, 1, 2).daysTo(QDate::currentDate())));
    const QString why = Pkcs11Tool::unavailable();
    // Without pkcs11-tool, the serial number and PIN limits are copied from the dialog's own rows.
    // Only the rest of the report is then checked before the test is skipped.
    if (!why.isEmpty()) {
        // The fields pkcs11-tool would give are taken as shown.
        expected.replace(QStringLiteral("<serial>"), value(*dialog, "Token Serial Number"));
        // The PIN Length value names the maximum before the minimum, so capture 1 fills <max> and
        // capture 2 fills <min>.
        const QRegularExpression limits(QStringLiteral("Maximum (\\d+) bytes, Minimum (\\d+) bytes"));
        const QRegularExpressionMatch shown = limits.match(value(*dialog, "PIN Length"));
        expected.replace(QStringLiteral("<max>"), shown.captured(1)).replace(QStringLiteral("<min>"), shown.captured(2));
        EXPECT_EQ(report, expected);
        GTEST_SKIP() << why.toStdString();
    }
    // The dialog and the module are released before pkcs11-tool opens the tokens in its own
    // process.
    dialog.reset();
    m_manager.finalize();
    bool ok = false;
    const QString listing = Pkcs11Tool::run({"--list-slots"}, &ok);
    ASSERT_TRUE(ok) << listing.toStdString();
    // The tool prints "min/max", so the first part is the minimum.
    const QStringList pinLimits = toolField(listing, 0, "pin min/max").split(QLatin1Char('/'));
    ASSERT_EQ(pinLimits.size(), 2) << listing.toStdString();
    expected.replace(QStringLiteral("<serial>"), toolField(listing, 0, "serial num"));
    expected.replace(QStringLiteral("<min>"), pinLimits[0]).replace(QStringLiteral("<max>"), pinLimits[1]);
    EXPECT_EQ(report, expected);
}

// Which rows a token gets depends on what it is and what could be read.
TEST_F(ShowTokenInfoDialogTest, RowsFollowWhatTheTokenIsAndWhatCouldBeRead)
{
    // The last seven rows of an initialised token, in this order.
    const QStringList initialisedTail = {"PIN Status", "PIN Length", "PIN Timeout", "PUK Status",
                                         "PIN Retries (Left/Maximum)", "Public Memory", "Private Memory"};
    {
        SCOPED_TRACE("a blank token: no card rows, nothing of PINs");
        auto dialog = open(1);
        EXPECT_EQ(value(*dialog, "Token Label"), "Blank Token");
        const QStringList shown = names(*dialog);
        // A blank token gets none of the card or PIN rows.
        for (const char* absent : {"ATR", "Recycle Count", "Secure Messaging Enable", "PIN Status", "Public Memory"}) {
            EXPECT_FALSE(shown.contains(absent)) << absent;
        }
        // The applet answered, so its version is shown.
        EXPECT_EQ(value(*dialog, "Applet Version"), "1.0.0.0");
        // For a blank token, the applet version closes the list.
        EXPECT_EQ(shown.last(), "Applet Version");
    }
    {
        SCOPED_TRACE("no card in the reader: no ATR, no registration; the demo token's stored date is none");
        // With cardAnswers false the ATR reader fails, so both the ATR row and the registry card
        // type are missing.
        auto dialog = open(0, false);
        const QStringList shown = names(*dialog);
        EXPECT_FALSE(shown.contains("ATR"));
        EXPECT_FALSE(shown.contains("Registry Card Type"));
        EXPECT_FALSE(shown.contains("Last Pin Change"));
        EXPECT_EQ(shown.mid(shown.indexOf("PIN Status")), initialisedTail);
        // With no time-out stored the value reads "disabled", unlike the "unknown" below where the
        // attribute could not be read.
        EXPECT_EQ(value(*dialog, "PIN Timeout"), "disabled");
        EXPECT_EQ(value(*dialog, "Recycle Count"), "Used 0 / Maximum 9");
        EXPECT_EQ(value(*dialog, "Secure Messaging Enable"), "No");
        // SoftHSM2 does not tell its memory.
        EXPECT_EQ(value(*dialog, "Public Memory"), "not available");
    }
    {
        SCOPED_TRACE("a Java Card library older than version 8");
        // Version 7 is below the 8 that the card rows need: the ATR stays, while recycle count and
        // secure messaging go, and the log holds two errors quoting the version. The version is
        // put back to 8 for the blocks that follow.
        javaCardControl<decltype(&simjc_set_version)>("simjc_set_version")(7);
        auto dialog = open(0);
        const QStringList shown = names(*dialog);
        EXPECT_TRUE(shown.contains("ATR"));
        EXPECT_FALSE(shown.contains("Recycle Count"));
        EXPECT_FALSE(shown.contains("Secure Messaging Enable"));
        EXPECT_EQ(logText().count("[ERROR]") , 2) << logText().toStdString();
        EXPECT_EQ(logText().count("The version of javacard is minor than 8. Version is 7"), 2);
        javaCardControl<decltype(&simjc_set_version)>("simjc_set_version")(8);
    }
    {
        SCOPED_TRACE("a time-out the token does not give is unknown, not off");
        // The injected CKR_ATTRIBUTE_TYPE_INVALID leaves the time-out "unknown", while the retries
        // are still read, here the full 3 of 3.
        StandInControl::inject("C_GetAttributeValue", CKR_ATTRIBUTE_TYPE_INVALID, 1);
        auto dialog = open(0);
        EXPECT_EQ(value(*dialog, "PIN Timeout"), "unknown");
        EXPECT_EQ(value(*dialog, "PIN Retries (Left/Maximum)"), "3 / 3");
    }
    {
        SCOPED_TRACE("no session for the PIN's credential");
        ModalDriver driver;
        QStringList boxes;
        driver.answerWith(recordBox(&boxes));
        // A failing C_OpenSession costs the rows that need the PIN's session. The box reports it,
        // the time-out is unknown and the retries row is gone, yet the PIN status is still shown.
        StandInControl::inject("C_OpenSession", CKR_DEVICE_ERROR, 1);
        auto dialog = open(0);
        EXPECT_EQ(boxes, QStringList{"Unable to contact token."});
        EXPECT_EQ(value(*dialog, "PIN Timeout"), "unknown");
        EXPECT_FALSE(names(*dialog).contains("PIN Retries (Left/Maximum)"));
        EXPECT_EQ(value(*dialog, "PIN Status"), "PIN OK");
    }
}

TEST_F(ShowTokenInfoDialogTest, ASlotWithoutATokenGivesAnEmptyListAndAnEmptyReport)
{
    ModalDriver driver;
    QStringList boxes;
    driver.answerWith(recordBox(&boxes));
    // Slot 2 gives no facts: a box reports it and the list stays empty.
    auto dialog = open(2);
    EXPECT_EQ(boxes, QStringList{"Unable to contact token."});
    EXPECT_TRUE(rows(*dialog).isEmpty());

    auto* tree = dialog->findChild<QTreeWidget*>("informationTreeWidget");
    const QList<QAction*> actions = tree->actions();
    // The tree offers exactly Copy and Copy all, through its context menu.
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(tree->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_FALSE(actions[0]->isEnabled()) << "Copy without a row";
    QApplication::clipboard()->setText("before");
    QSignalSpy status(dialog.get(), &QShowTokenInfoDialog::updateMainStatus);
    // Copy all on an empty list still replaces the clipboard, with empty text, and still reports
    // success.
    actions[1]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QString());
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.at(0).at(0).toString(), "The entire information was copied.");

    TempDir folder;
    save(*dialog, folder.path(), "empty.TXT");
    // An empty report is just the UTF-16 mark and the leading CR LF: FF FE, 0D 00, 0A 00. A name
    // already ending in .TXT gets no second extension, whereas "report" in the first test became
    // report.txt.
    EXPECT_EQ(TempDir::readFile(folder.filePath("empty.TXT")), QByteArray("\xFF\xFE\r\0\n\0", 6));
}

// The report holds any script whole: a token label (and, in Arabic, every row name) that Latin-1
// cannot hold.
TEST_F(ShowTokenInfoDialogTest, TextOutsideLatin1IsSavedWhole)
{
    const QString label = QString::fromUtf8("\xCE\xA9 \xD8\xA8\xD8\xB7\xD8\xA7\xD9\x82\xD8\xA9");
    // Slot 1 is initialised with the SO PIN and the label; 0 is CKR_OK.
    ASSERT_EQ(m_manager.initToken(1, QString::fromLatin1(SoftHsmFixture::soPin()), label), 0u);
    auto dialog = open(1);
    EXPECT_EQ(value(*dialog, "Token Label"), label);
    TempDir folder;
    save(*dialog, folder.path(), "report.txt");
    const QString saved = iconvText(folder.filePath("report.txt"));
    // The label's row comes first, right after the leading CR LF, and must survive the UTF-16
    // round trip character for character.
    EXPECT_TRUE(saved.startsWith(QStringLiteral("\r\n[Token Label]: ") + label + QStringLiteral("\r\n")))
        << saved.toStdString();
}

// The list keeps a look of its own, larger than the certificate viewers' trees and with tool tips
// from shorter values on: its value column is narrower.
TEST_F(ShowTokenInfoDialogTest, TheListHasItsOwnLook)
{
    auto dialog = open(0);
    // The name column must take the colour configured as Theme/PRIMARY_FONTCOLOR.
    const QColor primary(getConfigurationValue(QStringLiteral("Theme/PRIMARY_FONTCOLOR")));
    const auto* tree = dialog->findChild<QTreeWidget*>("informationTreeWidget");
    ASSERT_GT(tree->topLevelItemCount(), 0);
    bool longValueSeen = false;
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = tree->topLevelItem(row);
        SCOPED_TRACE(item->text(0).toStdString());
        // Both columns use 15-pixel fonts, bold for names only.
        EXPECT_EQ(item->font(0).pixelSize(), 15);
        EXPECT_TRUE(item->font(0).bold());
        EXPECT_EQ(item->font(1).pixelSize(), 15);
        EXPECT_FALSE(item->font(1).bold());
        EXPECT_EQ(item->foreground(0).color(), primary);
        // Names get a tool tip above 35 characters and values above 45; shorter text has an empty
        // tool tip.
        EXPECT_EQ(item->toolTip(0), item->text(0).size() > 35 ? item->text(0) : QString());
        EXPECT_EQ(item->toolTip(1), item->text(1).size() > 45 ? item->text(1) : QString());
        // The band of 46 to 65 characters makes sure at least one value with a tool tip was
        // actually checked.
        longValueSeen = longValueSeen || (item->text(1).size() > 45 && item->text(1).size() <= 65);
    }
    // The ATR's 59 characters: a tool tip here, none in a certificate viewer.
    EXPECT_TRUE(longValueSeen);
}

TEST_F(ShowTokenInfoDialogTest, PinAndPukStatesAreNamedFirstMatchFirst)
{
    using vendorp11::CKAID_SO_PIN;
    using vendorp11::CKAID_USER_PIN;
    struct Row
    {
        const char* what;
        std::function<void()> prepare;
        QString pin;
        QString puk;
    };
    const unsigned char on = 1;
    const Row table[] = {
        {"nothing wrong", [] {}, "PIN OK", "PUK OK"},
        {"a wrong PIN", [] { setPinState(CKAID_USER_PIN, 2, 3); }, "PIN has been entered incorrectly at least once",
         "PUK OK"},
        {"one PIN try left", [] { setPinState(CKAID_USER_PIN, 1, 3); },
         "One final attempt left to enter the PIN correctly", "PUK OK"},
        {"PIN locked", [] { setPinState(CKAID_USER_PIN, 0, 3, 1); }, "PIN LOCKED", "PUK OK"},
        {"transport PIN", [] { setPinState(CKAID_USER_PIN, 3, 3, 0, 1); },
         "PIN is still set to transport value and must be changed", "PUK OK"},
        {"a wrong PUK", [] { setPinState(CKAID_SO_PIN, 9, 10); }, "PIN OK",
         "PUK has been entered incorrectly at least once"},
        {"PUK locked", [] { setPinState(CKAID_SO_PIN, 0, 10, 1); }, "PIN OK", "PUK LOCKED"},
        {"PUK locked and on its final try",
         [&on] {
             // The final-try flag is set on a PUK that is also locked, and the expected text shows
             // the final-try state is named before the lock.
             setPinState(CKAID_SO_PIN, 0, 10, 1);
             setCredentialAttribute(CKAID_SO_PIN, vendorp11::CKA_AUTH_FINAL_TRY, &on, 1);
         },
         "PIN OK", "One final attempt left to enter the PUK correctly"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        // Each row starts from full tries, user PIN 3 of 3 and SO PIN 10 of 10, so no earlier
        // row's state leaks in. One try left of 3 names the final attempt, while two of 3 only
        // reports a wrong entry.
        setPinState(CKAID_USER_PIN, 3, 3);
        setPinState(CKAID_SO_PIN, 10, 10);
        row.prepare();
        auto dialog = open(0);
        EXPECT_EQ(value(*dialog, "PIN Status"), row.pin);
        EXPECT_EQ(value(*dialog, "PUK Status"), row.puk);
    }
}

// Every name and value painted whole inside the list, in each language under the style sheet: the
// ATR, the PUK's state after a wrong PUK and the PIN tries' name, which are longer than a fixed
// column in Portuguese, go on to further lines.
TEST_F(ShowTokenInfoDialogTest, EveryNameAndValueIsPaintedWholeInEveryLanguage)
{
    // A wrong PUK brings up the long PUK status text, which must fit in every language.
    setPinState(vendorp11::CKAID_SO_PIN, 9, 10);
    for (const char* language : {"en", "ar", "br", "pt"}) {
        SCOPED_TRACE(language);
        const KeysteadTest::LanguageScope speaking(language);
        ASSERT_TRUE(speaking.loaded());
        {
            auto dialog = open(0);
            // Two rounds of event processing let queued layout and paint events run before the
            // cells are measured.
            QApplication::processEvents();
            QApplication::processEvents();
            auto* tree = dialog->findChild<QTreeWidget*>("informationTreeWidget");
            // At least 14 rows must be present, so a short list cannot pass the check.
            EXPECT_GE(tree->topLevelItemCount(), 14);
            const QStringList cut = KeysteadTest::cellsNotShownWhole(*tree);
            EXPECT_TRUE(cut.isEmpty()) << qPrintable(cut.join(QLatin1Char('\n')));
        }
    }
}

TEST(TokenMemory, FiguresAreShownAsTheTokenReportsThem)
{
    struct Row
    {
        CK_ULONG total;
        CK_ULONG free;
        QString text;
    };
    const Row table[] = {
        {65535, 1000, "Total >= 64K bytes / 1000 free bytes / 64535 used bytes"},
        {32768, 0, "Total >= 32K bytes / 0 free bytes / 32768 used bytes"},
        {CK_UNAVAILABLE_INFORMATION, CK_UNAVAILABLE_INFORMATION, "not available"},
        {65535, CK_UNAVAILABLE_INFORMATION, "not available"},
        // More free than there is: the token's figures say nothing.
        {1000, 2000, "not available"},
    };
    for (const Row& row : table) {
        // Used bytes are total minus free, for example 65535 - 1000 = 64535. If either figure is
        // unavailable, the text is "not available".
        EXPECT_EQ(QShowTokenInfoDialog::memoryText(row.total, row.free), row.text) << row.total << " " << row.free;
    }
}

// Each mask byte is ANDed with the model read as hex pairs and compared with the Model byte. Mask
// 0f0f turns 0x12, 0x34 into 02 04, matching Model 0204. In the last-match row, A matches 0x12, B
// needs 0x99 and fails, and C matches 0x34, so C is returned. A 17-byte mask reaches past the
// 16-character model, and a 3-byte mask reaches past the 2-byte Model; either gives no match, and
// the raw model comes back.
TEST(TokenModelName, TheMaskSelectsModelCharactersAndTheLastMatchWins)
{
    CK_TOKEN_INFO info = {};
    const char model[] = "1234ABCD5678EFC0";
    // The 16 characters fill the fixed-width model field exactly, with no terminator, as
    // CK_TOKEN_INFO keeps its text.
    std::memcpy(info.model, model, sizeof info.model);
    const auto card = [](const char* name, const char* maskHex, const char* modelHex) {
        return SmartCardInfo{QString::fromLatin1(name), QByteArray::fromHex(maskHex), QByteArray::fromHex(modelHex),
                             QString()};
    };
    struct Row
    {
        const char* what;
        QVector<SmartCardInfo> models;
        QString name;
    };
    const Row table[] = {
        {"the first two bytes", {card("A", "ffff", "1234")}, "A"},
        {"letters in any case", {card("A", "0000ffff", "0000abcd")}, "A"},
        {"single positions", {card("A", "0f0f", "0204")}, "A"},
        {"no match", {card("A", "ffff", "1235")}, "1234ABCD5678EFC0"},
        {"the last match wins", {card("A", "ff", "12"), card("B", "ff00", "9900"), card("C", "00ff", "0034")}, "C"},
        {"a position beyond the model field", {card("A", "000000000000000000000000000000000f", "1234")},
         "1234ABCD5678EFC0"},
        {"a position beyond the Model value", {card("A", "ffffff", "1234")}, "1234ABCD5678EFC0"},
        {"a mask that selects nothing", {card("A", "", "")}, "1234ABCD5678EFC0"},
        {"no models", {}, "1234ABCD5678EFC0"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(TokenFactsReader::modelName(info, row.models), row.name);
    }
}

TEST_F(ShowTokenInfoDialogTest, CopiesAndSlotEvents)
{
    auto dialog = open(0);
    auto* tree = dialog->findChild<QTreeWidget*>("informationTreeWidget");
    // Copy works on the current item, here the first row.
    tree->setCurrentItem(tree->topLevelItem(0));
    QSignalSpy status(dialog.get(), &QShowTokenInfoDialog::updateMainStatus);
    const QList<QAction*> actions = tree->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "&Copy");
    EXPECT_EQ(actions[1]->text(), "&Copy all");
    ASSERT_TRUE(actions[0]->isEnabled());
    actions[0]->trigger();
    // A copied row reads "[name]: value".
    EXPECT_EQ(QApplication::clipboard()->text(), "[Token Label]: Demo Token");
    actions[1]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), dialog->allInfoToText());
    EXPECT_TRUE(dialog->allInfoToText().startsWith("[Token Label]: Demo Token\r\n[Token Serial Number]: "));
    ASSERT_EQ(status.count(), 2);
    EXPECT_EQ(status.at(0).at(0).toString(), "The information was copied.");
    EXPECT_EQ(status.at(1).at(0).toString(), "The entire information was copied.");

    QSignalSpy finished(dialog.get(), &QDialog::finished);
    // An event for another slot is ignored. Any event on the dialog's own slot, even
    // SlotTokenPresent, ends the dialog with 0.
    m_manager.notifySlotsChanged(1, SlotTokenInserted);
    EXPECT_EQ(finished.count(), 0);
    m_manager.notifySlotsChanged(0, SlotTokenPresent);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);

    // An event while the facts are still being read ends the dialog too; the read is waited for.
    StandInControl::clearLog();
    auto reading = std::make_unique<QShowTokenInfoDialog>(&m_manager, &m_javaCard, 0, &m_parent);
    // The constructor must make no calls into the module.
    EXPECT_TRUE(StandInControl::callLog().empty()) << "the dialog read the token while it was being made";
    QSignalSpy ended(reading.get(), &QDialog::finished);
    reading->show();
    QCoreApplication::processEvents();
    m_manager.notifySlotsChanged(0, SlotTokenRemoved);
    EXPECT_EQ(ended.count(), 1);
    reading.reset();

    // Ended before it was run: exec() gives 0 without showing it.
    QShowTokenInfoDialog early(&m_manager, &m_javaCard, 0, &m_parent);
    // An event before exec() has already ended the dialog, so exec() returns 0 at once and the
    // dialog never appears.
    m_manager.notifySlotsChanged(0, SlotTokenRemoved);
    EXPECT_EQ(early.exec(), 0);
    EXPECT_FALSE(early.isVisible());
}

// The report replaces a file only when it is written whole; a failed save says why and keeps the
// old file and the dialog.
TEST_F(ShowTokenInfoDialogTest, AFailedSaveKeepsTheOldFile)
{
    auto dialog = open(0);
    TempDir folder;
    const QString path = folder.writeFile("report.txt", "the old report");
    // Logging goes on in this process; nothing may be written past the limit meanwhile.
    closeLogger();
    // Reopening the logger with LogOff keeps it from writing while the size limit is in force.
    initLogger(ModeBasic, LogOff, LogInfo, QString());
    rlimit saved = {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. Ignoring it turns
    // the over-long write into a failed write that the dialog must report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 64 bytes is too small for the report, so the write fails part-way.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QStringList boxes;
    save(*dialog, folder.path(), "report.txt", &boxes);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_EQ(boxes.size(), 1);
    // The box gives an error code and the full target path.
    EXPECT_TRUE(boxes[0].startsWith("Failed to save. (0x")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(path)) << boxes[0].toStdString();
    EXPECT_EQ(TempDir::readFile(path), QByteArray("the old report"));
    // Listing hidden files too shows that no partial or temporary file was left beside the old
    // report.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"report.txt"});
    EXPECT_TRUE(dialog->isVisible());

    // A cancelled chooser writes nothing; a whole report replaces the old one.
    {
        ModalDriver driver;
        dialog->findChild<QPushButton*>("saveButton")->click();
    }
    EXPECT_EQ(TempDir::readFile(path), QByteArray("the old report"));
    save(*dialog, folder.path(), "report.txt");
    // A whole save replaces the old text with the same layout as in the first test.
    EXPECT_EQ(iconvText(path), QStringLiteral("\r\n") + dialog->allInfoToText());
}
