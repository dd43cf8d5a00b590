/*
 * Shared helpers for the certificate-viewer tests. They find fixture files, load certificates and
 * attribute-certificate records, and build a short-lived self-signed certificate. They can also
 * run the fixture script that issues attribute certificates, or place one on the demo token
 * through the token module's function list. The viewer's tree widgets are flattened to indented
 * text so they can be compared with golden rows. recordBox captures the next message box through a
 * ModalDriver. ViewerTest pins the time zone for the whole suite, and for each test points
 * KEYSTEAD_STORE_DIR at a scratch folder and loads a configuration with the viewer's actions on.
 * TearDown frees the configuration and restores the variable.
 */
#include "tests/ui/certificates/ViewerTestSupport.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTextEdit>
#include <QTreeWidget>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "common/OpenSslPtr.h"
#include "crypto/QSystemACertificate.h"
#include "foundation/Configuration.h"
#include "tests/support/SoftHsmFixture.h"
#include "tests/support/StandInControl.h"
#include "tests/support/TempDir.h"

using KeysteadTest::TempDir;

namespace viewertest {

namespace {

// "SHA1 Fingerprint=AB:CD:..." as openssl wrote it: the part after "=".
QString fingerprintLine(const QString& path)
{
    // trimmed() drops the file's trailing newline, so the fingerprint does not end in one.
    const QString line = QString::fromLatin1(TempDir::readFile(path)).trimmed();
    // With no "=" in the line, indexOf gives -1 and mid(0) returns the whole line.
    return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

// Depth first, parent before children, two spaces per level. For example, a child at depth 1
// labelled "Version" with value "V3" becomes "  Version\tV3\n".
void appendRows(const QTreeWidgetItem* item, int depth, QString* text)
{
    *text += QString(2 * depth, QLatin1Char(' ')) + item->text(0);
    if (!item->text(1).isEmpty()) {
        *text += QLatin1Char('\t') + item->text(1);
    }
    *text += QLatin1Char('\n');
    for (int i = 0; i < item->childCount(); ++i) {
        appendRows(item->child(i), depth + 1, text);
    }
}

} // namespace

QString fixture(const QString& name)
{
    // The macro is a string literal, joined with "/" at compile time.
    return QStringLiteral(KEYSTEAD_VIEWER_FIXTURES "/") + name;
}

QString acFixture(const QString& name)
{
    return QStringLiteral(KEYSTEAD_AC_VIEWER_FIXTURES "/") + name;
}

bool putAttributeCertificateOnToken(const QByteArray& label, bool isPrivate, const QString& fixture)
{
    // An empty or unreadable fixture ends the call before any session is opened.
    QByteArray value = TempDir::readFile(acFixture(fixture));
    CK_FUNCTION_LIST_PTR p11 = nullptr;
    if (value.isEmpty() ||
        StandInControl::function<CK_RV (*)(CK_FUNCTION_LIST_PTR*)>("C_GetFunctionList")(&p11) != CKR_OK) {
        return false;
    }
    CK_SESSION_HANDLE session = 0;
    // Opens a read-write session on slot 0, since creating a token object needs write access.
    if (p11->C_OpenSession(0, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session) != CKR_OK) {
        return false;
    }
    // The log-in is the whole process's: one made here alone is taken back.
    const CK_RV login = p11->C_Login(session, CKU_USER, (CK_UTF8CHAR_PTR)SoftHsmFixture::userPin(),
                                     static_cast<CK_ULONG>(std::strlen(SoftHsmFixture::userPin())));
    CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
    CK_CERTIFICATE_TYPE type = CKC_X_509_ATTR_CERT;
    CK_BBOOL yes = CK_TRUE;
    // Sets CKA_PRIVATE from the caller's choice.
    CK_BBOOL privateFlag = isPrivate ? CK_TRUE : CK_FALSE;
    QByteArray labelBytes = label;
    // Gives the owner attribute a fixed two-byte value.
    QByteArray owner("\x30\x00", 2);
    CK_ATTRIBUTE attributes[] = {
        {CKA_CLASS, &certificateClass, sizeof certificateClass},
        {CKA_CERTIFICATE_TYPE, &type, sizeof type},
        {CKA_TOKEN, &yes, 1},
        {CKA_PRIVATE, &privateFlag, 1},
        {CKA_LABEL, labelBytes.data(), static_cast<CK_ULONG>(labelBytes.size())},
        {CKA_OWNER, owner.data(), static_cast<CK_ULONG>(owner.size())},
        {CKA_VALUE, value.data(), static_cast<CK_ULONG>(value.size())}};
    CK_OBJECT_HANDLE object = 0;
    // The count passed here must stay equal to the number of entries in attributes.
    const CK_RV created = p11->C_CreateObject(session, attributes, 7, &object);
    // The outcome of the log-in is not checked before the object is created. Success is judged by
    // C_CreateObject alone.
    if (login == CKR_OK) {
        p11->C_Logout(session);
    }
    // The session is closed whether or not the object was created.
    p11->C_CloseSession(session);
    return created == CKR_OK;
}

std::unique_ptr<QSystemACertificate> loadAttributeRecord(const QString& path)
{
    auto record = std::make_unique<QSystemACertificate>();
    // open returns 0 on success. A failure is reported with the path, but the record is still
    // returned so the test can go on.
    EXPECT_EQ(record->attributeCertificate->open(TempDir::readFile(path), FormatCertificate), 0u)
        << qPrintable(path);
    // Uses the same digest(1) that putInStore uses to name store files.
    record->digest = record->attributeCertificate->digest(1);
    record->label = QStringLiteral("Test AC");
    return record;
}

bool issueAttributeCertificates(const QString& folder, int port)
{
    QProcess script;
    // Merging the channels puts the script's error output into the failure message as well.
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("bash"), {QStringLiteral(KEYSTEAD_AC_VIEWER_FIXTURE_SCRIPT), QStringLiteral("issue"),
                                          QStringLiteral(KEYSTEAD_AC_VIEWER_FIXTURES), folder, QString::number(port)});
    // Waits up to 60 seconds. A timeout or a non-zero exit code both count as failure.
    const bool made = script.waitForFinished(60000) && script.exitCode() == 0;
    EXPECT_TRUE(made) << script.readAll().constData();
    return made;
}

QCertificate loadCertificate(const QString& path)
{
    QCertificate certificate;
    // On failure the path is reported and an unopened certificate is returned.
    EXPECT_EQ(certificate.open(path), 0u) << qPrintable(path);
    return certificate;
}

QString goldenRows(const QString& name)
{
    // The golden file must exist and have content. An empty text fails the expectation, but the
    // text is still returned.
    QString rows =
        QString::fromUtf8(TempDir::readFile(QStringLiteral(KEYSTEAD_VIEWER_GOLDEN "/") + name + ".rows"));
    EXPECT_FALSE(rows.isEmpty()) << qPrintable(name);
    // Each placeholder takes the part after "=" from the matching fixture fingerprint file,
    // NAME.sha1 or NAME.md5.
    rows.replace(QStringLiteral("{sha1}"), fingerprintLine(fixture(name + ".sha1")));
    rows.replace(QStringLiteral("{md5}"), fingerprintLine(fixture(name + ".md5")));
    return rows;
}

QString rowsOf(const QTreeWidget* tree)
{
    QString text;
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        appendRows(tree->topLevelItem(row), 0, &text);
    }
    return text;
}

