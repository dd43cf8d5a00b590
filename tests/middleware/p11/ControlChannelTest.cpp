/*
 * Tests of the token module's text control channel. The channel is a FIFO named by SIMP11_CONTROL
 * and is served from the module's own thread, and each answer is appended to a file with a .reply
 * suffix. The channel is set up when the module initialises, so SetUp sets the variable and then
 * restarts the module. send() writes one command and polls the reply file until the new text ends
 * in "ok" or contains "error". One test drives presence, reader state, model, PIN flags,
 * injections, holds and blanking through commands. The other shows that a regular file at the FIFO
 * path is left untouched.
 */
#include "tests/middleware/p11/StandInTest.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <sys/stat.h>
#include <thread>

using namespace vendorp11;

namespace {

// The text commands a shell or a test writes to a running program's module.
class ControlChannelTest : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        // The FIFO lives in the fixture's folder and must be named in the environment before
        // restart() initialises the module again.
        fifo_ = fixture_->folder() + "/control";
        ::setenv("SIMP11_CONTROL", fifo_.c_str(), 1);
        restart();
    }

    void TearDown() override
    {
        StandInTest::TearDown();
        ::unsetenv("SIMP11_CONTROL");
    }

    // Sends one command and returns its answer (the lines the module appended for it).
    std::string send(const std::string& command)
    {
        // The reply file only grows, so only text past this offset belongs to this command.
        const size_t before = reply().size();
        {
            // The stream closes at the end of this block, which writes the command before polling
            // starts.
            std::ofstream out(fifo_);
            out << command << "\n";
        }
        // The answer comes from the module's own thread; wait for its final line.
        for (int i = 0; i < 2000; ++i) {
            std::string text = reply().substr(before);
            if (text.size() >= 3 &&
                (text.rfind("ok\n") == text.size() - 3 || text.find("error") != std::string::npos)) {
                return text;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return "no answer";
    }

    std::string reply() const
    {
        std::ifstream in(fifo_ + ".reply");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string fifo_;
};

TEST_F(ControlChannelTest, CommandsDriveTheReadersAndTokens)
{
    struct stat st
    {
    };
    ASSERT_EQ(::lstat(fifo_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // The FIFO must be readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto waiter = std::async(std::launch::async, [this] {
        CK_SLOT_ID s = 99;
        CK_RV rv = p11()->C_WaitForSlotEvent(0, &s, nullptr);
        // A failure comes back as 1000 plus the code, so it cannot be mistaken for a slot id.
        return rv == CKR_OK ? s : 1000 + rv;
    });
    EXPECT_EQ(send("remove 0"), "ok\n");
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(waiter.get(), 0u);
    EXPECT_EQ(slotInfo(0).flags & CKF_TOKEN_PRESENT, 0u);
    EXPECT_EQ(send("insert 0"), "ok\n");
    EXPECT_NE(slotInfo(0).flags & CKF_TOKEN_PRESENT, 0u);

    EXPECT_EQ(send("reader 2 absent"), "ok\n");
    EXPECT_NE(slotInfo(2).flags & CKF_READER_ABSENT, 0u);
    // The model argument keeps its inner spaces and fills the 16-byte model field exactly.
    EXPECT_EQ(send("model 0 CX01TU  04    C0"), "ok\n");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tokenInfo(0).model), 16), "CX01TU  04    C0");
    EXPECT_EQ(send("pin 0 2 1 3 0 0"), "ok\n");
    EXPECT_NE(tokenInfo(0).flags & CKF_USER_PIN_FINAL_TRY, 0u);

    // The injected 0x30 comes back as CKR_DEVICE_ERROR for one call, and the next call is the
    // module's own again.
    EXPECT_EQ(send("inject C_GetTokenInfo 0x30 1"), "ok\n");
    CK_TOKEN_INFO info;
    EXPECT_EQ(p11()->C_GetTokenInfo(0, &info), CKR_DEVICE_ERROR);
    EXPECT_EQ(p11()->C_GetTokenInfo(0, &info), CKR_OK);
    // After one call that goes through, the next is answered.
    EXPECT_EQ(send("inject C_GetTokenInfo 0x30 1 1"), "ok\n");
    EXPECT_EQ(p11()->C_GetTokenInfo(0, &info), CKR_OK);
    EXPECT_EQ(p11()->C_GetTokenInfo(0, &info), CKR_DEVICE_ERROR);
    EXPECT_EQ(p11()->C_GetTokenInfo(0, &info), CKR_OK);
    const std::string log = send("log");
    EXPECT_NE(log.find("C_GetTokenInfo slot=0"), std::string::npos) << log;

    EXPECT_EQ(send("hold C_GetSlotInfo"), "ok\n");
    auto reading = std::async(std::launch::async, [this] { return slotInfo(1).flags; });
    // The read is known to be inside the hold only once held reports 1; the poll waits for that
    // before releasing.
    while (send("held C_GetSlotInfo") != "1\nok\n") {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(send("release C_GetSlotInfo"), "ok\n");
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_NE(reading.get() & CKF_TOKEN_PRESENT, 0u);
    // After release the count drops back to 0.
    EXPECT_EQ(send("held C_GetSlotInfo"), "0\nok\n");

    EXPECT_EQ(send("blank Virtual Reader 0"), "ok\n");
    EXPECT_EQ(tokenInfo(0).flags & CKF_TOKEN_INITIALIZED, 0u);

    // rfind with start 0 tests that the reply begins with "error": an unknown slot, an unknown
    // verb and a non-numeric PIN argument are each refused.
    EXPECT_EQ(send("remove 42").rfind("error", 0), 0u);
    EXPECT_EQ(send("frobnicate 1").rfind("error", 0), 0u);
    EXPECT_EQ(send("pin 0 2 x 3 0 0").rfind("error", 0), 0u);
}

TEST_F(ControlChannelTest, AFileInTheWayIsLeftAlone)
{
    // The module is finalised so that it initialises again with a regular file in place of the
    // FIFO.
    ASSERT_EQ(p11()->C_Finalize(nullptr), CKR_OK);
    std::remove(fifo_.c_str());
    {
        std::ofstream out(fifo_);
        out << "not a fifo\n";
    }
    ASSERT_EQ(p11()->C_Initialize(nullptr), CKR_OK); // the module runs, without its channel
    struct stat st
    {
    };
    ASSERT_EQ(::lstat(fifo_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    std::ifstream in(fifo_);
    std::string line;
    std::getline(in, line);
    // The file's content is unchanged, so the module neither replaced nor wrote to it.
    EXPECT_EQ(line, "not a fifo");
}

} // namespace
