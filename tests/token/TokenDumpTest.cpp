#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include "common/OpenSslPtr.h"
#include "foundation/AppResult.h"
#include "tests/token/TokenStandInTest.h"
#include "token/TokenDump.h"

namespace {

// Adds reader 2 helpers, the golden objects and a temporary folder for dump files on top of
// TokenStandInTest.
class TokenDumpTest : public TokenStandInTest
{
protected:
    // Reader 2's token, logged in, with nothing on it yet.
    CK_SESSION_HANDLE spareToken()
    {
        // The token is put into reader 2 before a session is opened on it; the `true` argument
        // gives the logged-in session the header comment promises.
        insertToken(2);
        return openSession(2, true);
    }

    // The key of the golden dump, its components in big-endian bytes.
    static QByteArray keyComponent(const char* name)
    {
        // The PEM file is read and parsed anew on each call, once per component.
        const QByteArray pem = readFile(QStringLiteral(KEYSTEAD_TOKEN_DATA "/dump-key.pem"));
        const BioPtr bio(BIO_new_mem_buf(pem.constData(), pem.size()));
        const EvpPkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
        EXPECT_TRUE(key);
        BIGNUM* raw = nullptr;
        // On any failure, a test failure is recorded and an empty array is returned, so the
        // objects built from it will not match the golden dump.
        if (!key || EVP_PKEY_get_bn_param(key.get(), name, &raw) != 1) {
            ADD_FAILURE() << name;
            return QByteArray();
        }
        // The BIGNUM that EVP_PKEY_get_bn_param allocates belongs to the caller and is handed over
        // here.
        const BignumPtr number(raw);
        // BN_num_bytes gives the minimal length, with no leading zero byte: a value of 65537
        // becomes the three bytes 01 00 01.
        QByteArray bytes(BN_num_bytes(number.get()), '\0');
        BN_bn2bin(number.get(), reinterpret_cast<unsigned char*>(bytes.data()));
        return bytes;
    }

