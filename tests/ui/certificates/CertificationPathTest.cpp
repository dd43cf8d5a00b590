#include "ui/certificates/QViewCertificateDialog.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "crypto/QSystemCertificate.h"
#include "tests/crypto/OcspTestSupport.h"
#include "tests/support/LanguageScope.h"
#include "tests/support/OcspResponderProcess.h"
#include "tests/support/RefusedLoopbackPort.h"
#include "tests/support/TempDir.h"
#include "tests/ui/certificates/ViewerTestSupport.h"
#include "token/QPKCSManager.h"
#include "token/SlotEventStatus.h"
#include "ui/framework/StyleSheet.h"
#include "ui/framework/TextDirectionDelegate.h"
#include "ui/framework/TextShaping.h"

using KeysteadTest::ModalDriver;
using KeysteadTest::OcspResponderProcess;
using KeysteadTest::TempDir;
using namespace viewertest;

namespace {

// Qt's own item drawing of a cell, in the font the viewer's lists set it in (TextShaping).
class QtsDrawingOfTheSameFont : public TextDirectionDelegate
{
protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        TextDirectionDelegate::initStyleOption(option, index);
        TextShaping::leaveOutWhereItOnlyKerns(option->font, option->text);
    }
};

class CertificationPathTest : public ViewerTest
{
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        putInStore("ROOT", fixture("root.pem"));
        putInStore("CA", fixture("int.pem"));
    }

    // What Verify shows.
    static Box pressVerify(QDialog& dialog)
    {
        ModalDriver driver;
        driver.awaitClose();
        QList<Box> boxes;
        recordBox(driver, &boxes);
        dialog.findChild<QPushButton*>("verifyButton")->click();
        EXPECT_EQ(boxes.size(), 1);
        return boxes.value(0);
    }

    // What Verify shows for the certificate, opened as a file is.
    Box verify(const QString& path)
    {
        const QCertificate certificate = loadCertificate(path);
        QViewCertificateDialog dialog(nullptr, certificate, &m_parent);
        return pressVerify(dialog);
    }

    // The whole content of the record's certificate with the CA certificates it carries.
    static QByteArray carried(const QSystemCertificate& record)
    {
        QByteArray bytes;
        record.certificate->save(bytes, true, FormatCertificate);
        return bytes;
    }
};

bool headingsShown(const QDialog& dialog)
{
    return !dialog.findChild<QLabel*>("generalInformationLabel")->isHidden() &&
           !dialog.findChild<QLabel*>("rootCertficatesLabel")->isHidden() && !pathTree(dialog)->isHidden();
}

} // namespace

TEST_F(CertificationPathTest, StoresGiveTheIssuersNearestFirstWithTheirStores)
{
    putInStore("MY", fixture("rsa-full.pem"));
    const QCertificate certificate = loadCertificate(fixture("rsa-full.der"));
    QViewCertificateDialog dialog(nullptr, certificate, &m_parent);

    EXPECT_TRUE(headingsShown(dialog));
    const QTreeWidget* tree = pathTree(dialog);
    EXPECT_FALSE(tree->isHeaderHidden());
    ASSERT_EQ(tree->columnCount(), 4);
    EXPECT_EQ(tree->headerItem()->text(0), "Issued to");
    EXPECT_EQ(tree->headerItem()->text(1), "Issued by");
    EXPECT_EQ(tree->headerItem()->text(2), "Expiration Date");
    EXPECT_EQ(tree->headerItem()->text(3), "Certificate Store");
    EXPECT_EQ(pathColumn(dialog, 0), QStringList({"Keystead Viewer Intermediate", "Keystead Viewer Root"}));
    EXPECT_EQ(pathColumn(dialog, 1), QStringList({"Keystead Viewer Root", "Keystead Viewer Root"}));
    EXPECT_EQ(pathColumn(dialog, 2), QStringList({"2099-12-31 19:00:00", "2099-12-31 19:00:00"}));
    EXPECT_EQ(pathColumn(dialog, 3), QStringList({"Intermediate CA's", "Trusted Root CA's"}));
    EXPECT_EQ(tree->minimumHeight(), 70);
}

