#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <openssl/x509v3.h>

#include "common/OpenSslPtr.h"
#include "crypto/QDigitalID.h"
#include "crypto/QOSManager.h"
#include "crypto/QSystemCertificate.h"
#include "foundation/Folders.h"
#include "foundation/TextHelpers.h"
#include "foundation/UserSettings.h"
#include "platform/certstore/KeyContainer.h"
#include "tests/support/HeapInUse.h"
#include "tests/support/HeapWalks.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/Pkcs11Tool.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SoftHsmFixture.h"
#include "tests/support/StandInControl.h"
#include "tests/support/StatusKb.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/MainWindowFixture.h"
#include "tests/ui/certificates/ViewerTestSupport.h"
#include "tests/ui/token/TokenDialogFixture.h"
#include "token/SlotEventStatus.h"
#include "ui/DigitalIdItem.h"
#include "ui/QTWMenuWidget.h"
#include "ui/enrolment/SelectFolderST.h"
#include "ui/framework/QWaitDialog.h"
#include "ui/framework/StyleSheet.h"
#include "vendorabi/VendorP11.h"

using KeysteadTest::MainWindowFixture;
using KeysteadTest::ModalDriver;
using KeysteadTest::Pkcs11Tool;
using KeysteadTest::ScopedEnvironment;
using KeysteadTest::logInWith;
using KeysteadTest::statusKb;

// Defined with the memory tests below.
QVector<QByteArray> personalCertificates(int count);

namespace {

const QString UserPin = QString::fromLatin1(SoftHsmFixture::userPin());
const QString DigitalIdCommandsOn =
    QStringLiteral("[Actions]\nShowDigitalIDDetailsAction=on\nTransferDigitalIDAction=on\nDeleteDigitalIDAction=on\n"
                   "CheckExpirationAction=on\nExportDigitalIDAction=on\n[Menus]\nDigitalIDsMenu=on\n");

QString runOpenssl(const QStringList& arguments, bool* ok = nullptr, const QByteArray& input = QByteArray())
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    openssl.write(input);
    openssl.closeWriteChannel();
    const bool finished = openssl.waitForFinished(60000);
    if (ok != nullptr) {
        *ok = finished && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
    }
    return QString::fromUtf8(openssl.readAll());
}

// The Digital IDs section over the demo tokens and a private set of certificate stores.
class DigitalIdsPageTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        m_storeRoot = m_installation.scratchFolder() + QStringLiteral("/stores");
        ASSERT_TRUE(QDir().mkpath(m_storeRoot));
        m_storeDir = std::make_unique<ScopedEnvironment>("KEYSTEAD_STORE_DIR", m_storeRoot.toUtf8());
        setUserSetting(QStringLiteral("System/IgnoredCertificates"), QString());
    }

    void TearDown() override
    {
        MainWindowFixture::TearDown();
        m_storeDir.reset();
    }

    void openSection()
    {
        buildWindow(DigitalIdCommandsOn);
        waitFilled();
        m_window->on_digitalIDsRadioButton_clicked();
    }

    // A certificate without a key in the user's (or the machine's) personal store, ending at noon
    // `days` days from today.
    QByteArray storeCertificate(const QString& commonName, int days, bool localMachine = false)
    {
        const QCertificate certificate = viewertest::certificateEndingAt(
            QDateTime(QDate::currentDate().addDays(days), QTime(12, 0)), commonName);
        putInStore(certificate.data(), localMachine);
        return certificate.data();
    }

    // `count` certificates like a person's in the user's personal store, then the window over them,
    // filled; the certificates' files.
    QStringList windowOverPersonalCertificates(int count)
    {
        QStringList files;
        for (const QByteArray& der : personalCertificates(count)) {
            files.append(QString());
            putInStore(der, false, &files.last());
        }
        buildWindow(DigitalIdCommandsOn);
        waitFilled();
        return files;
    }

    // The certificate's file in the store; its path in `path` where given.
    void putInStore(const QByteArray& der, bool localMachine = false, QString* path = nullptr)
    {
        QCertificate certificate;
        ASSERT_EQ(certificate.open(der, 16), 0u);
        const QString folder = m_storeRoot + (localMachine ? QStringLiteral("/stores/LocalMachine/MY")
                                                           : QStringLiteral("/stores/CurrentUser/MY"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QLatin1Char('/') + QString::fromLatin1(certificate.digest(1).toHex().toUpper()) +
                   QStringLiteral(".cer"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(der);
        if (path != nullptr) {
            *path = file.fileName();
        }
    }

    // A digital ID of the store: a software key of the key-container layer and a self-signed
    // certificate for it, bound to the key's container. Its DER.
    QByteArray storeDigitalId(const QString& commonName, const QString& container, int days = 365,
                              const QString& issuer = QString())
    {
        QList<QByteArray> parts;
        EXPECT_EQ(generatekeyPair(parts, 2048, container), 0u);
        const std::u16string wideName = container.toStdU16String();
        const QString keyFile =
            QString::fromStdString(wincrypt_compat::keyContainerFolder(wideName.c_str(), nullptr,
                                                                       wincrypt_compat::PROV_RSA_AES)) +
            QStringLiteral("/sig.pem");
        const QString out = m_installation.scratchFolder() + QStringLiteral("/") + container + QStringLiteral(".der");
        bool ok = false;
        QString subject = commonName;
        subject.replace(QLatin1Char('/'), QStringLiteral("\\/"));
        if (issuer.isEmpty()) {
            const QString said = runOpenssl({"req", "-new", "-x509", "-key", keyFile, "-subj", "/CN=" + subject,
                                             "-days", QString::number(days), "-outform", "DER", "-out", out},
                                            &ok);
            EXPECT_TRUE(ok) << said.toStdString();
        } else {
            const QString request = out + QStringLiteral(".csr");
            QString said = runOpenssl({"req", "-new", "-key", keyFile, "-subj", "/CN=" + subject, "-out", request}, &ok);
            EXPECT_TRUE(ok) << said.toStdString();
            said = runOpenssl({"x509", "-req", "-in", request, "-CA", issuer + ".pem", "-CAkey", issuer + ".key",
                               "-set_serial", "7", "-days", QString::number(days), "-outform", "DER", "-out", out},
                              &ok);
            EXPECT_TRUE(ok) << said.toStdString();
        }
        QFile file(out);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray der = file.readAll();
        EXPECT_EQ(setCertificateInMyStore(der, container), 0u);
        return der;
    }

    // The demo token's certificate "Demo User", read through the window's session.
    QByteArray demoUserDer() const
    {
        const StandInControl::OwnCalls own;
        QPKCSManager* manager = m_window->pkcsManager();
        QVector<CK_OBJECT_HANDLE> handles;
        EXPECT_EQ(manager->findObjectsByClass(m_window->currentSession(), CKO_CERTIFICATE, true, &handles), 0u);
        for (CK_OBJECT_HANDLE handle : handles) {
            QVariant label;
            QVariant value;
            if (manager->getAttributeValue(m_window->currentSession(), handle, CKA_LABEL, &label) == 0 &&
                label.toByteArray() == "Demo User" &&
                manager->getAttributeValue(m_window->currentSession(), handle, CKA_VALUE, &value) == 0) {
                return value.toByteArray();
            }
        }
        ADD_FAILURE() << "no Demo User certificate";
        return {};
    }

    // A root CA of the user's root store; its files are `result`.pem and `result`.key.
    QString storeRootCa(const QString& commonName)
    {
        const QString base = m_installation.scratchFolder() + QLatin1Char('/') + commonName;
        bool ok = false;
        const QString said = runOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", base + ".key",
                                         "-subj", "/CN=" + commonName, "-days", "3650", "-outform", "DER", "-out",
                                         base + ".der"},
                                        &ok);
        EXPECT_TRUE(ok) << said.toStdString();
        runOpenssl({"x509", "-inform", "DER", "-in", base + ".der", "-out", base + ".pem"}, &ok);
        QFile der(base + ".der");
        EXPECT_TRUE(der.open(QIODevice::ReadOnly));
        EXPECT_EQ(setCaCertificateInRootStore(der.readAll(), true), 0u);
        return base;
    }

    QTreeWidget* digitalIds() const
    {
        return m_window->findChild<QTreeWidget*>(QStringLiteral("digitalIDsTreeWidget"));
    }

    QTreeWidgetItem* rowIssuedTo(const QString& name) const
    {
        for (int index = 0; index < digitalIds()->topLevelItemCount(); ++index) {
            if (digitalIds()->topLevelItem(index)->text(0) == name) {
                return digitalIds()->topLevelItem(index);
            }
        }
        return nullptr;
    }

    void select(const QString& name)
    {
        QTreeWidgetItem* row = rowIssuedTo(name);
        ASSERT_NE(row, nullptr) << name.toStdString();
        digitalIds()->setCurrentItem(row);
    }

    QList<int> enabledIds() const
    {
        QList<int> ids;
        for (const auto& item : menuItems()) {
            if (item.second) {
                ids << item.first;
            }
        }
        return ids;
    }

    // What pkcs11-tool lists on the demo token once the window has let go of it; empty, with the
    // reason in `unavailable`, where pkcs11-tool cannot serve.
    QString listDemoToken(QString* unavailable)
    {
        *unavailable = Pkcs11Tool::unavailable();
        if (!unavailable->isEmpty()) {
            return {};
        }
        destroyWindow();
        bool ok = false;
        const QString listing = Pkcs11Tool::run({"--slot", "0", "--login", "--pin", UserPin, "--list-objects"}, &ok);
        EXPECT_TRUE(ok) << listing.toStdString();
        return listing;
    }

    // Sessions the stand-in opened and closed since the log was cleared.
    static int sessionsLeftOpen()
    {
        return StandInControl::callCount("C_OpenSession") - StandInControl::callCount("C_CloseSession");
    }

    QString m_storeRoot;
    std::unique_ptr<ScopedEnvironment> m_storeDir;
};