    // A certificate, an RSA key pair whose private half gives its key material away, and a data
    // object, always with the same bytes.
    void storeGoldenObjects(CK_SESSION_HANDLE session)
    {
        const QByteArray certificate = readFile(QStringLiteral(KEYSTEAD_TOKEN_DATA "/dump-cert.der"));
        QByteArray id;
        // Bytes 1 to 20. The same ID goes on the certificate and on both keys so the three belong
        // together.
        for (char c = 1; c <= 20; ++c) {
            id.append(c);
        }
        createCertificate(session, certificate, "Dump Test", &id);

        CK_BBOOL yes = CK_TRUE;
        CK_BBOOL no = CK_FALSE;
        CK_KEY_TYPE rsa = CKK_RSA;
        QByteArray label("Dump Key");
        // Taken from the certificate so the private key's CKA_SUBJECT matches it.
        QByteArray subject = subjectOf(certificate);
        QByteArray modulus = keyComponent(OSSL_PKEY_PARAM_RSA_N);
        QByteArray exponent = keyComponent(OSSL_PKEY_PARAM_RSA_E);
        CK_OBJECT_CLASS publicClass = CKO_PUBLIC_KEY;
        CK_ATTRIBUTE publicKey[] = {
            {CKA_CLASS, &publicClass, sizeof(publicClass)},
            {CKA_KEY_TYPE, &rsa, sizeof(rsa)},
            {CKA_TOKEN, &yes, sizeof(yes)},
            {CKA_PRIVATE, &no, sizeof(no)},
            {CKA_LABEL, label.data(), static_cast<CK_ULONG>(label.size())},
            {CKA_ID, id.data(), static_cast<CK_ULONG>(id.size())},
            {CKA_VERIFY, &yes, sizeof(yes)},
            {CKA_MODULUS, modulus.data(), static_cast<CK_ULONG>(modulus.size())},
            {CKA_PUBLIC_EXPONENT, exponent.data(), static_cast<CK_ULONG>(exponent.size())},
        };
        CK_OBJECT_HANDLE handle = CK_INVALID_HANDLE;
        // The count 9 must equal the entries of publicKey. `handle` is reused and afterwards names
        // the private key, which the check below reads.
        ASSERT_EQ(m_manager.C_CreateObject(session, publicKey, 9, &handle), CKR_OK);

        QByteArray d = keyComponent(OSSL_PKEY_PARAM_RSA_D);
        QByteArray p = keyComponent(OSSL_PKEY_PARAM_RSA_FACTOR1);
        QByteArray q = keyComponent(OSSL_PKEY_PARAM_RSA_FACTOR2);
        QByteArray dp = keyComponent(OSSL_PKEY_PARAM_RSA_EXPONENT1);
        QByteArray dq = keyComponent(OSSL_PKEY_PARAM_RSA_EXPONENT2);
        QByteArray qi = keyComponent(OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
        CK_OBJECT_CLASS privateClass = CKO_PRIVATE_KEY;
        // CKA_SENSITIVE false with CKA_EXTRACTABLE true lets the module return the private
        // components.
        CK_ATTRIBUTE privateKey[] = {
            {CKA_CLASS, &privateClass, sizeof(privateClass)},
            {CKA_KEY_TYPE, &rsa, sizeof(rsa)},
            {CKA_TOKEN, &yes, sizeof(yes)},
            {CKA_PRIVATE, &yes, sizeof(yes)},
            {CKA_SENSITIVE, &no, sizeof(no)},
            {CKA_EXTRACTABLE, &yes, sizeof(yes)},
            {CKA_SIGN, &yes, sizeof(yes)},
            {CKA_LABEL, label.data(), static_cast<CK_ULONG>(label.size())},
            {CKA_ID, id.data(), static_cast<CK_ULONG>(id.size())},
            {CKA_SUBJECT, subject.data(), static_cast<CK_ULONG>(subject.size())},
            {CKA_MODULUS, modulus.data(), static_cast<CK_ULONG>(modulus.size())},
            {CKA_PUBLIC_EXPONENT, exponent.data(), static_cast<CK_ULONG>(exponent.size())},
            {CKA_PRIVATE_EXPONENT, d.data(), static_cast<CK_ULONG>(d.size())},
            {CKA_PRIME_1, p.data(), static_cast<CK_ULONG>(p.size())},
            {CKA_PRIME_2, q.data(), static_cast<CK_ULONG>(q.size())},
            {CKA_EXPONENT_1, dp.data(), static_cast<CK_ULONG>(dp.size())},
            {CKA_EXPONENT_2, dq.data(), static_cast<CK_ULONG>(dq.size())},
            {CKA_COEFFICIENT, qi.data(), static_cast<CK_ULONG>(qi.size())},
        };
        // 18 is the number of entries in privateKey.
        ASSERT_EQ(m_manager.C_CreateObject(session, privateKey, 18, &handle), CKR_OK);
        // The module really gives the key material away, so leaving it out is the dump's doing.
        QVariant value;
        ASSERT_EQ(m_manager.getAttributeValue(session, handle, CKA_PRIVATE_EXPONENT, &value), 0u);
        ASSERT_EQ(value.toByteArray(), d);

        // 19 is the whole literal: 14 bytes up to the newline, then 01 7F 80, space and tilde.
        // This mixes printable text with control bytes and a byte above 0x7F.
        createData(session, "Dump Data", "keystead", QByteArray("Hello, token!\n\x01\x7f\x80 ~", 19));
    }

    // A QTemporaryDir removes itself and its files when the fixture goes.
    QTemporaryDir m_folder;
};

TEST_F(TokenDumpTest, GoldenDumpOfACertificateAKeyPairAndADataObject)
{
    const CK_SESSION_HANDLE session = spareToken();
    storeGoldenObjects(session);
    const QString path = m_folder.filePath(QStringLiteral("token.tkn"));
    // 0 means the dump file was written.
    ASSERT_EQ(m_manager.dumpTokenObjects(session, path), 0u);
    const QByteArray dump = readFile(path);
    const QByteArray golden = readFile(QStringLiteral(KEYSTEAD_TOKEN_DATA "/token-dump.golden"));
    EXPECT_EQ(dump, golden) << dump.toStdString();

    // What the format promises, checked apart from the golden bytes.
    EXPECT_FALSE(dump.contains("CKA_CLASS"));
    // Private components stay out of the dump even though the module returned them above.
    EXPECT_FALSE(dump.contains("CKA_PRIVATE_EXPONENT"));
    EXPECT_FALSE(dump.contains("CKA_PRIME_1"));
    EXPECT_FALSE(dump.contains("CKA_COEFFICIENT"));
    // Modulus bits are written as eight hex digits and then decimal: 1024 is 00000400.
    EXPECT_TRUE(dump.contains("CKA_MODULUS_BITS: 00000400 (1024)\r\n"));
    EXPECT_TRUE(dump.contains("CKA_CERTIFICATE_TYPE: CKC_X_509\r\n"));
    // String values start on their own line, indented four spaces and quoted.
    EXPECT_TRUE(dump.contains("CKA_LABEL: \r\n    \"Dump Data\"\r\n"));
    // An absent date keeps the dashes of YYYY-MM-DD with blanks for the digits.
    EXPECT_TRUE(dump.contains("CKA_START_DATE:     -  -  \r\n"));
    // Equal counts mean every newline is part of CRLF.
    EXPECT_EQ(dump.count("\n"), dump.count("\r\n"));
    // The last class section, for secret keys, is empty here and closes the file.
    EXPECT_TRUE(dump.endsWith("No objects of this type were found.\r\n\r\n"));
}

TEST_F(TokenDumpTest, SecretKeysKeepTheirValueAndClassesFollowInOrder)
{
    const CK_SESSION_HANDLE session = spareToken();
    CK_OBJECT_CLASS secretClass = CKO_SECRET_KEY;
    CK_KEY_TYPE generic = CKK_GENERIC_SECRET;
    CK_BBOOL yes = CK_TRUE;
    CK_BBOOL no = CK_FALSE;
    QByteArray value("0123456789abcdef");
    QByteArray label("Secret");
    // Label length 6 and value length 16 are the sizes of "Secret" and the sixteen characters.
    CK_ATTRIBUTE secret[] = {
        {CKA_CLASS, &secretClass, sizeof(secretClass)},
        {CKA_KEY_TYPE, &generic, sizeof(generic)},
        {CKA_TOKEN, &yes, sizeof(yes)},
        {CKA_SENSITIVE, &no, sizeof(no)},
        {CKA_EXTRACTABLE, &yes, sizeof(yes)},
        {CKA_LABEL, label.data(), 6},
        {CKA_VALUE, value.data(), 16},
    };
    CK_OBJECT_HANDLE handle = CK_INVALID_HANDLE;
    // Two identical keys, so the secret section must separate two objects. `handle` ends on the
    // second key.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(m_manager.C_CreateObject(session, secret, 7, &handle), CKR_OK);
    }
    QVariant read;
    ASSERT_EQ(m_manager.getAttributeValue(session, handle, CKA_VALUE, &read), 0u);
    ASSERT_EQ(read.toByteArray(), value);