// An issuer that only the personal store holds is trusted by no store: it is not called a root.
TEST_F(CertificationPathTest, IssuerInNoCaStoreHasNoStoreName)
{
    putInStore("MY", fixture("rsa-full.pem"));
    putInStore("MY", fixture("int.pem"));
    const QString caFolder = m_installation.scratchFolder() + "/stores/stores/CurrentUser/CA";
    ASSERT_TRUE(QDir(caFolder).removeRecursively());

    const QCertificate certificate = loadCertificate(fixture("rsa-full.der"));
    QViewCertificateDialog dialog(nullptr, certificate, &m_parent);
    EXPECT_EQ(pathColumn(dialog, 0), QStringList({"Keystead Viewer Intermediate", "Keystead Viewer Root"}));
    EXPECT_EQ(pathColumn(dialog, 3), QStringList({"", "Trusted Root CA's"}));
}

// The title, the headings and the path list (its header too) take their look from the program's
// style sheet; no part of the viewer carries a style sheet of its own, which would be built and
// polished again for each viewer opened.
TEST_F(CertificationPathTest, HeadingsAndPathListTakeTheirLookFromTheProgramsStyleSheet)
{
    putInStore("MY", fixture("rsa-full.pem"));
    qApp->setStyleSheet(applicationStyleSheet());
    const QCertificate certificate = loadCertificate(fixture("rsa-full.der"));
    QViewCertificateDialog dialog(nullptr, certificate, &m_parent);
    dialog.ensurePolished();
    const struct
    {
        const char* name;
        int pixelSize;
        bool bold;
    } looks[] = {
        {"certificateTitleLabel", 23, true},
        {"generalInformationLabel", 15, true},
        {"rootCertficatesLabel", 15, true},
        {"rootCertficatesTreeWidget", 13, false},
    };
    for (const auto& look : looks) {
        const auto* widget = dialog.findChild<QWidget*>(look.name);
        ASSERT_NE(widget, nullptr) << look.name;
        EXPECT_EQ(widget->font().pixelSize(), look.pixelSize) << look.name;
        EXPECT_EQ(widget->font().bold(), look.bold) << look.name;
    }
    EXPECT_EQ(pathTree(dialog)->header()->font().pixelSize(), 13);
    // The heading under the information tree keeps its rule and the room above its text.
    EXPECT_EQ(dialog.findChild<QLabel*>("rootCertficatesLabel")->contentsMargins().top(), 2 + 15);
    for (const QWidget* widget : dialog.findChildren<QWidget*>()) {
        EXPECT_TRUE(widget->styleSheet().isEmpty()) << widget->objectName().toStdString();
    }
    qApp->setStyleSheet(QString());
}

// The path list's header measures its headings each time the list is laid out: where they are
// Latin text, it sets them without OpenType shaping, under the style sheet that gives the header
// its font; Arabic headings are shaped.
TEST_F(CertificationPathTest, LatinHeadingsAreSetUnshapedAndArabicOnesShaped)
{
    putInStore("MY", fixture("rsa-full.pem"));
    const QCertificate certificate = loadCertificate(fixture("rsa-full.der"));
    for (const char* language : {"en", "pt", "ar"}) {
        SCOPED_TRACE(language);
        const KeysteadTest::LanguageScope speaking(language);
        ASSERT_TRUE(speaking.loaded());
        QViewCertificateDialog dialog(nullptr, certificate, &m_parent);
        dialog.show();
        QApplication::processEvents();
        const QHeaderView* header = pathTree(dialog)->header();
        ASSERT_FALSE(header->isHidden());
        const bool unshaped = header->font().styleStrategy() & QFont::PreferNoShaping;
        EXPECT_EQ(unshaped, std::string(language) != "ar");
        EXPECT_EQ(header->font().pixelSize(), 13) << "the style sheet's font";
    }
}

