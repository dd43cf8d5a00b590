/*
 * Checks how QJavaCardManager loads a Java Card library and passes each of its operations through
 * to that library. Two fixtures each load a test library through the manager, then reach the
 * library's own control functions with dlsym. One drives a library that records each table entry
 * it runs and lets the test choose the version and the secure-messaging answer; the other drives a
 * library that keeps card state and logs its JC_ calls. GuardedBytes places the library's answer
 * right before an unreadable page, so any read past the end faults. Each test checks return codes
 * and output values, and also which calls reached the library.
 */
#include "token/QJavaCardManager.h"

#include <QFile>
#include <QProcess>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/AppResult.h"
#include "middleware/jc/JcControl.h"
#include "tests/support/TempDir.h"

using KeysteadTest::TempDir;

namespace {

// The reader name that every test passes in; the libraries write it back into their logs exactly
// as given.
char readerZero[] = "Virtual Reader 0";

// A control function of an already loaded library, found on the handle the program's load made.
template <typename F>
F controlOf(const char* library, const char* name)
{
    // RTLD_NOLOAD returns a handle only when the library is already mapped, so this finds the copy
    // the manager loaded and never loads a second one with separate state.
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr) << library;
    if (!handle) {
        return nullptr;
    }
    void* symbol = dlsym(handle, name);
    // Closing here only gives back the reference this dlopen took; the manager's own load keeps
    // the library mapped, so the symbol stays valid after the call.
    dlclose(handle);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<F>(symbol);
}

// The Java Card library stand-in, loaded the way the program loads it and reset around each test.
class JavaCardStandInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Loading must succeed before any control function can be found, because controlOf opens
        // with RTLD_NOLOAD; the reset that follows clears whatever earlier tests left in the
        // library.
        ASSERT_EQ(m_manager.initialize(QStringLiteral(KEYSTEAD_JC_LIBRARY)), 0u);
        control<decltype(&simjc_reset)>("simjc_reset")();
    }
    // Resetting again on the way out means that no reader, card or result set by this test carries
    // over into the next one.
    void TearDown() override { control<decltype(&simjc_reset)>("simjc_reset")(); }

    template <typename F>
    F control(const char* name)
    {
        // Every lookup goes to the same library path the manager loaded in SetUp.
        return controlOf<F>(KEYSTEAD_JC_LIBRARY, name);
    }

    std::string callLog()
    {
        // The log is fetched in two calls: the first, with no buffer, returns the size to
        // allocate, and the second fills a string of exactly that size.
        const auto log = control<decltype(&simjc_call_log)>("simjc_call_log");
        std::string text(log(nullptr, 0), '\0');
        log(&text[0], text.size());
        // The last byte is dropped so that the returned text ends at the last log line rather than
        // at the terminator the library wrote.
        text.resize(text.size() - 1);
        return text;
    }

    // DER made by the openssl command line from an ASN1_generate_nconf string.
    QByteArray generated(const QString& description)
    {
        // The temporary directory lives as long as the fixture, so each call overwrites the same
        // generated.der file.
        const QString out = m_dir.filePath(QStringLiteral("generated.der"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"asn1parse", "-genstr", description, "-noout", "-out", out});
        // A 30-second limit stops a stuck openssl from hanging the test; if openssl fails, the
        // test still goes on and reads whatever file is there.
        EXPECT_TRUE(openssl.waitForFinished(30000));
        EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
        return TempDir::readFile(out);
    }

    TempDir m_dir;
    QJavaCardManager m_manager;
};

// The test library with its table laid out by byte offset and a log of the entries it ran.
class FakeJavaCardTest : public ::testing::Test
{
protected:
    // Version 8 is above the recycling threshold, and clearing the log leaves only this test's
    // calls in it.
    void SetUp() override
    {
        ASSERT_EQ(m_manager.initialize(QStringLiteral(KEYSTEAD_FAKE_JC_LIBRARY)), 0u);
        control<void (*)(std::uint32_t)>("fakejc_set_version")(8);
        control<void (*)()>("fakejc_clear_log")();
    }