    const QString path = m_folder.filePath(QStringLiteral("secret.tkn"));
    ASSERT_EQ(m_manager.dumpTokenObjects(session, path), 0u);
    const QString dump = QString::fromUtf8(readFile(path));
    const QString rule(80, QLatin1Char('='));
    const QStringList classes = {"Data object", "Certificate", "Public key", "Private key", "Secret key"};
    int at = 0;
    // Each header is searched from where the previous one was found, so they must come in this
    // order. When one is missing, `at` keeps its position and the later classes are still checked.
    for (const QString& name : classes) {
        const QString header = rule + "\r\nDumping all objects of type \"" + name + "\"\r\n" + rule + "\r\n";
        const int found = dump.indexOf(header, at);
        EXPECT_GE(found, at) << name.toStdString();
        at = std::max(at, found);
    }
    // Text from the "Secret key" header to the end.
    const QString secrets = dump.mid(at);
    EXPECT_EQ(secrets.count("CKA_KEY_TYPE: CKK_GENERIC_SECRET\r\n"), 2);
    // One dashed rule separates the two objects, with none after the last.
    EXPECT_EQ(secrets.count(QString(80, QLatin1Char('-')) + "\r\n"), 1);
    EXPECT_FALSE(secrets.contains("CKA_VALUE:")) << secrets.toStdString();
    EXPECT_EQ(secrets.count("CKA_VALUE_LEN:"), 2);
    // The hex of the ASCII characters "0123" that start the value; none of the secret value may
    // appear.
    EXPECT_FALSE(secrets.contains("30 31 32 33"));
    EXPECT_TRUE(secrets.endsWith("\r\n\r\n"));
}

TEST_F(TokenDumpTest, AFileThatCannotBeWrittenOrAFailedSearchLeavesTheOldFile)
{
    const CK_SESSION_HANDLE session = spareToken();
    // A file where a folder should be stops even the administrator.
    const QString blocker = m_folder.filePath(QStringLiteral("plain-file"));
    // A regular file where the dump expects a folder.
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(m_manager.dumpTokenObjects(session, blocker + "/dump.tkn"), FileAccess);
    EXPECT_EQ(m_manager.dumpTokenObjects(session, m_folder.filePath("missing/dump.tkn")), FileAccess);
    // Root ignores directory permissions, so the locked-folder case would not fail for it.
    if (::geteuid() != 0) {
        const QString locked = m_folder.filePath(QStringLiteral("locked"));
        ASSERT_TRUE(QDir().mkdir(locked));
        // Read and search only, without write, so no file can be created inside.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(m_manager.dumpTokenObjects(session, locked + "/dump.tkn"), FileAccess);
        // Write access comes back so the temporary folder can remove it.
        QFile::setPermissions(locked,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    const QString path = m_folder.filePath(QStringLiteral("earlier.tkn"));
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier dump");
    earlier.close();
    // A search fails on the way: the dump reports it and the earlier file stays whole.
    m_manager.dumpTokenObjects(session, m_folder.filePath(QStringLiteral("warm-up.tkn")));
    // The warm-up dump above adds the third file. The injected error then makes C_FindObjects fail
    // during the next dump.
    inject("C_FindObjects", CKR_DEVICE_REMOVED);
    clearLog();
    // The module's error code is returned as it is.
    EXPECT_EQ(m_manager.dumpTokenObjects(session, path), CKR_DEVICE_REMOVED);
    EXPECT_EQ(readFile(path), QByteArray("an earlier dump"));
    // The three files are plain-file, earlier.tkn and warm-up.tkn; the "locked" folder is not a
    // file. A leftover temporary file would make four.
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files).size(), 3) << "no temporary file is left";
}

// One formatter case: an attribute, its raw bytes as a module returns them, and the expected UTF-8
// text.
struct FormatRow
{
    CK_ATTRIBUTE_TYPE type;
    QByteArray value;
    const char* text;
};

// Host byte order and width. On the 64-bit little-endian hosts the CKA_VALUE_LEN row assumes, 16
// gives 10 00 00 00 00 00 00 00.
QByteArray ulongBytes(CK_ULONG value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof(value));
}

