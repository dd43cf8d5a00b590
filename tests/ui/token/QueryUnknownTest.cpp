/*
 * Checks the dialog that registers an unrecognised card by copying a known card's profile. It
 * reads the card's ATR through a reader function on another thread and lists the named known
 * profiles. It then either applies the copy to the machine hive, as a profile under the card key
 * plus a smart-card entry, or saves the same settings as a registry file. The hive is a file: seed
 * appends text to it, and registryState and storedKey read it back normalised, so results compare
 * as text. The Refusing backend fails chosen registry calls by name, and ModalDriver answers each
 * queued modal in order.
 */
#include "ui/token/QueryUnknown.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>

#include "foundation/Configuration.h"
#include "foundation/Regwrapper.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryHive.h"
#include "tests/support/KillPoints.h"
#include "tests/support/LanguageScope.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/PaintedText.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstallation.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/token/TokenDialogFixture.h"
#include "token/QPKCSManager.h"
#include "ui/framework/QKSUBalloonTip.h"
#include "ui/token/PutOnlyData.h"

using KeysteadTest::KillPoints;
using KeysteadTest::ModalDriver;
using KeysteadTest::TempDir;
using KeysteadTest::TestInstallation;
using KeysteadTest::TokenDialogFixture;
using KeysteadTest::waitUntil;

