/*
 * Tests QPKCS, which loads a PKCS#11 library, calls its C_Initialize and forwards C_ calls to it
 * while bound. Some cases use the real SoftHSM library and some use the module that StandInControl
 * drives. They check several rules. A failed load or initialise returns its code and leaves the
 * binding unbound. Every call on an unbound binding answers CKR_CRYPTOKI_NOT_INITIALIZED without
 * reaching the module. A failing finalize is logged and returned. An exception thrown in C_Login
 * becomes CKR_CANCEL. Finalize releases a blocked slot-event wait and is safe to run while other
 * threads are calling. CapturedLog sends the logger to a temporary file at trace level for one
 * test.
 */
#include "token/QPKCS.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <thread>

#include "foundation/AppResult.h"
#include "foundation/Logger.h"
#include "tests/support/SoftHsmFixture.h"
#include "tests/support/StandInControl.h"
#include "tests/support/TempDir.h"

using KeysteadTest::TempDir;

namespace {

// One path is the real SoftHSM library, the other the module that StandInControl drives.
const QString SoftHsmModule = QString::fromStdString(SoftHsmFixture::softhsmModule());
const QString StandInModule = QString::fromStdString(SoftHsmFixture::modulePath());

// The log of one test, written to a temporary file at TRACE.
class CapturedLog
{
public:
    // m_dir is declared before m_path, so the path already names a file in the existing directory
    // when the constructor body starts logging.
    CapturedLog() { EXPECT_EQ(initLogger(ModeExtensive, LogToFile, LogTrace, m_path), 0u); }
    ~CapturedLog() { stop(); }

    // The log is stopped before reading so the file is complete; calling text twice is fine,
    // because stop just closes and turns logging off again.
    QString text()
    {
        stop();
        return QString::fromLatin1(TempDir::readFile(m_path));
    }

private:
    void stop()
    {
        closeLogger();
        // Logging is left off, so nothing writes into the directory once m_dir removes it.
        initLogger(ModeBasic, LogOff, LogInfo, QString());
    }

    TempDir m_dir;
    QString m_path = m_dir.filePath("test.log");
};

class QPKCSStandInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tokens.ok()) << m_tokens.error();
        StandInControl::reset();
    }
    void TearDown() override
    {
        // Finalize runs even if the test already finalised; on an unbound binding it returns 0
        // without calling the module.
        m_binding.finalize();
        StandInControl::reset();
    }

    SoftHsmFixture m_tokens;
    QPKCS m_binding;
};

} // namespace

TEST(QPKCSTest, LoadFailuresGiveTheirCodesAndLeaveTheBindingUnbound)
{
    TempDir dir;
    // Ordinary text given a library's name, so only its content can get it refused.
    const QString notALibrary = dir.writeFile("libnot-a-library.so", "this is text, not code\n");
    const QString fifo = dir.filePath("libfifo.so");
    // A FIFO with mode 0600; opening it for reading would block until a writer came.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A real module in the current folder, named relatively: refused before the loader could
    // search for it.
    ASSERT_TRUE(QFile::copy(SoftHsmModule, dir.filePath("libsofthsm2.so")));

    struct Case
    {
        const char* name;
        QString path;
        quint32 expected;
    };
    const Case cases[] = {
        {"missing file", dir.filePath("libabsent.so"), MissingComponent},
        {"empty path", QString(), InvalidComponent},
        {"relative name", QStringLiteral("libsofthsm2.so"), InvalidComponent},
        {"relative path", QStringLiteral("./libsofthsm2.so"), InvalidComponent},
        {"not a library", notALibrary, InvalidComponent},
        // The loader would wait on a FIFO until a writer came.
        {"a FIFO", fifo, InvalidComponent},
        {"no C_GetFunctionList", QStringLiteral(KEYSTEAD_NO_ENTRY_LIBRARY), InvalidComponent},
    };
    // Only EXPECTs run inside the loop, so the current directory is always restored after it.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPKCS binding;
        EXPECT_EQ(binding.initialize(c.path), c.expected);
        EXPECT_FALSE(binding.isBound());
        CK_INFO info = {};
        // An unbound binding answers without the module.
        EXPECT_EQ(binding.C_GetInfo(&info), CKR_CRYPTOKI_NOT_INITIALIZED);
        // Nothing was bound, so there is nothing to finalise.
        EXPECT_EQ(binding.finalize(), 0u);
    }
    QDir::setCurrent(previous);
}

