/*
 * Maps a provider name and type to a set of containers and a folder, and stores each container's
 * RSA private key as a PEM file beside a small text file holding its export flag. chooseProvider
 * gives the ProviderChoice that containerFolder turns into a path, and loadKey and saveKey then
 * work in that folder, naming files sig or kx by key spec. Key text held in strings is wiped with
 * OPENSSL_cleanse once parsed or written.
 */
#include "platform/certstore/KeyFiles.h"

#include "platform/certstore/KeyContainer.h"
#include "platform/certstore/StoreFiles.h"

#include <openssl/crypto.h>
#include <openssl/pem.h>

#include <cctype>
#include <sys/stat.h>

namespace wincrypt_compat::keyfiles {

namespace {

// A key PEM larger than this fails readFile, so it loads as Damaged.
constexpr size_t MaxKeyFileSize = 64 * 1024;

// The containers that Windows' RSA providers share with each other and with the defaults.
constexpr const char* SharedSet = "ms-rsa";

struct KnownProvider
{
    const char* name;
    DWORD type;
};

// A name matching one of these, in any case, joins the shared set but must come with the type
// listed beside it.
constexpr KnownProvider microsoftProviders[] = {
    {MS_DEF_PROV_NAME, PROV_RSA_FULL},
    {MS_ENHANCED_PROV_NAME, PROV_RSA_FULL},
    {MS_STRONG_PROV_NAME, PROV_RSA_FULL},
    {MS_ENH_RSA_AES_PROV_NAME, PROV_RSA_AES},
};

// Provider names are registry key names on Windows, so they compare without regard to case.
bool sameName(const std::string& a, const char* b)
{
    const std::string other(b);
    if (a.size() != other.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(other[i]))) {
            return false;
        }
    }
    return true;
}

std::string fileBase(const std::string& folder, DWORD keySpec)
{
    // AT_SIGNATURE gives folder/sig and every other value folder/kx; isKeySpec is the separate
    // check for valid specs.
    return folder + (keySpec == AT_SIGNATURE ? "/sig" : "/kx");
}

// A pass-phrase callback that refuses: an encrypted key file is damaged for us, and OpenSSL must
// never prompt on a terminal.
int noPassphrase(char*, int, int, void*)
{
    return -1;
}

// Uses the first line starting with Exportable= after trailing CR and spaces are trimmed. "true"
// in any case, or "1", allows export. Any other value, no such line, or a file that cannot be read
// within 4096 bytes refuses it. Example: "Exportable=TRUE \r" trims to "Exportable=TRUE", whose
// value "TRUE" gives true.
bool readExportable(const std::string& path)
{
    std::string text;
    if (!files::readFile(path, text, 4096)) {
        return false;
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        const std::string key = "Exportable=";
        if (line.compare(0, key.size(), key) == 0) {
            const std::string value = line.substr(key.size());
            return sameName(value, "true") || value == "1";
        }
    }
    return false;
}

} // namespace

// Example: an empty name with PROV_RSA_AES (24) gives set ms-rsa and the AES provider's name. The
// Strong provider's name with type 24 gives NTE_PROV_TYPE_NO_MATCH. Type 3 gives
// NTE_PROV_TYPE_NOT_DEF before the name is looked at.
DWORD chooseProvider(const std::string& providerName, DWORD providerType, ProviderChoice& choice)
{
    if (providerType != PROV_RSA_FULL && providerType != PROV_RSA_AES) {
        return NTE_PROV_TYPE_NOT_DEF;
    }
    choice.type = providerType;
    if (providerName.empty()) {
        choice.containerSet = SharedSet;
        choice.name = providerType == PROV_RSA_AES ? MS_ENH_RSA_AES_PROV_NAME : MS_STRONG_PROV_NAME;
        return ERROR_SUCCESS;
    }
    for (const KnownProvider& known : microsoftProviders) {
        if (sameName(providerName, known.name)) {
            if (known.type != providerType) {
                return NTE_PROV_TYPE_NO_MATCH;
            }
            choice.containerSet = SharedSet;
            choice.name = known.name;
            return ERROR_SUCCESS;
        }
    }
    // The name comes from outside (a token attribute, a store property): hashed, it can never
    // become a path of its own choosing.
    choice.containerSet = "csp-" + files::sha256Hex(providerName);
    // An outside name is reported as given; a known provider reports the spelling from the table,
    // whatever case was passed.
    choice.name = providerName;
    return ERROR_SUCCESS;
}

std::string containerFolder(const ProviderChoice& provider, const std::string& containerName)
{
    const std::string root = files::storeRoot();
    if (root.empty() || provider.containerSet.empty()) {
        return {};
    }
    // Hashing turns any container name, even one holding slashes, into one path component of 64
    // hex digits.
    return root + "/keys/" + provider.containerSet + "/" + files::sha256Hex(containerName);
}

bool isKeySpec(DWORD keySpec)
{
    return keySpec == AT_SIGNATURE || keySpec == AT_KEYEXCHANGE;
}

KeyState loadKey(const std::string& folder, DWORD keySpec, EvpPkeyPtr& key, bool& exportable)
{
    key.reset();
    exportable = false;
    const std::string base = fileBase(folder, keySpec);
    struct stat info
    {
    };
    // lstat tells a missing file from one that exists but cannot be used. A link at the name thus
    // counts as present and then as Damaged.
    if (::lstat((base + ".pem").c_str(), &info) != 0) {
        return KeyState::Missing;
    }
    std::string pem;
    if (!files::readFile(base + ".pem", pem, MaxKeyFileSize)) {
        return KeyState::Damaged;
    }
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (bio) {
        key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr));
    }
    OPENSSL_cleanse(pem.data(), pem.size());
    if (!key || !EVP_PKEY_is_a(key.get(), "RSA")) {
        key.reset();
        return KeyState::Damaged;
    }
    // A key whose flag file is missing or unreadable loads as not exportable.
    exportable = readExportable(base + ".ini");
    return KeyState::Present;
}

DWORD saveKey(const std::string& folder, DWORD keySpec, EVP_PKEY* key, bool exportable)
{
    DWORD status = files::makePrivateFolder(folder);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    BioPtr bio(BIO_new(BIO_s_mem()));
    // No cipher is given, so the key is written unencrypted, which loadKey's refusing pass-phrase
    // callback needs.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        return NTE_FAIL;
    }
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    std::string pem(data, static_cast<size_t>(length));
    // data points into the BIO's own buffer, wiped once copied; the BIO is freed when bio goes out
    // of scope.
    OPENSSL_cleanse(data, static_cast<size_t>(length));

    const std::string base = fileBase(folder, keySpec);
    const auto writeFlag = [&] {
        return files::writeFileAtomic(base + ".ini", exportable ? "Exportable=true\n" : "Exportable=false\n",
                                      S_IRUSR | S_IWUSR);
    };
    const auto writeKey = [&] {
        return files::writeFileAtomic(base + ".pem", pem, S_IRUSR | S_IWUSR);
    };
    // The order makes an interrupted write err towards "not exportable": a refusing flag is written
    // before the key it belongs to, an allowing flag only after its key is in place.
    if (exportable) {
        status = writeKey();
        if (status == ERROR_SUCCESS) {
            status = writeFlag();
        }
    } else {
        status = writeFlag();
        if (status == ERROR_SUCCESS) {
            status = writeKey();
        }
    }
    OPENSSL_cleanse(pem.data(), pem.size());
    return status;
}

} // namespace wincrypt_compat::keyfiles