namespace {

// The card being registered: it fills the read-only key field and names the new profile key under
// the profile path.
const QString CardKey = QStringLiteral("47905040479181023100835800116891");
// What the fake reader returns; its five bytes become the entry's ATR, with a mask of one 0xff per
// byte.
const QByteArray Atr = QByteArray::fromHex("3b02145000");
// Where known card profiles live; each subkey is one card key, and its Name value is what the list
// offers.
const char ProfileKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Brondel\\Tarnwick\\2.0\\Java Card\\Cards";
const char SmartCards[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards";

// Comma-separated hexadecimal bytes first, first + 1, ... for a registry file.
QString hexBytes(int count, int first)
{
    QStringList bytes;
    for (int i = 0; i < count; ++i) {
        bytes << QStringLiteral("%1").arg((first + i) & 0xFF, 2, 16, QLatin1Char('0'));
    }
    return bytes.join(QLatin1Char(','));
}

// A known card with every kind of value: keys, one too long to be read ("MAC key"), the card's
// instance data, signatures with the second one missing, numbers (one stored as two bytes), paths
// with the first numbered one missing, a case-sensitive Unix path and a value the profile does not
// know.
QString knownProfile()
{
    // Each key is 16 bytes except the MAC key, which is 24 and is the one the copy leaves out; the
    // gaps in the numbered values are AppletSignature2 and AppletPath1.
    return QStringLiteral("[%1\\0011223344]\n"
                          "\"Name\"=\"Known Card\"\n"
                          "\"AE key\"=hex:%2\n"
                          "\"MAC key\"=hex:%3\n"
                          "\"KEK key\"=hex:%4\n"
                          "\"Master key\"=hex:%5\n"
                          "\"CAinst\"=hex:%6\n"
                          "\"AppletSignature\"=hex:%7\n"
                          "\"AppletSignature1\"=hex:%8\n"
                          "\"AppletSignature3\"=hex:%9\n")
               .arg(QLatin1String(ProfileKey), hexBytes(16, 0x00), hexBytes(24, 0x10), hexBytes(16, 0x20),
                    hexBytes(16, 0x30), hexBytes(40, 0x40), hexBytes(128, 0x00), hexBytes(128, 0x80),
                    hexBytes(128, 0x11)) +
           QStringLiteral("\"Key-set signature\"=hex:%1\n"
                          "\"Diversification\"=dword:00000001\n"
                          "\"Key set version\"=dword:000000ff\n"
                          "\"Chip type\"=hex:01,02\n"
                          "\"AppletType9\"=dword:00000009\n"
                          "\"AppletPath\"=\"C:\\\\Program Files\\\\x\"\n"
                          "\"AppletPath2\"=\"C:\\\\Applets\\\\\\\"two\\\".cap\"\n"
                          "\"UNIXAppletPath\"=\"/usr/lib/Brondel/Applet.cap\"\n"
                          "\"Unrelated\"=\"not copied\"\n")
               .arg(hexBytes(128, 0x22));
}

// The new card's profile as the registry stores it: the known card's values that can be read, in
// the copy's order, with types and bytes as read, and the new name.
const char StoredProfile[] =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brondel\\Tarnwick\\2.0\\Java "
    "Card\\Cards\\47905040479181023100835800116891]\n"
    "\"AE key\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f\n"
    "\"KEK key\"=hex:20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,2f\n"
    "\"Master key\"=hex:30,31,32,33,34,35,36,37,38,39,3a,3b,3c,3d,3e,3f\n"
    "\"CAinst\"=hex:40,41,42,43,44,45,46,47,48,49,4a,4b,4c,4d,4e,4f,50,51,52,53,54,\\\n"
    "  55,56,57,58,59,5a,5b,5c,5d,5e,5f,60,61,62,63,64,65,66,67\n"
    "\"AppletSignature\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,\\\n"
    "  12,13,14,15,16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,\\\n"
    "  2b,2c,2d,2e,2f,30,31,32,33,34,35,36,37,38,39,3a,3b,3c,3d,3e,3f,40,41,42,43,\\\n"
    "  44,45,46,47,48,49,4a,4b,4c,4d,4e,4f,50,51,52,53,54,55,56,57,58,59,5a,5b,5c,\\\n"
    "  5d,5e,5f,60,61,62,63,64,65,66,67,68,69,6a,6b,6c,6d,6e,6f,70,71,72,73,74,75,\\\n"
    "  76,77,78,79,7a,7b,7c,7d,7e,7f\n"
    "\"AppletSignature1\"=hex:80,81,82,83,84,85,86,87,88,89,8a,8b,8c,8d,8e,8f,90,91,\\\n"
    "  92,93,94,95,96,97,98,99,9a,9b,9c,9d,9e,9f,a0,a1,a2,a3,a4,a5,a6,a7,a8,a9,aa,\\\n"
    "  ab,ac,ad,ae,af,b0,b1,b2,b3,b4,b5,b6,b7,b8,b9,ba,bb,bc,bd,be,bf,c0,c1,c2,c3,\\\n"
    "  c4,c5,c6,c7,c8,c9,ca,cb,cc,cd,ce,cf,d0,d1,d2,d3,d4,d5,d6,d7,d8,d9,da,db,dc,\\\n"
    "  dd,de,df,e0,e1,e2,e3,e4,e5,e6,e7,e8,e9,ea,eb,ec,ed,ee,ef,f0,f1,f2,f3,f4,f5,\\\n"
    "  f6,f7,f8,f9,fa,fb,fc,fd,fe,ff\n"
    "\"Key-set signature\"=hex:22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,2f,30,31,32,33,\\\n"
    "  34,35,36,37,38,39,3a,3b,3c,3d,3e,3f,40,41,42,43,44,45,46,47,48,49,4a,4b,4c,\\\n"
    "  4d,4e,4f,50,51,52,53,54,55,56,57,58,59,5a,5b,5c,5d,5e,5f,60,61,62,63,64,65,\\\n"
    "  66,67,68,69,6a,6b,6c,6d,6e,6f,70,71,72,73,74,75,76,77,78,79,7a,7b,7c,7d,7e,\\\n"
    "  7f,80,81,82,83,84,85,86,87,88,89,8a,8b,8c,8d,8e,8f,90,91,92,93,94,95,96,97,\\\n"
    "  98,99,9a,9b,9c,9d,9e,9f,a0,a1\n"
    "\"Diversification\"=dword:00000001\n"
    "\"Key set version\"=dword:000000ff\n"
    "\"Chip type\"=hex:01,02\n"
    "\"AppletType9\"=dword:00000009\n"
    "\"Name\"=\"Card 1\"\n"
    "\"AppletPath\"=\"C:\\\\Program Files\\\\x\"\n"
    "\"AppletPath2\"=\"C:\\\\Applets\\\\\\\"two\\\".cap\"\n"
    "\"UNIXAppletPath\"=\"/usr/lib/Brondel/Applet.cap\"\n";

// The entry under the chosen name: the card's ATR, a mask as long as the ATR, and the provider
// named when the product is not rebranded.
const char StoredEntry[] =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Card 1]\n"
    "\"ATR\"=hex:3b,02,14,50,00\n"
    "\"ATRMask\"=hex:ff,ff,ff,ff,ff\n"
    "\"Crypto Provider\"=\"Tarnwick Cryptographic Service Provider\"\n";

// The registry file of the same settings: lines end in CR LF; binary data wraps before column 80
// (the 128-byte signatures take lines of 80, 78, 78, 78, 78 and 28 characters); numbers are
// little-endian whatever their stored type; names, paths and the provider keep their case.
const char RegistryFile[] =
    "REGEDIT4\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brondel\\Tarnwick\\2.0\\Java "
    "Card\\Cards\\47905040479181023100835800116891]\r\n"
    "\"AE key\"=hex:00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F\r\n"
    "\"KEK key\"=hex:20,21,22,23,24,25,26,27,28,29,2A,2B,2C,2D,2E,2F\r\n"
    "\"Master key\"=hex:30,31,32,33,34,35,36,37,38,39,3A,3B,3C,3D,3E,3F\r\n"
    "\"AppletSignature\"=hex:00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F,10,11,12,\\\r\n"
    "  13,14,15,16,17,18,19,1A,1B,1C,1D,1E,1F,20,21,22,23,24,25,26,27,28,29,2A,2B,\\\r\n"
    "  2C,2D,2E,2F,30,31,32,33,34,35,36,37,38,39,3A,3B,3C,3D,3E,3F,40,41,42,43,44,\\\r\n"
    "  45,46,47,48,49,4A,4B,4C,4D,4E,4F,50,51,52,53,54,55,56,57,58,59,5A,5B,5C,5D,\\\r\n"
    "  5E,5F,60,61,62,63,64,65,66,67,68,69,6A,6B,6C,6D,6E,6F,70,71,72,73,74,75,76,\\\r\n"
    "  77,78,79,7A,7B,7C,7D,7E,7F\r\n"
    "\"AppletSignature1\"=hex:80,81,82,83,84,85,86,87,88,89,8A,8B,8C,8D,8E,8F,90,91,\\\r\n"
    "  92,93,94,95,96,97,98,99,9A,9B,9C,9D,9E,9F,A0,A1,A2,A3,A4,A5,A6,A7,A8,A9,AA,\\\r\n"
    "  AB,AC,AD,AE,AF,B0,B1,B2,B3,B4,B5,B6,B7,B8,B9,BA,BB,BC,BD,BE,BF,C0,C1,C2,C3,\\\r\n"
    "  C4,C5,C6,C7,C8,C9,CA,CB,CC,CD,CE,CF,D0,D1,D2,D3,D4,D5,D6,D7,D8,D9,DA,DB,DC,\\\r\n"
    "  DD,DE,DF,E0,E1,E2,E3,E4,E5,E6,E7,E8,E9,EA,EB,EC,ED,EE,EF,F0,F1,F2,F3,F4,F5,\\\r\n"
    "  F6,F7,F8,F9,FA,FB,FC,FD,FE,FF\r\n"
    "\"Key-set signature\"=hex:22,23,24,25,26,27,28,29,2A,2B,2C,2D,2E,2F,30,31,32,33,\\\r\n"
    "  34,35,36,37,38,39,3A,3B,3C,3D,3E,3F,40,41,42,43,44,45,46,47,48,49,4A,4B,4C,\\\r\n"
    "  4D,4E,4F,50,51,52,53,54,55,56,57,58,59,5A,5B,5C,5D,5E,5F,60,61,62,63,64,65,\\\r\n"
    "  66,67,68,69,6A,6B,6C,6D,6E,6F,70,71,72,73,74,75,76,77,78,79,7A,7B,7C,7D,7E,\\\r\n"
    "  7F,80,81,82,83,84,85,86,87,88,89,8A,8B,8C,8D,8E,8F,90,91,92,93,94,95,96,97,\\\r\n"
    "  98,99,9A,9B,9C,9D,9E,9F,A0,A1\r\n"
    "\"CAinst\"=hex:40,41,42,43,44,45,46,47,48,49,4A,4B,4C,4D,4E,4F,50,51,52,53,54,55,\\\r\n"
    "  56,57,58,59,5A,5B,5C,5D,5E,5F,60,61,62,63,64,65,66,67\r\n"
    "\"Diversification\"=dword:00000001\r\n"
    "\"Key set version\"=dword:000000FF\r\n"
    "\"Chip type\"=dword:00000201\r\n"
    "\"AppletType9\"=dword:00000009\r\n"
    "\"Name\"=\"Card 1\"\r\n"
    "\"AppletPath\"=\"C:\\\\Program Files\\\\x\"\r\n"
    "\"AppletPath2\"=\"C:\\\\Applets\\\\\\\"two\\\".cap\"\r\n"
    "\"UNIXAppletPath\"=\"/usr/lib/Brondel/Applet.cap\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Card 1]\r\n"
    "\"ATR\"=hex:3B,02,14,50,00\r\n"
    "\"ATRMask\"=hex:FF,FF,FF,FF,FF\r\n"
    "\"Crypto Provider\"=\"Tarnwick Cryptographic Service Provider\"\r\n";

// What the registry backend refuses: calls whose key or value name ends in this text, and the
// commit when asked.
struct Refusal
{
    // Each string is compared with the end of a key or value name; an empty string never matches,
    // so a default Refusal refuses nothing.
    std::u16string create;
    std::u16string open;
    std::u16string set;
    // When set, the transaction's commit fails as a whole, even though every single call went
    // through.
    bool commit = false;
} refusal;

// The status of the last call the backend refused.
Regwrapper::DWORD refusedStatus = 0;

bool endsWith(const Regwrapper::TCHAR* name, const std::u16string& tail)
{
    // An empty tail or a null name never matches; a subkey ending in 0011223344 matches the tail
    // 0011223344.
    if (tail.empty() || name == nullptr) {
        return false;
    }
    const std::u16string text(name);
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Refuses only subkeys ending in refusal.create, with access denied; every other call goes to the
// default backend unchanged.
Regwrapper::LONG refusingCreate(Regwrapper::HKEY parent, const Regwrapper::TCHAR* subKey,
                                Regwrapper::DWORD reserved, Regwrapper::TCHAR* keyClass,
                                Regwrapper::DWORD options, Regwrapper::REGSAM access,
                                const winreg_compat::SECURITY_ATTRIBUTES* security, Regwrapper::HKEY* key,
                                Regwrapper::DWORD* disposition)
{
    if (endsWith(subKey, refusal.create)) {
        return Regwrapper::ERROR_ACCESS_DENIED;
    }
    return Regwrapper::defaultBackend().createKeyEx(parent, subKey, reserved, keyClass, options, access,
                                                    security, key, disposition);
}

// The transacted path carries the same refusal as the plain one, so a create is refused whichever
// of the two the registration uses.
Regwrapper::LONG refusingCreateTransacted(Regwrapper::HKEY parent, const Regwrapper::TCHAR* subKey,
                                          Regwrapper::DWORD reserved, Regwrapper::TCHAR* keyClass,
                                          Regwrapper::DWORD options, Regwrapper::REGSAM access,
                                          const winreg_compat::SECURITY_ATTRIBUTES* security,
                                          Regwrapper::HKEY* key, Regwrapper::DWORD* disposition,
                                          Regwrapper::HANDLE transaction, void* extended)
{
    if (endsWith(subKey, refusal.create)) {
        return Regwrapper::ERROR_ACCESS_DENIED;
    }
    return Regwrapper::defaultBackend().createKeyTransacted(parent, subKey, reserved, keyClass, options, access,
                                                            security, key, disposition, transaction, extended);
}

winreg_compat::BOOL refusingCommit(Regwrapper::HANDLE transaction)
{
    // Returns 0 for failure and records access denied, which refusedOrLastError then reports as
    // the status; the messages show it as 0x5.
    if (refusal.commit) {
        refusedStatus = Regwrapper::ERROR_ACCESS_DENIED;
        return 0;
    }
    return Regwrapper::defaultBackend().commitTransaction(transaction);
}

Regwrapper::DWORD refusedOrLastError()
{
    // While the commit refusal is on, the recorded status takes the place of the default backend's
    // last error.
    return refusal.commit ? refusedStatus : Regwrapper::defaultBackend().lastError();
}

Regwrapper::LONG refusingOpen(Regwrapper::HKEY parent, const Regwrapper::TCHAR* subKey,
                              Regwrapper::DWORD options, Regwrapper::REGSAM access, Regwrapper::HKEY* key)
{
    if (endsWith(subKey, refusal.open)) {
        return Regwrapper::ERROR_ACCESS_DENIED;
    }
    return Regwrapper::defaultBackend().openKeyEx(parent, subKey, options, access, key);
}

Regwrapper::LONG refusingSet(Regwrapper::HKEY key, const Regwrapper::TCHAR* name, Regwrapper::DWORD reserved,
                             Regwrapper::DWORD type, const Regwrapper::BYTE* data, Regwrapper::DWORD size)
{
    if (endsWith(name, refusal.set)) {
        return Regwrapper::ERROR_ACCESS_DENIED;
    }
    return Regwrapper::defaultBackend().setValueEx(key, name, reserved, type, data, size);
}

// Copies the default backend and replaces six entries; every other entry still reaches the real
// hive.
Regwrapper::Backend refusingBackend()
{
    Regwrapper::Backend backend = Regwrapper::defaultBackend();
    backend.createKeyEx = refusingCreate;
    backend.openKeyEx = refusingOpen;
    backend.setValueEx = refusingSet;
    backend.createKeyTransacted = refusingCreateTransacted;
    backend.commitTransaction = refusingCommit;
    backend.lastError = refusedOrLastError;
    return backend;
}

// Built once at namespace scope; tests hand its address to setBackend whenever a refusal is
// wanted.
const Regwrapper::Backend Refusing = refusingBackend();

// The text of the message box the driver answers, which it closes.
ModalDriver::Answer keepText(QString* text)
{
    // Records the message box's text, rejects the box and returns its result to the driver.
    return [text](QDialog& box) {
        *text = box.findChild<QTextEdit*>("message")->toPlainText();
        box.reject();
        return box.result();
    };
}

ModalDriver::Answer enterName(const QString& name, QString* offered = nullptr)
{
    // When asked, records what the prompt offered before replacing it with the given name; then
    // clicks OK, so the dialog receives that name.
    return [name, offered](QDialog& prompt) {
        auto* field = prompt.findChild<QLineEdit*>("lineEdit");
        if (offered != nullptr) {
            *offered = field->text();
        }
        field->setText(name);
        prompt.findChild<QPushButton*>("okButton")->click();
        return prompt.result();
    };
}

class QueryUnknownTest : public TokenDialogFixture
{
protected:
    void SetUp() override
    {
        TokenDialogFixture::SetUp();
        // Gives the product its key in the hive before each test.
        seed(QStringLiteral(
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brondel\\Tarnwick\\2.0]\n\"ProductName\"=\"Tarnwick\"\n"));
        // refusal is shared by all tests, so a refusal left over from an earlier test would
        // otherwise refuse calls here.
        refusal = Refusal();
    }

    void TearDown() override
    {
        // Drops any backend a failing test left installed, before the base fixture cleans up.
        Regwrapper::setBackend(nullptr);
        TokenDialogFixture::TearDown();
    }

    void loadConfigurationOrFail()
    {
        QString text;
        ASSERT_EQ(loadConfiguration(text), 0u) << text.toStdString();
    }

    static QString hivePath()
    {
        return QString::fromStdString(Registry::hiveFile(Registry::Root::LocalMachine));
    }

    // Appends keys to the machine hive.
    static void seed(const QString& text)
    {
        QFile hive(hivePath());
        ASSERT_TRUE(hive.open(QIODevice::Append));
        // The leading newline keeps the seeded text off whatever line the hive ends with.
        hive.write("\n" + text.toUtf8());
    }

    static QByteArray hive() { return TempDir::readFile(hivePath()); }

    // The registry's content in the form it is stored in, whatever form the seed had.
    static std::string registryState()
    {
        // Parses and serialises the hive, so a seed written in any form compares in the one stored
        // form; parse problems are ignored.
        std::vector<winreg_compat::RegistryHive::Problem> problems;
        return winreg_compat::RegistryHive::parse("HKEY_LOCAL_MACHINE", hive().toStdString(), problems)
            .serialize();
    }

    // One key of the machine hive as the registry stores it; empty when it is not there.
    static QString storedKey(const QString& path)
    {
        const QString text = QString::fromStdString(registryState());
        // Finds the key's header line. The key ends at the first blank line after it, and the
        // slice keeps one of the two newlines there, so the text ends in a single newline as
        // StoredEntry does.
        const int start = text.indexOf(QLatin1Char('[') + path + QStringLiteral("]\n"));
        if (start < 0) {
            return QString();
        }
        const int end = text.indexOf(QStringLiteral("\n\n"), start);
        // The last key in the hive has no blank line after it, so its text runs to the end.
        return end < 0 ? text.mid(start) : text.mid(start, end - start + 1);
    }

    // A dialog whose card has been read (with `atr`, or unreadable when empty).
    std::unique_ptr<QueryUnknown> makeDialog(const QByteArray& atr = Atr, const QString& cardKey = CardKey)
    {
        m_atrReads = 0;
        // Counts the result entries already in the log, so the wait below passes only on this
        // dialog's own result.
        const int resultsBefore = logText().count(QStringLiteral("Enter QueryUnknown::cardRead"));
        auto dialog = std::make_unique<QueryUnknown>(
            &m_manager, cardKey, 0, &m_parent, [this, atr](const QString& reader, QByteArray& out) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_reader = reader;
                m_readOnGuiThread = QThread::currentThread() == qApp->thread();
                ++m_atrReads;
                out = atr;
                return atr.isEmpty() ? 1 : 0;
            });
        // Waits until the reader has been called exactly once.
        EXPECT_TRUE(waitUntil([this] {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_atrReads == 1;
        }));
        // The result reaches the dialog as an event of its own once the read's thread has ended,
        // which on a loaded machine may be well after the reader was asked.
        EXPECT_TRUE(waitUntil([this, resultsBefore] {
            return logText().count(QStringLiteral("Enter QueryUnknown::cardRead")) > resultsBefore;
        }));
        return dialog;
    }

