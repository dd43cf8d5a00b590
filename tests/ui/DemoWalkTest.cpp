// The demo as a new user walks through it with the README, from the first enrolment to the deleted
// digital ID: the demo installation's own configuration, the fake enrolment server holding the
// demo's orders, the token module stand-in over the demo tokens and certificate stores of the
// test's own. What the steps leave behind is checked with the openssl command line and pkcs11-tool.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

#include "tests/flows/FlowTestSupport.h"
#include "tests/support/FakeEnrolmentServer.h"
#include "tests/support/Pkcs11Tool.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/ui/DemoWalk.h"
#include "tests/ui/MainWindowFixture.h"

using namespace KeysteadTest;

namespace {

// The openssl command line's exit code and merged output.
int openssl(const QStringList& arguments, QString* output)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("openssl"), arguments);
    EXPECT_TRUE(tool.waitForFinished(60000));
    *output = QString::fromUtf8(tool.readAll());
    return tool.exitCode();
}

class DemoWalkTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        const QString stores = m_installation.scratchFolder() + QStringLiteral("/stores");
        ASSERT_TRUE(QDir().mkpath(stores));
        m_stores = std::make_unique<ScopedEnvironment>("KEYSTEAD_STORE_DIR", stores.toUtf8());
        m_server.holdDemoOrders();
        ASSERT_TRUE(m_server.start());
        buildWindow(DemoWalk::demoConfiguration(m_server.url()));
        m_window->setStatusLineInterval(3600000);
        m_window->show();
        waitFilled();
    }

    void TearDown() override
    {
        MainWindowFixture::TearDown();
        m_stores.reset();
    }

    // "action request-ID" of every request the server received.
    QStringList requestsByOrder() const
    {
        QStringList sent;
        for (const FakeEnrolmentServer::Request& request : m_server.requests()) {
            sent << request.action + ' ' + request.field(QStringLiteral("reqid"));
        }
        return sent;
    }

    // The PKCS#12 file opens with its password and holds the holder's certificate, issued by the
    // server's CA, with its key.
    static void expectDigitalIdFile(const QString& path)
    {
        EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
        const QString pass = QStringLiteral("pass:") + DemoWalk::FilePassword;
        QString info;
        ASSERT_EQ(openssl({"pkcs12", "-info", "-in", path, "-passin", pass, "-nodes"}, &info), 0)
            << info.toStdString();
        EXPECT_TRUE(info.contains("BEGIN PRIVATE KEY")) << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression("subject=.*CN ?= ?Maria Exemplo")))
            << info.toStdString();
        QString verified;
        EXPECT_EQ(
            openssl({"pkcs12", "-in", path, "-passin", pass, "-clcerts", "-nokeys", "-out", path + ".pem"},
                    &verified),
            0);
        EXPECT_EQ(openssl({"verify", "-CAfile", FakeEnrolmentServer::testPkiFile("keystead-test-ca.pem"),
                           path + ".pem"},
                          &verified),
                  0)
            << verified.toStdString();
    }

    FakeEnrolmentServer m_server;
    TempDir m_files;
    std::unique_ptr<ScopedEnvironment> m_stores;
};

} // namespace

