/*
 * Test helpers for creating and removing scratch folders, reading and writing files, and running
 * child programs such as NSS's certutil and modutil. runProcess is the core: it builds the child's
 * environment and argument arrays, forks, wires three pipes to the child's standard streams, and
 * feeds and drains them with poll until both outputs close. The NSS wrappers build their command
 * lines and pass them through runProcess. TemporaryFolder owns a folder from construction until
 * destruction.
 */
#include "tests/firefox-helper/HelperTestSupport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ffhelpertest {

TemporaryFolder::TemporaryFolder()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR is treated like an unset one, so the pattern never starts with a bare
    // "/ffhelper".
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/ffhelper.XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, so after success pattern holds
    // the created folder's real name.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is left behind silently.
    std::filesystem::remove_all(m_path, ignored);
}

namespace {

// Resetting fd to -1 makes repeated calls harmless and makes poll ignore that slot.
void closeIfOpen(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const Environment& environment,
                         const std::string& input)
{
    int in[2], out[2], err[2];
    // Close-on-exec drops the child's copies of every pipe end at exec, while the dup2 copies on
    // 0, 1 and 2 survive. Without this, a stray write end held open in the child would keep the
    // parent from ever seeing end of file.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    std::vector<std::string> variables;
    // A given variable replaces the inherited one of the same name. For example, an inherited
    // HOME=/a and a given {HOME, /b} leave only HOME=/b in the child's environment.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        bool replaced = false;
        for (const auto& [name, value] : environment)
            replaced = replaced || variable.rfind(name + "=", 0) == 0;
        if (!replaced)
            variables.push_back(variable);
    }
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    // The arguments are copied because execvpe takes non-const char pointers.
    std::vector<std::string> arguments = argv;
    std::vector<char*> args;
    for (auto& argument : arguments)
        args.push_back(argument.data());
    args.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // A child that hangs is ended (an alarm outlives exec): the test then fails, it does not wait.
        ::alarm(ProcessTimeLimitSeconds);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);

    ::signal(SIGPIPE, SIG_IGN);
    ProcessResult result;
    std::size_t written = 0;
    int inFd = in[1], outFd = out[0], errFd = err[0];
    // With no input, stdin is closed at once so the child reads end of file immediately.
    if (input.empty())
        closeIfOpen(inFd);
    while (outFd >= 0 || errFd >= 0) {
        // poll skips negative descriptors, so streams that are already closed stay in the array as
        // -1 and never report events.
        pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? outFd : errFd;
            if (fd < 0 || fds[i].revents == 0)
                continue;
            // A hang-up also sets revents, so a finished child's pipe is read until read returns
            // 0. End of file or an error closes that stream.
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                closeIfOpen(fd);
            else
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
        }
        if (inFd >= 0 && fds[2].revents != 0) {
            const ssize_t n = ::write(inFd, input.data() + written, input.size() - written);
            // Because of the short-circuit, written only grows when n > 0. A failed write, such as
            // EPIPE once SIGPIPE is ignored, closes stdin.
            if (n <= 0 || (written += static_cast<std::size_t>(n)) == input.size())
                closeIfOpen(inFd);
        }
    }
    closeIfOpen(inFd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal, such as SIGALRM from the alarm, keeps exitCode at -1.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

bool fileExists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

void makeFolders(const std::string& path)
{
    std::filesystem::create_directories(path);
}

bool makeNssProfile(const std::string& folder)
{
    makeFolders(folder);
    // When certutil is missing, exec fails, the child exits 127, and this returns false.
    return runProcess({"certutil", "-N", "-d", "sql:" + folder, "--empty-password"}).exitCode == 0;
}

std::string listModules(const std::string& profile, const Environment& environment)
{
    Environment loading = environment;
#ifdef KEYSTEAD_SANITIZER_RUNTIME
    // modutil loads every module it lists, and a module of the sanitizer build needs the sanitizer
    // runtime loaded before it. What NSS's tool keeps until it exits is none of ours.
    loading.push_back({"LD_PRELOAD", KEYSTEAD_SANITIZER_RUNTIME});
    loading.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
#endif
    return runProcess({"modutil", "-list", "-dbdir", "sql:" + profile}, loading).out;
}

std::string rawListModules(const std::string& profile)
{
    return runProcess({"modutil", "-rawlist", "-dbdir", "sql:" + profile}).out;
}

int occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    // Matches do not overlap, since the search resumes after each match. For example, "aaaa"
    // contains "aa" 2 times.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace ffhelpertest
