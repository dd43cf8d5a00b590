/*
 * Provides a gtest fixture that drives QPKCSManager against the token module and fresh token
 * files. SetUp resets the module's test state through control functions looked up by name in the
 * same loaded library, lets a subclass describe readers, and only then initialises the manager.
 * TearDown undoes these steps in reverse order. Helpers create certificates, data objects and RSA
 * key pairs through the manager, list objects, read the module's call log and inject return codes.
 * toolObjects finalises the manager while pkcs11-tool reads the same token files, then initialises
 * it again, so sessions opened before it are lost.
 */
#include "tests/token/TokenStandInTest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <dlfcn.h>
#include <openssl/x509.h>

#include "common/OpenSslPtr.h"
#include "tests/support/Pkcs11Tool.h"

namespace {

// Loaded once per process and never unloaded: the manager loads the same file and so shares its
// state, and the control functions stay callable after the manager has finalised the module.
void* moduleHandle()
{
    // A function-local static, so dlopen runs once on the first call; if it fails, the handle
    // stays null for the whole process and SetUp's check reports it.
    static void* handle = ::dlopen(SoftHsmFixture::modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle;
}

} // namespace

void* TokenStandInTest::symbol(const char* name)
{
    // Null when the name is not exported; control() casts the result without a check, so callers
    // must name functions the module really exports.
    return ::dlsym(moduleHandle(), name);
}

void TokenStandInTest::SetUp()
{
    m_tokens = std::make_unique<SoftHsmFixture>();
    ASSERT_TRUE(m_tokens->ok()) << m_tokens->error();
    ASSERT_NE(moduleHandle(), nullptr) << ::dlerror();
    // The library stays loaded across tests, so injections and the call log from the previous test
    // are cleared before this one configures anything.
    control<int (*)()>("simp11_reset")();
    // Runs before initialize so readers described here are present when the module starts; an
    // ASSERT inside configure only leaves configure, hence the HasFatalFailure check that follows.
    configure();
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_EQ(m_manager.initialize(QString::fromStdString(SoftHsmFixture::modulePath())), 0u);
}

void TokenStandInTest::TearDown()
{
    // The manager lets go of the module before its control state is reset, and the token files go
    // last with m_tokens.
    m_manager.finalize();
    control<int (*)()>("simp11_reset")();
    m_tokens.reset();
}

std::string TokenStandInTest::callLog()
{
    auto read = control<size_t (*)(char*, size_t)>("simp11_call_log");
    // The first call with a null buffer returns the log's length; one extra byte leaves room for
    // the terminator. For a 10-character log the buffer is 11 bytes, read fills 10 characters plus
    // the terminator, and the resize trims it back to 10.
    std::string text(read(nullptr, 0) + 1, '\0');
    read(text.data(), text.size());
    text.resize(text.size() - 1);
    return text;
}

void TokenStandInTest::clearLog()
{
    control<int (*)()>("simp11_clear_log")();
}

int TokenStandInTest::countCalls(const std::string& log, const std::string& function)
{
    int count = 0;
    size_t at = 0;
    // Splits on '\n'; a line counts when it equals the name or starts with the name and a space.
    // With function "C_Login" and the log "C_Login 1\nC_LoginUser\nC_Login", the count is 2. A
    // trailing newline sets at to size() and ends the loop, so no empty line is checked; an empty
    // log gives 0.
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) {
            end = log.size();
        }
        const std::string line = log.substr(at, end - at);
        if (line == function || line.rfind(function + " ", 0) == 0) {
            ++count;
        }
        at = end + 1;
    }
    return count;
}

void TokenStandInTest::inject(const char* function, CK_RV rv, int count)
{
    // The control function returns 0 when it accepts the injection.
    ASSERT_EQ(control<int (*)(const char*, CK_RV, int)>("simp11_inject")(function, rv, count), 0);
}

void TokenStandInTest::insertToken(CK_SLOT_ID slot)
{
    ASSERT_EQ(control<int (*)(CK_SLOT_ID, const char*)>("simp11_insert_token")(slot, nullptr), 0);
}

CK_SESSION_HANDLE TokenStandInTest::openSession(CK_SLOT_ID slot, bool userLogin)
{
    CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
    // EXPECT rather than ASSERT, so a failed open still returns CK_INVALID_HANDLE and the test
    // goes on.
    EXPECT_EQ(m_manager.openSession(slot, &session), 0u);
    if (userLogin) {
        EXPECT_EQ(m_manager.login(session, CKU_USER, QString::fromLatin1(SoftHsmFixture::userPin())), 0u);
    }
    return session;
}

void TokenStandInTest::drainEvents()
{
    CK_SLOT_ID slot = 0;
    // With CKF_DONT_BLOCK each call takes one queued event; the first result other than CKR_OK
    // ends the loop.
    while (m_manager.C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr) == CKR_OK) {
    }
}

