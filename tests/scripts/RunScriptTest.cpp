// scripts/run.sh as a new user meets it: on a terminal, without a display, on a fresh demo folder.
// It runs in a pseudo-terminal, and Ctrl+C is typed there once keystead is up.
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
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

// A value of a section of an INI file as the demo's token module configuration writes it
// ("key = value" lines), empty when the file or the section has none.
std::string iniValue(const fs::path& path, const std::string& section, const std::string& key)
{
    std::istringstream lines(readFile(path));
    bool inSection = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.front() == '[') {
            inSection = line == "[" + section + "]";
            continue;
        }
        const std::string prefix = key + " = ";
        if (inSection && line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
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

// The search path of an ordinary user: the test's own without the sbin folders, where Debian puts
// its daemons and administration tools and where only root looks.
std::string ordinarySearchPath()
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string kept;
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && fs::path(folder).filename() != "sbin")
            kept += (kept.empty() ? "" : ":") + folder;
    }
    return kept;
}

// Whether a program of that name lies on the search path or in a folder of administration tools.
bool installed(const std::string& program)
{
    std::istringstream folders(ordinarySearchPath() + ":/usr/sbin:/sbin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (::access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// Who runs a script: the test's own user, or an ordinary one as a newcomer is, with an ordinary
// user's search path (the user "nobody" when the suite runs as root).
enum class User { Test, Ordinary };

class Terminal
{
public:
    // Starts the script on a new pseudo-terminal, as an interactive shell would.
    bool start(const fs::path& script, const std::vector<std::pair<std::string, std::string>>& environment,
               User user = User::Test)
    {
        // Looked up before the fork: the child only sets what was made here.
        const uid_t uid = KeysteadTest::Unprivileged::user();
        const gid_t gid = KeysteadTest::Unprivileged::group();
        const std::string searchPath = ordinarySearchPath();
        m_pid = ::forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGQUIT, SIG_DFL);
            // The scripts see only the build folders and settings the test gives them.
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "KEYSTEAD_BUILD_DIR", "KEYSTEAD_DEMO_BUILD_DIR",
                                     "KEYSTEAD_RUN_PREBUILT", "KEYSTEAD_BUILD_TYPE"})
                ::unsetenv(name);
            if (user == User::Ordinary) {
                // The test's session and user folders are not the user's: theirs follow the home
                // the user is given.
                for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                         "XDG_STATE_HOME"})
                    ::unsetenv(name);
                ::setenv("PATH", searchPath.c_str(), 1);
                if (!KeysteadTest::Unprivileged::become(uid, gid))
                    ::_exit(126);
            }
            for (const auto& [name, value] : environment)
                ::setenv(name.c_str(), value.c_str(), 1);
            // Started from its home, as a newcomer starts it: the test's own folder may be closed
            // to the user.
            const char* home = std::getenv("HOME");
            if (user == User::Ordinary && (home == nullptr || ::chdir(home) != 0))
                ::_exit(126);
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

// What a command prints on its standard output.
std::string outputOf(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

// Holds a loopback TCP port as another program would; false when something else holds it already.
class PortHolder
{
public:
    explicit PortHolder(int port)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_held = m_socket >= 0 &&
                 ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(m_socket, 1) == 0;
    }
    ~PortHolder()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    bool held() const { return m_held; }

private:
    int m_socket = -1;
    bool m_held = false;
};

// A checkout of its own for the scripts' default build folders: every entry of the source tree's
// top folder but its build folders, as a link.
fs::path linkedCheckout(const fs::path& folder)
{
    const fs::path checkout = folder / "checkout";
    fs::create_directories(checkout);
    for (const auto& entry : fs::directory_iterator(KEYSTEAD_SOURCE_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("build", 0) != 0)
            fs::create_symlink(entry.path(), checkout / name);
    }
    return checkout;
}

// What run.sh needs to start the build's keystead, copied into the folder and made the ordinary
// user's own: the checkout but its build folders and its history, and of the build the programs
// and libraries the script starts. The checkout itself may lie where other users cannot enter
// (under /root, in a folder of mktemp -d); the copy lets the user run the same script on the same
// build wherever it lies, and changes no right of the user's own folders.
struct Staging
{
    fs::path checkout;
    fs::path build;
};