// The names the list shows, in order of name.
QStringList shownNames(const QTreeWidget* tree)
{
    QStringList names;
    for (int index = 0; index < tree->topLevelItemCount(); ++index) {
        names << tree->topLevelItem(index)->text(0);
    }
    names.sort();
    return names;
}

QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(24, 12).toImage();
}

} // namespace

TEST_F(DigitalIdsPageTest, ListsTheStoresWithTheirTokenRedWhenAboutToExpire)
{
    struct Row
    {
        const char* name;
        int days;
        bool red;
    };
    const Row rows[] = {{"Expired yesterday", -1, true},
                        {"In ten days", 10, true},
                        {"In 29 days", 29, true},
                        {"In 30 days", 30, true},
                        {"In 31 days", 31, false}};
    for (const Row& row : rows) {
        storeCertificate(QLatin1String(row.name), row.days);
    }
    // The same certificate in both locations is listed once.
    putInStore(storeCertificate(QStringLiteral("In both stores"), 200), true);
    storeDigitalId(QStringLiteral("Dora Digital"), QStringLiteral("order-dora"));
    buildWindow(DigitalIdCommandsOn);
    waitFilled();
    // The demo token's certificate, registered in the store: the token cache names its token.
    putInStore(demoUserDer());
    m_window->on_digitalIDsRadioButton_clicked();
    ASSERT_EQ(page(), 2);
    EXPECT_EQ(m_window->findChild<QLabel*>(QStringLiteral("mainAreaLabel"))->text(), "Digital IDs");
    EXPECT_EQ(m_window->findChild<QLabel*>(QStringLiteral("currentMenuLabel"))->text(), "Digital IDs");
    QList<int> ids;
    for (const auto& item : menuItems()) {
        ids << item.first;
    }
    EXPECT_EQ(ids, (QList<int>{10, 11, 12, 13, 14}));
    ASSERT_EQ(digitalIds()->topLevelItemCount(), 8);
    EXPECT_EQ(digitalIds()->currentItem(), digitalIds()->topLevelItem(0));

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QTreeWidgetItem* item = rowIssuedTo(QLatin1String(row.name));
        ASSERT_NE(item, nullptr);
        for (int column = 0; column < 5; ++column) {
            EXPECT_EQ(item->foreground(column).color() == QColor(Qt::red), row.red) << column;
        }
        EXPECT_EQ(item->text(1), QLatin1String(row.name));
        EXPECT_EQ(item->text(4), QString());
        EXPECT_EQ(iconImage(item->icon(0)), iconImage(QIcon(getThemePath("icons/icon_certificate_computer.png"))));
    }
    const QTreeWidgetItem* dora = rowIssuedTo(QStringLiteral("Dora Digital"));
    ASSERT_NE(dora, nullptr);
    EXPECT_EQ(iconImage(dora->icon(0)), iconImage(QIcon(getThemePath("icons/icon_digital_id_computer.png"))));
    EXPECT_EQ(dora->text(3), "Dora Digital");
    // Token certificates show their token and their object's label; the demo token sits in slot 0.
    const QTreeWidgetItem* onToken = rowIssuedTo(QStringLiteral("Demo User"));
    ASSERT_NE(onToken, nullptr);
    EXPECT_EQ(onToken->text(3), "Demo User");
    EXPECT_EQ(onToken->text(4), "Demo Token");
    EXPECT_EQ(iconImage(onToken->icon(0)), iconImage(QIcon(getThemePath("icons/icon_certificate_token.png"))));
    // "yyyy-MM-dd h:m:s ap" in local time, without leading zeros in the time.
    EXPECT_TRUE(rowIssuedTo(QStringLiteral("In ten days"))
                    ->text(2)
                    .contains(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d{1,2}:0:0 [ap]m$"))))
        << rowIssuedTo(QStringLiteral("In ten days"))->text(2).toStdString();

    // A digital ID on a token can be deleted there, not transferred again; one in the store only
    // the other way round; only a store key can be exported.
    select(QStringLiteral("Demo User"));
    EXPECT_EQ(enabledIds(), (QList<int>{10, 12, 13}));
    select(QStringLiteral("Dora Digital"));
    EXPECT_EQ(enabledIds(), (QList<int>{10, 11, 13, 14}));

    // Without the token, the same certificate is one of the computer's.
    int before = slotEvents().size();
    removeToken(0);
    ASSERT_TRUE(waitForEvent(before));
    ASSERT_EQ(page(), 2);
    onToken = rowIssuedTo(QStringLiteral("Demo User"));
    ASSERT_NE(onToken, nullptr);
    EXPECT_EQ(onToken->text(4), QString());
    EXPECT_EQ(iconImage(onToken->icon(0)), iconImage(QIcon(getThemePath("icons/icon_certificate_computer.png"))));
    // The rebuild kept the selection on the same certificate.
    EXPECT_EQ(digitalIds()->currentItem()->text(0), "Dora Digital");
}

namespace {

// Takes the certificate out of the user's "MY" store behind the window's back.
bool removeFromMyStore(const QString& storeRoot, const QByteArray& certificate)
{
    QCertificate decoded;
    return decoded.open(certificate, 16) == 0 &&
           QFile::remove(storeRoot + QStringLiteral("/stores/CurrentUser/MY/") +
                         QString::fromLatin1(decoded.digest(1).toHex().toUpper()) + QStringLiteral(".cer"));
}

} // namespace

// What each row of the list shows: its texts, its icon and whether it is red, in the list's order.
QStringList shownRows(const QTreeWidget* tree)
{
    QStringList shown;
    for (int index = 0; index < tree->topLevelItemCount(); ++index) {
        const QTreeWidgetItem* row = tree->topLevelItem(index);
        QStringList cells;
        for (int column = 0; column < tree->columnCount(); ++column) {
            cells << row->text(column) << row->toolTip(column)
                  << QString::number(row->foreground(column).color() == QColor(Qt::red));
        }
        cells << QString::number(row->icon(0).cacheKey());
        shown << cells.join(QLatin1Char('|'));
    }
    return shown;
}

QList<const QTreeWidgetItem*> rowObjects(const QTreeWidget* tree)
{
    QList<const QTreeWidgetItem*> rows;
    for (int index = 0; index < tree->topLevelItemCount(); ++index) {
        rows << tree->topLevelItem(index);
    }
    return rows;
}

// A token's event changes the rows of that token's certificates in place, without reading the stores
// again or touching another row, and the list then shows what a fresh listing shows: the token taken
// out, put back, and its certificate's label changed on the token by another program.
TEST_F(DigitalIdsPageTest, ATokenEventChangesOnlyItsTokensRowsAsAFreshListingWould)
{
    storeCertificate(QStringLiteral("In the store only"), 100);
    storeCertificate(QStringLiteral("About to expire"), 10);
    storeDigitalId(QStringLiteral("Dora Digital"), QStringLiteral("order-dora"));
    buildWindow(DigitalIdCommandsOn);
    waitFilled();
    putInStore(demoUserDer());
    m_window->on_digitalIDsRadioButton_clicked();
    QTreeWidget* tree = digitalIds();
    ASSERT_EQ(tree->topLevelItemCount(), 4);
    select(QStringLiteral("Demo User"));
    EXPECT_EQ(enabledIds(), (QList<int>{10, 12, 13}));

    const auto relabel = [this] {
        const StandInControl::OwnCalls own;
        QPKCSManager* manager = m_window->pkcsManager();
        const CK_SESSION_HANDLE session = m_window->currentSession();
        QVector<CK_OBJECT_HANDLE> handles;
        ASSERT_EQ(manager->findObjectsByClass(session, CKO_CERTIFICATE, true, &handles), 0u);
        for (CK_OBJECT_HANDLE handle : handles) {
            QVariant label;
            if (manager->getAttributeValue(session, handle, CKA_LABEL, &label) == 0 &&
                label.toByteArray() == "Demo User") {
                ASSERT_EQ(logInOnTheWindowsSession(), 0u);
                QByteArray renamed("Demo User, renamed");
                CK_ATTRIBUTE attribute{CKA_LABEL, renamed.data(), static_cast<CK_ULONG>(renamed.size())};
                ASSERT_EQ(manager->C_SetAttributeValue(session, handle, &attribute, 1), CKR_OK);
                ASSERT_EQ(logOutOfTheWindowsSession(), 0u);
            }
        }
    };
    struct Step
    {
        const char* name;
        std::function<void()> event;
        const char* label;
        const char* token;
    };
    const Step steps[] = {
        {"token taken out", [this] { removeToken(0); }, "Demo User", ""},
        {"token put back", [this] { insertToken(0, "Demo Token"); }, "Demo User", "Demo Token"},
        {"label changed by another program",
         [&] {
             relabel();
             postEvent(0);
         },
         "Demo User, renamed", "Demo Token"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const QList<const QTreeWidgetItem*> before = rowObjects(tree);
        const QStringList shownBefore = shownRows(tree);
        const int events = slotEvents().size();
        ModalDriver driver;
        step.event();
        ASSERT_TRUE(waitForEvent(events));
        QApplication::processEvents();
        // No listing: no wait dialog, and every row is the row it was.
        EXPECT_EQ(capturedClasses(driver), QStringList());
        EXPECT_EQ(rowObjects(tree), before);
        const QTreeWidgetItem* demo = rowIssuedTo(QStringLiteral("Demo User"));
        ASSERT_NE(demo, nullptr);
        EXPECT_EQ(demo->text(3), QLatin1String(step.label));
        EXPECT_EQ(demo->text(4), QLatin1String(step.token));
        // Only the token's row changed.
        const QStringList shownAfter = shownRows(tree);
        for (int index = 0; index < tree->topLevelItemCount(); ++index) {
            if (tree->topLevelItem(index) != demo) {
                EXPECT_EQ(shownAfter.at(index), shownBefore.at(index)) << index;
            }
        }
        // The selection stayed on the row, and the menu follows its token.
        EXPECT_EQ(tree->currentItem(), demo);
        EXPECT_EQ(enabledIds(), *step.token != 0 ? (QList<int>{10, 12, 13}) : (QList<int>{10, 13}));

        m_window->showDigitalIDs();
        QStringList fresh = shownRows(tree);
        QStringList afterEvent = shownAfter;
        fresh.sort();
        afterEvent.sort();
        EXPECT_EQ(afterEvent, fresh);
    }
}

// `count` certificates like a person's (names, key usages, e-mail address, key identifiers, CRL and
// OCSP addresses, a policy), issued by one CA, as DER.
QVector<QByteArray> personalCertificates(int count)
{
    QVector<QByteArray> made;
    const EvpPkeyPtr key(EVP_EC_gen("P-256"));
    const X509Ptr ca(X509_new());
    X509_NAME_add_entry_by_txt(X509_get_subject_name(ca.get()), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("Memory Test CA"), -1, -1, 0);
    X509_set_pubkey(ca.get(), key.get());
    for (int number = 0; number < count; ++number) {
        const X509Ptr certificate(X509_new());
        X509* x = certificate.get();
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), 1000 + number);
        X509_gmtime_adj(X509_getm_notBefore(x), 0);
        X509_gmtime_adj(X509_getm_notAfter(x), (100L + number % 300) * 24 * 3600);
        X509_NAME* name = X509_get_subject_name(x);
        const QByteArray common = "Maria Exemplo " + QByteArray::number(number);
        for (const auto& [field, value] :
             {std::make_pair("C", QByteArray("PT")), std::make_pair("O", QByteArray("Test Organisation")),
              std::make_pair("OU", QByteArray("Citizens")), std::make_pair("CN", common)}) {
            X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(value.constData()), -1, -1, 0);
        }
        X509_set_issuer_name(x, X509_get_subject_name(ca.get()));
        X509_set_pubkey(x, key.get());
        const QByteArray email = "email:maria." + QByteArray::number(number) + "@test.example";
        const std::pair<int, const char*> extensions[] = {
            {NID_basic_constraints, "critical,CA:FALSE"},
            {NID_key_usage, "critical,digitalSignature,nonRepudiation"},
            {NID_ext_key_usage, "clientAuth,emailProtection"},
            {NID_subject_key_identifier, "hash"},
            {NID_subject_alt_name, email.constData()},
            {NID_crl_distribution_points, "URI:http://crl.test.example/ca.crl"},
            {NID_info_access, "OCSP;URI:http://ocsp.test.example"},
            {NID_certificate_policies, "1.3.6.1.4.1.61234.1.1"},
        };
        for (const auto& [nid, value] : extensions) {
            X509V3_CTX context;
            X509V3_set_ctx(&context, ca.get(), x, nullptr, nullptr, 0);
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
            X509_add_ext(x, extension, -1);
            X509_EXTENSION_free(extension);
        }
        X509_sign(x, key.get(), EVP_sha256());
        unsigned char* der = nullptr;
        const int length = i2d_X509(x, &der);
        made.append(QByteArray(reinterpret_cast<const char*>(der), length));
        OPENSSL_free(der);
    }
    return made;
}