    // Ticking the check box enables the list and the save and OK buttons, as
    // KnownCardsCanBeChosenOnceTheCardIsRead checks.
    static void choose(QDialog& dialog) { dialog.findChild<QCheckBox*>("checkBox")->setChecked(true); }

    static void click(QDialog& dialog, const char* name) { dialog.findChild<QPushButton*>(name)->click(); }

    TempDir m_files;
    // Guards m_reader, m_readOnGuiThread and m_atrReads, which the reader function writes from its
    // own thread.
    std::mutex m_mutex;
    QString m_reader;
    // Starts true, so the EXPECT_FALSE that checks it fails unless the read ran on another thread.
    bool m_readOnGuiThread = true;
    int m_atrReads = 0;
};

} // namespace

TEST_F(QueryUnknownTest, KnownCardsCanBeChosenOnceTheCardIsRead)
{
    // Two profiles under one name, one profile without a name, and a second name: the list should
    // hold "Known Card" once, then "Other Card".
    seed(QStringLiteral("[%1\\0011223344]\n\"Name\"=\"Known Card\"\n"
                        "[%1\\0011223355]\n\"Name\"=\"Known Card\"\n"
                        "[%1\\0011223366]\n\"Model\"=hex:01\n"
                        "[%1\\AA]\n\"Name\"=\"Other Card\"\n")
             .arg(QLatin1String(ProfileKey)));
    std::atomic<bool> release{false};
    QueryUnknown dialog(&m_manager, CardKey, 0, &m_parent, [&](const QString& reader, QByteArray& atr) {
        // Holds the read until the test sets release, so the dialog can be checked while the card
        // is still being read.
        waitUntil([&] { return release.load(); });
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reader = reader;
        m_readOnGuiThread = QThread::currentThread() == qApp->thread();
        atr = Atr;
        return 0;
    });
    auto* checkBox = dialog.findChild<QCheckBox*>("checkBox");
    auto* list = dialog.findChild<QComboBox*>("comboBox");
    EXPECT_FALSE(checkBox->isEnabled()) << "the card is still being read";
    EXPECT_EQ(dialog.findChild<QLineEdit*>("CPLCToken")->text(), CardKey);
    EXPECT_TRUE(dialog.findChild<QLineEdit*>("CPLCToken")->isReadOnly());
    // A card listed twice under one name is offered once; a profile without a name is no card.
    QStringList names;
    for (int i = 0; i < list->count(); ++i) {
        names << list->itemText(i);
    }
    EXPECT_EQ(names, (QStringList{"Known Card", "Other Card"}));

    // Letting the read go enables the check box, but the list and the buttons stay off until the
    // box is ticked.
    release = true;
    ASSERT_TRUE(waitUntil([&] { return checkBox->isEnabled(); }));
    EXPECT_EQ(m_reader, QStringLiteral("Virtual Reader 0"));
    EXPECT_FALSE(m_readOnGuiThread);
    for (const char* name : {"comboBox", "saveButton", "okButton"}) {
        EXPECT_FALSE(dialog.findChild<QWidget*>(name)->isEnabled()) << name;
    }
    choose(dialog);
    for (const char* name : {"comboBox", "saveButton", "okButton"}) {
        EXPECT_TRUE(dialog.findChild<QWidget*>(name)->isEnabled()) << name;
    }
}