    template <typename F>
    F control(const char* name)
    {
        return controlOf<F>(KEYSTEAD_FAKE_JC_LIBRARY, name);
    }
    // Here the log is a single C string that the library owns, so it is copied into a std::string
    // at once.
    std::string callLog() { return control<const char* (*)()>("fakejc_log")(); }
    // Sets the pointer, size and result code that the library's secure-messaging entry will hand
    // back; with rv left at 0 the call succeeds.
    void answerSecureMessaging(const unsigned char* address, std::uint32_t length, std::uint32_t rv = 0)
    {
        control<void (*)(const unsigned char*, std::uint32_t, std::uint32_t)>("fakejc_set_secure_messaging")(
            address, length, rv);
    }

    QJavaCardManager m_manager;
};

// Two pages, the second one inaccessible: bytes placed at the end of the first page are followed
// by memory that faults when read, so any read past them ends the test.
class GuardedBytes
{
public:
    GuardedBytes()
    {
        // The page size is read at run time, so the guard lands on a real page boundary whatever
        // the system's page size is.
        m_page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        m_base = static_cast<unsigned char*>(
            mmap(nullptr, 2 * m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (m_base != MAP_FAILED) {
            // Only the second page loses all access; the first stays writable so that place() can
            // copy bytes into it.
            mprotect(m_base + m_page, m_page, PROT_NONE);
        }
    }
    ~GuardedBytes()
    {
        if (m_base != MAP_FAILED) {
            munmap(m_base, 2 * m_page);
        }
    }
    // The tests assert this before placing anything, since a failed mmap leaves no memory to write
    // into.
    bool ok() const { return m_base != MAP_FAILED; }
    // The bytes, ending where the guard page begins.
    const unsigned char* place(const QByteArray& bytes)
    {
        // The bytes must be no longer than one page; their last byte sits right before the guard,
        // so reading one byte past the end faults.
        unsigned char* at = m_base + m_page - bytes.size();
        std::memcpy(at, bytes.constData(), static_cast<size_t>(bytes.size()));
        return at;
    }

private:
    size_t m_page = 0;
    unsigned char* m_base = static_cast<unsigned char*>(MAP_FAILED);
};

} // namespace

TEST(QJavaCardManagerTest, LoadOutcomes)
{
    TempDir dir;
    // A file with a library-like name whose contents are plain text, so loading it fails after the
    // file has been found.
    const QString notALibrary = dir.writeFile("libbrondeljc1.so", "not a library\n");
    const QString fifo = dir.filePath("libfifo.so");
    // A FIFO at a library path; the test must not block on it, so the manager has to reject it
    // without opening it for reading.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case
    {
        const char* name;
        QString path;
        quint32 expected;
    };
    // Each case expects one of two codes: MissingComponent when nothing is at the path, and
    // InvalidComponent when something is there but cannot be used as the library.
    const Case cases[] = {
        {"missing file", dir.filePath("absent.so"), MissingComponent},
        {"relative name", QStringLiteral("libbrondeljc1.so"), InvalidComponent},
        {"not a library", notALibrary, InvalidComponent},
        // The loader would wait on a FIFO until a writer came.
        {"a FIFO", fifo, InvalidComponent},
        {"no entry point", QStringLiteral(KEYSTEAD_JC_NOENTRY_LIBRARY), InvalidComponent},
        {"no table", QStringLiteral(KEYSTEAD_JC_NULLTABLE_LIBRARY), InvalidComponent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh manager per case, so a failed load is never checked on top of an earlier one.
        QJavaCardManager manager;
        EXPECT_EQ(manager.initialize(c.path), c.expected);
        // After a failed load the version is 0, and finalize still reports success.
        EXPECT_EQ(manager.get_VersionJavaCard(), 0u);
        EXPECT_EQ(manager.finalize(), 0u);
        // Nothing to call into: every operation says so instead of following a null table.
        int isJavaCard = 0;
        int initialised = 0;
        // The output flags start at 0 and are not checked afterwards; only the returned code
        // matters here.
        EXPECT_EQ(manager.isAJavaCard(readerZero, &isJavaCard, &initialised), InvalidComponent);
        JC_ULONG length = 0;
        EXPECT_EQ(manager.getAppletInfo(readerZero, 0, nullptr, &length), InvalidComponent);
        bool enabled = false;
        EXPECT_EQ(manager.getSecureMessaging(readerZero, &enabled), InvalidComponent);
    }

    QJavaCardManager manager;
    // The load that works on the same code path, for contrast with the failures above it.
    ASSERT_EQ(manager.initialize(QStringLiteral(KEYSTEAD_JC_LIBRARY)), 0u);
    // The stand-in's default version.
    EXPECT_EQ(manager.get_VersionJavaCard(), 8u);
    EXPECT_EQ(manager.finalize(), 0u);
}

TEST(QJavaCardManagerTest, ReaderNameIsTheTrimmedSlotDescriptionInLatin1)
{
    CK_SLOT_INFO info = {};
    // The slot description is a fixed-size field padded with blanks, so the whole field is filled
    // with spaces first.
    std::memset(info.slotDescription, ' ', sizeof(info.slotDescription));
    // The é becomes two bytes in UTF-8, so the field holds UTF-8 text that must still come out as
    // Latin-1.
    const QByteArray description = QStringLiteral("  Lecteur \u00e9 1").toUtf8();
    std::memcpy(info.slotDescription, description.constData(), static_cast<size_t>(description.size()));
    const QByteArray name = QJavaCardManager::readerName(info);
    // Worked case: "  Lecteur é 1" followed by padding loses its leading and trailing blanks, and
    // é turns into the single byte 0xe9.
    EXPECT_EQ(name, QByteArray("Lecteur \xe9 1"));
    // The byte just past the name must be a terminator, so constData() can be handed on as a C
    // string.
    EXPECT_EQ(name.constData()[name.size()], '\0');
}

TEST_F(FakeJavaCardTest, EachOperationReachesItsTableEntry)
{
    int isJavaCard = 0;
    // initialised starts at 1, so the 0 checked below shows the manager wrote the library's answer
    // back.
    int initialised = 1;
    EXPECT_EQ(m_manager.isAJavaCard(readerZero, &isJavaCard, &initialised), 0u);
    EXPECT_EQ(isJavaCard, 1);
    EXPECT_EQ(initialised, 0);
    unsigned char buffer[16] = {};
    JC_ULONG length = sizeof(buffer);
    EXPECT_EQ(m_manager.getCardInfo(readerZero, buffer, &length), 0u);
    length = sizeof(buffer);
    EXPECT_EQ(m_manager.getCardKey(readerZero, buffer, &length), 0u);
    // The applet-info call gets a length of 4 to show that the caller's length reaches the table
    // entry unchanged, as len=4 in the log.
    length = 4;
    EXPECT_EQ(m_manager.getAppletInfo(readerZero, 0, buffer, &length), 0u);
    EXPECT_EQ(m_manager.recycleToken(readerZero), 0u);
    // One log line per operation, in call order; recycleToken shows up as the TerminateCurrentApp
    // entry.
    EXPECT_EQ(callLog(), "IsAJavaCard Virtual Reader 0\n"
                         "GetCardInfo Virtual Reader 0 len=16\n"
                         "GetCardKey Virtual Reader 0 len=16\n"
                         "GetAppletInfo Virtual Reader 0 kind=0 len=4\n"
                         "TerminateCurrentApp Virtual Reader 0\n");
}

TEST_F(FakeJavaCardTest, RecyclingNeedsAVersionAboveFive)
{
    struct Case
    {
        std::uint32_t version;
        quint32 expected;
        bool called;
    };
    // Versions 5 and below are refused before the library is called; from 6 up to the largest
    // 32-bit value the call goes through.
    const Case cases[] = {{0, NotSupported, false},
                          {5, NotSupported, false},
                          {6, 0, true},
                          {8, 0, true},
                          {0xFFFFFFFF, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        control<void (*)(std::uint32_t)>("fakejc_set_version")(c.version);
        control<void (*)()>("fakejc_clear_log")();
        // The version is read from the library again on each call: changing it through the control
        // function is enough, with no new initialize.
        EXPECT_EQ(m_manager.get_VersionJavaCard(), c.version);
        EXPECT_EQ(m_manager.recycleToken(readerZero), c.expected);
        EXPECT_EQ(callLog(), c.called ? "TerminateCurrentApp Virtual Reader 0\n" : "");
    }
}

TEST_F(FakeJavaCardTest, SecureMessagingReadsNoFurtherThanItsDerElement)
{
    // Each test makes one pair of pages and reuses it for every case.
    GuardedBytes memory;
    ASSERT_TRUE(memory.ok());
    struct Case
    {
        const char* name;
        QByteArray bytes;
        std::uint32_t reportedLength; // 0: the bytes' own size
        quint32 expected;
        bool enabled;
    };
    // A complete six-byte element that reads as enabled; reported sizes of 6 and 4096 cover it,
    // while 5 cuts it short.
    const QByteArray flag21 = QByteArray::fromHex("030402000004");
    const Case cases[] = {
        {"exact size", flag21, 0, 0, true},
        // The library claims more than it holds: only the element itself is read.
        {"size larger than the data", flag21, 4096, 0, true},
        {"DER length past the size", QByteArray::fromHex("0381ff00"), 0, InvalidFormat, false},
        {"two-byte DER length past the size", QByteArray::fromHex("038201000000"), 0, InvalidFormat, false},
        {"DER length past a smaller size", flag21, 5, InvalidFormat, false},
        {"length form not supported", QByteArray::fromHex("038301000000"), 0, InvalidFormat, false},
        {"only a tag", QByteArray::fromHex("03"), 0, InvalidFormat, false},
        {"no data", QByteArray(), 0, InvalidFormat, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty case sends a null pointer, since place() has nothing to copy.
        const unsigned char* at = c.bytes.isEmpty() ? nullptr : memory.place(c.bytes);
        answerSecureMessaging(at, c.reportedLength ? c.reportedLength
                                                   : static_cast<std::uint32_t>(c.bytes.size()));
        // The flag starts as the opposite of the expected answer, so both a correct write and a
        // wrong write can be seen.
        bool enabled = !c.enabled;
        const bool before = enabled;
        EXPECT_EQ(m_manager.getSecureMessaging(readerZero, &enabled), c.expected);
        // On success the flag takes the decoded value; on any failure it must keep what it held
        // before the call.
        EXPECT_EQ(enabled, c.expected == 0 ? c.enabled : before);
    }

    // A failure of the library comes back unchanged and leaves the flag alone.
    answerSecureMessaging(memory.place(flag21), 6, 0x80002001);
    bool enabled = false;
    EXPECT_EQ(m_manager.getSecureMessaging(readerZero, &enabled), 0x80002001u);
    EXPECT_FALSE(enabled);
    // The caller's pointer variable is 8 bytes and says so.
    EXPECT_NE(callLog().find("GetAppletInfo Virtual Reader 0 kind=2 len=8"), std::string::npos) << callLog();
}

TEST_F(JavaCardStandInTest, RecycleGateAgainstTheLibrary)
{
    // The version is changed in place between the two halves of the test; SetUp's load stays in
    // effect throughout.
    auto setVersion = control<decltype(&simjc_set_version)>("simjc_set_version");
    QString counter;

    setVersion(5);
    control<decltype(&simjc_clear_log)>("simjc_clear_log")();
    // Version 5 is refused before any library call, so the log shows no JC_TerminateCurrentApp.
    EXPECT_EQ(m_manager.recycleToken(readerZero), NotSupported);
    EXPECT_EQ(callLog().find("JC_TerminateCurrentApp"), std::string::npos) << callLog();
    // The counter still reads Used 0, which shows the refused recycle did not reach the card.
    ASSERT_EQ(m_manager.getRecyleCount(readerZero, &counter), 0u);
    EXPECT_EQ(counter, QStringLiteral("Used 0 / Maximum 9"));

    // Version 6 is the lowest version the gate lets through; the recycle then counts once.
    setVersion(6);
    EXPECT_EQ(m_manager.recycleToken(readerZero), 0u);
    EXPECT_NE(callLog().find("JC_TerminateCurrentApp reader=\"Virtual Reader 0\""), std::string::npos)
        << callLog();
    ASSERT_EQ(m_manager.getRecyleCount(readerZero, &counter), 0u);
    EXPECT_EQ(counter, QStringLiteral("Used 1 / Maximum 9"));
}

TEST_F(JavaCardStandInTest, RecycleCounterText)
{
    auto setRecycle = control<decltype(&simjc_set_recycle)>("simjc_set_recycle");
    struct Case
    {
        unsigned used;
        unsigned maximum;
        QString text;
    };
    const QString before = QStringLiteral("before");
    // The shown maximum is one less than the stored one (3 of 10 shows Maximum 9). When used is
    // not below the maximum, as in 10 of 10 or 0 of 0, the text is left as it was and the call
    // still returns 0.
    const Case cases[] = {{3, 10, QStringLiteral("Used 3 / Maximum 9")},
                          {0, 1, QStringLiteral("Used 0 / Maximum 0")},
                          {254, 255, QStringLiteral("Used 254 / Maximum 254")},
                          {10, 10, before},
                          {0, 0, before}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        // Each case sets the used and maximum counts directly in the library for reader 0.
        ASSERT_EQ(setRecycle(readerZero, c.used, c.maximum), 0);
        QString text = before;
        EXPECT_EQ(m_manager.getRecyleCount(readerZero, &text), 0u);
        EXPECT_EQ(text, c.text);
    }

    // A library failure is returned and the text stays.
    control<decltype(&simjc_set_result)>("simjc_set_result")("JC_GetAppletInfo", 0x80002001);
    QString text = before;
    EXPECT_EQ(m_manager.getRecyleCount(readerZero, &text), 0x80002001u);
    EXPECT_EQ(text, before);
}

TEST_F(JavaCardStandInTest, SecureMessagingFromTheCardsBitString)
{
    auto setSecureMessaging = control<decltype(&simjc_set_secure_messaging)>("simjc_set_secure_messaging");
    struct Case
    {
        const char* description;
        bool enabled;
    };
    // Bit 21 or 22 set means enabled; any other bits, or none, mean disabled.
    const Case cases[] = {
        {"FORMAT:BITLIST,BITSTRING:21", true},
        {"FORMAT:BITLIST,BITSTRING:22", true},
        {"FORMAT:BITLIST,BITSTRING:21,22", true},
        {"FORMAT:BITLIST,BITSTRING:0,20,23", false},
        {"FORMAT:BITLIST,BITSTRING:0", false},
        {"BITSTRING:", false},
        // Long length forms: 0x81 and 0x82.
        {"FORMAT:BITLIST,BITSTRING:21,1100", true},
        {"FORMAT:BITLIST,BITSTRING:22,40000", true},
        {"FORMAT:BITLIST,BITSTRING:23,40000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // Each bit list goes through openssl to become DER, so the bytes come from an encoder
        // outside the code under test.
        const QByteArray der = generated(QString::fromLatin1(c.description));
        ASSERT_FALSE(der.isEmpty());
        ASSERT_EQ(setSecureMessaging(readerZero, reinterpret_cast<const unsigned char*>(der.constData()),
                                     static_cast<size_t>(der.size())),
                  0);
        // The flag starts opposite to the expected result, so a decode that never writes it fails
        // the check.
        bool enabled = !c.enabled;
        EXPECT_EQ(m_manager.getSecureMessaging(readerZero, &enabled), 0u);
        EXPECT_EQ(enabled, c.enabled);
    }
}

TEST_F(JavaCardStandInTest, CardFactsAndCardKey)
{
    int isJavaCard = 0;
    int initialised = 0;
    EXPECT_EQ(m_manager.isAJavaCard(readerZero, &isJavaCard, &initialised), 0u);
    EXPECT_NE(isJavaCard, 0);
    EXPECT_NE(initialised, 0);

    // Sixteen bytes set as the card key, to be read back through getCardKey and compared whole.
    const unsigned char cplc[16] = {0x47, 0x90, 0x50, 0x40, 0x47, 0x91, 0x81, 0x02,
                                    0x31, 0x00, 0x83, 0x58, 0x00, 0x11, 0x68, 0x91};
    ASSERT_EQ(control<decltype(&simjc_set_card_key)>("simjc_set_card_key")(readerZero, cplc, sizeof(cplc)),
              0);
    unsigned char key[16] = {};
    JC_ULONG length = sizeof(key);
    EXPECT_EQ(m_manager.getCardKey(readerZero, key, &length), 0u);
    EXPECT_EQ(length, 16u);
    // The key comes back byte for byte, and the length is set to the number of bytes written.
    EXPECT_EQ(std::memcmp(key, cplc, sizeof(cplc)), 0);

    // Setting the reader's card to zero values makes the library answer the Java Card query with
    // an error.
    ASSERT_EQ(control<decltype(&simjc_set_card)>("simjc_set_card")(readerZero, 0, 0), 0);
    // The library's error code comes back unchanged, and the isJavaCard output is cleared to 0.
    EXPECT_EQ(m_manager.isAJavaCard(readerZero, &isJavaCard, &initialised), 0x80002001u);
    EXPECT_EQ(isJavaCard, 0);
}