Staging readableStaging(const fs::path& folder)
{
    constexpr auto options = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
    const Staging staged{folder / "checkout", folder / "build"};
    fs::create_directories(staged.checkout);
    for (const auto& entry : fs::directory_iterator(KEYSTEAD_SOURCE_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("build", 0) != 0 && name != ".git")
            fs::copy(entry.path(), staged.checkout / name, options);
    }
    const fs::path build = KEYSTEAD_BINARY_DIR;
    for (const char* program : {"app/entry/keystead", "tests/support/keystead_fake_enrolment_server"}) {
        fs::create_directories((staged.build / program).parent_path());
        fs::copy(build / program, staged.build / program, options);
    }
    // Each library as its versioned file with the links that name it.
    for (const char* libraries : {"middleware/p11", "middleware/jc"}) {
        fs::create_directories(staged.build / libraries);
        for (const auto& entry : fs::directory_iterator(build / libraries)) {
            if (entry.path().filename().string().find(".so") != std::string::npos)
                fs::copy(entry.path(), staged.build / libraries / entry.path().filename(), options);
        }
    }
    // The user's own, whatever the test's umask made of the copies' rights.
    for (const fs::path& top : {staged.checkout, staged.build}) {
        KeysteadTest::Unprivileged::own(top.c_str());
        for (const auto& entry : fs::recursive_directory_iterator(top))
            KeysteadTest::Unprivileged::own(entry.path().c_str());
    }
    return staged;
}

// Stand-ins for cmake and ctest, put first on the scripts' search path. cmake configures for real
// but builds only the resource bundle, where the embedded CA goes; with KEYSTEAD_TEST_END_AFTER_BUILD
// set it then ends the calling script (status 75), as run.sh would go on to start the demo. ctest
// says where it was started.
fs::path buildStandIns(const fs::path& folder)
{
    const fs::path bin = folder / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "cmake") << "#!/bin/bash\n"
                                    "if [ \"$1\" = --build ]; then\n"
                                    "    '" KEYSTEAD_CMAKE "' --build \"$2\" --target keystead_resources || exit\n"
                                    "    [ -z \"${KEYSTEAD_TEST_END_AFTER_BUILD:-}\" ] || exit 75\n"
                                    "    exit 0\n"
                                    "fi\n"
                                    "exec '" KEYSTEAD_CMAKE "' \"$@\"\n";
    std::ofstream(bin / "ctest") << "#!/bin/bash\necho \"ctest started in $PWD\"\n";
    for (const char* name : {"cmake", "ctest"})
        fs::permissions(bin / name, fs::perms::owner_all);
    return bin;
}

// A value of the build folder's CMake cache ("NAME:TYPE=value").
std::string cacheValue(const fs::path& buildFolder, const std::string& name)
{
    std::smatch value;
    const std::string cache = readFile(buildFolder / "CMakeCache.txt");
    if (!std::regex_search(cache, value, std::regex("\n" + name + ":[A-Z]+=(.*)\n")))
        return "(not set)";
    return value[1].str();
}

struct ScriptRun
{
    int status = -1;
    std::string transcript;
};

// A script run to its end on a terminal of its own.
ScriptRun runToTheEnd(const fs::path& script, const std::vector<std::pair<std::string, std::string>>& environment)
{
    Terminal terminal;
    ScriptRun run;
    if (!terminal.start(script, environment))
        return run;
    run.status = terminal.waitForEnd(std::chrono::seconds(240));
    run.transcript = terminal.transcript();
    return run;
}

