/*
 * Keeps, for each order, a password digest and a key pair ID in a versioned JSON file, and makes
 * and checks salted PBKDF2-HMAC-SHA256 password digests. read() accepts a file only when it is a
 * JSON object with the expected format and every order's entry passes readEntry(). readEntry()
 * checks each digest with parseDigest(), the same parser matches() uses. write() emits only the
 * non-empty fields of each entry, and read() turns an absent field back into an empty one.
 * digest() and matches() share pbkdf2() and the text form scheme$iterations$salt$digest.
 */
#include "tests/support/OrderStateFile.h"

#include "foundation/FileWriter.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace KeysteadTest {

namespace {

// The first of the four '$'-separated parts of every digest text.
const QByteArray Scheme = "pbkdf2-sha256";
// The iterations a password digest is made with (a current recommendation for PBKDF2 with
// HMAC-SHA256); a digest read back may name others within the bounds, no more than a run can bear.
constexpr int Iterations = 600000;
// The iteration range accepted for a parsed digest; a digest outside it is rejected before any
// hashing.
constexpr int FewestIterations = 1000;
constexpr int MostIterations = 10000000;
// Each new digest gets 16 random bytes of salt. The SHA-256 output is 32 bytes, which is the only
// digest length parseDigest() accepts.
constexpr int SaltBytes = 16;
constexpr int DigestBytes = 32;
// The value the root's format key must hold; read() rejects any other.
constexpr int Format = 1;
// Far more than the demo's orders make, far less than a file that is no state may be.
constexpr qint64 LargestFile = 1024 * 1024;

const QString FormatKey = QStringLiteral("format");
const QString OrdersKey = QStringLiteral("orders");
const QString PasswordKey = QStringLiteral("password");
const QString KeyPairKey = QStringLiteral("keyPairId");

// Decodes Base64 and reports through ok whether the whole text was valid; any invalid character
// makes ok false.
QByteArray strictBase64(const QByteArray& text, bool* ok)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    *ok = static_cast<bool>(decoded);
    return decoded.decoded;
}

// The PBKDF2 digest of the password; empty when OpenSSL fails.
QByteArray pbkdf2(const QString& password, const QByteArray& salt, int iterations)
{
    QByteArray utf8 = password.toUtf8();
    QByteArray out(DigestBytes, '\0');
    const int made = PKCS5_PBKDF2_HMAC(
        utf8.constData(), utf8.size(), reinterpret_cast<const unsigned char*>(salt.constData()), salt.size(),
        iterations, EVP_sha256(), out.size(), reinterpret_cast<unsigned char*>(out.data()));
    // Wipes the UTF-8 copy of the password before it is released; the QString itself stays with
    // the caller.
    OPENSSL_cleanse(utf8.data(), static_cast<size_t>(utf8.size()));
    return made == 1 ? out : QByteArray();
}

struct Parsed
{
    int iterations = 0;
    QByteArray salt;
    QByteArray digest;
};

// Example: "pbkdf2-sha256$600000$<salt>$<digest>" splits into 4 parts. An extra '$', another
// scheme, iterations out of range, a salt under 8 bytes or a digest that is not 32 bytes all give
// false. On false, parsed may already hold some of the fields.
bool parseDigest(const QByteArray& text, Parsed* parsed)
{
    const QList<QByteArray> parts = text.split('$');
    if (parts.size() != 4 || parts.at(0) != Scheme) {
        return false;
    }
    bool ok = false;
    parsed->iterations = parts.at(1).toInt(&ok);
    if (!ok || parsed->iterations < FewestIterations || parsed->iterations > MostIterations) {
        return false;
    }
    parsed->salt = strictBase64(parts.at(2), &ok);
    if (!ok || parsed->salt.size() < 8) {
        return false;
    }
    parsed->digest = strictBase64(parts.at(3), &ok);
    return ok && parsed->digest.size() == DigestBytes;
}