// The viewer's lists draw each cell's text from one layout of it; what they show is what Qt's own
// item drawing shows, pixel for pixel, under the program's style sheet: plain and selected rows, the
// current row, a red status, a summary too long for its cell, a Persian name with a zero-width
// non-joiner, in either direction and with the window active or not.
TEST_F(CertificationPathTest, CellsLookAsQtsOwnItemDrawingDrawsThem)
{
    putInStore("MY", fixture("rsa-full.pem"));
    qApp->setStyleSheet(applicationStyleSheet());
    // A status row (red) above the certificate's own rows.
    const QCertificate full = loadCertificate(fixture("rsa-full.der"));
    const QCertificate expiring = certificateEndingAt(QDateTime(QDate::currentDate().addDays(10), QTime(12, 0)),
                                                      QString(60, QLatin1Char('W')));
    // A Persian name with a zero-width non-joiner and an Arabic one: shaped, joined and right to left.
    const QCertificate persian = certificateEndingAt(QDateTime(QDate::currentDate().addDays(400), QTime(12, 0)),
                                                     QString::fromUtf8("\xD9\x85\xDB\x8C\xE2\x80\x8C"
                                                                       "\xD8\xAE\xD9\x88\xD8\xA7\xD9\x87\xD9\x85 "
                                                                       "\xD8\xB3\xD9\x84\xD9\x85\xD9\x89"));
    for (const QCertificate* certificate : {&full, &expiring, &persian}) {
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            QViewCertificateDialog dialog(nullptr, *certificate, &m_parent);
            dialog.setLayoutDirection(direction);
            dialog.show();
            QApplication::processEvents();
            for (QTreeWidget* tree : {informationTree(dialog), pathTree(dialog)}) {
                if (tree->isHidden()) {
                    continue;
                }
                tree->setLayoutDirection(direction);
                for (const bool active : {true, false}) {
                    SCOPED_TRACE(tree->objectName().toStdString() + (active ? " active " : " inactive ") +
                                 (direction == Qt::RightToLeft ? "rtl" : "ltr"));
                    if (active) {
                        QApplication::setActiveWindow(&dialog);
                        tree->setFocus();
                    } else {
                        QApplication::setActiveWindow(&m_parent);
                    }
                    tree->setCurrentItem(tree->topLevelItem(0));
                    tree->topLevelItem(1)->setSelected(true);
                    QAbstractItemDelegate* own = tree->itemDelegate();
                    const QImage drawn = tree->grab().toImage();
                    QtsDrawingOfTheSameFont qts;
                    tree->setItemDelegate(&qts);
                    const QImage expected = tree->grab().toImage();
                    tree->setItemDelegate(own);
                    ASSERT_EQ(drawn.size(), expected.size());
                    EXPECT_TRUE(drawn == expected);
                }
            }
        }
    }
    qApp->setStyleSheet(QString());
}

TEST_F(CertificationPathTest, CertificateWithoutFoundIssuersShowsNoPath)
{
    const QCertificate certificate = loadCertificate(fixture("orphan.der"));
    QViewCertificateDialog dialog(nullptr, certificate, &m_parent);
    EXPECT_TRUE(dialog.findChild<QLabel*>("generalInformationLabel")->isHidden());
    EXPECT_TRUE(dialog.findChild<QLabel*>("rootCertficatesLabel")->isHidden());
    EXPECT_TRUE(pathTree(dialog)->isHidden());
    EXPECT_FALSE(informationTree(dialog)->isHidden());
}

// Opening the viewer changes nothing of the caller's record, however often it is opened.
TEST_F(CertificationPathTest, CallersRecordIsLeftAsItWas)
{
    putInStore("MY", fixture("rsa-full.pem"));
    QSystemCertificate record;
    ASSERT_EQ(record.certificate->open(fixture("rsa-full.der")), 0u);
    record.digest = record.certificate->digest(1);
    const QByteArray before = carried(record);
    ASSERT_EQ(before, record.certificate->data());
    for (int opening = 0; opening < 2; ++opening) {
        QViewCertificateDialog dialog(nullptr, record, &m_parent);
        ASSERT_EQ(pathColumn(dialog, 0).size(), 2);
        EXPECT_EQ(pressVerify(dialog).text, "The Certificate is Good");
    }
    EXPECT_EQ(carried(record), before);
}