QTreeWidget* informationTree(const QDialog& dialog)
{
    // Looked up by object name. The result is null when the dialog has no such widget.
    return dialog.findChild<QTreeWidget*>(QStringLiteral("generalInformationTreeWidget"));
}

QTreeWidget* pathTree(const QDialog& dialog)
{
    return dialog.findChild<QTreeWidget*>(QStringLiteral("rootCertficatesTreeWidget"));
}

// Only top-level rows are searched, and the first row whose label matches is returned.
QTreeWidgetItem* topRow(const QDialog& dialog, const QString& label)
{
    QTreeWidget* tree = informationTree(dialog);
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        if (tree->topLevelItem(row)->text(0) == label) {
            return tree->topLevelItem(row);
        }
    }
    return nullptr;
}

// Child rows of the path tree are ignored.
QStringList pathColumn(const QDialog& dialog, int column)
{
    const QTreeWidget* tree = pathTree(dialog);
    QStringList texts;
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        texts << tree->topLevelItem(row)->text(column);
    }
    return texts;
}

QCertificate certificateEndingAt(const QDateTime& notAfter, const QString& commonName)
{
    QCertificate certificate;
    // A new P-256 key is made for each call, so two certificates made this way never share a key
    // or signature.
    const EvpPkeyPtr key(EVP_EC_gen("P-256"));
    const X509Ptr x509(X509_new());
    if (!key || !x509) {
        ADD_FAILURE() << "no key or certificate";
        return certificate;
    }
    // Version value 2 is X.509 v3, because the field counts from zero.
    X509_set_version(x509.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509.get()), 7);
    X509_NAME* name = X509_get_subject_name(x509.get());
    const QByteArray cn = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()),
                               -1, -1, 0);
    // The issuer is the same name as the subject, which together with signing by its own key makes
    // the certificate self-signed.
    X509_set_issuer_name(x509.get(), name);
    // notBefore is a day (86400 s) in the past, so only notAfter decides whether the certificate
    // is valid now.
    X509_gmtime_adj(X509_getm_notBefore(x509.get()), -86400);
    ASN1_TIME_set(X509_getm_notAfter(x509.get()), static_cast<time_t>(notAfter.toSecsSinceEpoch()));
    X509_set_pubkey(x509.get(), key.get());
    EXPECT_GT(X509_sign(x509.get(), key.get(), EVP_sha256()), 0);
    EXPECT_EQ(certificate.open(x509.get(), nullptr), 0u);
    return certificate;
}

