/*
 * Checks that the attribute-certificate viewer builds an attribute certificate's certification
 * path from the certificates cached for the token in reader 0. It also checks that the viewer
 * hides the path widgets when the issuer is absent, opens a path entry in the certificate viewer
 * and reports what Verify returns. SetUp imports the root, intermediate and authority
 * certificates, then caches them, so every dialog built through the shared manager sees them. The
 * verify helper arms a ModalDriver before clicking Verify, expects a wait dialog first and then
 * exactly one box, whose kind and text each test compares.
 */
#include "ui/certificates/QViewAttrCertificateDialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "crypto/OcspResult.h"
#include "crypto/QSystemACertificate.h"
#include "tests/support/OcspResponderProcess.h"
#include "tests/support/RefusedLoopbackPort.h"
#include "tests/support/SoftHsmFixture.h"
#include "tests/support/TempDir.h"
#include "tests/ui/certificates/HeldResponder.h"
#include "tests/ui/certificates/ViewerTestSupport.h"
#include "token/QPKCSManager.h"
#include "token/SlotEventStatus.h"

using KeysteadTest::ModalDriver;
using KeysteadTest::OcspResponderProcess;
using KeysteadTest::TempDir;
using namespace viewertest;

namespace {

// The attribute authority, its intermediate and the root on the demo token in reader 0, read into
// the token certificate cache as a slot event would.
class AttributeCertificatePathTest : public ViewerTest
{
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        // The switch must be on before any dialog is built; without it the Verify button stays
        // hidden and verify() fails its first expectation.
        configure("VerifyAttributeCertificate=on\n");
        // Each manager call returns zero on success, so an assertion here stops SetUp before any
        // test runs against a half-filled token.
        ASSERT_EQ(m_manager.initialize(KeysteadTest::TestInstallation::standInModule()), 0u);
        CK_SESSION_HANDLE session = 0;
        // Importing needs an open session on slot 0 with the user logged in, in that order.
        ASSERT_EQ(m_manager.openSession(0, &session), 0u);
        ASSERT_EQ(m_manager.login(session, CKU_USER, QString::fromLatin1(SoftHsmFixture::userPin())), 0u);
        // The streamed file name tells which of the three imports failed.
        for (const char* name : {"root.pem", "int.pem", "aa.pem"}) {
            QCertificate certificate = loadCertificate(acFixture(name));
            ASSERT_EQ(m_manager.importCertificate(session, &certificate, QString(), false, false, nullptr), 0u)
                << name;
        }
        // The import session is closed before caching; the caching result is asserted like each
        // import's.
        m_manager.closeSession(session);
        ASSERT_EQ(m_manager.cacheCertificates(0, SlotTokenInserted), 0u);
    }

    void TearDown() override
    {
        // The manager is finalized before the base teardown, the reverse of the order SetUp used.
        m_manager.finalize();
        ViewerTest::TearDown();
    }

    // What Verify shows for the attribute certificate file.
    Box verify(const QString& path)
    {
        const auto record = loadAttributeRecord(path);
        QViewAttrCertificateDialog dialog(&m_manager, record.get(), &m_parent);
        // The button must show here, since the configuration SetUp wrote turned the switch on.
        EXPECT_FALSE(dialog.findChild<QPushButton*>("verifyButton")->isHidden());
        // The driver and the box recorder are set up before the click, because both the wait
        // dialog and the box open modally from inside click().
        ModalDriver driver;
        driver.awaitClose();
        QList<Box> boxes;
        recordBox(driver, &boxes);
        dialog.findChild<QPushButton*>("verifyButton")->click();
        // The wait dialog is the first modal the driver sees; the box is collected separately by
        // recordBox.
        EXPECT_EQ(driver.captured().value(0).className, "QWaitDialog");
        EXPECT_EQ(boxes.size(), 1);
        // value(0) yields a default Box when none was recorded, so a missing box fails the
        // caller's comparisons rather than reading past the list.
        return boxes.value(0);
    }

    QPKCSManager m_manager;
};