// The bytes in use in the heap of the program's main thread (glibc's main arena), where the GUI
// thread allocates: other threads allocate from arenas of their own.
long long mainThreadHeapInUse()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (out == nullptr) {
        return -1;
    }
    malloc_info(0, out);
    std::fclose(out);
    const QByteArray info(text, static_cast<int>(size));
    std::free(text);
    const int from = info.indexOf("<heap nr=\"0\">");
    const QByteArray heap = info.mid(from, info.indexOf("</heap>", from) - from);
    const auto figure = [&heap](const QByteArray& element) {
        const int at = heap.indexOf(element);
        const int value = heap.indexOf("size=\"", at) + 6;
        return at < 0 ? 0LL : heap.mid(value, heap.indexOf('"', value) - value).toLongLong();
    };
    return figure("<system type=\"current\"") - figure("<total type=\"fast\"") -
           figure("<total type=\"rest\"");
}

// Where the heap of the program's main thread lies: the [heap] mapping, which glibc's main arena
// grows (other threads' arenas are mappings of their own); empty when there is none.
std::pair<quintptr, quintptr> mainThreadHeap()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return {};
    }
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (line.endsWith("[heap]")) {
            const QList<QByteArray> range = line.left(line.indexOf(' ')).split('-');
            return {range.value(0).toULongLong(nullptr, 16), range.value(1).toULongLong(nullptr, 16)};
        }
    }
    return {};
}