// One run of the script on the demo folder up to the start of keystead, then Ctrl+C. Its
// transcript.
std::string runUntilKeysteadStarts(const fs::path& folder, const fs::path& demo)
{
    Terminal terminal;
    EXPECT_TRUE(terminal.start(KEYSTEAD_SOURCE_DIR "/scripts/run.sh",
                               {{"KEYSTEAD_DEMO_DIR", demo.string()},
                                {"KEYSTEAD_DEMO_BUILD_DIR", KEYSTEAD_BINARY_DIR},
                                {"KEYSTEAD_RUN_PREBUILT", "1"},
                                {"XDG_DATA_HOME", (folder / "data").string()}}));
    const std::string& text = terminal.transcript();
    const auto starting = [&] {
        return text.find("run: keystead's debug output goes to") != std::string::npos;
    };
    EXPECT_TRUE(terminal.readUntil(starting, std::chrono::seconds(240))) << text;
    // keystead has started: it has loaded the token module.
    const auto loaded = [&] { return demoLog(demo / "public").find("Cryptoky Version") != std::string::npos; };
    EXPECT_TRUE(terminal.readUntil(loaded, std::chrono::seconds(60))) << text;
    terminal.type("\x03");
    EXPECT_NE(terminal.waitForEnd(std::chrono::seconds(60)), -1) << text;
    return text;
}

} // namespace