TEST_F(QueryUnknownTest, TheOlderProfilesServeWhenTheCurrentOnesAreMissingAndWithoutEitherNothingCanBeChosen)
{
    {
        auto dialog = makeDialog();
        // With no profile anywhere nothing can be chosen, but the card key can still be copied.
        EXPECT_EQ(dialog->findChild<QComboBox*>("comboBox")->count(), 0);
        EXPECT_FALSE(dialog->findChild<QCheckBox*>("checkBox")->isEnabled());
        EXPECT_FALSE(dialog->findChild<QPushButton*>("okButton")->isEnabled());
        EXPECT_FALSE(dialog->findChild<QPushButton*>("saveButton")->isEnabled());
        EXPECT_TRUE(dialog->findChild<QPushButton*>("copyButton")->isEnabled());
    }
    // A profile under an older product version, which is used when the current path holds none.
    seed(QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brondel\\Tarnwick\\1.0.9\\Java Card\\Cards\\01]\n"
                        "\"Name\"=\"Old Card\"\n\"AE key\"=hex:01,02\n"));
    auto dialog = makeDialog();
    choose(*dialog);
    ModalDriver driver;
    driver.answerWith(enterName(QStringLiteral("Card 1")));
    // The chosen name "old" is saved as old.reg.
    driver.answerWith(ModalDriver::chooseFile(m_files.path(), QStringLiteral("old")));
    click(*dialog, "saveButton");
    EXPECT_EQ(dialog->result(), 1);
    const QList<QByteArray> lines = TempDir::readFile(m_files.filePath("old.reg")).split('\n');
    ASSERT_GT(lines.size(), 3);
    // After the REGEDIT4 header and a blank line, the third line is the key under the older path,
    // named by the new card key; each line keeps its CR because the split is on LF only.
    EXPECT_EQ(lines[2], "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brondel\\Tarnwick\\1.0.9\\Java Card\\Cards\\" +
                            CardKey.toLatin1() + "]\r");
    // The AE key is the only value the older profile has, and so the only one saved.
    EXPECT_EQ(lines[3], "\"AE key\"=hex:01,02\r");
}

