// scripts/run.sh as a new user meets it: on a terminal, without a display, on a fresh demo folder.
// It runs in a pseudo-terminal, and Ctrl+C is typed there once keystead is up.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The demo's log of the day (its name is the date).
std::string demoLog(const fs::path& publicFolder)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(publicFolder, error)) {
        if (std::regex_match(entry.path().filename().string(), std::regex(R"(\d{8}\.txt)")))
            return readFile(entry.path());
    }
    return {};
}

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

class Terminal
{
public:
    // Starts the script on a new pseudo-terminal, as an interactive shell would.
    bool start(const fs::path& script, const std::vector<std::pair<std::string, std::string>>& environment)
    {
        m_pid = ::forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGQUIT, SIG_DFL);
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            for (const auto& [name, value] : environment)
                ::setenv(name.c_str(), value.c_str(), 1);
            ::execl("/bin/bash", "bash", script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return true;
    }

    // A script still running is hung up on, as when its terminal closes, so that it ends what it
    // started; it is killed if it does not end.
    ~Terminal()
    {
        if (m_master >= 0)
            ::close(m_master);
        if (m_pid <= 0 || m_ended)
            return;
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }

    // Reads what the script writes until `done` holds or the time is up; false on time-out or end.
    template <typename Condition>
    bool readUntil(Condition done, std::chrono::seconds limit)
    {
        const auto deadline = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > deadline || !readSome())
                return false;
        }
        return true;
    }

    void type(const std::string& keys) { (void)::write(m_master, keys.data(), keys.size()); }

    // The exit status once the script ended within the limit, else -1.
    int waitForEnd(std::chrono::seconds limit)
    {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            readSome();
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_ended = true;
                while (readSome()) {
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        return -1;
    }

    const std::string& transcript() const { return m_transcript; }

private:
    bool readSome()
    {
        pollfd ready{m_master, POLLIN, 0};
        if (::poll(&ready, 1, 200) <= 0)
            return true;
        char buffer[4096];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        m_transcript.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t m_pid = -1;
    int m_master = -1;
    bool m_ended = false;
    std::string m_transcript;
};

} // namespace

TEST(RunScript, CtrlCEndsKeysteadQuietlyAndTheDemoCardsAnswer)
{
    const fs::path folder = fs::temp_directory_path() / ("keystead-run-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path demo = folder / "demo";
    Terminal terminal;
    ASSERT_TRUE(terminal.start(KEYSTEAD_SOURCE_DIR "/scripts/run.sh",
                               {{"KEYSTEAD_DEMO_DIR", demo.string()},
                                {"KEYSTEAD_BUILD_DIR", KEYSTEAD_BINARY_DIR},
                                {"KEYSTEAD_RUN_PREBUILT", "1"},
                                {"XDG_DATA_HOME", (folder / "data").string()}}));

    const std::string& text = terminal.transcript();
    // The whole line that names the screen, not only its start: the script may be writing it still.
    const auto screenNamed = [&] { return text.find("import -window root keystead.png") != std::string::npos; };
    ASSERT_TRUE(terminal.readUntil(screenNamed, std::chrono::seconds(240)))
        << text;
    std::smatch display;
    ASSERT_TRUE(std::regex_search(text, display, std::regex("DISPLAY=(:[0-9]+) import -window root"))) << text;
    const bool readers = text.find("run: no virtual card readers") == std::string::npos;

    // The card that no registered card matches raises the notice on the screen; it is closed as a
    // user would. Then the window is up.
    const fs::path publicFolder = demo / "public";
    if (readers) {
        const std::string close = "DISPLAY=" + display[1].str() + " " KEYSTEAD_XCLOSE " 'Unknown ATR' 60000";
        EXPECT_EQ(std::system(close.c_str()), 0) << "the unknown-card notice did not show";
    }
    ASSERT_TRUE(terminal.readUntil([&] { return demoLog(publicFolder).find("Cryptoky Version") != std::string::npos; },
                                   std::chrono::seconds(60)));
    std::this_thread::sleep_for(std::chrono::seconds(2));

    terminal.type("\x03");
    EXPECT_EQ(terminal.waitForEnd(std::chrono::seconds(60)), 0) << text;
    EXPECT_NE(text.find("run: keystead ended on request"), std::string::npos) << text;
    for (const char* noise : {"X11", "XIO", "xcb", "Log Path:", "DEBUG_TW_DEV", "STARTING DESKTOP KSU"})
        EXPECT_EQ(text.find(noise), std::string::npos) << noise << " on the terminal:\n" << text;
    EXPECT_NE(readFile(publicFolder / "debug-output.txt").find("STARTING DESKTOP KSU"), std::string::npos);

    // The X server ended after keystead, and so did the smart-card service.
    const fs::path xSocket = "/tmp/.X11-unix/X" + display[1].str().substr(1);
    const fs::path pcscSocket = demo / "pcsc/run/pcscd/pcscd.comm";
    for (int i = 0; i < 50 && (fs::exists(xSocket) || fs::exists(pcscSocket)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(xSocket));
    EXPECT_FALSE(fs::exists(pcscSocket));

    const std::string log = demoLog(publicFolder);
    if (readers) {
        EXPECT_EQ(log.find("Failed attempt to communicate with the card"), std::string::npos) << log;
        EXPECT_EQ(count(log, "ATR of the card (winscard)"), 2u) << log;
    } else {
        std::cout << "[ SKIPPED  ] the card parts: " << text.substr(text.find("run: no virtual card readers"))
                  << std::endl;
    }
    fs::remove_all(folder);
}
