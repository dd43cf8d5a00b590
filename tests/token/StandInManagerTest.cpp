#include "tests/token/StandInManagerTest.h"

#include <QRegularExpression>
#include <dlfcn.h>
#include <filesystem>

#include "tests/support/Pkcs11Tool.h"

namespace KeysteadTest {

void StandInManagerTest::SetUp()
{
    m_tokens = std::make_unique<SoftHsmFixture>();
    ASSERT_TRUE(m_tokens->ok()) << m_tokens->error();
    ASSERT_EQ(m_manager.initialize(QString::fromStdString(SoftHsmFixture::modulePath())), 0u);
    // Called after initialize, since controlSymbol uses RTLD_NOLOAD and finds the module only once
    // the manager has loaded it.
    control<int (*)()>("simp11_reset")();
}

void StandInManagerTest::TearDown()
{
    // A pkcs11Tool call leaves the manager finalised, and then the module may not be loaded for
    // the lookup.
    if (m_manager.isBound()) {
        control<int (*)()>("simp11_reset")();
    }
    m_manager.finalize();
    // The token fixture goes only after the manager has let go of the module.
    m_tokens.reset();
}

void* StandInManagerTest::controlSymbol(const char* name)
{
    // The handle of the copy the manager loaded; RTLD_NOLOAD never loads a second one.
    void* handle = ::dlopen(SoftHsmFixture::modulePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr) << "the module is not loaded";
    if (handle == nullptr) {
        return nullptr;
    }
    // dlclose below drops just the reference this dlopen added, so the symbol stays valid while
    // the manager holds the module.
    void* symbol = ::dlsym(handle, name);
    ::dlclose(handle);
    EXPECT_NE(symbol, nullptr) << name;
    return symbol;
}

std::string StandInManagerTest::callLog()
{
    const auto log = control<size_t (*)(char*, size_t)>("simp11_call_log");
    // A first call with no buffer gives the length, plus one for the terminating null. A
    // 10-character log gets an 11-byte buffer, and the resize then trims it back to 10.
    std::string text(log(nullptr, 0) + 1, '\0');
    log(&text[0], text.size());
    text.resize(text.size() - 1);
    return text;
}

void StandInManagerTest::clearLog()
{
    control<int (*)()>("simp11_clear_log")();
}

int StandInManagerTest::calls(const std::string& function)
{
    // A newline is put in front so the first entry matches too. `needle` matches a call followed
    // by arguments and `bare` a call alone on its line. For "C_Login 1\nC_Logout\n",
    // calls("C_Logout") is 1 via `bare`, while "C_LoginX" never counts for C_Login.
    const std::string log = "\n" + callLog();
    const std::string needle = "\n" + function + " ";
    const std::string bare = "\n" + function + "\n";
    int count = 0;
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) {
        ++count;
    }
    for (size_t at = log.find(bare); at != std::string::npos; at = log.find(bare, at + 1)) {
        ++count;
    }
    return count;
}

void StandInManagerTest::reconfigure(const std::string& slotLines)
{
    // Finalised first so the next initialize rereads the configuration; removing the state folder
    // drops stored token state.
    m_manager.finalize();
    std::filesystem::remove_all(m_tokens->stateFolder());
    std::string text = m_tokens->config();
    const std::string section = "[slot.0]";
    // Keeps the "[slot.0]" header and inserts the new lines right after it, inside reader 0's
    // section.
    text.replace(text.find(section), section.size(), section + "\n" + slotLines);
    ASSERT_TRUE(m_tokens->writeConfig(text));
    ASSERT_EQ(m_manager.initialize(QString::fromStdString(SoftHsmFixture::modulePath())), 0u);
}

bool StandInManagerTest::toolUsable()
{
    return KeysteadTest::Pkcs11Tool::unavailable().isEmpty();
}

QString StandInManagerTest::pkcs11Tool(const QStringList& arguments, bool* ok)
{
    // Cleared first so every early return reports failure.
    if (ok) {
        *ok = false;
    }
    if (!toolUsable()) {
        ADD_FAILURE() << "pkcs11-tool cannot serve: guard the call with toolUsable()";
        return {};
    }
    // The manager is reset and finalised and stays unbound afterwards; later manager calls need a
    // new initialize.
    if (m_manager.isBound()) {
        control<int (*)()>("simp11_reset")();
        m_manager.finalize();
    }
    bool succeeded = false;
    const QString output = KeysteadTest::Pkcs11Tool::run(arguments, &succeeded);
    // With `ok` given, a failure is left to the caller; without it, the failure is recorded in the
    // test.
    if (ok) {
        *ok = succeeded;
    } else {
        EXPECT_TRUE(succeeded) << arguments.join(' ').toStdString() << "\n" << output.toStdString();
    }
    return output;
}

QString StandInManagerTest::slotSection(CK_SLOT_ID slot)
{
    const QString listing = pkcs11Tool({"-L"});
    // Slot 10 gives the head "Slot 10 (0xa):", in decimal and then lowercase hex.
    const QString head = QStringLiteral("Slot %1 (0x%2):").arg(slot).arg(slot, 0, 16);
    const int start = listing.indexOf(head);
    if (start < 0) {
        return {};
    }
    // Starting at start + 1 skips this slot's own head. The section ends before the next "Slot
    // <digit>" line, or at the end of the listing.
    const int end = listing.indexOf(QRegularExpression(QStringLiteral("\\nSlot \\d")), start + 1);
    return listing.mid(start, end < 0 ? -1 : end - start);
}

QString StandInManagerTest::toolLabel(CK_SLOT_ID slot)
{
    const auto match =
        QRegularExpression(QStringLiteral("token label\\s*: ([^\\n]*)")).match(slotSection(slot));
    return match.hasMatch() ? match.captured(1) : QString();
}

QString StandInManagerTest::toolFlags(CK_SLOT_ID slot)
{
    const auto match =
        QRegularExpression(QStringLiteral("token flags\\s*: ([^\\n]*)")).match(slotSection(slot));
    return match.hasMatch() ? match.captured(1) : QString();
}

CK_TOKEN_INFO StandInManagerTest::tokenInfo(CK_SLOT_ID slot)
{
    // If the manager call fails, the zeroed info is returned after the failure is recorded.
    CK_TOKEN_INFO info = {};
    EXPECT_EQ(m_manager.getTokenInfo(slot, &info), 0u);
    return info;
}

CK_SESSION_HANDLE StandInManagerTest::openSession(CK_SLOT_ID slot)
{
    CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
    EXPECT_EQ(m_manager.openSession(slot, &session), 0u);
    return session;
}

} // namespace KeysteadTest