CK_OBJECT_HANDLE TokenStandInTest::createCertificate(CK_SESSION_HANDLE session, const QByteArray& der,
                                                     const QByteArray& label, const QByteArray* id,
                                                     bool isPrivate)
{
    CK_OBJECT_CLASS objectClass = CKO_CERTIFICATE;
    CK_CERTIFICATE_TYPE type = CKC_X_509;
    CK_BBOOL yes = CK_TRUE;
    CK_BBOOL priv = isPrivate ? CK_TRUE : CK_FALSE;
    // CK_ATTRIBUTE needs non-const pointers, which a const QByteArray cannot give, so each input
    // is copied into a local that lives until C_CreateObject returns.
    QByteArray value = der;
    QByteArray labelBytes = label;
    // Empty when the DER does not parse, which gives a zero-length CKA_SUBJECT.
    QByteArray subject = subjectOf(der);
    QByteArray idBytes = id ? *id : QByteArray();
    std::vector<CK_ATTRIBUTE> templ = {
        {CKA_CLASS, &objectClass, sizeof(objectClass)},
        {CKA_CERTIFICATE_TYPE, &type, sizeof(type)},
        {CKA_TOKEN, &yes, sizeof(yes)},
        {CKA_PRIVATE, &priv, sizeof(priv)},
        {CKA_VALUE, value.data(), static_cast<CK_ULONG>(value.size())},
        {CKA_LABEL, labelBytes.data(), static_cast<CK_ULONG>(labelBytes.size())},
        {CKA_SUBJECT, subject.data(), static_cast<CK_ULONG>(subject.size())},
    };
    // CKA_ID is added only for a non-null id; a non-null empty id still adds it with length 0.
    if (id) {
        templ.push_back({CKA_ID, idBytes.data(), static_cast<CK_ULONG>(idBytes.size())});
    }
    CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
    EXPECT_EQ(m_manager.C_CreateObject(session, templ.data(), templ.size(), &object), CKR_OK);
    return object;
}

CK_OBJECT_HANDLE TokenStandInTest::createData(CK_SESSION_HANDLE session, const QByteArray& label,
                                              const QByteArray& application, const QByteArray& value)
{
    CK_OBJECT_CLASS objectClass = CKO_DATA;
    CK_BBOOL yes = CK_TRUE;
    CK_BBOOL no = CK_FALSE;
    QByteArray labelBytes = label;
    QByteArray applicationBytes = application;
    QByteArray valueBytes = value;
    CK_ATTRIBUTE templ[] = {
        {CKA_CLASS, &objectClass, sizeof(objectClass)},
        {CKA_TOKEN, &yes, sizeof(yes)},
        {CKA_PRIVATE, &no, sizeof(no)},
        {CKA_LABEL, labelBytes.data(), static_cast<CK_ULONG>(labelBytes.size())},
        {CKA_APPLICATION, applicationBytes.data(), static_cast<CK_ULONG>(applicationBytes.size())},
        {CKA_VALUE, valueBytes.data(), static_cast<CK_ULONG>(valueBytes.size())},
    };
    CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
    // The count 6 must match the array above if attributes are added or removed.
    EXPECT_EQ(m_manager.C_CreateObject(session, templ, 6, &object), CKR_OK);
    return object;
}