// One order's entry; false when it is not of the form write() gives.
bool readEntry(const QJsonValue& value, OrderStateFile::Entry* entry)
{
    if (!value.isObject()) {
        return false;
    }
    const QJsonValue password = value.toObject().value(PasswordKey);
    const QJsonValue keyPair = value.toObject().value(KeyPairKey);
    // Either field may be missing, and it then reads as empty. A field that is present but of
    // another JSON type makes the entry damaged.
    if ((!password.isUndefined() && !password.isString()) ||
        (!keyPair.isUndefined() && !keyPair.isString())) {
        return false;
    }
    entry->passwordDigest = password.toString().toLatin1();
    entry->keyPairId = keyPair.toString().toLatin1();
    Parsed parsed;
    bool base64 = true;
    // Only whether the key pair ID is valid Base64 matters here; the decoded bytes are dropped.
    strictBase64(entry->keyPairId, &base64);
    // An empty digest means the order still has its first password, so the entry is accepted
    // without parsing.
    return base64 && (entry->passwordDigest.isEmpty() || parseDigest(entry->passwordDigest, &parsed));
}

} // namespace

bool OrderStateFile::read(const QString& path, Entries* entries, QString* problem)
{
    // Cleared first, so every false return leaves no entries; the result is assigned only after
    // all orders have passed.
    entries->clear();
    QFile file(path);
    // A missing file is a valid empty state, not an error.
    if (!file.exists()) {
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = file.errorString();
        return false;
    }
    // Checked before reading, so an oversized file is never loaded.
    if (file.size() > LargestFile) {
        *problem = QStringLiteral("it is larger than any state of the orders");
        return false;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        *problem =
            QStringLiteral("no JSON document: %1 at byte %2").arg(error.errorString()).arg(error.offset);
        return false;
    }
    const QJsonObject root = document.object();
    // A missing or non-numeric format reads as 0 and fails the comparison with Format.
    if (!document.isObject() || root.value(FormatKey).toInt() != Format ||
        !root.value(OrdersKey).isObject()) {
        *problem = QStringLiteral("not a state of the orders in format %1").arg(Format);
        return false;
    }
    Entries read;
    const QJsonObject orders = root.value(OrdersKey).toObject();
    // Keys are request IDs. The first damaged entry stops the read, and the problem names its
    // order.
    for (auto order = orders.begin(); order != orders.end(); ++order) {
        Entry entry;
        if (!readEntry(order.value(), &entry)) {
            *problem = QStringLiteral("the state of the order %1 is damaged").arg(order.key());
            return false;
        }
        read.insert(order.key(), entry);
    }
    *entries = read;
    return true;
}

int OrderStateFile::write(const QString& path, const Entries& entries)
{
    QJsonObject orders;
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        QJsonObject fields;
        // Empty fields are left out of the JSON; readEntry() reads them back as empty.
        if (!entry->passwordDigest.isEmpty()) {
            fields.insert(PasswordKey, QString::fromLatin1(entry->passwordDigest));
        }
        if (!entry->keyPairId.isEmpty()) {
            fields.insert(KeyPairKey, QString::fromLatin1(entry->keyPairId));
        }
        orders.insert(entry.key(), fields);
    }
    const QJsonObject root{{FormatKey, Format}, {OrdersKey, orders}};
    // 0600 gives read and write to the owner only; the result of FileWriter::replace is returned
    // as it is.
    return FileWriter::replace(path, QJsonDocument(root).toJson(), 0600);
}

QByteArray OrderStateFile::digest(const QString& password)
{
    QByteArray salt(SaltBytes, '\0');
    // Without random bytes there is no salt, so no digest is made.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), salt.size()) != 1) {
        return {};
    }
    const QByteArray made = pbkdf2(password, salt, Iterations);
    if (made.isEmpty()) {
        return {};
    }
    // Salt and digest are written in standard Base64, which strictBase64() reads back.
    return Scheme + '$' + QByteArray::number(Iterations) + '$' + salt.toBase64() + '$' + made.toBase64();
}

bool OrderStateFile::matches(const QByteArray& digest, const QString& password)
{
    Parsed parsed;
    // A digest that does not parse gives false without any hashing.
    if (!parseDigest(digest, &parsed)) {
        return false;
    }
    // Hashes with the stored salt and iteration count, so a digest made with any count in range
    // still verifies.
    const QByteArray made = pbkdf2(password, parsed.salt, parsed.iterations);
    // A failed pbkdf2() returns empty, and the size check rejects it. CRYPTO_memcmp takes the same
    // time wherever the bytes differ.
    return made.size() == parsed.digest.size() &&
           CRYPTO_memcmp(made.constData(), parsed.digest.constData(), static_cast<size_t>(made.size())) == 0;
}

} // namespace KeysteadTest