// The path counts as shown only when both labels and the tree are visible; the orphan test checks
// each of the three hidden on its own.
bool pathShown(const QDialog& dialog)
{
    return !dialog.findChild<QLabel*>("generalInformationLabel")->isHidden() &&
           !dialog.findChild<QLabel*>("rootCertficatesLabel")->isHidden() && !pathTree(dialog)->isHidden();
}

} // namespace

// ac-roles.der is issued by the authority, so column 0 reads authority, intermediate, root, and
// column 1 ends with the root twice because the root issues itself.
TEST_F(AttributeCertificatePathTest, TheTokensCertificatesGiveThePathFromTheIssuerToTheRoot)
{
    const auto record = loadAttributeRecord(acFixture("ac-roles.der"));
    QViewAttrCertificateDialog dialog(&m_manager, record.get(), &m_parent);
    EXPECT_TRUE(pathShown(dialog));
    const QTreeWidget* tree = pathTree(dialog);
    EXPECT_FALSE(tree->isHeaderHidden());
    ASSERT_EQ(tree->columnCount(), 3);
    EXPECT_EQ(tree->headerItem()->text(0), "Issued to");
    EXPECT_EQ(tree->headerItem()->text(1), "Issued by");
    EXPECT_EQ(tree->headerItem()->text(2), "Expiration Date");
    EXPECT_EQ(pathColumn(dialog, 0),
              QStringList({"Keystead Viewer AA", "Keystead AC Intermediate", "Keystead AC Root"}));
    EXPECT_EQ(pathColumn(dialog, 1),
              QStringList({"Keystead AC Intermediate", "Keystead AC Root", "Keystead AC Root"}));
    EXPECT_EQ(tree->minimumHeight(), 105);
}

// The orphan certificate names an issuer that is not among the three imported, so no path is built
// and only the information tree stays visible.
TEST_F(AttributeCertificatePathTest, AnIssuerTheTokenDoesNotHoldGivesNoPath)
{
    TempDir issued;
    ASSERT_TRUE(issueAttributeCertificates(issued.path(), 9));
    const auto record = loadAttributeRecord(issued.filePath("ac-orphan-url.der"));
    QViewAttrCertificateDialog dialog(&m_manager, record.get(), &m_parent);
    EXPECT_TRUE(dialog.findChild<QLabel*>("generalInformationLabel")->isHidden());
    EXPECT_TRUE(dialog.findChild<QLabel*>("rootCertficatesLabel")->isHidden());
    EXPECT_TRUE(pathTree(dialog)->isHidden());
    EXPECT_FALSE(informationTree(dialog)->isHidden());
}

// A path certificate opens in the certificate viewer over the window the first viewer covers, and
// the viewer, however often it opens, never adds the path to the caller's record.
TEST_F(AttributeCertificatePathTest, APathCertificateOpensInTheCertificateViewer)
{
    // One record serves both openings, so anything the first viewer added to it would reach the
    // second viewer and the final check.
    const auto record = loadAttributeRecord(acFixture("ac-roles.der"));
    for (int opening = 0; opening < 2; ++opening) {
        QViewAttrCertificateDialog dialog(&m_manager, record.get(), &m_parent);
        ModalDriver driver;
        QString owner;
        QWidget* parent = nullptr;
        // The handler takes the nested viewer's modal run: it notes the parent and the value in
        // the third information row, then rejects the viewer so the loop goes on.
        driver.answerWith([&](QDialog& nested) {
            parent = nested.parentWidget();
            owner = informationTree(nested)->topLevelItem(2)->text(1);
            nested.reject();
            return nested.result();
        });
        QTreeWidget* path = pathTree(dialog);
        // Row 1 of the path is the intermediate; emitting the double-click signal stands in for
        // the mouse.
        emit path->itemDoubleClicked(path->topLevelItem(1), 0);
        ASSERT_EQ(driver.captured().size(), 1);
        EXPECT_EQ(driver.captured().at(0).className, "QViewCertificateDialog");
        // The nested viewer is parented to the window the attribute viewer was given, not to the
        // attribute viewer itself.
        EXPECT_EQ(parent, &m_parent);
        // The intermediate's subject is cut at 50 characters: the expected text is exactly those
        // 50 followed by "...".
        EXPECT_EQ(owner, "CN=Keystead AC Intermediate, O=Keystead Tests, C=B...");
    }
    // Nothing carried: asked without the path, the responder question has no issuer to name.
    EXPECT_EQ(record->attributeCertificate->verifyCertificate(), static_cast<std::uint32_t>(OcspNoIssuer));
}