void TokenStandInTest::generateKeyPair(CK_SESSION_HANDLE session, const QByteArray* id,
                                       const QByteArray* subject, CK_OBJECT_HANDLE* publicKey,
                                       CK_OBJECT_HANDLE* privateKey)
{
    CK_MECHANISM mechanism = {CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
    CK_BBOOL yes = CK_TRUE;
    CK_ULONG bits = 1024;
    QByteArray idBytes = id ? *id : QByteArray();
    QByteArray subjectBytes = subject ? *subject : QByteArray();
    std::vector<CK_ATTRIBUTE> pub = {
        {CKA_TOKEN, &yes, sizeof(yes)},
        {CKA_VERIFY, &yes, sizeof(yes)},
        {CKA_MODULUS_BITS, &bits, sizeof(bits)},
    };
    std::vector<CK_ATTRIBUTE> priv = {
        {CKA_TOKEN, &yes, sizeof(yes)},
        {CKA_PRIVATE, &yes, sizeof(yes)},
        {CKA_SIGN, &yes, sizeof(yes)},
    };
    // The same id and subject go into both templates, so the public and private halves match each
    // other.
    for (auto* templ : {&pub, &priv}) {
        if (id) {
            templ->push_back({CKA_ID, idBytes.data(), static_cast<CK_ULONG>(idBytes.size())});
        }
        if (subject) {
            templ->push_back({CKA_SUBJECT, subjectBytes.data(), static_cast<CK_ULONG>(subjectBytes.size())});
        }
    }
    // ASSERT returns early from this void helper, leaving the output handles untouched on failure.
    ASSERT_EQ(m_manager.C_GenerateKeyPair(session, &mechanism, pub.data(), pub.size(), priv.data(),
                                          priv.size(), publicKey, privateKey),
              CKR_OK);
}

std::vector<CK_OBJECT_HANDLE> TokenStandInTest::objectsOfClass(CK_SESSION_HANDLE session,
                                                               CK_OBJECT_CLASS objectClass)
{
    QVector<CK_OBJECT_HANDLE> found;
    EXPECT_EQ(m_manager.findObjectsByClass(session, objectClass, false, &found), 0u);
    // Copies the manager's QVector into the std::vector type the tests use.
    return std::vector<CK_OBJECT_HANDLE>(found.begin(), found.end());
}

bool TokenStandInTest::toolUsable()
{
    // The tool's check returns an empty text when the tool can run.
    return KeysteadTest::Pkcs11Tool::unavailable().isEmpty();
}

QStringList TokenStandInTest::toolObjects(CK_SLOT_ID slot, bool userLogin)
{
    // The tool runs its own copy of the module on the same token files; this process lets go of
    // them meanwhile, as a second program on the same machine would find them.
    m_manager.finalize();
    QStringList arguments = {QStringLiteral("--slot"), QString::number(slot), QStringLiteral("--list-objects")};
    if (userLogin) {
        arguments << QStringLiteral("--login") << QStringLiteral("--pin")
                  << QString::fromLatin1(SoftHsmFixture::userPin());
    }
    bool ok = false;
    // The tool's output is still parsed when ok is false, so the failure message shows what it
    // printed.
    const QString listing = KeysteadTest::Pkcs11Tool::run(arguments, &ok);
    EXPECT_TRUE(ok) << listing.toStdString();

    // "Certificate Object; type = X.509 cert" / "Private Key Object; RSA" / "Data object 1234",
    // each followed by a "label:" line.
    QStringList objects;
    QString kind;
    // Static, so each pattern is compiled once per process. " Object" is removed case-sensitively,
    // so "Private Key Object" becomes "Private Key", while "Data object" keeps its name and gives
    // "Data object:".
    static const QRegularExpression header(QStringLiteral(
        R"(^(Certificate Object|Private Key Object|Public Key Object|Data object|Secret Key Object))"));
    static const QRegularExpression labelLine(QStringLiteral(R"(^\s+label:\s*(.*)$)"));
    for (const QString& line : listing.split(QLatin1Char('\n'))) {
        const auto head = header.match(line);
        if (head.hasMatch()) {
            kind = head.captured(1);
            kind.remove(QLatin1String(" Object"));
            objects << kind + QLatin1Char(':');
            continue;
        }
        const auto label = labelLine.match(line);
        // A label attaches only while the last entry still ends in ':', so only the first label
        // line after a header counts, and labels before any header are dropped. An object with no
        // label stays as "Kind:".
        if (label.hasMatch() && !objects.isEmpty() && objects.last().endsWith(QLatin1Char(':'))) {
            QString text = label.captured(1).trimmed();
            // Data objects' labels come quoted.
            if (text.size() >= 2 && text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\''))) {
                text = text.mid(1, text.size() - 2);
            }
            objects.last() += text;
        }
    }
    // Sorted, so comparisons do not depend on the order the tool lists objects in.
    objects.sort();
    // Any session handle opened before this call is now stale.
    EXPECT_EQ(m_manager.initialize(QString::fromStdString(SoftHsmFixture::modulePath())), 0u);
    return objects;
}

QByteArray TokenStandInTest::readFile(const QString& path)
{
    QFile file(path);
    // When the open fails, readAll returns an empty array, so the test records the failure and
    // goes on with empty bytes.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

QByteArray TokenStandInTest::fixture(const char* name)
{
    // The folder is a build-time string macro, joined to the name by "/".
    return readFile(QStringLiteral(KEYSTEAD_TOKEN_FIXTURES "/") + QString::fromLatin1(name));
}

QByteArray TokenStandInTest::subjectOf(const QByteArray& der)
{
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    // d2i_X509 advances p past the parsed bytes; X509Ptr frees the certificate on every return
    // path.
    const X509Ptr certificate(d2i_X509(nullptr, &p, der.size()));
    if (!certificate) {
        return QByteArray();
    }
    unsigned char* out = nullptr;
    // With out null, i2d allocates the buffer itself; a negative length on error is clamped to 0,
    // which gives an empty subject.
    const int length = i2d_X509_NAME(X509_get_subject_name(certificate.get()), &out);
    QByteArray subject(reinterpret_cast<const char*>(out), std::max(length, 0));
    OPENSSL_free(out);
    return subject;
}

QByteArray TokenStandInTest::sha1(const QByteArray& bytes)
{
    // The raw 20-byte digest, not hex.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}