// The rows of a listing are made by the thread that reads the stores and put into the tree as they
// are: the GUI thread's heap grows by the tree's own bookkeeping of each row, a few dozen bytes, not
// by the rows, their texts and their icons.
TEST_F(DigitalIdsPageTest, TheRowsAreMadeOffTheGuiThread)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator keeps no glibc heap figures (malloc_info)";
#endif
    constexpr int Count = 3000;
    for (const QByteArray& der : personalCertificates(Count)) {
        putInStore(der);
    }
    buildWindow(DigitalIdCommandsOn);
    waitFilled();
    // The window's wait dialog, up while the rows are read, is painted once before the measure. Its
    // paint buffer, the size of the window (about 2 MB), is the GUI thread's own; painted for the
    // first time during the listing (a listing slow enough on a loaded machine), it would count
    // against the rows wherever the C library takes such a block from the main heap rather than
    // from a mapping of its own, as it does once an earlier large block has been freed.
    QWaitDialog* wait = QWaitDialog::borrow(QString(), m_window.get());
    wait->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(wait));
    wait->repaint();
    wait->release();
    QApplication::processEvents();
    const long long before = mainThreadHeapInUse();
    ASSERT_GT(before, 0);
    m_window->on_digitalIDsRadioButton_clicked();
    ASSERT_EQ(digitalIds()->topLevelItemCount(), Count);
    QApplication::processEvents();
    const double perRow = static_cast<double>(mainThreadHeapInUse() - before) / Count;
    EXPECT_LT(perRow, 128.0);
    // And directly: no row, and none of the texts it shows, lies in the GUI thread's heap.
    const auto [heapStart, heapEnd] = mainThreadHeap();
    ASSERT_LT(heapStart, heapEnd);
    int inGuiHeap = 0;
    for (int i = 0; i < Count; ++i) {
        const DigitalIdItem* row = DigitalIdItem::of(digitalIds()->topLevelItem(i));
        ASSERT_NE(row, nullptr);
        const StoreCertificateSummary& id = row->id();
        const void* const blocks[] = {row, id.issuedTo.constData(), id.issuedBy.constData(),
                                      id.digest.constData()};
        for (const void* block : blocks) {
            const auto address = reinterpret_cast<quintptr>(block);
            inGuiHeap += address >= heapStart && address < heapEnd ? 1 : 0;
        }
    }
    EXPECT_EQ(inGuiHeap, 0);
}

// The rows hold what the list shows, not the certificates, which the stores' reading keeps once;
// and when the store is emptied, the memory of the listing goes back to the system.
TEST_F(DigitalIdsPageTest, TheRowsHoldWhatTheListShowsAndTheMemoryGoesBackWhenTheStoreEmpties)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer keeps freed memory in quarantine and has no glibc heap figures";
#endif
    constexpr int Count = 4000;
    const QStringList files = windowOverPersonalCertificates(Count);
    // Nothing of the test's own making left in the heap.
    malloc_trim(0);
    const long residentBefore = statusKb("VmRSS");

    // The store read and let go: what remains is what the stores' reading keeps of it.
    EXPECT_EQ(m_window->getNumberOfDigitalIDs(), Count);
    const long long storesRead = KeysteadTest::heapInUse();
    m_window->on_digitalIDsRadioButton_clicked();
    ASSERT_EQ(digitalIds()->topLevelItemCount(), Count);
    const double rowBytes = static_cast<double>(KeysteadTest::heapInUse() - storesRead) / Count;
    // A decoded certificate alone takes several KiB; a row's texts, a few hundred bytes.
    EXPECT_LT(rowBytes, 1024.0);
    const long residentListed = statusKb("VmRSS");
    EXPECT_GT(residentListed - residentBefore, Count * 4L);

    for (const QString& file : files) {
        ASSERT_TRUE(QFile::remove(file));
    }
    m_window->showDigitalIDs();
    ASSERT_EQ(digitalIds()->topLevelItemCount(), 0);
    const long residentEmptied = statusKb("VmRSS");
    // Within a third of what the listing took: Qt and the C library keep a little for good.
    EXPECT_LT(residentEmptied - residentBefore, (residentListed - residentBefore) / 3)
        << "before " << residentBefore << " KiB, listed " << residentListed << " KiB, emptied "
        << residentEmptied << " KiB";
}

// Whether to give memory back is decided from the rows a listing lets go: listing the same store
// again, with every file read anew or not, neither measures the heap nor walks it (each would hold
// every arena's lock, the GUI thread's among them); a listing of thousands of rows fewer gives back
// what they held, once.
TEST_F(DigitalIdsPageTest, OnlyAListingOfThousandsOfRowsFewerGivesMemoryBack)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator is not the C library's";
#endif
    using KeysteadTest::HeapWalks;
    constexpr int Count = 3000;
    const QStringList files = windowOverPersonalCertificates(Count);
    m_window->on_digitalIDsRadioButton_clicked();
    ASSERT_EQ(digitalIds()->topLevelItemCount(), Count);
    const unsigned long trims = HeapWalks::trims();
    const unsigned long measures = HeapWalks::measures();

    m_window->showDigitalIDs();
    ASSERT_EQ(digitalIds()->topLevelItemCount(), Count);
    const QDateTime later = QDateTime::currentDateTime().addSecs(60);
    for (const QString& path : files) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(later, QFileDevice::FileModificationTime));
    }
    m_window->showDigitalIDs();
    ASSERT_EQ(digitalIds()->topLevelItemCount(), Count);
    EXPECT_EQ(HeapWalks::trims(), trims);
    EXPECT_EQ(HeapWalks::measures(), measures);

    for (const QString& path : files) {
        ASSERT_TRUE(QFile::remove(path));
    }
    m_window->showDigitalIDs();
    ASSERT_EQ(digitalIds()->topLevelItemCount(), 0);
    EXPECT_EQ(HeapWalks::trims(), trims + 1);
    EXPECT_EQ(HeapWalks::measures(), measures);
}