// The token's certificates fill the path; once the token is gone and its cache records freed, the
// open viewer still verifies, saves and opens its path.
TEST_F(CertificationPathTest, TokenCertificatesOutliveTheirCacheInAnOpenViewer)
{
    QPKCSManager manager;
    ASSERT_EQ(manager.initialize(KeysteadTest::TestInstallation::standInModule()), 0u);
    ASSERT_EQ(manager.cacheCertificates(0, SlotTokenInserted), 0u);
    QSharedPointer<QSystemCertificate> user;
    for (const QSharedPointer<QSystemCertificate>& record : manager.cachedCertificates()) {
        if (record->label == "Demo User") {
            user = record;
        }
    }
    ASSERT_TRUE(user);

    auto dialog = std::make_unique<QViewCertificateDialog>(&manager, *user, &m_parent);
    EXPECT_EQ(pathColumn(*dialog, 0), QStringList{"keystead Demo CA"});
    EXPECT_EQ(pathColumn(*dialog, 1), QStringList{"keystead Demo CA"});
    EXPECT_EQ(pathColumn(*dialog, 3), QStringList{"Demo Token"});

    ASSERT_EQ(manager.cacheCertificates(0, SlotTokenRemoved), 0u);
    manager.notifySlotsChanged(0, SlotTokenRemoved);
    ASSERT_TRUE(manager.cachedCertificates().isEmpty());
    user.reset();

    ModalDriver driver;
    QString nestedOwner;
    QStringList nestedPath;
    QWidget* nestedParent = nullptr;
    driver.answerWith([&](QDialog& nested) {
        nestedParent = nested.parentWidget();
        nestedOwner = informationTree(nested)->topLevelItem(2)->text(1);
        nestedPath = pathColumn(nested, 0);
        nested.reject();
        return nested.result();
    });
    driver.awaitClose();
    QList<Box> boxes;
    recordBox(driver, &boxes);

    QTreeWidget* path = pathTree(*dialog);
    emit path->itemDoubleClicked(path->topLevelItem(0), 0);
    EXPECT_EQ(driver.captured().value(0).className, "QViewCertificateDialog");
    EXPECT_EQ(nestedOwner, "CN=keystead Demo CA, O=keystead demo");
    EXPECT_TRUE(nestedPath.isEmpty());
    // The nested viewer covers the window the first one covers.
    EXPECT_EQ(nestedParent, &m_parent);

    dialog->findChild<QPushButton*>("verifyButton")->click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0).kind, "Information");
    EXPECT_EQ(boxes.at(0).text, "The Certificate is Good");
    dialog.reset();
    manager.finalize();
}

// Verify says in words what the chain check and the certificate's OCSP responder answered.
TEST_F(CertificationPathTest, VerifyShowsTheResultOfChainAndResponder)
{
    TempDir issued;
    const int port = OcspResponderProcess::freeLoopbackPort();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(ocsptest::issueWithResponderPort(issued.path(), port));
    OcspResponderProcess responder;
    OcspResponderProcess::Options options;
    options.index = ocsptest::fixture("index.txt");
    options.caCertificate = ocsptest::fixture("int.pem");
    options.signerCertificate = ocsptest::fixture("int.pem");
    options.signerKey = ocsptest::fixture("int.key");
    ASSERT_TRUE(responder.start(options, port)) << qPrintable(responder.output());

    putInStore("ROOT", ocsptest::fixture("root.pem"));
    putInStore("CA", ocsptest::fixture("int.pem"));
    const QString good = issued.filePath("leaf-1001-url.pem");
    const QString revoked = issued.filePath("leaf-1002-url.pem");
    for (const QString& leaf : {good, revoked, fixture("expired.pem"), fixture("rsa-full.pem"),
                                fixture("critical-unknown.pem"), fixture("orphan.pem")}) {
        putInStore("MY", leaf);
    }

    const struct
    {
        const char* name;
        QString path;
        Box box;
    } rows[] = {
        {"good", good, {"Information", "The Certificate is Good"}},
        {"revoked", revoked, {"Error", "Failed to verifying (0x300d). \nReason: Certificate revoked"}},
        {"expired",
         fixture("expired.pem"),
         {"Error",
          "Failed to verifying (0xa). \nReason: Certificate has expired: that is the notAfter date is "
          "before the current time"}},
        {"unknown issuer",
         fixture("orphan.pem"),
         {"Error",
          "Failed to verifying (0x14). \nReason: Issuer certificate of a locally looked up certificate "
          "could not be found. This normally means the list of trusted certificates is not complete"}},
        {"good chain, no responder named",
         fixture("rsa-full.pem"),
         {"Information", "The Certificate is Good"}},
        {"unknown critical extension",
         fixture("critical-unknown.pem"),
         {"Error", "It was not possible verify the certificate, please try again."}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Box box = verify(row.path);
        EXPECT_EQ(box.kind, row.box.kind);
        EXPECT_EQ(box.text, row.box.text);
    }

    responder.stop();
    const RefusedLoopbackPort refused(port);
    if (refused.port() == 0) {
        GTEST_SKIP() << "another process took the stopped responder's port " << port;
    }
    const Box down = verify(good);
    EXPECT_EQ(down.kind, "Error");
    EXPECT_EQ(down.text,
              "Failed to verifying (0x3002). \nReason: The connection failed.\nVerify the Internet "
              "connection and firewall/antivirus settings");
}