TEST_F(QueryUnknownTest, ApplyCopiesTheKnownProfileAndRegistersTheCard)
{
    seed(knownProfile());
    // Kept to show that the copy leaves the known card's own profile untouched.
    const QString knownBefore = storedKey(QLatin1String(ProfileKey) + QStringLiteral("\\0011223344"));
    auto dialog = makeDialog();
    choose(*dialog);
    ModalDriver driver;
    QString offered;
    QString information;
    // The first modal is the name prompt, which offers the known card's name; the second is the
    // success message.
    driver.answerWith(enterName(QStringLiteral("Card 1"), &offered));
    driver.answerWith(keepText(&information));
    click(*dialog, "okButton");

    EXPECT_EQ(dialog->result(), 1);
    EXPECT_EQ(offered, QStringLiteral("Known Card"));
    EXPECT_EQ(information,
              QStringLiteral("The registry settings for 'Card 1' have successfully been copied from the "
                             "settings for 'Known Card'.\n\nYou should now be able to initialise the "
                             "token."));
    // The new profile holds the known card's readable values under the new name, as StoredProfile
    // lists them.
    EXPECT_EQ(storedKey(QLatin1String(ProfileKey) + QLatin1Char('\\') + CardKey),
              QLatin1String(StoredProfile));
    EXPECT_EQ(storedKey(QLatin1String(SmartCards) + QStringLiteral("\\Card 1")), QLatin1String(StoredEntry));
    EXPECT_EQ(storedKey(QLatin1String(ProfileKey) + QStringLiteral("\\0011223344")), knownBefore);
}

TEST_F(QueryUnknownTest, TheProviderIsTheProductsUnlessTheProductIsRebranded)
{
    seed(knownProfile());
    const struct
    {
        const char* configuration;
        const char* name;
        const char* provider;
    } rows[] = {
        {"", "Card A", "Tarnwick Cryptographic Service Provider"},
        {"[Product]\nRebrand=on\n", "Card B", "Tarnwick CSP Version 1.0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.configuration);
        // Replaces the configuration file, whose contents take effect only through the reload that
        // follows.
        m_installation.writeConfiguration(QString::fromLatin1(row.configuration));
        loadConfigurationOrFail();
        const QString name = QString::fromLatin1(row.name);
        const QString file = m_files.filePath(name + QStringLiteral(".reg"));
        // Four modals in order: name and file chooser for the save, then name and success message
        // for the apply.
        ModalDriver driver;
        QString information;
        driver.answerWith(enterName(name));
        driver.answerWith(ModalDriver::chooseFile(m_files.path(), name + QStringLiteral(".reg")));
        driver.answerWith(enterName(name));
        driver.answerWith(keepText(&information));
        // A new dialog for each button, since each successful action ends its dialog with result
        // 1.
        for (const char* button : {"saveButton", "okButton"}) {
            auto dialog = makeDialog();
            choose(*dialog);
            click(*dialog, button);
            EXPECT_EQ(dialog->result(), 1) << button;
        }
        const QString line = QStringLiteral("\"Crypto Provider\"=\"%1\"").arg(QLatin1String(row.provider));
        // The provider line is the last line both in the file, ending in CR LF, and in the stored
        // entry.
        EXPECT_TRUE(TempDir::readFile(file).endsWith(line.toLatin1() + "\r\n"));
        EXPECT_TRUE(storedKey(QLatin1String(SmartCards) + QLatin1Char('\\') + name)
                        .endsWith(line + QLatin1Char('\n')));
    }
}

TEST_F(QueryUnknownTest, SavedRegistryFileHoldsTheSameSettingsAndReadsBackAsTheRegistration)
{
    seed(knownProfile());
    const QByteArray hiveBefore = hive();
    auto dialog = makeDialog();
    choose(*dialog);
    // The spy counts the status messages sent during the save.
    QSignalSpy status(dialog.get(), &QueryUnknown::updateMainStatus);
    ModalDriver driver;
    driver.answerWith(enterName(QStringLiteral("Card 1")));
    driver.answerWith(ModalDriver::chooseFile(m_files.path(), QStringLiteral("settings")));
    click(*dialog, "saveButton");

    EXPECT_EQ(dialog->result(), 1);
    const QString path = m_files.filePath("settings.reg");
    const QByteArray file = TempDir::readFile(path);
    // The file matches RegistryFile byte for byte: uppercase hex, CR LF endings, wrapped lines,
    // and Chip type written as a dword.
    EXPECT_EQ(file, QByteArray(RegistryFile));
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the file holds the card's keys";
    EXPECT_EQ(hive(), hiveBefore) << "saving writes nothing to the registry";
    // The log names the keys read, never the card's keys held in them.
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("Key Name = ")));
    // Runs of bytes from the AE and KEK keys, written with no separator, with commas or with
    // spaces, the forms a log line could hold them in.
    for (const char* secret : {"0a0b0c0d", "0a,0b,0c,0d", "0a 0b 0c 0d", "2a2b2c2d", "2a,2b,2c,2d"}) {
        EXPECT_FALSE(log.contains(QLatin1String(secret), Qt::CaseInsensitive)) << secret;
    }
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.at(0).at(0).toString(),
              QStringLiteral("The registry file has been written successfully"));

    // Imported, the file gives what the registration writes. Only a number stored in another type
    // differs: the file can only give it as a number.
    std::vector<winreg_compat::RegistryHive::Problem> problems;
    // Parsed as a hive, the saved file must give the same keys and values as the registration.
    const auto imported =
        winreg_compat::RegistryHive::parse("HKEY_LOCAL_MACHINE", file.toStdString(), problems);
    EXPECT_TRUE(problems.empty());
    ModalDriver applying;
    applying.answerWith(enterName(QStringLiteral("Card 1")));
    // A second dialog applies the same settings to the hive so the two can be compared.
    auto registering = makeDialog();
    choose(*registering);
    click(*registering, "okButton");
    const auto registered =
        winreg_compat::RegistryHive::parse("HKEY_LOCAL_MACHINE", hive().toStdString(), problems);
    for (const QString& key : {QLatin1String(ProfileKey) + QLatin1Char('\\') + CardKey,
                               QLatin1String(SmartCards) + QStringLiteral("\\Card 1")}) {
        const auto path = winreg_compat::RegistryHive::canonicalPath("HKEY_LOCAL_MACHINE", {},
                                                                     key.mid(19).toStdU16String());
        const winreg_compat::RegistryKey* fromFile = imported.find(path);
        const winreg_compat::RegistryKey* fromRegistry = registered.find(path);
        ASSERT_NE(fromFile, nullptr) << qPrintable(key);
        ASSERT_NE(fromRegistry, nullptr) << qPrintable(key);
        // Both sources hold the same number of values, and each registered value must have one of
        // the same name in the file.
        EXPECT_EQ(fromFile->values().size(), fromRegistry->values().size());
        for (const auto& held : fromRegistry->values()) {
            const winreg_compat::RegistryValue& value = *held;
            const winreg_compat::RegistryValue* same = fromFile->value(value.name);
            ASSERT_NE(same, nullptr);
            if (value.name == u"Chip type") {
                EXPECT_EQ(same->type, Regwrapper::REG_DWORD);
                // Stored as the two bytes 01,02, Chip type is written to the file as
                // dword:00000201, which imports as a REG_DWORD with the four little-endian bytes
                // 01 02 00 00.
                EXPECT_EQ(same->data, std::string("\x01\x02\0\0", 4));
                continue;
            }
            EXPECT_EQ(same->type, value.type) << QString::fromStdU16String(value.name).toStdString();
            EXPECT_EQ(same->data, value.data) << QString::fromStdU16String(value.name).toStdString();
        }
    }
}