// Register in Windows needs nothing set by hand: the token module names the key container of the
// demo token's own digital ID and of one imported through keystead (its certificate written before
// its key), and the registered certificate is then listed here with its token.
TEST_F(DigitalIdsPageTest, ATokenDigitalIdRegisteredOnTheObjectsPageIsListedWithItsToken)
{
    // A digital ID made by openssl, imported onto the demo token as the import command does.
    const QString scratch = m_installation.scratchFolder();
    bool ok = false;
    QString said =
        runOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", scratch + "/ana.key", "-subj",
                    "/CN=Ana Imported", "-days", "30", "-out", scratch + "/ana.pem"},
                   &ok);
    ASSERT_TRUE(ok) << said.toStdString();
    said = runOpenssl({"pkcs12", "-export", "-in", scratch + "/ana.pem", "-inkey", scratch + "/ana.key",
                       "-passout", "pass:ana", "-out", scratch + "/ana.p12"},
                      &ok);
    ASSERT_TRUE(ok) << said.toStdString();
    buildWindow(DigitalIdCommandsOn + QStringLiteral("[Actions]\nRegisterCertificateWinAction=on\n"));
    waitFilled();
    QPKCSManager* manager = m_window->pkcsManager();
    const CK_SESSION_HANDLE session = m_window->currentSession();
    {
        QDigitalID imported;
        ASSERT_EQ(imported.open(scratch + "/ana.p12", QStringLiteral("ana")), 0u);
        const StandInControl::OwnCalls own;
        ASSERT_EQ(manager->login(session, CKU_USER, UserPin), 0u);
        ASSERT_EQ(manager->importDigitalID(session, &imported, QStringLiteral("Ana Imported"), false), 0u);
    }

    auto* objects = m_window->findChild<QTreeWidget*>(QStringLiteral("objectsTreeWidget"));
    for (const char* label : {"Demo User", "Ana Imported"}) {
        SCOPED_TRACE(label);
        m_window->on_tokensRadioButton_clicked();
        click(0); // List Token Objects
        QTreeWidgetItem* certificate = nullptr;
        for (QTreeWidgetItem* row : objects->findItems(QLatin1String(label), Qt::MatchExactly, 1)) {
            if (row->data(1, Qt::UserRole).toUInt() == CKO_CERTIFICATE) {
                certificate = row;
            }
        }
        ASSERT_NE(certificate, nullptr);
        objects->setCurrentItem(certificate);
        // The certificate and its private key name one key container.
        const CK_OBJECT_HANDLE handle = certificate->data(0, Qt::UserRole).toUInt();
        QVariant container;
        QVariant keyContainer;
        {
            const StandInControl::OwnCalls own;
            ASSERT_EQ(manager->getAttributeValue(session, handle, vendorp11::CKA_KEY_CONTAINER, &container), 0u);
            ASSERT_EQ(manager->getAttributeValue(session, manager->findCertificateKey(session, handle),
                                                 vendorp11::CKA_KEY_CONTAINER, &keyContainer),
                      0u);
        }
        EXPECT_FALSE(container.toByteArray().isEmpty());
        EXPECT_EQ(container.toByteArray(), keyContainer.toByteArray());

        ModalDriver driver;
        QStringList texts;
        driver.answerWith(noteText(&texts, "Yes"));
        click(26); // Register in Windows
        EXPECT_EQ(texts.size(), 1) << texts.join('|').toStdString();
        EXPECT_EQ(statusLabel()->text(),
                  QStringLiteral("The certificate '%1' was registered in Windows successfully.").arg(label));

        m_window->on_digitalIDsRadioButton_clicked();
        const QTreeWidgetItem* listed = rowIssuedTo(QLatin1String(label));
        ASSERT_NE(listed, nullptr);
        EXPECT_EQ(listed->text(4), "Demo Token");
        EXPECT_EQ(iconImage(listed->icon(0)),
                  iconImage(QIcon(getThemePath("icons/icon_certificate_token.png"))));
    }
}

// Counting the store's certificates for another page leaves the rows and the menu with records
// that are still there: the selected row is shown and the menu state read from it afterwards.
TEST_F(DigitalIdsPageTest, CountingLeavesTheRowsTheirRecords)
{
    storeCertificate(QStringLiteral("First"), 100);
    storeDigitalId(QStringLiteral("Second"), QStringLiteral("order-second"));
    openSection();
    select(QStringLiteral("Second"));
    storeCertificate(QStringLiteral("Third"), 100);
    EXPECT_EQ(m_window->getNumberOfDigitalIDs(), 3);
    EXPECT_EQ(digitalIds()->topLevelItemCount(), 2);
    m_window->updateMenu();
    EXPECT_EQ(enabledIds(), (QList<int>{10, 11, 13, 14}));
    ModalDriver driver;
    QString owner;
    driver.answerWith([&owner](QDialog& viewer) {
        owner = viewertest::informationTree(viewer)->topLevelItem(3)->text(1);
        viewer.reject();
        return viewer.result();
    });
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(capturedClasses(driver), QStringList{"QViewCertificateDialog"});
    EXPECT_EQ(owner, "CN=Second");
    // Listed again, the new certificate is there and the selection stays.
    m_window->showDigitalIDs();
    EXPECT_EQ(digitalIds()->topLevelItemCount(), 3);
    EXPECT_EQ(digitalIds()->currentItem()->text(0), "Second");
}

// The stores are read off the GUI thread behind a wait dialog. A slot event that lists them again
// meanwhile shows its own listing, and the one it overtook adds nothing.
TEST_F(DigitalIdsPageTest, TheStoresAreReadBehindAWaitDialogAndTheLatestListingIsShown)
{
    storeCertificate(QStringLiteral("First"), 100);
    storeCertificate(QStringLiteral("Second"), 200);
    buildWindow(DigitalIdCommandsOn);
    waitFilled();
    ModalDriver driver;
    QStringList texts;
    driver.answerWith([&](QDialog& wait) {
        texts << wait.findChild<QLabel*>(QStringLiteral("waitMessage"))->text();
        storeCertificate(QStringLiteral("Third"), 300);
        m_window->showDigitalIDs();
        // This wait ends with its read, which the listing still awaits once it is back.
        return 0;
    });
    m_window->on_digitalIDsRadioButton_clicked();
    EXPECT_EQ(capturedClasses(driver), (QStringList{"QWaitDialog", "QWaitDialog"}));
    EXPECT_EQ(texts, QStringList{"Digital IDs are being read."});
    EXPECT_EQ(shownNames(digitalIds()), (QStringList{"First", "Second", "Third"}));
    EXPECT_EQ(digitalIds()->currentItem(), digitalIds()->topLevelItem(0));
}

// A listing that starts while the old rows are being taken out (from a timer or a queued call: the
// user's input waits) takes over: the list shows the store as it is, each row once, and the rows the
// first listing had taken go with a later read.
TEST_F(DigitalIdsPageTest, AListingThatStartsWhileTheOldRowsGoTakesOver)
{
    storeCertificate(QStringLiteral("First"), 100);
    storeCertificate(QStringLiteral("Second"), 200);
    buildWindow(DigitalIdCommandsOn);
    waitFilled();
    m_window->on_digitalIDsRadioButton_clicked();
    QTreeWidget* tree = digitalIds();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    // Rows enough that taking them out spans several of the window's pauses.
    QList<QTreeWidgetItem*> many;
    for (int index = 0; index < 50000; ++index) {
        many << new QTreeWidgetItem(QStringList{QStringLiteral("Old row %1").arg(index)});
    }
    tree->addTopLevelItems(many);
    QApplication::processEvents();

    storeCertificate(QStringLiteral("Third"), 300);
    bool overtookTheTake = false;
    QTimer::singleShot(0, m_window.get(), [&] {
        overtookTheTake = tree->isHidden() && tree->topLevelItemCount() > 0;
        m_window->showDigitalIDs();
    });
    m_window->showDigitalIDs();
    EXPECT_TRUE(overtookTheTake);
    EXPECT_FALSE(tree->isHidden());
    EXPECT_EQ(shownNames(tree), (QStringList{"First", "Second", "Third"}));
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));

    // The next listing frees what the overtaken one held, and shows the same.
    m_window->showDigitalIDs();
    EXPECT_EQ(shownNames(tree), (QStringList{"First", "Second", "Third"}));
}

