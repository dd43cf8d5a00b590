/*
 * Runs the openssl command as a child process and collects what it writes, for tests that use it
 * as an oracle. Run wires two pipes to the child's standard input and output. It sends the whole
 * input, closes that pipe so openssl sees end of input, then reads the output to end of file and
 * waits for the exit status. Check turns a nonzero status into a test failure. GenStr and GenConf
 * have asn1parse write DER into a temporary folder and read it back, and ReadPemCertificates walks
 * a PEM file block by block.
 */
#include "tests/crypto/asn1/OpenSslCli.h"

#include "tests/crypto/asn1/TempDir.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace {

// Writes until all bytes are taken and retries after a signal; any other failure, or a zero-byte
// write, stops the loop and leaves the rest unwritten.
void WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

OpenSslCli::Result OpenSslCli::Run(const std::vector<std::string>& args, const std::string& input)
{
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0)
        throw std::runtime_error("pipe failed");

    std::vector<char*> argv;
    std::string program = "openssl";
    argv.push_back(program.data());
    // argv needs mutable char pointers, so it points into local copies that stay alive until exec.
    std::vector<std::string> copies(args);
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // In the child, the pipe ends become standard input and output, standard error goes to
    // /dev/null, the parent's ends are closed, and the child exits with 127 if exec fails.
    if (pid == 0) {
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0)
            dup2(devNull, STDERR_FILENO);
        close(toChild[1]);
        close(fromChild[0]);
        execvp("openssl", argv.data());
        _exit(127);
    }
    // The parent closes the child's ends; without closing its copy of the output pipe's write end,
    // read would never see end of file.
    close(toChild[0]);
    close(fromChild[1]);
    // Closing the input pipe after writing everything is what tells openssl that its input has
    // ended.
    WriteAll(toChild[1], input);
    close(toChild[1]);

    // The status stays -1 unless the child exits normally, for example when a signal ends it.
    Result result{-1, std::string()};
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fromChild[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(fromChild[0]);
    int status = 0;
    // Retries waitpid after an interruption so that the child is reaped and its status is read.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string OpenSslCli::Check(const std::vector<std::string>& args, const std::string& input)
{
    const Result result = Run(args, input);
    std::string line;
    for (const std::string& a : args)
        line += " " + a;
    // The joined arguments name the failing command in the message; the output is returned even
    // when the status is nonzero.
    EXPECT_EQ(result.status, 0) << "openssl" << line;
    return result.output;
}

std::string OpenSslCli::GenStr(const std::string& generator)
{
    TempDir dir;
    // -noout suppresses the parse listing, so only the DER file written by -out is used.
    Check({"asn1parse", "-genstr", generator, "-out", dir.file("out.der"), "-noout"});
    return ReadFile(dir.file("out.der"));
}

std::string OpenSslCli::GenConf(const std::string& config)
{
    TempDir dir;
    WriteFile(dir.file("gen.cnf"), config);
    Check({"asn1parse", "-genconf", dir.file("gen.cnf"), "-out", dir.file("out.der"), "-noout"});
    return ReadFile(dir.file("out.der"));
}

std::vector<std::string> OpenSslCli::ReadPemCertificates(const std::string& path)
{
    std::vector<std::string> certificates;
    // The unique_ptr frees the BIO on every return, and a file that cannot be opened gives an
    // empty list.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(path.c_str(), "r"), &BIO_free);
    if (!bio)
        return certificates;
    for (;;) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* data = nullptr;
        long length = 0;
        // Each call reads one PEM block; any failure, including end of file, ends the loop.
        if (PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1)
            break;
        // Only blocks labelled CERTIFICATE are kept, copied out as their decoded DER bytes.
        if (std::string(name) == "CERTIFICATE")
            certificates.emplace_back(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
        // The three buffers from PEM_read_bio are freed for every block, whether it was kept or
        // not.
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
    }
    return certificates;
}

std::string OpenSslCli::ReadFile(const std::string& path)
{
    // Reads in binary mode, so a file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void OpenSslCli::WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