TEST_F(QueryUnknownTest, AFileIsReplacedOnlyByACompleteRegistryFile)
{
    seed(knownProfile());
    // A file already at the chosen path, which no failed save may change.
    const QString existing = m_files.writeFile(QStringLiteral("settings.reg"), "old settings");
    const struct
    {
        const char* what;
        QString chosen;
        QString name;
        Refusal refused;
        QString error;
        bool ends;
    } rows[] = {
        {"known card unreadable",
         QStringLiteral("settings.reg"),
         QStringLiteral("Card 1"),
         {u"", u"0011223344", u""},
         QStringLiteral(
             "Unable to open SOFTWARE\\Brondel\\Tarnwick\\2.0\\Java Card\\Cards\\0011223344 for reading"),
         true},
        {"folder missing",
         QStringLiteral("missing/settings.reg"),
         QStringLiteral("Card 1"),
         {},
         QStringLiteral("Unable to save object. Cannot access file (0x80001004).\n\n") +
             m_files.filePath("missing/settings.reg") + QStringLiteral("\nNo such file or directory"),
         true},
        {"name beyond Latin-1",
         QStringLiteral("settings.reg"),
         QString::fromUtf8("\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0"),
         {},
         QStringLiteral("The settings hold characters that a registry file cannot store (only Latin-1 "
                        "characters). Choose a name without them, or apply the settings directly."),
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto dialog = makeDialog();
        choose(*dialog);
        // The refusal and the backend are set after the card was read, so only the save's registry
        // calls can be refused.
        refusal = row.refused;
        Regwrapper::setBackend(&Refusing);
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        ModalDriver driver;
        QString error;
        driver.answerWith(enterName(row.name));
        driver.answerWith(ModalDriver::chooseFile(m_files.path(), row.chosen));
        driver.answerWith(keepText(&error));
        click(*dialog, "saveButton");
        // Back to the default backend before the next row's dialog reads its card.
        Regwrapper::setBackend(nullptr);
        EXPECT_EQ(error, row.error);
        // An unreadable profile or a missing folder ends the dialog with result 0; a name outside
        // Latin-1 keeps it open so another name can be given.
        EXPECT_EQ(finished.count(), row.ends ? 1 : 0);
        EXPECT_EQ(dialog->result(), 0);
        EXPECT_EQ(TempDir::readFile(existing), QByteArray("old settings"));
        // No failed save creates a folder for the missing path.
        EXPECT_FALSE(QFile::exists(m_files.filePath("missing")));
    }
}

TEST_F(QueryUnknownTest, CancellingThePromptOrTheFileChooserKeepsTheDialogOpen)
{
    seed(knownProfile());
    const QByteArray hiveBefore = hive();
    auto dialog = makeDialog();
    choose(*dialog);
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    ModalDriver driver;
    // Dismissing the name prompt on OK, the name prompt on save, and then the file chooser after a
    // name was given: four modals, and nothing written or closed.
    driver.dismiss();
    click(*dialog, "okButton");
    driver.dismiss();
    click(*dialog, "saveButton");
    driver.answerWith(enterName(QStringLiteral("Card 1")));
    driver.dismiss();
    click(*dialog, "saveButton");
    EXPECT_EQ(driver.captured().size(), 4);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(hive(), hiveBefore);
    EXPECT_TRUE(QDir(m_files.path()).isEmpty());

    // ".reg" is added unless the name holds it already, in any case.
    const struct
    {
        const char* chosen;
        const char* written;
    } names[] = {{"plain", "plain.reg"}, {"Upper.REG.bak", "Upper.REG.bak"}};
    for (const auto& name : names) {
        driver.answerWith(enterName(QStringLiteral("Card 1")));
        driver.answerWith(ModalDriver::chooseFile(m_files.path(), QLatin1String(name.chosen)));
        // A fresh dialog for each name, and each name yields the full RegistryFile.
        auto saving = makeDialog();
        choose(*saving);
        click(*saving, "saveButton");
        EXPECT_EQ(TempDir::readFile(m_files.filePath(QLatin1String(name.written))), QByteArray(RegistryFile))
            << name.chosen;
    }
}

TEST_F(QueryUnknownTest, AFailedRegistrationLeavesTheRegistryAsItWas)
{
    // A registered card, so the smart-card list exists as on any system.
    seed(knownProfile() +
         QStringLiteral("\n[%1\\Other]\n\"ATR\"=hex:3b,00\n").arg(QLatin1String(SmartCards)));
    // The paths as the error messages give them, without the root.
    const QString profile = QStringLiteral("SOFTWARE\\Brondel\\Tarnwick\\2.0\\Java Card\\Cards\\") + CardKey;
    const QString entry = QStringLiteral("SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Card 1");
    const struct
    {
        const char* what;
        Refusal refused;
        QString error;
    } rows[] = {
        {"known card unreadable",
         {u"", u"0011223344", u""},
         QStringLiteral(
             "Unable to open SOFTWARE\\Brondel\\Tarnwick\\2.0\\Java Card\\Cards\\0011223344 for reading")},
        {"profile refused",
         {CardKey.toStdU16String(), u"", u""},
         QStringLiteral("Unable to open %1 for writing").arg(profile)},
        {"profile value refused",
         {u"", u"", u"KEK key"},
         QStringLiteral("Unable to write the value 'KEK key' in %1 (0x5).").arg(profile)},
        {"smart-card entry refused",
         {u"Card 1", u"", u""},
         QStringLiteral("Unable to open %1 for writing").arg(entry)},
        {"provider refused",
         {u"", u"", u"Crypto Provider"},
         QStringLiteral("Unable to write the value 'Crypto Provider' in %1 (0x5).").arg(entry)},
        {"registration refused as a whole",
         {u"", u"", u"", true},
         QStringLiteral("Unable to write %1 and %2 in the registry (0x5).").arg(profile, entry)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Taken for each row, so each row is compared with the hive as it stood just before it.
        const std::string before = registryState();
        auto dialog = makeDialog();
        choose(*dialog);
        refusal = row.refused;
        Regwrapper::setBackend(&Refusing);
        ModalDriver driver;
        QString error;
        driver.answerWith(enterName(QStringLiteral("Card 1")));
        driver.answerWith(keepText(&error));
        click(*dialog, "okButton");
        Regwrapper::setBackend(nullptr);
        // Refused values and the refused transaction report the status in hex, 0x5 for access
        // denied; refused creates and opens name only the key.
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(dialog->result(), 0);
        // Only the name prompt and the error box appear: no replace question and no success box.
        EXPECT_EQ(driver.captured().size(), 2);
        // Whichever step was refused, none of the writes before it reached the hive.
        EXPECT_EQ(registryState(), before);
    }
}

// On a full disk the registration is refused with the disk named beside the code, and the registry
// stays as it was; with room again the same registration goes through.
TEST_F(QueryUnknownTest, ARegistrationOnAFullDiskSaysSoAndLeavesTheRegistryAsItWas)
{
    // Skips where no small file system can be made for the test.
    KeysteadTest::SmallFileSystem disk;
    if (!disk.available()) {
        GTEST_SKIP() << KeysteadTest::SmallFileSystem::unavailableReason();
    }
    // The machine hive's folder on the small disk, with a value that makes any new hive larger than
    // the room left.
    seed(knownProfile() + QStringLiteral("\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Padding]\n\"P\"=\"%1\"\n")
                              .arg(QString(32 * 1024, QLatin1Char('p'))));
    // The hive's folder is moved onto the small disk and replaced by a link to it, so the
    // registration writes there.
    const QString folder = QFileInfo(hivePath()).absolutePath();
    const QString onDisk = QString::fromStdString(disk.path());
    ASSERT_TRUE(QFile::copy(hivePath(), onDisk + QStringLiteral("/HKEY_LOCAL_MACHINE.reg")));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(onDisk, folder));
    // Read through the link; this is the state every failed attempt must leave unchanged.
    const std::string before = registryState();
    const QString profile = QStringLiteral("SOFTWARE\\Brondel\\Tarnwick\\2.0\\Java Card\\Cards\\") + CardKey;
    const QString entry = QStringLiteral("SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Card 1");

    ASSERT_TRUE(disk.fill());
    auto dialog = makeDialog();
    choose(*dialog);
    ModalDriver driver;
    QString error;
    driver.answerWith(enterName(QStringLiteral("Card 1")));
    driver.answerWith(keepText(&error));
    click(*dialog, "okButton");
    // 0x70 is the status reported for the full disk, followed by its text.
    EXPECT_EQ(error, QStringLiteral("Unable to write %1 and %2 in the registry (0x70).\n\nThere is not enough "
                                    "space on the disk.")
                         .arg(profile, entry));
    EXPECT_EQ(dialog->result(), 0);
    EXPECT_EQ(registryState(), before);

    // With room again, the same dialog retries; its failure left result 0 and kept it open.
    disk.empty();
    driver.answerWith(enterName(QStringLiteral("Card 1")));
    driver.answerWith(keepText(&error));
    click(*dialog, "okButton");
    EXPECT_EQ(dialog->result(), 1);
    EXPECT_EQ(storedKey(QLatin1String(SmartCards) + QStringLiteral("\\Card 1")), QLatin1String(StoredEntry));
    // The link goes before the disk it leads to.
    QFile::remove(folder);
}

TEST_F(QueryUnknownTest, AFailedReplacementLeavesTheRegisteredCardAsItWas)
{
    const QString knownEntry = QLatin1String(SmartCards) + QStringLiteral("\\Known Card");
    seed(knownProfile() + QStringLiteral("\n[%1]\n\"ATR\"=hex:3b,99\n\"ATRMask\"=hex:ff,ff\n"
                                         "\"Crypto Provider\"=\"Old Provider\"\n")
                              .arg(knownEntry));
    const std::string before = registryState();
    auto dialog = makeDialog();
    choose(*dialog);
    // Only the Crypto Provider value is refused, so the ATR and mask of the replacing entry are
    // set before the refusal comes.
    refusal.set = u"Crypto Provider";
    Regwrapper::setBackend(&Refusing);
    ModalDriver driver;
    QString error;
    driver.answerWith(enterName(QStringLiteral("Known Card")));
    // Answers Yes to the question whether to replace the registered card's entry.
    driver.clickButton(QStringLiteral("Yes"));
    driver.answerWith(keepText(&error));
    click(*dialog, "okButton");
    Regwrapper::setBackend(nullptr);
    EXPECT_EQ(error, QStringLiteral("Unable to write the value 'Crypto Provider' in "
                                    "SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Known Card (0x5)."));
    // The new ATR and mask, set before the refused value, never reached the registry either.
    EXPECT_EQ(registryState(), before);
}

TEST_F(QueryUnknownTest, ARunKilledWhileRegisteringLeavesNoneOrAllOfTheRegistration)
{
    seed(knownProfile() +
         QStringLiteral("\n[%1\\Other]\n\"ATR\"=hex:3b,00\n").arg(QLatin1String(SmartCards)));
    const QByteArray seeded = hive();
    const std::string before = registryState();
    auto dialog = makeDialog();
    choose(*dialog);
    // Without the trace's writes the registration makes far fewer system calls to be killed at.
    closeLogger();
    initLogger(ModeBasic, LogOff, LogInfo, QString());

    // The first function puts the seeded hive back and the second runs the registration, returning
    // 0 on success; registryState reads the outcome, and the hive file is the one listed.
    const KillPoints::States states = KillPoints::everyPoint(
        [&seeded] {
            QFile file(hivePath());
            const bool written =
                file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(seeded) == seeded.size();
            EXPECT_TRUE(written) << "the hive could not be put back";
        },
        [&dialog] {
            ModalDriver driver;
            driver.answerWith(enterName(QStringLiteral("Card 1")));
            driver.dismiss();
            click(*dialog, "okButton");
            // Gives 0 only when the registration ended with result 1; the dismiss answers the
            // success box.
            return dialog->result() == 1 ? 0 : 1;
        },
        registryState, {Registry::hiveFile(Registry::Root::LocalMachine)});
    if (states.outcome == KillPoints::Outcome::Untraceable) {
        GTEST_SKIP() << "A registration cannot be killed at each system call here: " << states.reason;
    }
    // The run that was not killed registered the card.
    ASSERT_EQ(states.result, 0);
    const std::string& after = states.finished;
    const QString text = QString::fromStdString(after);
    EXPECT_TRUE(text.contains(QLatin1String(StoredProfile)));
    EXPECT_TRUE(text.contains(QLatin1String(StoredEntry)));
    const KillPoints::States::Seen seen = states.seen(before, after);
    // An empty others means that no killed run left the registry in a state other than before or
    // after.
    EXPECT_EQ(seen.others, "");
    // The new hive comes in as a whole file: never written over the old in place.
    EXPECT_EQ(seen.inPlace, "");
    RecordProperty("system_calls", static_cast<int>(states.calls));
    RecordProperty("killed_runs", static_cast<int>(states.killed.size()));
    // The kills fell both before the registration reached the hive and after.
    EXPECT_GT(seen.old, 0u);
    EXPECT_GT(seen.now, 0u);
}

TEST_F(QueryUnknownTest, ACardIsRegisteredOnlyWithItsAtrAndACardKeyThatNamesAKey)
{
    seed(knownProfile());
    const std::string before = registryState();
    const struct
    {
        QByteArray atr;
        QString cardKey;
        QString error;
    } rows[] = {
        {QByteArray(), CardKey,
         QStringLiteral("The ATR of the card could not be read, so the card cannot be registered.")},
        {Atr, QString(), QStringLiteral("The card key '' cannot name a registry key.")},
        {Atr, QStringLiteral("4790A"), QStringLiteral("The card key '4790A' cannot name a registry key.")},
        {Atr, QStringLiteral("47\\90"), QStringLiteral("The card key '47\\90' cannot name a registry key.")},
        {Atr, QStringLiteral("47905g"), QStringLiteral("The card key '47905g' cannot name a registry key.")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cardKey.toStdString());
        // An empty ATR makes the reader report failure. The other rows read the ATR and pass a
        // card key that is empty, of odd length, holds a backslash, or holds a non-hex letter.
        auto dialog = makeDialog(row.atr, row.cardKey);
        choose(*dialog);
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        ModalDriver driver;
        QString applyError;
        QString saveError;
        // Apply and save each answer with the same error, and no name prompt comes before it.
        driver.answerWith(keepText(&applyError));
        driver.answerWith(keepText(&saveError));
        click(*dialog, "okButton");
        click(*dialog, "saveButton");
        EXPECT_EQ(applyError, row.error);
        EXPECT_EQ(saveError, row.error);
        EXPECT_EQ(driver.captured().size(), 2) << "no name is asked for";
        // Neither error ends the dialog.
        EXPECT_EQ(finished.count(), 0);
    }
    // Checked once after all rows: no row wrote to the hive or saved a file.
    EXPECT_EQ(registryState(), before);
    EXPECT_TRUE(QDir(m_files.path()).isEmpty());
}

TEST_F(QueryUnknownTest, ARegisteredCardIsReplacedOnlyWithTheUsersYes)
{
    seed(knownProfile() + QStringLiteral("\n[%1\\Known Card]\n\"ATR\"=hex:3b,99\n\"ATRMask\"=hex:ff,ff\n"
                                         "\"Crypto Provider\"=\"Old Provider\"\n")
                              .arg(QLatin1String(SmartCards)));
    const QString knownEntry = QLatin1String(SmartCards) + QStringLiteral("\\Known Card");
    const QString before = storedKey(knownEntry);
    auto dialog = makeDialog();
    choose(*dialog);
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    ModalDriver driver;
    QString question;
    // The prompt offers the known card's own name; taking it names that card's entry.
    driver.answerWith(enterName(QStringLiteral("Known Card")));
    // Cancels the replace question after keeping its text.
    driver.answerWith([&question](QDialog& box) {
        question = box.findChild<QTextEdit*>("message")->toPlainText();
        box.findChild<QPushButton*>("cancelButton")->click();
        return box.result();
    });
    click(*dialog, "okButton");
    EXPECT_EQ(question,
              QStringLiteral("A smart card named 'Known Card' is registered already. Do you want to "
                             "replace its registration with this card's ATR?"));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(storedKey(knownEntry), before);
    // Refusing the replacement also leaves the new profile unwritten.
    EXPECT_EQ(storedKey(QLatin1String(ProfileKey) + QLatin1Char('\\') + CardKey), QString());

    driver.answerWith(enterName(QStringLiteral("Known Card")));
    driver.clickButton(QStringLiteral("Yes"));
    // Dismisses the success message that follows the Yes.
    driver.dismiss();
    click(*dialog, "okButton");
    EXPECT_EQ(dialog->result(), 1);
    // The known card's entry now holds this card's ATR, its mask and the provider in place of the
    // old values.
    EXPECT_EQ(storedKey(knownEntry),
              QStringLiteral("[%1]\n\"ATR\"=hex:3b,02,14,50,00\n\"ATRMask\"=hex:ff,ff,ff,ff,ff\n"
                             "\"Crypto Provider\"=\"Tarnwick Cryptographic Service Provider\"\n")
                  .arg(knownEntry));
}

// The card's key shows whole in its field, beside the copy button, in every language under the
// style sheet: the box grows to it.
TEST_F(QueryUnknownTest, TheCardKeyShowsWholeInEveryLanguage)
{
    // Each language, under its translation and the style sheet, must leave the key fully painted
    // inside the field.
    for (const char* language : {"en", "ar", "br", "pt"}) {
        SCOPED_TRACE(language);
        const KeysteadTest::LanguageScope speaking(language);
        ASSERT_TRUE(speaking.loaded());
        {
            auto dialog = makeDialog();
            dialog->show();
            QApplication::processEvents();
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("CPLCToken"));
            // A selection paints its part a second time.
            field->deselect();
            QString painted;
            // The painted runs join up to the whole key, and none reaches outside the field's
            // width.
            for (const KeysteadTest::PaintedRun& run : KeysteadTest::paintedText(*field)) {
                painted += run.text;
                EXPECT_GE(run.rect.left(), 0);
                EXPECT_LE(run.rect.right(), field->width());
            }
            EXPECT_EQ(painted, CardKey);
        }
    }
}

