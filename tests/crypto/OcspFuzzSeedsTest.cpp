// The OCSP reply check's fuzz seeds are answers to the query the client sends: each reaches the
// check it was made for (signature, status, nonce, time), so the fuzzer starts from inputs that
// go all the way through.
#include "fuzz/crypto/OcspReplyInput.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <optional>

#include "crypto/OcspResult.h"

namespace {

std::optional<std::uint32_t> checkSeed(const char* name)
{
    QFile file(QStringLiteral(KEYSTEAD_OCSP_SEEDS "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const QByteArray bytes = file.readAll();
    return OcspReplyInput::check(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                 static_cast<std::size_t>(bytes.size()));
}

TEST(OcspFuzzSeeds, EachSeedGivesTheResultOfItsAnswer)
{
    const struct
    {
        const char* seed;
        std::uint32_t result;
    } rows[] = {
        {"leaf-good", OcspGood},
        {"leaf-good-by-issuer", OcspGood},
        // A nonce the request did not ask for is no reason to refuse the answer.
        {"leaf-good-nonce", OcspGood},
        {"leaf-revoked", OcspRevoked},
        {"leaf-unknown", OcspUnknownStatus},
        {"leaf-rogue-signer", OcspInvalidResponse},
        {"ac-good", OcspGood},
        {"ac-revoked", OcspRevoked},
        {"try-later", OcspTryLater},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.seed);
        const std::optional<std::uint32_t> result = checkSeed(row.seed);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, row.result);
    }
}

} // namespace
