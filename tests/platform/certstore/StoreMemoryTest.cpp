// What the certificate-store layer holds of its certificates in memory, counted through OpenSSL's
// own allocator: the program installs counting functions before OpenSSL allocates anything, so this
// test brings its own main().

#include "StoreTestSupport.h"

#include "platform/certstore/CertStore.h"

#include <gtest/gtest.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

using namespace wincrypt_compat;
using namespace storetest;

namespace {

// The bytes OpenSSL holds, and the most it held since the last reset.
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

// Each block carries its size in front of it.
constexpr size_t Header = 16;

void noteGrowth(long long bytes)
{
    const long long now = liveBytes += bytes;
    long long peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}

void* countingMalloc(size_t size, const char*, int)
{
    auto* block = static_cast<unsigned char*>(std::malloc(size + Header));
    if (block == nullptr) {
        return nullptr;
    }
    std::memcpy(block, &size, sizeof(size));
    noteGrowth(static_cast<long long>(size));
    return block + Header;
}

void countingFree(void* memory, const char*, int)
{
    if (memory == nullptr) {
        return;
    }
    auto* block = static_cast<unsigned char*>(memory) - Header;
    size_t size = 0;
    std::memcpy(&size, block, sizeof(size));
    liveBytes -= static_cast<long long>(size);
    std::free(block);
}

void* countingRealloc(void* memory, size_t size, const char* file, int line)
{
    if (memory == nullptr) {
        return countingMalloc(size, file, line);
    }
    auto* block = static_cast<unsigned char*>(memory) - Header;
    size_t before = 0;
    std::memcpy(&before, block, sizeof(before));
    auto* moved = static_cast<unsigned char*>(std::realloc(block, size + Header));
    if (moved == nullptr) {
        return nullptr;
    }
    std::memcpy(moved, &size, sizeof(size));
    liveBytes -= static_cast<long long>(before);
    noteGrowth(static_cast<long long>(size));
    return moved + Header;
}

// Opens the user's "MY" store, which reads its folder, and closes it again.
void readMy()
{
    CertStoreState* store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, nullptr, CERT_SYSTEM_STORE_CURRENT_USER, u"MY");
    ASSERT_NE(store, nullptr);
    CertCloseStore(store, 0);
}

} // namespace

// A folder whose every file changed is read again without holding the certificates of its last
// reading beside the new ones: each changed file's old certificate goes before the file is read.
TEST(StoreMemoryTest, AFolderReadAgainNeverHoldsItsOldAndNewCertificatesAtOnce)
{
    StoreRoot root;
    const std::string folder = root.storeFolder(false, "MY");
    root.putCertificate(false, "MY", "leaf");
    const std::string der = readFixture("leaf.der");
    constexpr int Files = 200;
    for (int index = 0; index < Files; ++index) {
        char name[32];
        std::snprintf(name, sizeof(name), "/COPY%04d.cer", index);
        writeFile(folder + name, der);
    }

    const long long empty = liveBytes;
    readMy();
    // What the layer keeps of the folder between readings: every certificate, decoded.
    const long long held = liveBytes - empty;
    ASSERT_GT(held, static_cast<long long>(Files) * static_cast<long long>(der.size()));

    // Read again with nothing changed: nothing is decoded again.
    peakBytes = liveBytes.load();
    readMy();
    EXPECT_LT(peakBytes - empty, held + held / 10);

    for (int index = 0; index < Files; ++index) {
        char name[32];
        std::snprintf(name, sizeof(name), "/COPY%04d.cer", index);
        ASSERT_EQ(utimensat(AT_FDCWD, (folder + name).c_str(), nullptr, 0), 0);
    }
    peakBytes = liveBytes.load();
    readMy();
    // Every file was decoded again, each after its old certificate went: the most held at once is
    // about one reading's worth, not two.
    EXPECT_LT(peakBytes - empty, held + held / 4) << "held " << held << ", peak " << peakBytes - empty;
    EXPECT_LT(liveBytes - empty, held + held / 10);
}

int main(int argc, char** argv)
{
    // Before anything allocates through OpenSSL; it refuses once it has.
    if (CRYPTO_set_mem_functions(countingMalloc, countingRealloc, countingFree) != 1) {
        std::fprintf(stderr, "OpenSSL's allocator could not be counted\n");
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