void recordBox(KeysteadTest::ModalDriver& driver, QList<Box>* boxes)
{
    // Only the next box is answered, and the box's title label is stored as its kind.
    driver.answerWith([boxes](QDialog& box) {
        const auto* title = box.findChild<QLabel*>(QStringLiteral("titleLabel"));
        const auto* message = box.findChild<QTextEdit*>(QStringLiteral("message"));
        // A box without the title label or message widget is still recorded, with empty strings in
        // their place.
        boxes->append({title != nullptr ? title->text() : QString(),
                       message != nullptr ? message->toPlainText() : QString()});
        box.reject();
        // reject() closes the box, and its result is what the driver passes back to the code that
        // showed it.
        return box.result();
    });
}

void ViewerTest::SetUpTestSuite()
{
    // Three hours behind UTC, no daylight saving, no time-zone data needed.
    ::setenv("TZ", "BRT3", 1);
    ::tzset();
}

void ViewerTest::SetUp()
{
    ASSERT_TRUE(m_installation.ok());
    // Whether the variable was set, and its value, are both kept so TearDown can put back exactly
    // what was there, including an unset variable.
    m_hadStoreDir = qEnvironmentVariableIsSet("KEYSTEAD_STORE_DIR");
    m_savedStoreDir = qgetenv("KEYSTEAD_STORE_DIR");
    qputenv("KEYSTEAD_STORE_DIR", (m_installation.scratchFolder() + QStringLiteral("/stores")).toUtf8());
    // Runs after KEYSTEAD_STORE_DIR is changed, so the loaded configuration sees the scratch
    // stores.
    configure(QString());
    m_parent.resize(900, 700);
}

void ViewerTest::TearDown()
{
    // The configuration is freed before the variable is restored.
    freeConfiguration();
    if (m_hadStoreDir) {
        qputenv("KEYSTEAD_STORE_DIR", m_savedStoreDir);
    } else {
        qunsetenv("KEYSTEAD_STORE_DIR");
    }
}

void ViewerTest::configure(const QString& extraLines)
{
    // Every configuration starts with VerifyCertificate and SaveObjectAction on. The extra lines
    // are appended after the [Actions] section.
    m_installation.writeConfiguration(
        QStringLiteral("[Actions]\nVerifyCertificate=on\nSaveObjectAction=on\n") + extraLines);
    // The old configuration is freed before the new one is loaded.
    freeConfiguration();
    QString text;
    // On failure the loader's own message is shown.
    ASSERT_EQ(loadConfiguration(text), 0u) << text.toStdString();
}

void ViewerTest::writeOidNames(const QString& text)
{
    // Truncate replaces the whole file, and configure then reloads the configuration with the new
    // names.
    QFile file(m_installation.installationFolder() + QStringLiteral("/oids.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();
    configure(QString());
}

void ViewerTest::putInStore(const QString& store, const QString& certificatePath) const
{
    const QCertificate certificate = loadCertificate(certificatePath);
    const QString folder =
        m_installation.scratchFolder() + QStringLiteral("/stores/stores/CurrentUser/") + store;
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray der = certificate.data();
    // The file is named by the upper-case hex of digest(1). For example, digest bytes 0xab 0x01
    // give "AB01.cer", so putting in the same certificate twice overwrites one file.
    const QString name = QString::fromLatin1(certificate.digest(1).toHex().toUpper());
    QFile file(folder + QLatin1Char('/') + name + QStringLiteral(".cer"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // DER is written whatever the source format, because data() of the loaded certificate is used.
    ASSERT_EQ(file.write(der), der.size());
}

} // namespace viewertest
