// The memory search the tests that look for secrets rely on: it must find each form of a secret
// wherever the program could leave it, or those tests would pass over copies they cannot see.
#include "tests/support/SecretScan.h"

#include <QByteArray>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

using KeysteadTest::SecretScan;

namespace {

// A block of the heap with `form` of the secret at `offset`, wiped and freed when it goes. The wipe
// is one the optimiser keeps: a plain memset right before free() is a dead store it drops, and the
// freed block would keep the copy for the next search to find.
class PlantedCopy
{
public:
    PlantedCopy(std::size_t size) : m_size(size), m_block(static_cast<char*>(std::calloc(size, 1))) {}
    ~PlantedCopy()
    {
        explicit_bzero(m_block, m_size);
        std::free(m_block);
    }
    PlantedCopy(const PlantedCopy&) = delete;
    PlantedCopy& operator=(const PlantedCopy&) = delete;

    char* data() const { return m_block; }
    bool holds(const SecretScan::Finding& finding) const
    {
        const auto start = reinterpret_cast<std::uintptr_t>(m_block);
        return finding.address >= start && finding.address < start + m_size;
    }

private:
    std::size_t m_size;
    char* m_block;
};

bool anyIn(const PlantedCopy& copy, const std::vector<SecretScan::Finding>& findings)
{
    for (const SecretScan::Finding& finding : findings) {
        if (copy.holds(finding)) {
            return true;
        }
    }
    return false;
}

} // namespace

// The text and its UTF-16 forms at every offset of a block, even and odd.
TEST(SecretScanTest, FindsTheTextAndItsUtf16AtEveryAlignment)
{
    const SecretScan secret(13);
    ASSERT_TRUE(secret.find().empty()) << SecretScan::describe(secret.find());
    for (const SecretScan::Form form : {SecretScan::Utf8, SecretScan::Utf16LittleEndian, SecretScan::Utf16BigEndian}) {
        for (std::size_t offset = 0; offset < 4; ++offset) {
            SCOPED_TRACE(std::string(SecretScan::nameOf(form)) + " at offset " + std::to_string(offset));
            {
                PlantedCopy copy(64);
                char* at = copy.data() + offset;
                for (std::size_t i = 0; i < secret.length(); ++i) {
                    if (form == SecretScan::Utf8) {
                        at[i] = secret.text()[i];
                    } else {
                        at[2 * i + (form == SecretScan::Utf16BigEndian ? 1 : 0)] = secret.text()[i];
                    }
                }
                EXPECT_TRUE(anyIn(copy, secret.find({form})));
            }
            EXPECT_TRUE(secret.find().empty()) << SecretScan::describe(secret.find());
        }
    }
}

// The secret Base64-encoded on its own and as part of a longer text that was encoded whole, at
// each of the three places it can start in a group of three bytes: after a user name of any length
// (the proxy's "user:password" in its Basic credentials), and with more bytes after it.
TEST(SecretScanTest, FindsTheBase64OfTheSecretWhereverItStartsInTheEncodedText)
{
    const SecretScan secret(15);
    for (const char* before : {"", "u:", "us:", "user:", "a longer user name:"}) {
        for (const char* after : {"", "!", "& more"}) {
            SCOPED_TRACE(std::string("\"") + before + "\" + secret + \"" + after + "\"");
            {
                const std::size_t size = std::strlen(before) + secret.length() + std::strlen(after);
                PlantedCopy plain(size);
                std::memcpy(plain.data(), before, std::strlen(before));
                std::memcpy(plain.data() + std::strlen(before), secret.text(), secret.length());
                std::memcpy(plain.data() + std::strlen(before) + secret.length(), after, std::strlen(after));
                QByteArray encoded = QByteArray::fromRawData(plain.data(), int(size)).toBase64();
                std::memset(plain.data(), 0, size);
                PlantedCopy copy(std::size_t(encoded.size()) + 8);
                std::memcpy(copy.data(), "Basic ", 6);
                std::memcpy(copy.data() + 6, encoded.constData(), std::size_t(encoded.size()));
                encoded.fill('\0');
                EXPECT_TRUE(anyIn(copy, secret.find({SecretScan::Base64OfUtf8})));
            }
            EXPECT_TRUE(secret.find().empty()) << SecretScan::describe(secret.find());
        }
    }
}
