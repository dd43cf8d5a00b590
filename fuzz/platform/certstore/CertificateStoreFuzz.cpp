// A certificate file and its key-binding file in a store folder, read as the store reads them and
// handed out as the certificate code asks for them. The input is the binding file's length (two
// bytes, little-endian), the binding file, then the certificate file.
#include "fuzz/ScratchFolder.h"
#include "platform/certstore/CertStore.h"
#include "platform/certstore/KeyBindingFile.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace wincrypt_compat;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// A private store root for the whole run, as the store finds it.
const std::string& storeFolder()
{
    static const std::string folder = [] {
        const std::string& root = fuzzScratchFolder();
        ::setenv("KEYSTEAD_STORE_DIR", root.c_str(), 1);
        const std::string store = root + "/stores/CurrentUser/MY";
        for (const std::string& folder : {root + "/stores", root + "/stores/CurrentUser", store})
            ::mkdir(folder.c_str(), 0700);
        return store;
    }();
    return folder;
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

void showCertificate(PCCERT_CONTEXT context)
{
    DWORD size = 0;
    if (CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) {
        std::vector<std::uint64_t> buffer(size / sizeof(std::uint64_t) + 1);
        check(CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size));
        const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
        check(info->pwszContainerName != nullptr);
    }
    const DWORD length = CertGetNameStringW(context, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
    check(length >= 1);
    std::u16string name(length, u'\0');
    check(CertGetNameStringW(context, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), length) == length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || size > 1u << 16)
        return 0;
    const std::size_t bindingSize = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
    const std::string binding(reinterpret_cast<const char*>(data) + 2, bindingSize);
    const std::string certificate(reinterpret_cast<const char*>(data) + 2 + bindingSize, size - 2 - bindingSize);

    // What the store writes of a binding reads back as the same binding.
    if (const auto parsed = parseKeyBinding(binding))
        check(parseKeyBinding(formatKeyBinding(*parsed)) == parsed);

    const std::string base = storeFolder() + "/0000000000000000000000000000000000000000";
    writeFile(base + ".cer", certificate);
    writeFile(base + ".ini", binding);
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                     CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_READONLY_FLAG, u"MY");
    check(store != nullptr);
    for (PCCERT_CONTEXT context = CertEnumCertificatesInStore(store, nullptr); context != nullptr;
         context = CertEnumCertificatesInStore(store, context)) {
        showCertificate(context);
    }
    CertCloseStore(store, 0);
    return 0;
}
