#pragma once

#include "platform/certstore/CryptTypes.h"

#include <string>
#include <vector>

// Fixtures of make-store-fixtures.sh and a private store root for each test.
namespace storetest {

std::string fixturePath(const std::string& name);
std::string readFixture(const std::string& name);
// The fixture's first line (a recorded fingerprint or modulus), upper-case, without line end.
std::string fixtureLine(const std::string& name);

std::u16string wide(const std::string& text);
std::string toHex(const std::string& bytes);
std::string fromHex(const std::string& hex);

// A fresh folder named in KEYSTEAD_STORE_DIR while the object lives; removed with its content.
class StoreRoot
{
public:
    StoreRoot();
    ~StoreRoot();
    StoreRoot(const StoreRoot&) = delete;
    StoreRoot& operator=(const StoreRoot&) = delete;

    const std::string& path() const { return m_path; }
    // A scratch folder beside the stores for files the test hands to openssl.
    std::string scratch(const std::string& name) const;

    // "stores/<CurrentUser|LocalMachine>/<store>".
    std::string storeFolder(bool localMachine, const std::string& store) const;

    // Copies the fixture's DER into the store as <SHA-1>.cer; with a container name, writes the
    // binding file beside it (provider type, key spec and flags as given). Returns the file base.
    std::string putCertificate(bool localMachine, const std::string& store, const std::string& fixture,
                               const std::string& container = std::string(),
                               const std::string& provider = std::string(), unsigned providerType = 24,
                               unsigned keySpec = 2) const;

    // Puts the fixture's PKCS#8 key into the container (created as needed) with its export flag.
    void putKey(const std::string& container, const std::string& provider, unsigned providerType,
                const std::string& fixtureKey, bool exportable, unsigned keySpec = 2) const;

private:
    std::string m_path;
};

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// The permission bits of the file or folder.
unsigned fileMode(const std::string& path);

// Runs openssl with the arguments; returns its exit status and, when asked, its standard output
// (with its error output too when `withErrors`: some commands report their verdict only there).
int runOpenssl(const std::vector<std::string>& arguments, std::string* output = nullptr,
               bool withErrors = false);

// "Modulus=..." of `openssl <rsa|x509> -in file -noout -modulus` (upper-case hexadecimal).
std::string opensslModulus(const std::string& kind, const std::string& file,
                           const std::string& inform = "PEM");

// A PEM public key file from big-endian modulus and exponent bytes, written with openssl's help.
std::string writePublicKeyPem(const StoreRoot& root, const std::string& name, const std::string& modulus,
                              const std::string& exponent);

} // namespace storetest
