/*
 * Checks OSSLHash against the openssl dgst command for several SHA digests, then its incremental
 * feeding, its restart after Final and its error on a null digest. It also checks how
 * OSSLException drains OpenSSL's error queue into text. OpenSslDigests runs one dgst process over
 * all inputs, each written to a temporary file, and turns each printed digest into the spaced
 * uppercase form HexOf gives, so both sides compare as equal strings.
 */
#include "crypto/asn1/OSSLException.h"
#include "crypto/asn1/OSSLHash.h"
#include "tests/crypto/asn1/HexText.h"
#include "tests/crypto/asn1/OpenSslCli.h"
#include "tests/crypto/asn1/TempDir.h"

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The digests `openssl dgst` prints for each of the inputs, from one run.
std::vector<std::string> OpenSslDigests(const std::string& name, const std::vector<std::string>& inputs)
{
    TempDir dir;
    // With -r each line starts with the digest followed by a space, so the text before the first
    // space is the digest.
    std::vector<std::string> args = {"dgst", "-" + name, "-r"};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string path = dir.file("input" + std::to_string(i));
        OpenSslCli::WriteFile(path, inputs[i]);
        args.push_back(path);
    }
    std::istringstream lines(OpenSslCli::Check(args));
    std::vector<std::string> digests;
    std::string line;
    while (std::getline(lines, line))
        digests.push_back(HexOf(BytesOf(line.substr(0, line.find(' ')))));
    EXPECT_EQ(digests.size(), inputs.size());
    // Resizing keeps the caller's indexing in range even when the count check above has failed.
    digests.resize(inputs.size());
    return digests;
}

} // namespace

TEST(OSSLHash, MatchesOpenSslDgst)
{
    const std::vector<std::pair<std::string, const EVP_MD*>> digests = {
        {"sha1", EVP_sha1()},     {"sha224", EVP_sha224()}, {"sha256", EVP_sha256()},
        {"sha384", EVP_sha384()}, {"sha512", EVP_sha512()},
    };
    // Covers the empty input, a short one and a 1003-byte one that ends in a zero byte and other
    // control bytes, so embedded NULs must be hashed as data.
    const std::vector<std::string> inputs = {"", "abc", std::string(1000, '\x5A') + std::string("\0\1\2", 3)};
    for (const auto& [name, md] : digests) {
        const std::vector<std::string> expected = OpenSslDigests(name, inputs);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            OSSLHash hash(md, inputs[i]);
            EXPECT_EQ(HexOf(hash.Final()), expected[i]) << name << " over " << inputs[i].size();
        }
    }
    // Pins the SHA-256 of the empty input to a fixed value that does not depend on the tool.
    OSSLHash empty(EVP_sha256(), "");
    EXPECT_EQ(
        HexOf(empty.Final()),
        "E3 B0 C4 42 98 FC 1C 14 9A FB F4 C8 99 6F B9 24 27 AE 41 E4 64 9B 93 4C A4 95 99 1B 78 52 B8 55");
}

TEST(OSSLHash, FeedingInPartsAndAgain)
{
    OSSLHash split(EVP_sha256(), "ab");
    // An empty Update must not change the state, so "ab" then "" then "c" must equal "abc".
    split.Update("");
    split.Update("c");
    OSSLHash whole(EVP_sha256(), "abc");
    const std::string digest = whole.Final();
    EXPECT_EQ(split.Final(), digest);

    // A second Final without new data throws, so Final leaves the object uninitialised.
    try {
        split.Final();
        FAIL();
    } catch (const OSSLException& e) {
        EXPECT_STREQ(e.what(), "OSSLHash::Final() : Not initialised");
    }

    // An Update after Final starts a fresh digest rather than continuing the old one, so hashing
    // abc again gives the same value.
    split.Update("abc");
    EXPECT_EQ(split.Final(), digest) << "a new digest after Final";

    // Leaving scope without Final exercises the destructor on a live digest.
    OSSLHash unfinished(EVP_sha512(), "left without Final");
}

TEST(OSSLHash, FailuresThrow)
{
    try {
        // A null digest makes the constructor's first Update fail at EVP_DigestInit_ex, so the
        // message carries Update's name.
        OSSLHash hash(nullptr, "x");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "OSSLHash::Update() : EVP_DigestInit_ex() failed");
    }
    // Clears anything the failure left in OpenSSL's error queue so that later tests start empty.
    ERR_clear_error();
}

TEST(OSSLException, DrainsTheErrorQueue)
{
    ERR_clear_error();
    // Queues two errors, only the first with data, to check one line per error and where the data
    // goes.
    ERR_raise_data(ERR_LIB_ASN1, ASN1_R_TOO_LONG, "first %s", "detail");
    ERR_raise(ERR_LIB_EVP, EVP_R_BAD_DECRYPT);
    const std::string text = OSSLException::GetOpenSSLErrors();
    const std::size_t newline = text.find('\n');
    ASSERT_NE(newline, std::string::npos) << text;
    EXPECT_EQ(text.find('\n', newline + 1), std::string::npos) << "two lines";
    const std::string first = text.substr(0, newline);
    const std::string second = text.substr(newline + 1);
    EXPECT_NE(first.find("too long"), std::string::npos) << first;
    // The first error's data is appended in parentheses; 15 is the length of " (first detail)".
    EXPECT_EQ(first.substr(first.size() - 15), " (first detail)");
    EXPECT_NE(second.find("bad decrypt"), std::string::npos) << second;
    EXPECT_EQ(second.find(" ("), std::string::npos) << second;
    EXPECT_EQ(ERR_peek_error(), 0u) << "the queue is empty afterwards";
    EXPECT_EQ(OSSLException::GetOpenSSLErrors(), "");

    ERR_raise(ERR_LIB_EVP, EVP_R_BAD_DECRYPT);
    // With the flag true, details gets the extra text followed by the queued errors, which empties
    // the queue, while what() stays the plain message.
    const OSSLException withErrors("message", true, "extra: ");
    EXPECT_STREQ(withErrors.what(), "message");
    EXPECT_EQ(withErrors.details().rfind("extra: ", 0), 0u);
    EXPECT_NE(withErrors.details().find("bad decrypt"), std::string::npos);
    EXPECT_EQ(ERR_peek_error(), 0u);

    ERR_raise(ERR_LIB_EVP, EVP_R_BAD_DECRYPT);
    // With the flag false the queue is not touched and details is just the extra text.
    const OSSLException withoutErrors("message", false, "extra");
    EXPECT_EQ(withoutErrors.details(), "extra");
    EXPECT_NE(ERR_peek_error(), 0u) << "left for someone else";
    ERR_clear_error();

    // A copy keeps both the message and the details.
    const OSSLException copy(withErrors);
    EXPECT_STREQ(copy.what(), "message");
    EXPECT_EQ(copy.details(), withErrors.details());
}