TEST(QPKCSTest, BindsSoftHsmAndRefusesEveryCallAfterFinalize)
{
    SoftHsmFixture tokens;
    ASSERT_TRUE(tokens.ok()) << tokens.error();
    QPKCS binding;
    ASSERT_EQ(binding.initialize(SoftHsmModule), 0u);
    EXPECT_TRUE(binding.isBound());

    CK_INFO info = {};
    ASSERT_EQ(binding.C_GetInfo(&info), CKR_OK);
    EXPECT_EQ(info.cryptokiVersion.major, 2);
    CK_ULONG count = 0;
    // A null list pointer asks only for the number of slots.
    EXPECT_EQ(binding.C_GetSlotList(CK_TRUE, nullptr, &count), CKR_OK);
    EXPECT_GE(count, 1u);

    EXPECT_EQ(binding.finalize(), 0u);
    EXPECT_FALSE(binding.isBound());
    // The module may be unmapped now; a late call must not reach it.
    EXPECT_EQ(binding.C_GetInfo(&info), CKR_CRYPTOKI_NOT_INITIALIZED);
    EXPECT_EQ(binding.C_GetSlotList(CK_TRUE, nullptr, &count), CKR_CRYPTOKI_NOT_INITIALIZED);
    CK_SLOT_ID slot = 0;
    EXPECT_EQ(binding.C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr), CKR_CRYPTOKI_NOT_INITIALIZED);
    // Even a null PIN never reaches the module once it is unbound.
    EXPECT_EQ(binding.C_Login(1, CKU_USER, nullptr, 0), CKR_CRYPTOKI_NOT_INITIALIZED);
    EXPECT_EQ(binding.finalize(), 0u);

    // And it binds again, as a new main window would.
    ASSERT_EQ(binding.initialize(SoftHsmModule), 0u);
    EXPECT_EQ(binding.C_GetInfo(&info), CKR_OK);
    EXPECT_EQ(binding.finalize(), 0u);
}

TEST(QPKCSTest, SoftHsmBoundTwiceAnswersAlreadyInitialised)
{
    SoftHsmFixture tokens;
    ASSERT_TRUE(tokens.ok()) << tokens.error();
    QPKCS first;
    ASSERT_EQ(first.initialize(SoftHsmModule), 0u);

    // The module keeps one state per process; its refusal must not pass as success.
    QPKCS second;
    // A second binding of the same library in this process gets the module's refusal from
    // C_Initialize as its result.
    EXPECT_EQ(second.initialize(SoftHsmModule), CKR_CRYPTOKI_ALREADY_INITIALIZED);
    EXPECT_FALSE(second.isBound());
    // Finalising the refused binding returns 0 and leaves the first binding working, as the call
    // after it shows.
    EXPECT_EQ(second.finalize(), 0u);

    CK_INFO info = {};
    EXPECT_EQ(first.C_GetInfo(&info), CKR_OK);
    EXPECT_EQ(first.finalize(), 0u);
}

TEST_F(QPKCSStandInTest, AFailedInitialiseIsReportedUnchanged)
{
    StandInControl::inject("C_Initialize", CKR_CRYPTOKI_ALREADY_INITIALIZED);
    EXPECT_EQ(m_binding.initialize(StandInModule), CKR_CRYPTOKI_ALREADY_INITIALIZED);
    EXPECT_FALSE(m_binding.isBound());
    // Clearing the call log here means the check below sees only calls made by finalize.
    StandInControl::reset();
    // Nothing bound: finalize never calls the module.
    EXPECT_EQ(m_binding.finalize(), 0u);
    EXPECT_EQ(StandInControl::callLog().find("C_Finalize"), std::string::npos);

    ASSERT_EQ(m_binding.initialize(StandInModule), 0u);
    EXPECT_TRUE(m_binding.isBound());
}

TEST_F(QPKCSStandInTest, AFailedFinalizeIsLoggedAndReturned)
{
    ASSERT_EQ(m_binding.initialize(StandInModule), 0u);
    // Captured after initialize, so the log holds only what finalize writes.
    CapturedLog log;
    StandInControl::inject("C_Finalize", CKR_DEVICE_ERROR);
    EXPECT_EQ(m_binding.finalize(), static_cast<quint32>(CKR_DEVICE_ERROR));
    EXPECT_FALSE(m_binding.isBound());
    EXPECT_TRUE(log.text().contains(QStringLiteral("[ WARN] ")));
    // 0x30 is the value of CKR_DEVICE_ERROR in the PKCS#11 standard, written in hex.
    EXPECT_TRUE(log.text().contains(QStringLiteral("PKCS11 was not finalized successfully (0x30)")));
}