// Verify asks the attribute certificate's responder first and then checks it against its path.
TEST_F(AttributeCertificatePathTest, VerifyShowsWhatTheResponderAndTheCheckSay)
{
    // One port is chosen first and given to both the issued certificates and the responder.
    const int port = OcspResponderProcess::freeLoopbackPort();
    ASSERT_GT(port, 0);
    TempDir issued;
    ASSERT_TRUE(issueAttributeCertificates(issued.path(), port));
    OcspResponderProcess responder;
    OcspResponderProcess::Options options;
    // The authority's certificate and key both answer for the CA and sign the responses.
    options.index = acFixture("ocsp-index.txt");
    options.caCertificate = acFixture("aa.pem");
    options.signerCertificate = acFixture("aa.pem");
    options.signerKey = acFixture("aa.key");
    // On failure the responder's own output is printed with the assertion.
    ASSERT_TRUE(responder.start(options, port)) << qPrintable(responder.output());

    // Each row pairs an issued file with the kind and exact text of the one box Verify shows for
    // it.
    const struct
    {
        const char* name;
        const char* file;
        Box box;
    } rows[] = {
        {"good", "ac-good-url.der", {"Information", "The Certificate is Good"}},
        {"expired", "ac-expired-url.der", {"Error", "The certificate is expired (0x906)."}},
        {"revoked", "ac-revoked-url.der", {"Error", "Failed to verifying (0x300d). \nReason: Certificate revoked"}},
        {"issuer unknown",
         "ac-orphan-url.der",
         {"Error", "Failed to verifying (0x300f). \nReason: The CA was not found"}},
    };
    for (const auto& row : rows) {
        // SCOPED_TRACE adds the row's name to any failure inside the loop.
        SCOPED_TRACE(row.name);
        const Box box = verify(issued.filePath(QString::fromLatin1(row.file)));
        EXPECT_EQ(box.kind, row.box.kind);
        EXPECT_EQ(box.text, row.box.text);
    }

    responder.stop();
    // Once the responder stops, the port is held refusing connections so Verify meets a closed
    // port; a zero port means it could not be held, and the connection case is skipped rather than
    // tested against an unknown listener.
    const RefusedLoopbackPort refused(port);
    if (refused.port() == 0) {
        GTEST_SKIP() << "another process took the stopped responder's port " << port;
    }
    const Box down = verify(issued.filePath("ac-good-url.der"));
    EXPECT_EQ(down.kind, "Error");
    EXPECT_EQ(down.text,
              "Failed to verifying (0x3002). \nReason: The connection failed.\nVerify the Internet "
              "connection and firewall/antivirus settings");
}

// While the attribute-certificate viewer waits for its responder the GUI thread goes on.
TEST_F(AttributeCertificatePathTest, VerifyWaitsWithoutHoldingTheGuiThread)
{
    // The held responder starts before issuing because the issued certificates need its port.
    HeldResponder responder(acFixture("aa.pem"), acFixture("aa.key"));
    ASSERT_TRUE(responder.start());
    TempDir issued;
    ASSERT_TRUE(issueAttributeCertificates(issued.path(), responder.port()));
    const Box box = verify(issued.filePath("ac-good-url.der"));
    // The test passes only when verify() has returned its box and the responder reports one
    // release.
    EXPECT_EQ(responder.released(), 1);
    EXPECT_EQ(box.kind, "Information");
    EXPECT_EQ(box.text, "The Certificate is Good");
}