TEST(TokenDumpFormatTest, EachFormatWritesItsValue)
{
    QByteArray twentyBytes;
    for (int i = 0; i < 20; ++i) {
        // 0x41 to 0x54, the ASCII letters A to T: 20 bytes, one more than a full 16-byte ID line.
        twentyBytes.append(static_cast<char>(0x41 + i));
    }
    // The rows show these rules. Empty numbers and booleans give empty text. Labels lose leading
    // spaces and trailing nulls. A 7-character date is treated as absent. Unknown numbers fall
    // back to decimal. Mechanisms print hex right-aligned to four characters, then decimal, then
    // the name, which may be empty. IDs print 16 bytes per line with an ASCII column where 00, 20
    // and 80 show as dots.
    const FormatRow rows[] = {
        {CKA_SIGN, QByteArray(1, '\1'), "TRUE"},
        {CKA_PRIVATE, QByteArray(1, '\0'), "FALSE"},
        {CKA_PRIVATE, QByteArray(), ""},
        {CKA_LABEL, QByteArray("  Hello\0\0", 9), "\n    \"Hello\""},
        {CKA_URL, QByteArray(), "\n    \"\""},
        {CKA_APPLICATION, QByteArray("\xc3\xa9t\xc3\xa9"), "\n    \"\xc3\xa9t\xc3\xa9\""},
        {CKA_CERTIFICATE_TYPE, ulongBytes(0), "CKC_X_509"},
        {CKA_CERTIFICATE_TYPE, ulongBytes(1), "CKC_X_509_ATTR_CERT"},
        {CKA_CERTIFICATE_TYPE, ulongBytes(2), "2"},
        {CKA_KEY_TYPE, ulongBytes(CKK_RSA), "CKK_RSA"},
        {CKA_KEY_TYPE, ulongBytes(CKK_KEA), "CKK_KEA"},
        {CKA_KEY_TYPE, ulongBytes(CKK_GENERIC_SECRET), "CKK_GENERIC_SECRET"},
        {CKA_KEY_TYPE, ulongBytes(CKK_AES), "CKK_AES"},
        {CKA_KEY_TYPE, ulongBytes(CKK_TWOFISH), "CKK_TWOFISH"},
        {CKA_KEY_TYPE, ulongBytes(CKK_VENDOR_DEFINED), "CKK_VENDOR_DEFINED"},
        {CKA_KEY_TYPE, ulongBytes(6), "6"},
        {CKA_KEY_TYPE, QByteArray("\x1f\0\0\0", 4), "CKK_AES"},
        {CKA_START_DATE, QByteArray("20240229"), "2024-02-29"},
        {CKA_END_DATE, QByteArray(), "    -  -  "},
        {CKA_END_DATE, QByteArray("2024022"), "    -  -  "},
        {CKA_MODULUS_BITS, ulongBytes(2048), "00000800 (2048)"},
        {CKA_MODULUS_BITS, QByteArray(), ""},
        {CKA_KEY_GEN_MECHANISM, ulongBytes(CKM_RSA_PKCS_KEY_PAIR_GEN), "   0 (0) CKM_RSA_PKCS_KEY_PAIR_GEN"},
        {CKA_KEY_GEN_MECHANISM, ulongBytes(CKM_EC_KEY_PAIR_GEN), "1040 (4160) CKM_EC_KEY_PAIR_GEN"},
        {CKA_KEY_GEN_MECHANISM, ulongBytes(CKM_AES_KEY_GEN), "1080 (4224) CKM_AES_KEY_GEN"},
        {CKA_KEY_GEN_MECHANISM, ulongBytes(0x3a0), " 3A0 (928) CKM_PBE_MD2_DES_CBC"},
        {CKA_KEY_GEN_MECHANISM, ulongBytes(0x999), " 999 (2457) "},
        {CKA_KEY_GEN_MECHANISM, ulongBytes(CK_UNAVAILABLE_INFORMATION),
         "FFFFFFFFFFFFFFFF (18446744073709551615) CKM_UNAVAILABLE"},
        {CKA_ID, QByteArray(), ""},
        {CKA_ID, QByteArray("\x00\x20!~\x7f\x80", 6),
         "\n     00 20 21 7E 7F 80                                  ..!~\x7f."},
        {CKA_ID, twentyBytes,
         "\n     41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50    ABCDEFGHIJKLMNOP"
         "\n     51 52 53 54                                        QRST"},
        // Numbers outside the formatted attributes are dumped as bytes.
        {CKA_VALUE_LEN, ulongBytes(16), "\n     10 00 00 00 00 00 00 00                            ........"},
    };
    // The expected text names the failing row.
    for (const FormatRow& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(TokenDump::formatValue(row.type, row.value), QString::fromUtf8(row.text));
    }
}

