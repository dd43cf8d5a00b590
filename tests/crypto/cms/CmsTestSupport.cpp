/*
 * Provides the helpers the CMS and request tests share: a temporary folder with the fixture paths
 * and a private openssl configuration, a runner for the openssl command line, RSA signing and
 * key-component reading through the EVP API, file input and output, and hex conversion for
 * comparing DER octets. Pki() builds the folder on its first call, and the folder is removed when
 * the program exits. Pki() also sets OPENSSL_CONF in this process's environment, so every
 * RunOpenssl child started after that first call inherits the private configuration. SignWithKey
 * and RsaComponents reload the PEM key through LoadKey on each call.
 */
#include "tests/crypto/cms/CmsTestSupport.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace cmstest {

namespace {

// Owns the temporary folder for the lifetime of the static in Pki(), so whatever the tests write
// there is deleted at program exit.
struct PkiFolder
{
    TestPki pki;

    PkiFolder()
    {
        // mkdtemp replaces the trailing XXXXXX in place and creates the directory, so the buffer
        // must be writable and holds the final path afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "keystead-cms-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder");
        pki.folder = pattern;
        // The DER fixtures are read here, so a missing fixture makes the first Pki() call throw
        // rather than a later test.
        const std::string fixtures = KEYSTEAD_CMS_FIXTURES "/";
        pki.caKey = fixtures + "ca.key";
        pki.caPem = fixtures + "ca.pem";
        pki.signerKey = fixtures + "signer.key";
        pki.signerPem = fixtures + "signer.pem";
        pki.signerDer = ReadFile(fixtures + "signer.der");
        pki.otherDer = ReadFile(fixtures + "ca.der");
        // The system configuration must not add anything of its own to what the tests' openssl
        // commands make.
        WriteFile(pki.folder + "/openssl.cnf",
                  "[req]\ndistinguished_name = dn\nstring_mask = utf8only\n[dn]\n");
        ::setenv("OPENSSL_CONF", (pki.folder + "/openssl.cnf").c_str(), 1);
    }

    ~PkiFolder()
    {
        // Uses the error_code overload so that a failed removal never throws out of a destructor.
        std::error_code ec;
        std::filesystem::remove_all(pki.folder, ec);
    }
};

struct PkeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BnFree
{
    void operator()(BIGNUM* number) const { BN_free(number); }
};

std::unique_ptr<EVP_PKEY, PkeyFree> LoadKey(const std::string& keyPath)
{
    // fclose as the deleter closes the file on every exit path, including the throw after a failed
    // PEM read.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(keyPath.c_str(), "rb"), &std::fclose);
    if (!file)
        throw std::runtime_error("cannot open " + keyPath);
    std::unique_ptr<EVP_PKEY, PkeyFree> key(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
    if (!key)
        throw std::runtime_error("cannot read the key " + keyPath);
    return key;
}

// Returns the named component as big-endian octets with no leading zeros. For example, an exponent
// of 65537 gives the three octets 01 00 01.
std::string Magnitude(const EVP_PKEY* key, const char* name)
{
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &raw) != 1)
        throw std::runtime_error("cannot read an RSA component");
    std::unique_ptr<BIGNUM, BnFree> number(raw);
    std::string bytes(static_cast<std::size_t>(BN_num_bytes(number.get())), '\0');
    BN_bn2bin(number.get(), reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}

} // namespace

// The function-local static is constructed once, on the first call, and every later call returns
// the same paths.
const TestPki& Pki()
{
    static PkiFolder folder;
    return folder.pki;
}

CliResult RunOpenssl(const std::vector<std::string>& args)
{
    int fromChild[2];
    if (pipe(fromChild) != 0)
        throw std::runtime_error("pipe failed");
    // execvp takes non-const char*, so the arguments are copied into strings this function owns,
    // and argv points into them.
    std::vector<std::string> copies(args);
    std::vector<char*> argv;
    std::string program = "openssl";
    argv.push_back(program.data());
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The child's stdin is /dev/null, so a command that prompts reads end of input instead of
        // waiting.
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            dup2(devNull, STDIN_FILENO);
        // stdout and stderr share one pipe, so the output holds both streams in the order they
        // were written.
        dup2(fromChild[1], STDOUT_FILENO);
        dup2(fromChild[1], STDERR_FILENO);
        close(fromChild[0]);
        execvp("openssl", argv.data());
        // _exit skips static destructors in the forked child, which would otherwise remove the
        // shared temporary folder. Status 127 means exec failed.
        _exit(127);
    }
    // The parent must close its write end, or read would never see end of file while that
    // descriptor stayed open.
    close(fromChild[1]);
    CliResult result{-1, std::string()};
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fromChild[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is end of file. Any error other than EINTR also ends the loop and keeps the output
        // read so far.
        if (n <= 0)
            break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(fromChild[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal reports -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string SignWithKey(const std::string& keyPath, const EVP_MD* digest, const std::string& data)
{
    const auto key = LoadKey(keyPath);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
    std::size_t length = 0;
    // The first EVP_DigestSign call, with a null buffer, only sets length to the largest signature
    // size. The second call signs.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, digest, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size()) != 1)
        throw std::runtime_error("cannot sign");
    std::string signature(length, '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
        throw std::runtime_error("cannot sign");
    // Trims the signature to the length the second call actually wrote.
    signature.resize(length);
    return signature;
}

void RsaComponents(const std::string& keyPath, std::string& modulus, std::string& exponent)
{
    const auto key = LoadKey(keyPath);
    modulus = Magnitude(key.get(), OSSL_PKEY_PARAM_RSA_N);
    exponent = Magnitude(key.get(), OSSL_PKEY_PARAM_RSA_E);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    // Reads the whole file in binary mode, so the DER octets come back unchanged.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates any existing file, and reports a failure only after the write, through the stream's
// state.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// Writes each octet as two upper-case digits separated by single blanks. For example, octets 0x30
// 0x0C give "30 0C", and an empty input gives "".
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        const auto octet = static_cast<unsigned char>(c);
        if (!text.empty())
            text += ' ';
        text += digits[octet >> 4];
        text += digits[octet & 15];
    }
    return text;
}

// Pairs digits high nibble first and skips blanks, colons and newlines. For example, "3a:0C" gives
// 0x3A 0x0C. A trailing unpaired digit is dropped.
std::string Bytes(const std::string& hex)
{
    std::string bytes;
    int high = -1;
    for (const char c : hex) {
        if (c == ' ' || c == ':' || c == '\n')
            continue;
        const int digit =
            c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : c - 'A' + 10);
        if (high < 0) {
            high = digit;
            continue;
        }
        bytes += static_cast<char>((high << 4) | digit);
        high = -1;
    }
    return bytes;
}

std::string FirstDifference(const std::string& expected, const std::string& actual)
{
    std::size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i])
        ++i;
    // Identical strings give "equal". When one string is a prefix of the other, i stops at the
    // shorter length, and the shorter side prints as empty.
    if (i == expected.size() && i == actual.size())
        return "equal";
    std::ostringstream text;
    // Shows at most 16 octets from the difference onward. For example, "AB" against "AC" reports
    // offset 1 of 2/2.
    text << "first difference at offset " << i << " of " << expected.size() << "/" << actual.size()
         << "; expected " << Hex(expected.substr(i, 16)) << " got " << Hex(actual.substr(i, 16));
    return text.str();
}

} // namespace cmstest