TEST_F(QPKCSStandInTest, AStringThrownOutOfLoginBecomesCancel)
{
    ASSERT_EQ(m_binding.initialize(StandInModule), 0u);
    CK_SESSION_HANDLE session = 0;
    ASSERT_EQ(m_binding.C_OpenSession(0, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session),
              CKR_OK);
    CapturedLog log;
    StandInControl::injectThrow("C_Login");
    CK_UTF8CHAR pin[] = {'1', '2', '3', '4', '5', '6'};
    // The PIN is six raw bytes with no terminator, passed with its length.
    EXPECT_EQ(m_binding.C_Login(session, CKU_USER, pin, sizeof(pin)), CKR_CANCEL);
    EXPECT_TRUE(log.text().contains(QStringLiteral("Error doing login...")));
    // The module is still usable afterwards.
    EXPECT_EQ(m_binding.C_Login(session, CKU_USER, pin, sizeof(pin)), CKR_OK);
    EXPECT_EQ(m_binding.C_CloseSession(session), CKR_OK);
}

TEST_F(QPKCSStandInTest, FinalizeReleasesABlockedSlotEventWait)
{
    ASSERT_EQ(m_binding.initialize(StandInModule), 0u);
    std::atomic<CK_RV> waitResult{CKR_OK};
    std::atomic<bool> waitReturned{false};
    std::thread watcher([&] {
        CK_SLOT_ID slot = 0;
        // Flags 0 asks for a blocking wait, which returns only when released.
        waitResult = m_binding.C_WaitForSlotEvent(0, &slot, nullptr);
        waitReturned = true;
    });
    // Let the wait reach the module before finalising.
    while (StandInControl::callLog().find("C_WaitForSlotEvent") == std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(waitReturned);

    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(m_binding.finalize(), 0u);
    // Released by C_Finalize, not left behind after the bounded wait for it to leave the module.
    EXPECT_LT(elapsed.elapsed(), QPKCS::UnloadWaitMs);
    watcher.join();
    // The released waiter gets CKR_CRYPTOKI_NOT_INITIALIZED, not the module's result.
    EXPECT_EQ(waitResult, CKR_CRYPTOKI_NOT_INITIALIZED);
    CK_SLOT_ID slot = 0;
    EXPECT_EQ(m_binding.C_WaitForSlotEvent(0, &slot, nullptr), CKR_CRYPTOKI_NOT_INITIALIZED);
}

TEST_F(QPKCSStandInTest, CallsFromManyThreadsDuringFinalizeNeverReachAnUnboundModule)
{
    ASSERT_EQ(m_binding.initialize(StandInModule), 0u);
    constexpr int Callers = 4;
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    // Callers that have had an answer of the bound module, and callers that have been told since
    // that it is gone.
    std::atomic<int> answered{0};
    std::atomic<int> toldUnbound{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < Callers; ++t) {
        // Each thread adds itself once to answered and once to toldUnbound; any code other than
        // CKR_OK or CKR_CRYPTOKI_NOT_INITIALIZED counts as unexpected.
        callers.emplace_back([&] {
            bool hadAnswer = false;
            bool wasTold = false;
            while (!stop) {
                CK_SLOT_INFO info = {};
                const CK_RV rv = m_binding.C_GetSlotInfo(0, &info);
                if (rv == CKR_OK && !hadAnswer) {
                    hadAnswer = true;
                    ++answered;
                } else if (rv == CKR_CRYPTOKI_NOT_INITIALIZED && !wasTold) {
                    wasTold = true;
                    ++toldUnbound;
                } else if (rv != CKR_OK && rv != CKR_CRYPTOKI_NOT_INITIALIZED) {
                    ++unexpected;
                }
            }
        });
    }
    // Every caller is calling when the module goes, and goes on calling after it has gone.
    const auto until = [](const std::atomic<int>& count) {
        QElapsedTimer waited;
        waited.start();
        while (count < Callers && waited.elapsed() < 20000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return count == Callers;
    };
    // Finalize starts only once every caller has had an answer from the bound module.
    EXPECT_TRUE(until(answered));
    EXPECT_EQ(m_binding.finalize(), 0u);
    EXPECT_TRUE(until(toldUnbound));
    stop = true;
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(unexpected, 0);
}