TEST_F(QueryUnknownTest, CopyPutsTheCardKeyOnTheClipboard)
{
    QApplication::clipboard()->clear();
    auto dialog = makeDialog();
    QSignalSpy status(dialog.get(), &QueryUnknown::updateMainStatus);
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    click(*dialog, "copyButton");
    // Copy leaves the key on the clipboard, sends one status message and does not end the dialog.
    EXPECT_EQ(QApplication::clipboard()->text(), CardKey);
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.at(0).at(0).toString(), QStringLiteral("The text was copied sucessfully."));
    EXPECT_EQ(finished.count(), 0);
}

TEST_F(QueryUnknownTest, ANameThatCannotNameARegistryKeyIsRefusedWithABalloon)
{
    const struct
    {
        QString typed;
        QString hint;
    } rows[] = {
        {QString(), QStringLiteral("Enter a name for the card.")},
        {QStringLiteral("Cards\\Card 1"), QStringLiteral("A card name cannot hold a backslash.")},
        {QStringLiteral("Card\t1"), QStringLiteral("A card name cannot hold control characters.")},
        {QString(256, QLatin1Char('x')), QStringLiteral("A card name can have at most 255 characters.")},
        {QString(255, QLatin1Char('x')), QString()},
        {QString::fromUtf8("Karte f\xC3\xBCr Anna"), QString()},
    };
    // The prompt starts with the given name filled in, so OK is enabled at once.
    PutOnlyData prompt(QStringLiteral("Known Card"), &m_parent);
    m_parent.show();
    prompt.show();
    auto* field = prompt.findChild<QLineEdit*>("lineEdit");
    auto* ok = prompt.findChild<QPushButton*>("okButton");
    EXPECT_EQ(field->text(), QStringLiteral("Known Card"));
    EXPECT_TRUE(ok->isEnabled());
    // The fixture's helper finds the prompt's balloon; a null result stops the test.
    QKSUBalloonTip* balloon = KeysteadTest::balloonOf(prompt);
    ASSERT_NE(balloon, nullptr);
    // Empty text, a backslash, a control character and 256 characters are refused with a hint; 255
    // characters and the last row's name pass.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        field->clear();
        // Types each row's text as one key event; for the empty row it types x and then deletes
        // it, so the field sees an edit that leaves it empty.
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown,
                            row.typed.isEmpty() ? QStringLiteral("x") : row.typed, Qt::NoModifier);
        if (row.typed.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Backspace);
        }
        EXPECT_EQ(field->text(), row.typed);
        // OK is enabled exactly when there is no hint, and the balloon shows exactly when there is
        // one.
        EXPECT_EQ(ok->isEnabled(), row.hint.isEmpty());
        EXPECT_EQ(balloon->isVisible(), !row.hint.isEmpty());
        if (!row.hint.isEmpty()) {
            EXPECT_EQ(balloon->text(), row.hint);
        }
    }
    // Return accepts the last row's name, which is valid, and getData hands it back.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(prompt.result(), 1);
    EXPECT_EQ(prompt.getData(), QString::fromUtf8("Karte f\xC3\xBCr Anna"));
}