// Every step of the README's walk ends as the README says: the token enrolment, its registration
// (the stand-in names the key container), the Digital IDs section with the token, the renewal signed
// with the enrolled digital ID, the software-store enrolment with its PKCS#12 file, the export of the
// store's digital ID and the deletion of the token's.
TEST_F(DemoWalkTest, EveryStepOfTheReadmeEndsAsItSays)
{
    DemoWalk walk(*m_window);

    ASSERT_EQ(walk.enrolOntoTheToken(), "");
    ASSERT_EQ(walk.registerTheEnrolledCertificate(), "");
    ASSERT_EQ(walk.openDigitalIds(), "");
    ASSERT_NE(walk.digitalIdRow(QStringLiteral("Demo Token")), nullptr);
    EXPECT_EQ(walk.showDigitalId(QStringLiteral("Demo Token")), "");
    ASSERT_EQ(walk.renewTheEnrolledCertificate(), "");
    const QString saved = m_files.filePath("saved");
    ASSERT_TRUE(QDir().mkpath(saved));
    ASSERT_EQ(walk.enrolIntoTheStore(saved), "");
    expectDigitalIdFile(saved + '/' + DemoWalk::fileName());
    const QString exported = m_files.filePath("exported");
    ASSERT_TRUE(QDir().mkpath(exported));
    ASSERT_EQ(walk.exportTheStoreDigitalId(exported), "");
    expectDigitalIdFile(exported + '/' + DemoWalk::fileName());
    ASSERT_EQ(walk.deleteTheTokenDigitalId(), "");

    const QString token = QStringLiteral("10-1234-5678");
    const QString renewal = QStringLiteral("10-2345-6789");
    const QString store = QStringLiteral("10-3456-7890");
    EXPECT_EQ(requestsByOrder(),
              (QStringList{"GetRequestData " + token, "ValidateToken " + token, "AssociateKeyPair " + token,
                           "ImportPKCS10 " + token, "GetRequestData " + renewal,
                           "DefinePasswordAndEmail " + renewal, "GetRequestData " + renewal,
                           "ValidateSignatureTerm " + renewal, "AssociateKeyPair " + renewal,
                           "ImportPKCS10 " + renewal, "GetRequestData " + store, "ImportPKCS10 " + store}));
    const QString fileSaved =
        QStringLiteral("Digital ID '%1' was exported successfully.").arg(DemoWalk::fileName());
    ASSERT_EQ(walk.boxes().size(), 5) << walk.boxes().join('|').toStdString();
    EXPECT_EQ(walk.boxes().at(0),
              "The certificate 'Maria Exemplo' will be registered in Windows.\n\nDo you really want to "
              "register the certificate in Windows?");
    // The enrolment into the store asks before the demo's CA joins the user's roots, once.
    EXPECT_EQ(walk.dialogs().count("RootCertificateQuestion"), 1) << walk.dialogs().join(' ').toStdString();
    EXPECT_EQ(walk.boxes().mid(1, 3),
              (QStringList{"Would you like to save your certificate on a P12 File?", fileSaved, fileSaved}));
    EXPECT_TRUE(walk.boxes().at(4).startsWith(
        "Are you sure you want to delete the digital ID from the token:\nIssued "
        "to: Maria Exemplo\nIssued By: keystead test CA\n"))
        << walk.boxes().at(4).toStdString();
    EXPECT_TRUE(walk.dialogs().contains("QViewCertificateDialog"));

    // The token keeps the renewed digital ID and the CA; the enrolled one is gone with its keys.
    const QString unavailable = Pkcs11Tool::unavailable();
    if (!unavailable.isEmpty()) {
        GTEST_SKIP() << unavailable.toStdString();
    }
    destroyWindow();
    const QString listing =
        pkcs11ToolOutput({"--slot", "0", "--login", "--pin", DemoWalk::Pin, "--list-objects"});
    EXPECT_EQ(listing.count("label:      Maria Exemplo"), 3) << listing.toStdString();
}

// The renewal order renews only what the server issued: a term signed with the demo token's own
// digital ID, which another CA issued, is refused, and nothing new is made on the token.
TEST_F(DemoWalkTest, TheRenewalOrderRefusesATermSignedWithAnotherDigitalId)
{
    DemoWalk walk(*m_window);
    walk.renewWith(QStringLiteral("Demo User"));
    EXPECT_NE(walk.renewTheEnrolledCertificate(), "");
    EXPECT_EQ(walk.boxes(),
              QStringList{"Error in personalization. Please, contact your RA to more informations.\n"
                          "Error code ERR00031: The renewal term is signed with a certificate that this server "
                          "did not issue: ERR00031\n\n"
                          "The password of your request is now the pass phrase you have just chosen."});
    EXPECT_FALSE(requestsByOrder().join(' ').contains("ImportPKCS10"));
}