// Fewer than 30 days: warned; nothing about to expire: the information box. The box "Don't show
// this warning again" shows what the user settings hold, in every check of the run: a warning seen
// before starts unticked until the user ticks it, and the tick is what is stored.
TEST_F(DigitalIdsPageTest, CheckExpirationWarnsOfTheExpiringWithTheBoxAsStored)
{
    const QString setting = QStringLiteral("System/IgnoredCertificates");
    storeCertificate(QStringLiteral("In sixty days"), 60);
    openSection();
    {
        ModalDriver driver;
        QStringList texts;
        // The stores are read behind a wait dialog.
        driver.awaitClose();
        driver.answerWith(noteText(&texts));
        press(Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(texts, QStringList{"No Digital ID about to expire in the next 30 days."});
    }

    // One check of the warning: what it lists, how its box starts, and the box clicked when asked.
    struct Seen
    {
        QStringList listed;
        bool ticked = false;
    };
    const auto check = [this](bool click) {
        Seen seen;
        ModalDriver driver;
        driver.awaitClose();
        driver.answerWith([&seen, click](QDialog& dialog) {
            const auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("certficatesTreeWidget"));
            for (int row = 0; row < tree->topLevelItemCount(); ++row) {
                seen.listed << tree->topLevelItem(row)->text(0);
            }
            auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("warningCheckBox"));
            seen.ticked = box->isChecked();
            if (click) {
                box->click();
            }
            dialog.reject();
            return dialog.result();
        });
        m_window->onMenu_DigitalIDs_CheckExpiration();
        EXPECT_EQ(capturedClasses(driver), (QStringList{"QWaitDialog", "QCheckCertificatesDialog"}));
        return seen;
    };

    QCertificate inTen;
    ASSERT_EQ(inTen.open(storeCertificate(QStringLiteral("In ten days"), 10), 16), 0u);
    const QString inTenKey = QStringLiteral("$") + toColonHex(inTen.digest(1));
    m_window->showDigitalIDs();
    // Seen twice, silenced by neither look: unticked both times, nothing stored.
    for (int look = 0; look < 2; ++look) {
        SCOPED_TRACE(look);
        const Seen seen = check(false);
        EXPECT_EQ(seen.listed, QStringList{"In ten days"});
        EXPECT_FALSE(seen.ticked);
        EXPECT_EQ(getUserSetting(setting), QString());
    }
    // Ticked in the third look: stored, and the next look starts ticked.
    EXPECT_FALSE(check(true).ticked);
    EXPECT_EQ(getUserSetting(setting), inTenKey);
    EXPECT_TRUE(check(false).ticked);

    // One more certificate about to expire, not silenced: the box starts unticked although the
    // other is stored; ticking it stores both, and the next look starts ticked.
    storeCertificate(QStringLiteral("In twenty days"), 20);
    const Seen more = check(true);
    EXPECT_EQ(more.listed.size(), 2);
    EXPECT_FALSE(more.ticked);
    const Seen after = check(false);
    EXPECT_EQ(after.listed.size(), 2);
    EXPECT_TRUE(after.ticked);
    EXPECT_TRUE(getUserSetting(setting).startsWith(inTenKey));
    EXPECT_EQ(getUserSetting(setting).size(), 2 * inTenKey.size());
}

TEST_F(DigitalIdsPageTest, TransferPutsTheDigitalIdOnTheOnlyReadyToken)
{
    storeDigitalId(QStringLiteral("Dora Transfer"), QStringLiteral("order-transfer"));
    openSection();
    select(QStringLiteral("Dora Transfer"));
    StandInControl::clearLog();
    ModalDriver driver;
    QStringList texts;
    driver.answerWith(noteText(&texts, "Yes"));
    driver.answerWith(noteText(&texts, "No"));
    logInWith(driver, UserPin);
    driver.awaitClose();
    press(Qt::Key_T, Qt::ControlModifier);
    // The transfer's wait dialog, then that of the stores read again for the list.
    EXPECT_EQ(capturedClasses(driver), (QStringList{"QMessageDialog", "QMessageDialog", "QWaitDialog", "QLoginDialog",
                                                    "QWaitDialog", "QWaitDialog"}));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts.at(0).startsWith("Are you sure you want to transfer the digital ID:\nIssued to: Dora Transfer\n"
                                       "Issued By: Dora Transfer\nExpiration Date: "))
        << texts.at(0).toStdString();
    EXPECT_EQ(texts.at(1), "Should the CA Certificates belong to the Digital ID be imported?");
    // The count covers every thread's sessions, and a thread may still be ending its step when the
    // last box has closed: each session opened is closed by then, so the count comes back to 0.
    EXPECT_TRUE(KeysteadTest::waitUntil([] { return sessionsLeftOpen() == 0; })) << StandInControl::callLog();
    EXPECT_EQ(statusLabel()->text(), "The Digital ID was transferred successfully.");
    const QTreeWidgetItem* row = rowIssuedTo(QStringLiteral("Dora Transfer"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(4), "Demo Token");

    QString unavailable;
    const QString listing = listDemoToken(&unavailable);
    if (!unavailable.isEmpty()) {
        GTEST_SKIP() << unavailable.toStdString();
    }
    // The objects labelled with the digital ID's name: its certificate and its private key, one ID.
    QStringList ids;
    QStringList kinds;
    for (const QString& block : listing.split(QRegularExpression(QStringLiteral("\n(?=\\S)")))) {
        if (!block.contains(QRegularExpression(QStringLiteral("label:\\s+'?Dora Transfer'?\\s*\n")))) {
            continue;
        }
        kinds << block.section(QLatin1Char(';'), 0, 0).trimmed();
        const QRegularExpressionMatch id = QRegularExpression(QStringLiteral("ID:\\s+([0-9a-f]+)")).match(block);
        ids << id.captured(1);
    }
    EXPECT_TRUE(kinds.contains("Certificate Object")) << listing.toStdString();
    EXPECT_TRUE(kinds.contains("Private Key Object")) << listing.toStdString();
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), 1) << listing.toStdString();
    EXPECT_FALSE(ids.constFirst().isEmpty());
}

// The CA certificates of the digital ID's chain go onto the token only when the user says Yes.
TEST_F(DigitalIdsPageTest, TheCaCertificatesGoAlongOnlyWhenAskedFor)
{
    const QString withCa = storeRootCa(QStringLiteral("Root Taken Along"));
    const QString withoutCa = storeRootCa(QStringLiteral("Root Left Behind"));
    storeDigitalId(QStringLiteral("Eva With Root"), QStringLiteral("order-with"), 365, withCa);
    storeDigitalId(QStringLiteral("Eva Without Root"), QStringLiteral("order-without"), 365, withoutCa);
    openSection();
    for (const auto& [name, answer] : {std::make_pair("Eva With Root", "Yes"), std::make_pair("Eva Without Root", "No")}) {
        SCOPED_TRACE(name);
        select(QLatin1String(name));
        ModalDriver driver;
        driver.clickButton("Yes");
        driver.clickButton(QLatin1String(answer));
        logInWith(driver, UserPin);
        driver.awaitClose();
        m_window->onMenu_DigitalIDs_TransferDigitalIDtoToken();
        EXPECT_EQ(statusLabel()->text(), "The Digital ID was transferred successfully.");
        logOutOfTheWindowsSession();
    }
    QString unavailable;
    const QString listing = listDemoToken(&unavailable);
    if (!unavailable.isEmpty()) {
        GTEST_SKIP() << unavailable.toStdString();
    }
    EXPECT_TRUE(listing.contains("Eva With Root")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("Eva Without Root")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("CN=Root Taken Along\n")) << listing.toStdString();
    EXPECT_FALSE(listing.contains("CN=Root Left Behind\n")) << listing.toStdString();
}

// With no initialised token ready the transfer says so and stops: nothing is written to whatever
// sits in slot 0, and no PIN is asked for.
TEST_F(DigitalIdsPageTest, TransferWithoutAReadyTokenStops)
{
    storeDigitalId(QStringLiteral("Dora Nowhere"), QStringLiteral("order-nowhere"));
    openSection();
    select(QStringLiteral("Dora Nowhere"));
    const int before = slotEvents().size();
    removeToken(0);
    ASSERT_TRUE(waitForEvent(before));
    StandInControl::clearLog();
    ModalDriver driver;
    QStringList texts;
    driver.answerWith(noteText(&texts, "Yes"));
    driver.answerWith(noteText(&texts, "Yes"));
    driver.answerWith(noteText(&texts));
    m_window->onMenu_DigitalIDs_TransferDigitalIDtoToken();
    EXPECT_EQ(capturedClasses(driver), (QStringList{"QMessageDialog", "QMessageDialog", "QMessageDialog"}));
    EXPECT_EQ(texts.value(2), "There is no token ready to take the Digital ID.");
    EXPECT_EQ(StandInControl::callCount("C_Login"), 0);
    EXPECT_EQ(StandInControl::callCount("C_CreateObject"), 0);
}