// The demo's enrolment server holds the demo's orders, and the script says which section takes
// each; when the installation's port is taken, the server takes a free one, which the script writes
// into the installation's configuration. A first run gives the installation the demo's signature
// policy and the hive the product values; a second run keeps what the user changed.
TEST(RunScript, TheDemoOrdersAreListedATakenPortIsReplacedAndEditsStay)
{
    const fs::path folder = fs::temp_directory_path() / ("keystead-run-orders-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path demo = folder / "demo";
    const fs::path configuration = demo / "installation/configuration.ini";

    std::string text;
    {
        // Held by us or by another program (a second demo): either way the port cannot be used.
        const PortHolder taken(28443);
        text = runUntilKeysteadStarts(folder, demo);
    }
    std::smatch url;
    ASSERT_TRUE(std::regex_search(text, url,
                                  std::regex(R"(demo enrolment server at https://localhost:([0-9]+)/enrol)")))
        << text;
    const std::string port = url[1].str();
    EXPECT_NE(port, "28443");
    EXPECT_NE(text.find("run: port 28443 of the demo enrolment server cannot be used"), std::string::npos)
        << text;
    EXPECT_NE(text.find("so it listens on port " + port + ";"), std::string::npos) << text;
    std::string settings = readFile(configuration);
    EXPECT_NE(settings.find("10_CERT=\"https://localhost:" + port + "/enrol\""), std::string::npos)
        << settings;
    for (const char* order :
         {"request ID 10-1234-5678, password order-pw, in the section \"Self enrollment\": enrols onto a "
          "token",
          "request ID 10-2345-6789, password renewal-pw, in the section \"Renewal\": renews on the token",
          "request ID 10-3456-7890, password store-pw, in the section \"Self enrollment\": enrols into the "
          "user's "
          "software store"})
        EXPECT_NE(text.find(order), std::string::npos) << order << "\n" << text;

    // The signature policy: a CMS document of the demo's CA, named by its digest and its URL.
    const fs::path policy = demo / "policy/PA_AD_RB_v2_1.der";
    const std::string digest = outputOf("openssl dgst -sha256 -r '" + policy.string() + "'").substr(0, 64);
    ASSERT_EQ(digest.size(), 64u);
    EXPECT_NE(settings.find("\n[Renewal]\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("PolicyDigest=" + digest + "\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("PolicyURL=\"file://" + policy.string() + "\"\n"), std::string::npos) << settings;
    // The CA signs the document with its own key, whose use is certificate signing.
    EXPECT_EQ(std::system(("openssl cms -verify -purpose any -binary -inform DER -in '" + policy.string() +
                           "' -CAfile '" + (demo / "pki/keystead-test-ca.pem").string() + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    const std::string hive = readFile(demo / "registry/HKEY_LOCAL_MACHINE.reg");
    for (const char* value :
         {"\"ProductName\"=\"Tarnwick\"", "\"ProductVersion\"=\"2.0.0\"", "\"ProductBuild\"=\"4201\"",
          "\"ProductDistributor\"=\"Demo\"", "\"ProductDistributorVersion\"=dword:00000001"})
        EXPECT_EQ(count(hive, value), 1u) << value << "\n" << hive;

    // The user's edit stays, and the server now listens on the port the configuration names.
    const std::string edited = "PolicyURL=\"https://policy.example.org/PA_AD_RB_v2_1.der\"";
    settings = std::regex_replace(settings, std::regex("PolicyURL=.*"), edited);
    std::ofstream(configuration, std::ios::trunc) << settings;
    // The orders' state the server keeps in the demo folder, damaged: set aside with a word on the
    // terminal, and the orders start as the table lists them.
    const fs::path state = demo / "enrolment-server-state.json";
    std::ofstream(state, std::ios::trunc) << "{\"format\": 1, \"orders\": ";
    text = runUntilKeysteadStarts(folder, demo);
    EXPECT_NE(text.find("The orders' state in " + state.string() + " cannot be read"), std::string::npos) << text;
    EXPECT_EQ(readFile(fs::path(state.string() + ".damaged")), "{\"format\": 1, \"orders\": ");
    if (text.find("run: port " + port + " of the demo enrolment server cannot be used") != std::string::npos) {
        // Beside a parallel suite another process may take the port between the two runs; the
        // script then replaces it, as it should, and what stays of the configuration cannot be seen.
        fs::remove_all(folder);
        GTEST_SKIP() << "another process took port " << port << " between the two runs";
    }
    EXPECT_NE(text.find("run: enrolment server: The orders' state in " + state.string() + " cannot be read"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("request ID 10-2345-6789, password renewal-pw,"), std::string::npos) << text;
    EXPECT_EQ(readFile(fs::path(state.string() + ".damaged")), "{\"format\": 1, \"orders\": ");
    EXPECT_NE(text.find("demo enrolment server at https://localhost:" + port + "/enrol"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("cannot be used"), std::string::npos) << text;
    EXPECT_EQ(readFile(configuration), settings);
    EXPECT_EQ(readFile(demo / "registry/HKEY_LOCAL_MACHINE.reg"), hive);
    fs::remove_all(folder);
}

// Run as an ordinary user, whose search path lacks the sbin folders, with a home of its own.
TEST(RunScript, CtrlCEndsKeysteadQuietlyAndTheDemoCardsAnswer)
{
    using KeysteadTest::Unprivileged;
    const fs::path folder = fs::temp_directory_path() / ("keystead-run-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "home");
    ASSERT_TRUE(Unprivileged::own(folder.c_str()) && Unprivileged::own((folder / "home").c_str()));
    const Staging staged = readableStaging(folder);
    const fs::path script = staged.checkout / "scripts/run.sh";
    const fs::path program = staged.build / "app/entry/keystead";
    const auto reachable = [&] {
        const bool readable = ::access(script.c_str(), R_OK) == 0;
        return readable && ::access(program.c_str(), X_OK) == 0 ? 0 : 1;
    };
    ASSERT_EQ(Unprivileged::run(reachable), 0)
        << "an ordinary user cannot read " << script << " or run " << program
        << ": the temporary folder is closed to other users";
    const fs::path demo = folder / "demo";
    Terminal terminal;
    ASSERT_TRUE(terminal.start(script,
                               {{"KEYSTEAD_DEMO_DIR", demo.string()},
                                {"KEYSTEAD_DEMO_BUILD_DIR", staged.build.string()},
                                {"KEYSTEAD_RUN_PREBUILT", "1"},
                                {"HOME", (folder / "home").string()},
                                {"XDG_DATA_HOME", (folder / "data").string()}},
                               User::Ordinary));

    const std::string& text = terminal.transcript();
    // The whole line that names the screen, not only its start: the script may be writing it still.
    const auto screenNamed = [&] { return text.find("import -window root keystead.png") != std::string::npos; };
    ASSERT_TRUE(terminal.readUntil(screenNamed, std::chrono::seconds(240)))
        << text;
    // The match points into the transcript, which moves as it grows: its text is copied at once.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, std::regex("DISPLAY=(:[0-9]+) import -window root"))) << text;
    const std::string display = match[1].str();
    // The socket of that display's X server, while it is up: once the server has ended, a server
    // another test starts may take the same display, under a socket of the same name.
    const std::string xSocket = "/tmp/.X11-unix/X" + display.substr(1);
    struct stat served {};
    EXPECT_EQ(::stat(xSocket.c_str(), &served), 0) << "no X server listens on " << xSocket;
    const auto xServerRuns = [&] {
        struct stat now {};
        return ::stat(xSocket.c_str(), &now) == 0 && now.st_dev == served.st_dev && now.st_ino == served.st_ino &&
               now.st_ctim.tv_sec == served.st_ctim.tv_sec && now.st_ctim.tv_nsec == served.st_ctim.tv_nsec;
    };
    EXPECT_TRUE(xServerRuns()) << "the server of " << display << " is not seen while it runs";
    const bool readers = text.find("run: no virtual card readers") == std::string::npos;

    // The card that no registered card matches raises the notice on the screen; it is closed as a
    // user would. Then the window is up.
    const fs::path publicFolder = demo / "public";
    if (readers) {
        const std::string close = "DISPLAY=" + display + " " KEYSTEAD_XCLOSE " 'Unknown ATR' 60000";
        EXPECT_EQ(std::system(close.c_str()), 0) << "the unknown-card notice did not show:\n" << text;
    }
    ASSERT_TRUE(terminal.readUntil([&] { return demoLog(publicFolder).find("Cryptoky Version") != std::string::npos; },
                                   std::chrono::seconds(60)));
    // The window is up: the Ctrl+C reaches keystead in its event loop.
    const std::string shown = "DISPLAY=" + display + " " KEYSTEAD_XCLOSE " 'Tarnwick Desk' 60000 --keep >/dev/null";
    EXPECT_EQ(std::system(shown.c_str()), 0) << "the window did not show:\n" << text;

    terminal.type("\x03");
    EXPECT_EQ(terminal.waitForEnd(std::chrono::seconds(60)), 0) << text;
    EXPECT_NE(text.find("run: keystead ended on request"), std::string::npos) << text;
    for (const char* noise : {"X11", "XIO", "xcb", "Log Path:", "DEBUG_TW_DEV", "STARTING DESKTOP KSU"})
        EXPECT_EQ(text.find(noise), std::string::npos) << noise << " on the terminal:\n" << text;
    EXPECT_NE(readFile(publicFolder / "debug-output.txt").find("STARTING DESKTOP KSU"), std::string::npos);

    // The X server ended after keystead, and so did the smart-card service. The script sends them
    // the signal to end as it ends; on a loaded machine they may take seconds to go.
    const fs::path pcscSocket = demo / "pcsc/run/pcscd/pcscd.comm";
    for (int i = 0; i < 300 && (xServerRuns() || fs::exists(pcscSocket)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(xServerRuns()) << "the X server of " << display << " runs on";
    EXPECT_FALSE(fs::exists(pcscSocket));

    const std::string log = demoLog(publicFolder);
    // The script's Ctrl+C reaches keystead as SIGTERM, which it takes as a request to end in order.
    EXPECT_NE(log.find("Signal 15 received: the program ends."), std::string::npos) << log;
    fs::remove_all(folder);
    if (readers) {
        EXPECT_EQ(log.find("Failed attempt to communicate with the card"), std::string::npos) << log;
        EXPECT_EQ(count(log, "ATR of the card (winscard)"), 2u) << log;
        return;
    }
    // Without readers the card parts are not checked; a program the script calls missing must be so.
    const std::size_t at = text.find("run: no virtual card readers");
    const std::string why = text.substr(at, text.find_first_of("\r\n", at) - at);
    std::smatch missing;
    if (std::regex_search(why, missing, std::regex(R"(\(missing:([^)]*)\))"))) {
        std::istringstream names(missing[1].str());
        for (std::string name; names >> name;)
            EXPECT_FALSE(installed(name)) << name << " is installed, yet the script did not find it:\n"
                                          << text;
    }
    GTEST_SKIP() << "the card parts: " << why;
}

// The README's two commands in one checkout, one after the other in either order: the demo (run.sh)
// builds in build-demo with the demo's CA, the suite (test.sh) in build without one, and neither
// changes the other's folder; the demo's second run rebuilds nothing. Pointed at one folder, each
// still sets its own options there. What is built is the resource bundle, where the CA goes.
TEST(RunScript, TheDemoAndTheSuiteFollowEachOtherInOneCheckout)
{
    const fs::path folder = fs::temp_directory_path() / ("keystead-run-order-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path checkout = linkedCheckout(folder);
    const fs::path demo = folder / "demo";
    const fs::path demoBuild = checkout / "build-demo";
    const fs::path suiteBuild = checkout / "build";
    const fs::path runScript = checkout / "scripts/run.sh";
    const fs::path testScript = checkout / "scripts/test.sh";
    const std::vector<std::pair<std::string, std::string>> environment = {
        {"KEYSTEAD_DEMO_DIR", demo.string()},
        {"XDG_DATA_HOME", (folder / "data").string()},
        {"PATH", buildStandIns(folder).string() + ":" + std::getenv("PATH")}};
    auto demoEnvironment = environment;
    demoEnvironment.emplace_back("KEYSTEAD_TEST_END_AFTER_BUILD", "1");

    // The demo first.
    ScriptRun run = runToTheEnd(runScript, demoEnvironment);
    ASSERT_EQ(run.status, 75) << run.transcript;
    EXPECT_EQ(cacheValue(demoBuild, "KEYSTEAD_BUILD_DEMO"), "ON");
    EXPECT_EQ(cacheValue(demoBuild, "KEYSTEAD_CA_CERTIFICATES_DIR"), (demo / "ca").string());
    EXPECT_FALSE(fs::exists(suiteBuild));
    const std::string demoCache = readFile(demoBuild / "CMakeCache.txt");
    const fs::path caCopy = demo / "ca/keystead-demo-enrolment-ca.pem";
    const auto caCopied = fs::last_write_time(caCopy);

    // The suite after the demo.
    run = runToTheEnd(testScript, environment);
    ASSERT_EQ(run.status, 0) << run.transcript;
    EXPECT_NE(run.transcript.find("ctest started in " + suiteBuild.string()), std::string::npos) << run.transcript;
    EXPECT_EQ(cacheValue(suiteBuild, "KEYSTEAD_BUILD_TESTS"), "ON");
    EXPECT_EQ(cacheValue(suiteBuild, "KEYSTEAD_CA_CERTIFICATES_DIR"), "");
    EXPECT_EQ(readFile(demoBuild / "CMakeCache.txt"), demoCache);
    const std::string suiteCache = readFile(suiteBuild / "CMakeCache.txt");

    // The demo after the suite, a second time: the CA is not copied again, nothing is rebuilt.
    run = runToTheEnd(runScript, demoEnvironment);
    ASSERT_EQ(run.status, 75) << run.transcript;
    EXPECT_NE(run.transcript.find("ninja: no work to do."), std::string::npos) << run.transcript;
    EXPECT_EQ(fs::last_write_time(caCopy), caCopied);
    EXPECT_EQ(readFile(demoBuild / "CMakeCache.txt"), demoCache);
    EXPECT_EQ(readFile(suiteBuild / "CMakeCache.txt"), suiteCache);

    // Both in the suite's folder: the demo's CA goes in with the demo and out again with the suite.
    auto sharedEnvironment = demoEnvironment;
    sharedEnvironment.emplace_back("KEYSTEAD_DEMO_BUILD_DIR", suiteBuild.string());
    run = runToTheEnd(runScript, sharedEnvironment);
    ASSERT_EQ(run.status, 75) << run.transcript;
    EXPECT_EQ(cacheValue(suiteBuild, "KEYSTEAD_CA_CERTIFICATES_DIR"), (demo / "ca").string());
    run = runToTheEnd(testScript, environment);
    ASSERT_EQ(run.status, 0) << run.transcript;
    EXPECT_EQ(cacheValue(suiteBuild, "KEYSTEAD_CA_CERTIFICATES_DIR"), "");
    fs::remove_all(folder);
}

// The README's way to pull the demo token and put it back: the demo started with the token module's
// control named, and the two commands written to it from another terminal. Each reaches the module
// in the running keystead, whose window then tells of the pulled token and of the one put back.
TEST(RunScript, TheReadmesCommandsPullTheDemoTokenAndPutItBack)
{
    const std::string readme = readFile(KEYSTEAD_SOURCE_DIR "/README.md");
    std::smatch start;
    ASSERT_TRUE(std::regex_search(readme, start, std::regex(R"(\n +SIMP11_CONTROL=(\S+) bash scripts/run\.sh\n)")))
        << "the README does not say how to start the demo with the token's control";
    const std::string readmeControl = start[1].str();
    std::vector<std::string> commands;
    for (const char* command : {"remove 0", "insert 0"}) {
        std::smatch line;
        const std::string pattern = std::string("\n +(echo \"") + command + "\" > (\\S+))\n";
        ASSERT_TRUE(std::regex_search(readme, line, std::regex(pattern))) << command << " is not in the README";
        EXPECT_EQ(line[2].str(), readmeControl) << "the README writes " << command << " elsewhere";
        commands.push_back(line[1].str());
    }

    const fs::path folder = fs::temp_directory_path() / ("keystead-run-token-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path demo = folder / "demo";
    const std::string control = (folder / "token-control").string();
    Terminal terminal;
    ASSERT_TRUE(terminal.start(KEYSTEAD_SOURCE_DIR "/scripts/run.sh",
                               {{"KEYSTEAD_DEMO_DIR", demo.string()},
                                {"KEYSTEAD_DEMO_BUILD_DIR", KEYSTEAD_BINARY_DIR},
                                {"KEYSTEAD_RUN_PREBUILT", "1"},
                                {"XDG_DATA_HOME", (folder / "data").string()},
                                {"SIMP11_CONTROL", control}}));
    const std::string& text = terminal.transcript();
    const auto screenNamed = [&] { return text.find("import -window root keystead.png") != std::string::npos; };
    ASSERT_TRUE(terminal.readUntil(screenNamed, std::chrono::seconds(240))) << text;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, std::regex("DISPLAY=(:[0-9]+) import -window root"))) << text;
    const std::string display = match[1].str();
    const bool readers = text.find("run: no virtual card readers") == std::string::npos;
    if (readers) {
        const std::string close = "DISPLAY=" + display + " " KEYSTEAD_XCLOSE " 'Unknown ATR' 60000";
        EXPECT_EQ(std::system(close.c_str()), 0) << text;
    }
    const fs::path publicFolder = demo / "public";
    ASSERT_TRUE(terminal.readUntil([&] { return demoLog(publicFolder).find("Cryptoky Version") != std::string::npos; },
                                   std::chrono::seconds(60)));

    // The demo's token and its reader, as the demo's token module configuration names them. The
    // window tells of a pulled token by its row's name: the token's label once the window has read
    // the token, the reader's name until then. With virtual readers the card notice closed above
    // comes after the window has shown what it read; without them nothing tells when that has
    // happened, and the token may be pulled before.
    const fs::path tokens = demo / "tokens/brondelp11.ini";
    const std::string label = iniValue(tokens, "slot.0", "token");
    const std::string reader = iniValue(tokens, "slot.0", "reader");
    ASSERT_FALSE(label.empty() || reader.empty()) << readFile(tokens);
    std::vector<std::string> removed{"Token '" + label + "' is removed."};
    if (!readers)
        removed.push_back("Token '" + reader + "' is removed.");
    const std::vector<std::vector<std::string>> seen{removed, {"A token is inserted to the reader '" + reader + "'."}};
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i]);
        // The README's command with the README's path replaced by this test's; a FIFO nobody reads
        // would hold it for ever.
        std::string command = commands[i];
        command.replace(command.rfind(readmeControl), readmeControl.size(), "'" + control + "'");
        EXPECT_EQ(std::system(("timeout 30 sh -c '" + std::regex_replace(command, std::regex("'"), "'\\''") + "'")
                                  .c_str()),
                  0);
        const auto answered = [&] { return count(readFile(control + ".reply"), "ok\n") == i + 1; };
        EXPECT_TRUE(terminal.readUntil(answered, std::chrono::seconds(30))) << readFile(control + ".reply");
        const auto told = [&] {
            const std::string log = demoLog(publicFolder);
            return std::any_of(seen[i].begin(), seen[i].end(),
                               [&](const std::string& message) { return log.find(message) != std::string::npos; });
        };
        EXPECT_TRUE(terminal.readUntil(told, std::chrono::seconds(30))) << demoLog(publicFolder);
    }

    terminal.type("\x03");
    EXPECT_EQ(terminal.waitForEnd(std::chrono::seconds(60)), 0) << text;
    fs::remove_all(folder);
}
