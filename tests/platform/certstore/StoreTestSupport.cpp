/*
 * Sets up the on-disk layout the certificate-store code reads in tests. A temporary root is named
 * through KEYSTEAD_STORE_DIR. Certificates are saved as <fingerprint>.cer with an optional .ini
 * key binding, and key files go in the folder keyContainerFolder picks for a container. Fixtures
 * come from the compile-time fixtures folder, each fingerprint from the first line of a companion
 * .sha1 file. The openssl tool runs in a child process to read moduli and to build public-key PEM
 * files in the root's scratch folder, so writePublicKeyPem needs a live StoreRoot.
 */
#include "StoreTestSupport.h"

#include "platform/certstore/KeyContainer.h"

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace storetest {

namespace {

// Strips only trailing newlines, carriage returns and spaces, then upper-cases each byte through
// unsigned char so bytes above 0x7F never reach toupper as negative values; leading whitespace
// stays.
std::string trimmedUpper(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

std::string fixturePath(const std::string& name)
{
    // Joins the fixtures folder and the name with a slash; nothing checks that the file exists.
    return std::string(KEYSTEAD_STORE_FIXTURES) + "/" + name;
}

std::string readFixture(const std::string& name)
{
    const std::string content = readFile(fixturePath(name));
    // readFile reports no error, so an empty result is how a missing file shows; a fixture that is
    // really empty fails here too, and the test goes on with the empty string.
    EXPECT_FALSE(content.empty()) << "missing fixture " << name;
    return content;
}

std::string fixtureLine(const std::string& name)
{
    const std::string content = readFixture(name);
    // Everything up to the first newline, or the whole file when there is none: "ab12cd\r\n..."
    // becomes "AB12CD".
    return trimmedUpper(content.substr(0, content.find('\n')));
}

std::u16string wide(const std::string& text)
{
    return wincrypt_compat::wideFromUtf8(text);
}

std::string toHex(const std::string& bytes)
{
    // Two upper-case digits per byte, high nibble first: byte 0x3B gives "3B", and an empty input
    // gives an empty string.
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

std::string fromHex(const std::string& hex)
{
    std::string out;
    // Reads digits in pairs, so a trailing odd digit is ignored: "ABC" gives the single byte 0xAB.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

void writeFile(const std::string& path, const std::string& content)
{
    // Missing parent folders are created first, so callers can write deep store paths directly;
    // trunc replaces any earlier file.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
    // ASSERT_TRUE in a void helper returns from writeFile only, not from the calling test.
    ASSERT_TRUE(file.good()) << path;
}

std::string readFile(const std::string& path)
{
    // A missing or unreadable file yields an empty string, not an error.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

bool fileExists(const std::string& path)
{
    struct stat info
    {
    };
    // lstat, so a dangling symbolic link still counts as existing.
    return ::lstat(path.c_str(), &info) == 0;
}

unsigned fileMode(const std::string& path)
{
    struct stat info
    {
    };
    // Keeps permission, setuid, setgid and sticky bits; 0xFFFFFFFF when stat fails, a value no
    // masked mode can equal. Unlike fileExists, stat follows links.
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0xFFFFFFFF;
}

StoreRoot::StoreRoot()
{
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a mutable string
    // passed through data().
    std::string pattern = (std::filesystem::temp_directory_path() / "keystead-stores-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
        // m_path stays empty and the test is already marked failed.
        return;
    }
    // The stores live under <temp>/root, so scratch files beside it stay outside the folder the
    // store code is pointed at.
    m_path = pattern;
    // Through Qt, under the lock its own reads take: a thread starting meanwhile reads the
    // environment, and a plain setenv that adds a variable frees the array under it.
    qputenv("KEYSTEAD_STORE_DIR", QByteArray::fromStdString(m_path + "/root"));
}

StoreRoot::~StoreRoot()
{
    // remove_all with an error_code reports failure there instead of throwing out of the
    // destructor.
    qunsetenv("KEYSTEAD_STORE_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string StoreRoot::scratch(const std::string& name) const
{
    // Created on every call so the first scratch file needs no setup; the named file itself is not
    // created.
    std::filesystem::create_directories(m_path + "/scratch");
    return m_path + "/scratch/" + name;
}

std::string StoreRoot::storeFolder(bool localMachine, const std::string& store) const
{
    // storeFolder(false, "My") gives "<temp>/root/stores/CurrentUser/My".
    return m_path + "/root/stores/" + (localMachine ? "LocalMachine" : "CurrentUser") + "/" + store;
}

std::string StoreRoot::putCertificate(bool localMachine, const std::string& store, const std::string& fixture,
                                      const std::string& container, const std::string& provider,
                                      unsigned providerType, unsigned keySpec) const
{
    // The .cer and .ini share one base named by the fixture's recorded SHA-1, upper-cased by
    // fixtureLine.
    const std::string base = storeFolder(localMachine, store) + "/" + fixtureLine(fixture + ".sha1");
    writeFile(base + ".cer", readFixture(fixture + ".der"));
    // Without a container name no .ini is written, so the certificate has no key binding; Flags is
    // always 1.
    if (!container.empty()) {
        writeFile(base + ".ini", "[KeyProvInfo]\nContainerName=" + container + "\nProviderName=" + provider +
                                     "\nProviderType=" + std::to_string(providerType) +
                                     "\nFlags=1\nKeySpec=" + std::to_string(keySpec) + "\n");
    }
    return base;
}

void StoreRoot::putKey(const std::string& container, const std::string& provider, unsigned providerType,
                       const std::string& fixtureKey, bool exportable, unsigned keySpec) const
{
    const std::u16string containerName = wide(container);
    const std::u16string providerName = wide(provider);
    // An empty provider is passed as null rather than as an empty wide string.
    const std::string folder = wincrypt_compat::keyContainerFolder(
        containerName.c_str(), provider.empty() ? nullptr : providerName.c_str(), providerType);
    ASSERT_FALSE(folder.empty());
    // Key spec 2 gives sig.pem and sig.ini, any other value kx.pem and kx.ini.
    const std::string base = folder + (keySpec == 2 ? "/sig" : "/kx");
    writeFile(base + ".pem", readFixture(fixtureKey));
    writeFile(base + ".ini", exportable ? "Exportable=true\n" : "Exportable=false\n");
}

int runOpenssl(const std::vector<std::string>& arguments, std::string* output, bool withErrors)
{
    // One pipe carries the child's standard output and, with withErrors, its error output
    // interleaved.
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    // In the child: redirect, close both original ends so only the parent holds the read end,
    // build a null-terminated argv, then exec.
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        if (withErrors) {
            ::dup2(pipeEnds[1], STDERR_FILENO);
        }
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        std::vector<char*> argv;
        std::string program = "openssl";
        argv.push_back(program.data());
        // execvp wants mutable char*, so the arguments are copied; the copies live until exec
        // replaces the process.
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        ::execvp("openssl", argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    // The parent closed its write end first, so read returns 0 once the child closes its end;
    // otherwise the loop would never end.
    std::string collected;
    char buffer[4096];
    ssize_t n = 0;
    // Drained fully before waitpid, so a child writing more than the pipe holds cannot block.
    while ((n = ::read(pipeEnds[0], buffer, sizeof(buffer))) > 0) {
        collected.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (output != nullptr) {
        *output = collected;
    }
    // 127 when exec fails, for example when openssl is not on PATH; -1 when the child died by a
    // signal or the pipe failed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string opensslModulus(const std::string& kind, const std::string& file, const std::string& inform)
{
    std::string output;
    // Output has the form "Modulus=ABCD..."; the part after the first '=' is trimmed and
    // upper-cased, and output with no '=' gives an empty string.
    EXPECT_EQ(runOpenssl({kind, "-in", file, "-inform", inform, "-noout", "-modulus"}, &output), 0) << file;
    const size_t equals = output.find('=');
    return equals == std::string::npos ? std::string() : trimmedUpper(output.substr(equals + 1));
}

std::string writePublicKeyPem(const StoreRoot& root, const std::string& name, const std::string& modulus,
                              const std::string& exponent)
{
    // asn1parse -genconf turns the config into a DER RSAPublicKey, a SEQUENCE of n and e. openssl
    // rsa then writes it again as a PEM public key.
    const std::string config = root.scratch(name + ".cnf");
    const std::string der = root.scratch(name + ".der");
    const std::string pem = root.scratch(name + ".pem");
    // Exponent bytes 01 00 01 give the line e=INTEGER:0x010001.
    writeFile(config, "asn1=SEQUENCE:pubkey\n[pubkey]\nn=INTEGER:0x" + toHex(modulus) + "\ne=INTEGER:0x" +
                          toHex(exponent) + "\n");
    EXPECT_EQ(runOpenssl({"asn1parse", "-genconf", config, "-out", der, "-noout"}), 0);
    EXPECT_EQ(runOpenssl({"rsa", "-RSAPublicKey_in", "-inform", "DER", "-in", der, "-pubout", "-out", pem}),
              0);
    return pem;
}

} // namespace storetest