// A refused log-in ends the transfer and the deletion with their sessions closed.
TEST_F(DigitalIdsPageTest, ARefusedLogInLeavesNoSessionOpen)
{
    storeDigitalId(QStringLiteral("Dora Refused"), QStringLiteral("order-refused"));
    buildWindow(DigitalIdCommandsOn);
    waitFilled();
    putInStore(demoUserDer());
    m_window->on_digitalIDsRadioButton_clicked();
    for (const char* name : {"Dora Refused", "Demo User"}) {
        SCOPED_TRACE(name);
        select(QLatin1String(name));
        StandInControl::clearLog();
        ModalDriver driver;
        driver.clickButton("Yes");
        if (QLatin1String(name) == QLatin1String("Dora Refused")) {
            driver.clickButton("Yes");
        }
        driver.dismiss();
        if (QLatin1String(name) == QLatin1String("Dora Refused")) {
            m_window->onMenu_DigitalIDs_TransferDigitalIDtoToken();
        } else {
            m_window->onMenu_DigitalIDs_DeleteDigitalID();
        }
        EXPECT_EQ(capturedClasses(driver).constLast(), "QLoginDialog");
        EXPECT_GE(StandInControl::callCount("C_OpenSession"), 1);
        EXPECT_EQ(sessionsLeftOpen(), 0) << StandInControl::callLog();
    }
}

// Deleting the token's digital ID takes its certificate and keys off the token; the store's copy
// stays, now a certificate of the computer.
TEST_F(DigitalIdsPageTest, DeleteRemovesTheDigitalIdFromItsToken)
{
    QCertificate certificate;
    ASSERT_EQ(certificate.open(storeDigitalId(QStringLiteral("Dora Delete"), QStringLiteral("order-delete")), 16), 0u);
    buildWindow(DigitalIdCommandsOn);
    waitFilled();
    {
        // On the token as a transfer puts it there.
        QPKCSManager* manager = m_window->pkcsManager();
        QDigitalID digitalId;
        ASSERT_EQ(QOSManager::findSystemDigitalID(certificate.digest(1), &digitalId), 0u);
        ASSERT_EQ(logInOnTheWindowsSession(), 0u);
        const CK_SESSION_HANDLE session = m_window->currentSession();
        const StandInControl::OwnCalls own;
        ASSERT_EQ(manager->importDigitalID(session, &digitalId, QStringLiteral("Dora Delete"), false), 0u);
        ASSERT_EQ(manager->logout(session), 0u);
        ASSERT_EQ(manager->cacheCertificates(0, SlotTokenPresent), 0u);
    }
    m_window->on_digitalIDsRadioButton_clicked();
    select(QStringLiteral("Dora Delete"));
    ASSERT_EQ(digitalIds()->currentItem()->text(4), "Demo Token");
    ModalDriver driver;
    QStringList texts;
    driver.answerWith(noteText(&texts, "Yes"));
    logInWith(driver, UserPin);
    driver.awaitClose();
    press(Qt::Key_Delete, Qt::NoModifier);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts.at(0).startsWith("Are you sure you want to delete the digital ID from the token:\nIssued to: "
                                       "Dora Delete\nIssued By: Dora Delete\nExpiration Date: "))
        << texts.at(0).toStdString();
    EXPECT_EQ(statusLabel()->text(), "The Digital ID was deleted successfully from the token.");
    const QTreeWidgetItem* row = rowIssuedTo(QStringLiteral("Dora Delete"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(4), QString());

    QString unavailable;
    const QString listing = listDemoToken(&unavailable);
    if (!unavailable.isEmpty()) {
        GTEST_SKIP() << unavailable.toStdString();
    }
    EXPECT_FALSE(listing.contains("Dora Delete")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("Demo User")) << listing.toStdString();
}

// The export asks for folder and password, and writes a PKCS#12 file only the user can read, with
// OpenSSL 3's strong algorithms; the password appears in no log line.
TEST_F(DigitalIdsPageTest, ExportWritesAPrivatePkcs12File)
{
    QCertificate certificate;
    ASSERT_EQ(certificate.open(storeDigitalId(QStringLiteral("Test User / ORG-1"), QStringLiteral("order-export")), 16),
              0u);
    openSection();
    select(QStringLiteral("Test User / ORG-1"));
    const QString folder = m_installation.scratchFolder() + QStringLiteral("/exported");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString password = QStringLiteral("s3cret-Pw");
    QString proposed;
    ModalDriver driver;
    driver.answerWith([&](QDialog& dialog) {
        dialog.findChild<QPushButton*>(QStringLiteral("fileButton"))->click();
        proposed = QFileInfo(static_cast<SelectFolderST&>(dialog).getFilePath()).fileName();
        for (const char* name : {"newPassword", "confirmPassword"}) {
            KeysteadTest::typeInto(dialog.findChild<QLineEdit*>(QLatin1String(name)), password);
        }
        dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        return dialog.result();
    });
    driver.answerWith(ModalDriver::chooseFile(folder, folder));
    driver.awaitClose();
    QStringList texts;
    driver.answerWith(noteText(&texts));
    press(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(capturedClasses(driver),
              (QStringList{"QFileDialog", "SelectFolderST", "QMessageDialog", "QWaitDialog"}));
    EXPECT_EQ(proposed, "Test_User___ORG_1.p12");
    EXPECT_EQ(texts, QStringList{"Digital ID 'Test_User___ORG_1.p12' was exported successfully."});
    const QString path = folder + QStringLiteral("/Test_User___ORG_1.p12");
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                                QFile::WriteOther | QFile::ReadUser | QFile::WriteUser),
              QFile::ReadUser | QFile::WriteUser);
    EXPECT_FALSE(log().contains(password));

    bool ok = false;
    const QString info = runOpenssl({"pkcs12", "-info", "-noout", "-in", path, "-passin", "pass:" + password}, &ok);
    ASSERT_TRUE(ok) << info.toStdString();
    EXPECT_TRUE(info.contains("PBKDF2")) << info.toStdString();
    EXPECT_TRUE(info.contains("AES-256-CBC", Qt::CaseInsensitive)) << info.toStdString();
    // The key in the file belongs to the certificate in the file, which is the store's.
    const QString pem =
        runOpenssl({"pkcs12", "-in", path, "-passin", "pass:" + password, "-nodes"}, &ok);
    ASSERT_TRUE(ok);
    const QString certificateModulus = runOpenssl({"x509", "-noout", "-modulus"}, &ok, pem.toUtf8());
    const QString keyModulus = runOpenssl({"rsa", "-noout", "-modulus"}, &ok, pem.toUtf8());
    EXPECT_TRUE(certificateModulus.startsWith("Modulus=")) << certificateModulus.toStdString();
    EXPECT_EQ(certificateModulus, keyModulus);
    const QString fingerprint = runOpenssl({"x509", "-noout", "-fingerprint", "-sha1"}, &ok, pem.toUtf8());
    EXPECT_EQ(fingerprint.trimmed().section(QLatin1Char('='), 1).remove(QLatin1Char(':')),
              QString::fromLatin1(certificate.digest(1).toHex().toUpper()));
}

// A store certificate without a key, and one the store no longer holds, are refused with their
// code before any file or password is asked for.
TEST_F(DigitalIdsPageTest, ExportStopsOnAnyStoreFailureWithItsCode)
{
    storeCertificate(QStringLiteral("Only A Certificate"), 100);
    const QByteArray gone = storeCertificate(QStringLiteral("Gone Meanwhile"), 100);
    openSection();
    ASSERT_TRUE(removeFromMyStore(m_storeRoot, gone));
    const std::pair<const char*, const char*> cases[] = {
        {"Only A Certificate", "Failed export Digital ID. There is no private key (0x80001009)"},
        {"Gone Meanwhile", "Failed to export Digital ID (0x80001000)."},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        select(QLatin1String(name));
        ModalDriver driver;
        QStringList texts;
        driver.answerWith(noteText(&texts));
        m_window->onMenu_DigitalIDs_ExportDigitalID();
        EXPECT_EQ(capturedClasses(driver), QStringList{"QMessageDialog"});
        EXPECT_EQ(texts, QStringList{QLatin1String(text)});
    }
}