TEST(TokenDumpFormatTest, MechanismNames)
{
    // Known names, the vendor and unavailable values, and two unnamed gaps (0x361, 0x2003) that
    // must give "".
    EXPECT_EQ(QPKCSManager::getMechanismName(0x2), "CKM_RSA_9796");
    EXPECT_EQ(QPKCSManager::getMechanismName(0x320), "CKM_CAST128_KEY_GEN");
    EXPECT_EQ(QPKCSManager::getMechanismName(0x1070), "CKM_FASTHASH");
    EXPECT_EQ(QPKCSManager::getMechanismName(0x2002), "CKM_X9_42_DH_PARAMETER_GEN");
    EXPECT_EQ(QPKCSManager::getMechanismName(CKM_VENDOR_DEFINED), "CKM_VENDOR_DEFINED");
    EXPECT_EQ(QPKCSManager::getMechanismName(CK_UNAVAILABLE_INFORMATION), "CKM_UNAVAILABLE");
    EXPECT_EQ(QPKCSManager::getMechanismName(0x361), "");
    EXPECT_EQ(QPKCSManager::getMechanismName(0x2003), "");
    // Every name of the table is a CKM_ name, and there are 214 of them.
    int named = 0;
    // Only values below 0x3000 are scanned, so the 214 counts the table's names in that range and
    // not CKM_VENDOR_DEFINED.
    for (CK_MECHANISM_TYPE m = 0; m < 0x3000; ++m) {
        const QString name = QPKCSManager::getMechanismName(m);
        if (!name.isEmpty()) {
            EXPECT_TRUE(name.startsWith("CKM_")) << m;
            ++named;
        }
    }
    EXPECT_EQ(named, 214);
}

} // namespace
