#include "ui/certificates/QViewCertificateDialog.h"

#include <QPushButton>

#include "tests/crypto/OcspTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/ui/certificates/HeldResponder.h"
#include "tests/ui/certificates/ViewerTestSupport.h"

using KeysteadTest::ModalDriver;
using KeysteadTest::TempDir;
using namespace viewertest;

namespace {

class SlowResponderTest : public ViewerTest
{
};

} // namespace

// While the certificate viewer waits for its responder the GUI thread goes on: the wait dialog is up,
// the window's timers run, and the result comes back as the usual box.
TEST_F(SlowResponderTest, TheCertificateViewerWaitsWithoutHoldingTheGuiThread)
{
    HeldResponder responder(ocsptest::fixture("int.pem"), ocsptest::fixture("int.key"));
    ASSERT_TRUE(responder.start());
    TempDir issued;
    ASSERT_TRUE(ocsptest::issueWithResponderPort(issued.path(), responder.port()));
    putInStore("ROOT", ocsptest::fixture("root.pem"));
    putInStore("CA", ocsptest::fixture("int.pem"));
    putInStore("MY", issued.filePath("leaf-1001-url.pem"));

    const QCertificate certificate = loadCertificate(issued.filePath("leaf-1001-url.pem"));
    QViewCertificateDialog dialog(nullptr, certificate, &m_parent);
    ModalDriver driver;
    driver.awaitClose();
    QList<Box> boxes;
    recordBox(driver, &boxes);
    dialog.findChild<QPushButton*>("verifyButton")->click();

    EXPECT_EQ(responder.released(), 1);
    ASSERT_EQ(driver.captured().size(), 2);
    EXPECT_EQ(driver.captured().at(0).className, "QWaitDialog");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0).kind, "Information");
    EXPECT_EQ(boxes.at(0).text, "The Certificate is Good");
}