// A store certificate without its key is offered for a transfer like any other of the store; the
// transfer asks its questions and the PIN, and the worker, finding no key, refuses it with its own
// message and writes nothing to the token. So for one the store no longer holds.
TEST_F(DigitalIdsPageTest, TransferOfACertificateWithoutItsKeyIsRefusedByTheWorkerAfterItsQuestions)
{
    storeCertificate(QStringLiteral("Only A Certificate"), 100);
    const QByteArray gone = storeCertificate(QStringLiteral("Gone Meanwhile"), 100);
    openSection();
    for (const char* name : {"Only A Certificate", "Gone Meanwhile"}) {
        SCOPED_TRACE(name);
        select(QLatin1String(name));
        EXPECT_EQ(enabledIds(), (QList<int>{10, 11, 13}));
    }
    ASSERT_TRUE(removeFromMyStore(m_storeRoot, gone));
    const std::pair<const char*, const char*> cases[] = {
        {"Only A Certificate",
         "Failed to transfer the Digital ID. There is no private key for this certificate (0x80001009)."},
        {"Gone Meanwhile", "Failed to transfer the Digital ID (0x80001000)."},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        select(QLatin1String(name));
        StandInControl::clearLog();
        ModalDriver driver;
        QStringList texts;
        driver.answerWith(noteText(&texts, "Yes"));
        driver.answerWith(noteText(&texts, "Yes"));
        logInWith(driver, UserPin);
        driver.awaitClose();
        driver.answerWith(noteText(&texts));
        m_window->onMenu_DigitalIDs_TransferDigitalIDtoToken();
        // The worker's refusal comes while the transfer's wait dialog is up, and ends before it.
        EXPECT_EQ(capturedClasses(driver), (QStringList{"QMessageDialog", "QMessageDialog", "QWaitDialog",
                                                        "QLoginDialog", "QMessageDialog", "QWaitDialog"}));
        ASSERT_EQ(texts.size(), 3);
        EXPECT_TRUE(texts.at(0).startsWith(QStringLiteral("Are you sure you want to transfer the digital ID:\n"
                                                          "Issued to: %1\n")
                                               .arg(QLatin1String(name))))
            << texts.at(0).toStdString();
        EXPECT_EQ(texts.at(1), "Should the CA Certificates belong to the Digital ID be imported?");
        EXPECT_EQ(texts.at(2), QLatin1String(text));
        EXPECT_EQ(StandInControl::callCount("C_Login"), 1);
        EXPECT_EQ(StandInControl::callCount("C_CreateObject"), 0);
        EXPECT_TRUE(KeysteadTest::waitUntil([] { return sessionsLeftOpen() == 0; })) << StandInControl::callLog();
        logOutOfTheWindowsSession();
    }
}

// A file of the chosen name that appears after the folder was chosen is never replaced.
TEST_F(DigitalIdsPageTest, ExportNeverReplacesAFileThatAppearedMeanwhile)
{
    storeDigitalId(QStringLiteral("Dora Late"), QStringLiteral("order-late"));
    openSection();
    select(QStringLiteral("Dora Late"));
    const QString folder = m_installation.scratchFolder() + QStringLiteral("/late");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/Dora_Late.p12");
    ModalDriver driver;
    driver.answerWith([&](QDialog& dialog) {
        dialog.findChild<QPushButton*>(QStringLiteral("fileButton"))->click();
        for (const char* name : {"newPassword", "confirmPassword"}) {
            KeysteadTest::typeInto(dialog.findChild<QLineEdit*>(QLatin1String(name)), QStringLiteral("s3cret-Pw"));
        }
        QFile late(path);
        EXPECT_TRUE(late.open(QIODevice::WriteOnly));
        late.write("the user's own");
        late.close();
        dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        return dialog.result();
    });
    driver.answerWith(ModalDriver::chooseFile(folder, folder));
    QStringList texts;
    driver.awaitClose();
    driver.answerWith(noteText(&texts));
    m_window->onMenu_DigitalIDs_ExportDigitalID();
    EXPECT_EQ(texts, QStringList{"Failed to export Digital ID. A file with that name exists already (0x80001005)."});
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the user's own");
}

// The list opens at its start in both directions: its first column whole in view (at the right in
// Arabic), however wide the later columns make it, also after a rebuild.
// The expiry dates show whole in every language the program speaks, and in the Portuguese of
// Portugal, whose am/pm markers ("da tarde") are the longest; the other columns still show within
// the list.
TEST_F(DigitalIdsPageTest, TheExpiryDatesShowWholeInEveryLanguage)
{
    const QDate today = QDate::currentDate();
    putInStore(viewertest::certificateEndingAt(QDateTime(today.addDays(100), QTime(22, 58, 58)), "Evening").data());
    putInStore(viewertest::certificateEndingAt(QDateTime(today.addDays(200), QTime(10, 58, 58)), "Morning").data());
    const struct
    {
        const char* language;
        const char* locale;
        Qt::LayoutDirection direction;
    } rows[] = {
        {"en", "en_US", Qt::LeftToRight}, {"ar", "ar", Qt::RightToLeft},   {"br", "pt_BR", Qt::LeftToRight},
        {"pt", "pt", Qt::LeftToRight},    {"pt_PT", "pt_PT", Qt::LeftToRight},
    };
    const QLocale savedLocale;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.language);
        QLocale::setDefault(QLocale(QLatin1String(row.locale)));
        QApplication::setLayoutDirection(row.direction);
        openSection();
        qApp->setStyleSheet(applicationStyleSheet());
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        QApplication::processEvents();
        QTreeWidget* tree = digitalIds();
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0);
        // What the tree's delegate needs for the longest date shown, and the text itself.
        EXPECT_GE(tree->columnWidth(2), static_cast<const QAbstractItemView*>(tree)->sizeHintForColumn(2));
        for (int item = 0; item < tree->topLevelItemCount(); ++item) {
            const QString date = tree->topLevelItem(item)->text(2);
            EXPECT_GT(tree->columnWidth(2), tree->fontMetrics().horizontalAdvance(date)) << qPrintable(date);
        }
        for (int column = 0; column < tree->columnCount(); ++column) {
            const QRect cell = tree->visualRect(tree->model()->index(0, column));
            EXPECT_TRUE(tree->viewport()->rect().contains(cell))
                << "column " << column << ": " << cell.x() << " " << cell.width();
            EXPECT_GE(cell.width(), 50) << "column " << column;
        }
        qApp->setStyleSheet(QString());
        destroyWindow();
    }
    QLocale::setDefault(savedLocale);
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(DigitalIdsPageTest, EveryColumnShowsWithinTheListInBothDirectionsWithLongTextsWholeInTheirTooltips)
{
    // The window cannot grow: the columns share the list's width, the token's last among them.
    const QString longName = QStringLiteral("Ana Exemplo (signature) of a rather long organisation name");
    const QString marked = QStringLiteral("<i>Bia</i> & Exemplo");
    storeCertificate(longName, 100);
    storeCertificate(marked, 100);
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        QApplication::setLayoutDirection(direction);
        openSection();
        // At the window's own size, as the user sees it.
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        QTreeWidget* tree = digitalIds();
        for (int pass = 0; pass < 2; ++pass) {
            QApplication::processEvents();
            EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0);
            EXPECT_EQ(tree->columnCount(), 5);
            for (int column = 0; column < tree->columnCount(); ++column) {
                const QRect cell = tree->visualRect(tree->model()->index(0, column));
                EXPECT_TRUE(tree->viewport()->rect().contains(cell))
                    << "column " << column << ": " << cell.x() << " " << cell.width();
                EXPECT_GE(cell.width(), 50) << "column " << column;
            }
            QTreeWidgetItem* longRow = rowIssuedTo(longName);
            ASSERT_NE(longRow, nullptr);
            // Too long for its column: elided in the cell, whole in the tooltip.
            EXPECT_GT(tree->fontMetrics().horizontalAdvance(longName), tree->columnWidth(0));
            EXPECT_EQ(QTextDocumentFragment::fromHtml(longRow->toolTip(0)).toPlainText(), longName);
            // Shown as the certificate has it, never as markup.
            QTreeWidgetItem* markedRow = rowIssuedTo(marked);
            ASSERT_NE(markedRow, nullptr);
            EXPECT_EQ(QTextDocumentFragment::fromHtml(markedRow->toolTip(0)).toPlainText(), marked);
            EXPECT_EQ(QTextDocumentFragment::fromHtml(markedRow->toolTip(2)).toPlainText(), markedRow->text(2));
            m_window->showDigitalIDs();
        }
        destroyWindow();
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}
