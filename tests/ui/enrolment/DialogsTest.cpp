// The dialogs of the enrolment flows, offscreen in a test installation: the order log-in against the
// fake enrolment server, the personal-data confirmation, the certificate password and the PKCS#12
// file's folder and password.
#include "ui/enrolment/CertificatePassword.h"
#include "ui/enrolment/SelectFolderST.h"
#include "ui/enrolment/SelfEnrollment.h"
#include "ui/enrolment/ShowPersonalDataDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

#include "enrolment/NetworkManager.h"
#include "enrolment/SoapClientBase.h"
#include "enrolment/SoapProtocol.h"
#include "foundation/Configuration.h"
#include "foundation/Folders.h"
#include "foundation/UserSettings.h"
#include "tests/flows/FlowTestSupport.h"
#include "tests/support/FakeEnrolmentServer.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ReplyInjector.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstallation.h"
#include "tests/support/WaitUntil.h"
#include "token/QPKCSManager.h"
#include "token/RenewalFeatures.h"
#include "token/SelfEnrollFeatures.h"
#include "ui/framework/QKSUBalloonTip.h"

using namespace KeysteadTest;

namespace {

// Fixture for the log-in dialog, which runs against a fake enrolment server and a configuration
// written into a test installation. Members are built in declaration order, so m_manager exists
// before m_worker is given its address. The dialog is held by pointer so that a test can replace
// it or delete it.
class SelfEnrollmentTest : public ::testing::Test
{
protected:
    // The installation must be usable before anything is written into it. The server must be
    // running before the configuration is written, because the configuration holds the server's
    // URLs.
    void SetUp() override
    {
        ASSERT_TRUE(m_installation.ok());
        ASSERT_TRUE(m_server.start());
        // Maps each prefix key to a path on the fake server. For example, 10_CERT goes to /enrol
        // and 13_ACERT goes to /acert13. ThePrefixChoosesTheServerAndTheService relies on these
        // four entries.
        configure(QStringLiteral("[PREFIXES_CV]\n10_CERT=%1\n12_CERT=%2\n12_ACERT=%3\n13_ACERT=%4\n")
                      .arg(m_server.url("/enrol"), m_server.url("/cert12"), m_server.url("/acert12"),
                           m_server.url("/acert13")));
        // The parent's 800x600 is the size that TheProxyNoticeKeepsTheLogInAtItsSize expects the
        // dialog to take.
        m_parent.resize(800, 600);
        m_dialog = std::make_unique<SelfEnrollment>(&m_worker, &m_parent);
        m_dialog->show();
    }

    // Deletes the dialog before the configuration is freed, so the dialog is gone while the
    // configuration it was built with is still loaded.
    void TearDown() override
    {
        m_dialog.reset();
        freeConfiguration();
    }

    // Frees the loaded configuration, writes the given text as the installation's configuration,
    // and loads it again. A failed ASSERT inside this void helper returns only from the helper, so
    // the calling test goes on.
    void configure(const QString& lines)
    {
        freeConfiguration();
        m_installation.writeConfiguration(lines);
        QString text;
        // A result of 0 counts as a successful load. On failure, text holds the message that is
        // streamed into the test log.
        ASSERT_EQ(loadConfiguration(text), 0u) << text.toStdString();
    }

    // Looks the field up by object name. The result is null if no such field exists, and callers
    // use it without checking.
    QLineEdit* field(const char* name) const { return m_dialog->findChild<QLineEdit*>(name); }
    bool okEnabled() const { return m_dialog->findChild<QPushButton*>("okButton")->isEnabled(); }
    // The balloon's text while it is shown, else "".
    QString balloon() const
    {
        // The balloon has no meta-object of its own: found by its C++ type.
        for (QWidget* child : m_dialog->findChildren<QWidget*>()) {
            // Returns on the first balloon found; any further balloons among the children are not
            // looked at.
            if (const auto* tip = dynamic_cast<QKSUBalloonTip*>(child)) {
                return tip->isVisible() ? tip->text() : QString();
            }
        }
        return QString();
    }

    // keyClicks sends real key events, so the fields' filters and edit handlers run just as they
    // would for a user; setText would bypass them.
    void type(const QString& requestId, const QString& password)
    {
        QTest::keyClicks(field("reqId"), requestId);
        QTest::keyClicks(field("password"), password);
    }

    // Types, presses OK and waits until the dialog ended or showed a box; the boxes' texts go to
    // m_boxes. The dialog's result, or -1 while it is still open.
    int logIn(const QString& requestId, const QString& password)
    {
        recordBoxes(m_driver, &m_boxes);
        // The spy is made before the click, so a finished signal sent while the click is still
        // being handled is still caught.
        QSignalSpy finished(m_dialog.get(), &QDialog::finished);
        type(requestId, password);
        EXPECT_TRUE(okEnabled()) << requestId.toStdString();
        m_dialog->findChild<QPushButton*>("okButton")->click();
        // Stops at whichever comes first: the dialog finishing or a box appearing. Tests that call
        // this more than once must empty m_boxes in between, or the wait ends at once on an old
        // box.
        EXPECT_TRUE(waitUntil([&] { return !finished.isEmpty() || !m_boxes.isEmpty(); }, 30000));
        // first().first() is the first argument of the first finished signal, which is the
        // dialog's result code: 1 for accepted, 0 for rejected in these tests.
        return finished.isEmpty() ? -1 : finished.first().first().toInt();
    }

    TestInstallation m_installation;
    FakeEnrolmentServer m_server;
    QPKCSManager m_manager;
    // Depends on m_manager being declared above, because members are initialised in declaration
    // order.
    SelfEnrollFeatures m_worker{&m_manager};
    QWidget m_parent;
    std::unique_ptr<SelfEnrollment> m_dialog;
    ModalDriver m_driver;
    QStringList m_boxes;
};

} // namespace

// Two forms are accepted: ten digits grouped 2-4-4, and eight digits grouped 4-4. Each dash is
// optional. Every accepted input comes back with both dashes in place.
TEST(SelfEnrollmentRequestId, OnlyTheTwoFormsOfRequestIdsAreAccepted)
{
    const struct
    {
        const char* typed;
        const char* normalised; // nullptr: invalid
    } cases[] = {
        {"1012345678", "10-1234-5678"}, {"10-1234-5678", "10-1234-5678"}, {"10-12345678", "10-1234-5678"},
        {"101234-5678", "10-1234-5678"}, {"1234-5678", "1234-5678"},       {"12345678", "1234-5678"},
        {"123456789", nullptr},          {"1234-56789", nullptr},          {"10-123-45678", nullptr},
        {"", nullptr},                   {"101234567890", nullptr},        {"1-23456789", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::optional<QString> normalised = SelfEnrollment::normalisedRequestId(QString::fromLatin1(c.typed));
        // ASSERT rather than EXPECT, so that a missing value is never dereferenced on the next
        // line.
        ASSERT_EQ(normalised.has_value(), c.normalised != nullptr);
        if (normalised) {
            EXPECT_EQ(*normalised, QString::fromLatin1(c.normalised));
        }
    }
}

TEST_F(SelfEnrollmentTest, TheFieldsAcceptOnlyWhatCanBeSent)
{
    // Letters and blanks never reach the field; a 13th character is dropped.
    QTest::keyClicks(field("reqId"), "10 ab-1234x-56789");
    // Letters and blanks are dropped, which leaves "10-1234-56789" (13 characters); the final 9 is
    // then cut at the 12-character limit.
    EXPECT_EQ(field("reqId")->text(), "10-1234-5678");
    EXPECT_EQ(balloon(), "");

    // "order-pw" is 8 characters. Adding "123" makes 11, which is refused; one backspace brings it
    // to 10, which is accepted again.
    QTest::keyClicks(field("password"), "order-pw");
    EXPECT_TRUE(okEnabled());
    QTest::keyClicks(field("password"), "123");
    EXPECT_EQ(balloon(), "The password is too long.");
    EXPECT_FALSE(okEnabled());
    QTest::keyClick(field("password"), Qt::Key_Backspace);
    EXPECT_TRUE(okEnabled());
    EXPECT_EQ(balloon(), "");

    // Nine digits fit no form.
    field("reqId")->clear();
    QTest::keyClicks(field("reqId"), "123456789");
    EXPECT_EQ(balloon(), "The format of RequestID is invalid");
    EXPECT_FALSE(okEnabled());

    // A pasted text of 20 digits loses only its last character.
    m_dialog->on_reqId_textEdited(QStringLiteral("12345678901234567890"));
    EXPECT_EQ(field("reqId")->text(), "1234567890123456789");
    EXPECT_EQ(balloon(), "The Request ID is too long.");
    EXPECT_FALSE(okEnabled());

    // Select-all followed by Delete empties the field in one edit, which shows the empty-field
    // message rather than a format message.
    field("reqId")->selectAll();
    QTest::keyClick(field("reqId"), Qt::Key_Delete);
    EXPECT_EQ(balloon(), "The text box is empty.");
}

// The first digits of the ID pick the configured entry, and the entry decides the server path, the
// operation mode and the SOAP action. "12-34567890" uses 12_CERT even though 12_ACERT also exists,
// while prefix 13 has only 13_ACERT and so switches to attribute-certificate synchronisation.
TEST_F(SelfEnrollmentTest, ThePrefixChoosesTheServerAndTheService)
{
    const struct
    {
        const char* typed;
        int mode;
        const char* path;
        const char* action;
    } cases[] = {
        {"1012345678", SelfEnrollment::Personalise, "/enrol", "GetRequestData"},
        {"12-34567890", SelfEnrollment::Personalise, "/cert12", "GetRequestData"},
        {"133456-7890", SelfEnrollment::SynchroniseAttributeCertificates, "/acert13", "ObterCertsAttr"},
        {"12345678", SelfEnrollment::Personalise, "/enrol", "GetRequestData"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each row gets a new dialog, because a log-in may end the previous one; assigning to
        // m_dialog deletes the old dialog.
        m_dialog = std::make_unique<SelfEnrollment>(&m_worker, &m_parent);
        m_dialog->show();
        // Counting before the log-in and waiting for the count to grow ensures the last request
        // checked is the one sent for this row.
        const int before = m_server.requests().size();
        logIn(QString::fromLatin1(c.typed), "order-pw");
        EXPECT_EQ(m_dialog->getOperationMode(), c.mode);
        EXPECT_EQ(m_dialog->getPrefixValue(), m_server.url(QString::fromLatin1(c.path)));
        ASSERT_TRUE(waitUntil([&] { return m_server.requests().size() > before; }));
        EXPECT_EQ(m_server.requests().last().path, QByteArray(c.path));
        EXPECT_EQ(m_server.requests().last().action, QString::fromLatin1(c.action));
        // Emptied so that the next row's logIn does not stop waiting at this row's box.
        m_boxes.clear();
    }

    // A prefix without a server, and a two-part ID where only the attribute service is configured:
    // the user is told to check the ID and may correct it.
    configure(QStringLiteral("[PREFIXES_CV]\n10_ACERT=%1\n").arg(m_server.url("/acert10")));
    for (const char* typed : {"1434567890", "12345678"}) {
        SCOPED_TRACE(typed);
        m_dialog = std::make_unique<SelfEnrollment>(&m_worker, &m_parent);
        m_dialog->show();
        m_boxes.clear();
        const int before = m_server.requests().size();
        // -1 means the dialog had not finished when a box appeared.
        EXPECT_EQ(logIn(QString::fromLatin1(typed), "order-pw"), -1);
        EXPECT_EQ(m_boxes, QStringList{"Check the request id. Please try again."});
        EXPECT_EQ(m_dialog->getOperationMode(), SelfEnrollment::NoMode);
        // The main frame stays enabled and the dialog stays visible, so the user can correct the
        // ID and try again.
        EXPECT_TRUE(m_dialog->findChild<QFrame*>("dialogMainFrame")->isEnabled());
        EXPECT_TRUE(m_dialog->isVisible());
        // Refused before any client was made, so no request can still be on its way.
        EXPECT_TRUE(m_dialog->findChildren<SoapClientBase*>().isEmpty());
        // The count has not changed, so nothing reached the server for the refused ID.
        EXPECT_EQ(m_server.requests().size(), before);
    }
}

TEST_F(SelfEnrollmentTest, TheOrdersPersonalDataArrivesAndThePasswordReachesTheWorker)
{
    EXPECT_EQ(m_dialog->findChild<QLabel*>("subtitleLabel")->text(), "Self enrollment");
    // A result of 1 means the personal data arrived and the dialog accepted.
    ASSERT_EQ(logIn("1012345678", "order-pw"), 1);
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join('|').toStdString();
    ASSERT_EQ(m_server.requests().size(), 1);
    // The server received the normalised ID, with dashes, under the field "reqid", although the
    // user typed the ID without dashes.
    EXPECT_EQ(m_server.requests().first().field("reqid"), "10-1234-5678");
    EXPECT_EQ(m_dialog->getRequestData().getOrderId(), "10-1234-5678");
    EXPECT_EQ(m_dialog->getRequestData().valueOf("CN"), "Maria Exemplo");
    EXPECT_EQ(m_dialog->getRequestData().valueOf("ncaKeystore"), "HW_KEYSTORE");
    // The worker already holds the password once the log-in succeeds, before takePassword is
    // called.
    EXPECT_EQ(m_worker.getManagementPass(), "order-pw");
    // Handed over once, the password leaves the dialog's field.
    EXPECT_EQ(m_dialog->takePassword(), "order-pw");
    EXPECT_EQ(m_dialog->findChild<QLineEdit*>("password")->text(), "");
    // takePassword empties only the dialog's field; the worker keeps its own copy.
    EXPECT_EQ(m_worker.getManagementPass(), "order-pw");

    // The dialog goes with its client: nothing of the client's end reaches it any more.
    const QPointer<SoapClientBase> client = m_dialog->findChild<SoapClientBase*>();
    m_dialog.reset();
    EXPECT_TRUE(client.isNull());
    // What was already queued is delivered.
    QCoreApplication::processEvents();
    // No box appears from the deleted client after its queued events are delivered.
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join('|').toStdString();
}

// Each scenario makes the fake server answer with an error. The dialog shows exactly one box with
// the mapped text and ends with 0.
TEST_F(SelfEnrollmentTest, EveryErrorOfTheServerIsShownAndEndsTheDialog)
{
    const struct
    {
        const char* scenario;
        const char* message;
    } cases[] = {
        {"bad-password", "The personalization password is not correct. Please, contact your RA to more "
                         "informations.\nError code ERR00023."},
        {"unknown-id", "The certificate requested was not found. Please, contact your RA to more "
                       "informations.\nError code ERR00024."},
        {"fault-500", "The server is not communicating. Maintenance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        // The scenario is set before the new dialog is made, so this row's request gets this
        // scenario's answer.
        m_server.useScenario(QString::fromLatin1(c.scenario));
        m_dialog = std::make_unique<SelfEnrollment>(&m_worker, &m_parent);
        m_dialog->show();
        m_boxes.clear();
        EXPECT_EQ(logIn("1012345678", "order-pw"), 0);
        EXPECT_EQ(m_boxes, QStringList{QString::fromLatin1(c.message)});
    }
}

// A client whose network access goes away while it waits deletes itself: the dialog says so, ends,
// and neither reads nor touches the client that is gone, then or when it goes itself.
TEST_F(SelfEnrollmentTest, AClientThatGoesWhileItWaitsLeavesNothingBehind)
{
    // Silence keeps the request unanswered, so the client is still waiting when its network access
    // is deleted below.
    m_server.useScenario(FakeEnrolmentServer::Silence);
    recordBoxes(m_driver, &m_boxes);
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    type("1012345678", "order-pw");
    m_dialog->findChild<QPushButton*>("okButton")->click();
    // Waiting for the server to receive the request ensures the client is already waiting before
    // anything is deleted.
    ASSERT_TRUE(waitUntil([&] { return m_server.requests().size() == 1; }, 30000));
    auto* client = m_dialog->findChild<NetworkManager*>();
    ASSERT_NE(client, nullptr);
    // Deletes the client's own QNetworkAccessManager child while its request is still open.
    delete client->findChild<QNetworkAccessManager*>();

    ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }, 30000));
    EXPECT_EQ(finished.first().first().toInt(), 0);
    EXPECT_EQ(m_boxes, QStringList{"The key or certificate is invalid."});
    // The client is gone from the dialog's children, and the request data is left empty rather
    // than partly filled.
    EXPECT_EQ(m_dialog->findChild<NetworkManager*>(), nullptr);
    EXPECT_EQ(m_dialog->getRequestData().getOrderId(), "");
    EXPECT_TRUE(m_dialog->getRequestData().getFields().isEmpty());
    m_dialog.reset();
}

TEST_F(SelfEnrollmentTest, TheProxyNoticeShowsWhileAProxyIsConfiguredAndTheSubtitleNamesTheVisit)
{
    // Builds a fresh dialog on each call, so every call reflects the current setting. isHidden is
    // used because the dialog is never shown, and isVisible is false for any child of a widget
    // that is not shown.
    const auto noticeShown = [this] {
        SelfEnrollment dialog(&m_worker, &m_parent);
        return !dialog.findChild<QFrame*>("dialogAlarmFrame")->isHidden();
    };
    // With no ProtocolType set, and with value 1, there is no notice; value 3 shows it.
    EXPECT_FALSE(noticeShown());
    ASSERT_TRUE(setUserSetting("Preferences/ProtocolType", "1"));
    EXPECT_FALSE(noticeShown());
    ASSERT_TRUE(setUserSetting("Preferences/ProtocolType", "3"));
    EXPECT_TRUE(noticeShown());

    // A renewal worker changes the subtitle; the fixture's self-enrolment worker gave "Self
    // enrollment".
    RenewalFeatures renewal(&m_manager);
    SelfEnrollment dialog(&renewal, &m_parent);
    EXPECT_EQ(dialog.findChild<QLabel*>("subtitleLabel")->text(), "Renewal");
}

TEST_F(SelfEnrollmentTest, TheProxyNoticeKeepsTheLogInAtItsSize)
{
    // Shown over the 800x600 window, as the main window shows it: the log-in keeps the height its
    // fields need, and the notice adds only its own below it.
    RenewalFeatures renewal(&m_manager);
    struct Heights
    {
        int login;
        int whole;
    };
    // The dialog is shown over the 800x600 parent, and processEvents lets the layout settle before
    // the heights are read.
    const auto shown = [this](Features* worker) {
        SelfEnrollment dialog(worker, &m_parent);
        dialog.show();
        QCoreApplication::processEvents();
        const auto* login = dialog.findChild<QFrame*>("dialogMainFrame");
        const auto* notice = dialog.findChild<QFrame*>("dialogAlarmFrame");
        EXPECT_EQ(dialog.size(), QSize(800, 600));
        // whole adds the notice's height only while the notice is visible, so without a proxy it
        // equals login.
        return Heights{login->height(), notice->isVisible() ? login->height() + notice->height() : login->height()};
    };
    // The same height rules are checked for both the enrolment worker and the renewal worker.
    for (Features* worker : std::initializer_list<Features*>{&m_worker, &renewal}) {
        ASSERT_TRUE(setUserSetting("Preferences/ProtocolType", "1"));
        const Heights plain = shown(worker);
        ASSERT_TRUE(setUserSetting("Preferences/ProtocolType", "3"));
        const Heights withProxy = shown(worker);
        // The log-in frame stays under 400 and keeps exactly its plain height with the notice
        // shown. The notice adds more than 0 and at most 45 to the total.
        EXPECT_LT(plain.login, 400);
        EXPECT_EQ(withProxy.login, plain.login);
        EXPECT_GT(withProxy.whole, plain.whole);
        EXPECT_LE(withProxy.whole, plain.whole + 45);
    }
}

namespace {

// Builds one row of personal data. hidden and docToSign decide in which mode, if any, the row
// shows.
DataRequestMessage personalField(const QString& title, const QString& value, bool hidden, bool docToSign)
{
    DataRequestMessage field;
    field.setTitle(title);
    field.setValue(value);
    field.setHidden(hidden);
    field.setIsDocToSign(docToSign);
    return field;
}

// One "title=value" string for each top-level item, in tree order; nested items are not read.
QStringList rows(const QDialog& dialog)
{
    const auto* tree = dialog.findChild<QTreeWidget*>("informationTreeWidget");
    QStringList texts;
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        texts << tree->topLevelItem(row)->text(0) + "=" + tree->topLevelItem(row)->text(1);
    }
    return texts;
}

// The text a tool tip shows, as a tool tip renders it.
QString shownToolTip(const QTreeWidgetItem* item, int column)
{
    const QString tip = item->toolTip(column);
    // Text that Qt takes as rich text is converted from HTML the way a tool tip renders it;
    // anything else is compared as it is.
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

} // namespace

// Enrolment mode (false) shows rows that are neither hidden nor documents to sign. Renewal mode
// (true) shows the documents to sign that are not hidden. "Secret term" is hidden, so it shows in
// neither mode.
TEST(ShowPersonalDataDialogTest, EachModeShowsItsVisibleFieldsInReplyOrder)
{
    PersonalData data;
    data.setFields({personalField("Name", "Maria", false, false), personalField("Key store", "HW", true, false),
                    personalField("Term", "I agree", false, true), personalField("Secret term", "x", true, true),
                    personalField("E-mail", "m@example.org", false, false)});
    QWidget parent;
    ShowPersonalDataDialog enrolment(&data, false, &parent);
    EXPECT_EQ(rows(enrolment), (QStringList{"Name=Maria", "E-mail=m@example.org"}));
    EXPECT_EQ(enrolment.findChild<QPushButton*>("okButton")->text(), "Confirm");

    ShowPersonalDataDialog renewal(&data, true, &parent);
    EXPECT_EQ(rows(renewal), QStringList{"Term=I agree"});
    EXPECT_EQ(renewal.findChild<QPushButton*>("okButton")->text(), "Sign");
    EXPECT_EQ(renewal.findChild<QLabel*>("dialogTitle")->text(), "Renewal Request");

    // In renewal mode, the Sign button accepts the dialog with result 1.
    QSignalSpy finished(&renewal, &QDialog::finished);
    renewal.findChild<QPushButton*>("okButton")->click();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().first().toInt(), 1);

    // Nothing to show still lets the user confirm.
    PersonalData empty;
    ShowPersonalDataDialog nothing(&empty, false, &parent);
    EXPECT_TRUE(rows(nothing).isEmpty());
    QSignalSpy confirmed(&nothing, &QDialog::finished);
    nothing.findChild<QPushButton*>("okButton")->click();
    EXPECT_EQ(confirmed.first().first().toInt(), 1);
}

// An OU row after the term that the order's hidden field before the term hides (it has no hidden
// mark of its own, and the term's rows give none) stays off the confirmation; one that shows itself
// is on it.
TEST(ShowPersonalDataDialogTest, AnOuRowAfterTheTermHiddenByTheOrderDoesNotShow)
{
    // The term travels base64-encoded inside docToSign, as a reply carries it. The statement wraps
    // the protocol's approval text.
    const QByteArray term = QByteArray("<name title=\"Name\">Maria</name><term>I agree</term>").toBase64();
    const QByteArray statement = "<statement>" + SoapProtocol::ApprovalStatement.toLatin1() + "</statement>";
    QWidget parent;
    // In the first run the OU has no hidden attribute; in the second it carries hidden="false".
    for (const QByteArray& ouHidden : {QByteArray(), QByteArray(" hidden=\"false\"")}) {
        SCOPED_TRACE(ouHidden.constData());
        // The client is built without a network; deliver hands it the reply body, and
        // personalDataReceived must fire exactly once.
        KeysteadTest::ReplyInjector<NetworkManager> client(QByteArray(), GetRequestDataKind, "10-1234-5678",
                                                           "https://x/", nullptr);
        QSignalSpy received(&client, &NetworkManager::personalDataReceived);
        client.deliver(
            "<e>" + statement +
            "<certificate><cn title=\"Name\" name=\"CN\" hidden=\"false\">TWFyaWE=</cn></certificate>"
            "<noncertificate><ks title=\"Key store\" name=\"ncaKeystore\" hidden=\"true\">"
            "SFdfS0VZU1RPUkU=</ks></noncertificate><docToSign>" +
            term + "</docToSign><ous><ou title=\"Unit\" name=\"OU\"" + ouHidden + ">U2FsZXM=</ou></ous></e>");
        ASSERT_EQ(received.size(), 1);
        PersonalData data = client.personalData();
        ShowPersonalDataDialog confirmation(&data, false, &parent);
        EXPECT_EQ(rows(confirmation),
                  ouHidden.isEmpty() ? QStringList{"Name=Maria"} : (QStringList{"Name=Maria", "Unit=Sales"}));
        ShowPersonalDataDialog term(&data, true, &parent);
        // In term mode the term's row has an empty title; its value is the term text.
        EXPECT_EQ(rows(term), (QStringList{"Name=Maria", "=I agree"}));
    }
}

// A 35-character title and a 65-character value get no tool tip. 36 and 66 characters do, and the
// tool tip shows the full text.
TEST(ShowPersonalDataDialogTest, LongTitlesAndValuesCarryThemselvesAsToolTips)
{
    PersonalData data;
    data.setFields({personalField(QString(35, 't'), QString(65, 'v'), false, false),
                    personalField(QString(36, 't'), QString(66, 'v'), false, false)});
    QWidget parent;
    ShowPersonalDataDialog dialog(&data, false, &parent);
    const auto* tree = dialog.findChild<QTreeWidget*>("informationTreeWidget");
    EXPECT_EQ(tree->topLevelItem(0)->toolTip(0), "");
    EXPECT_EQ(tree->topLevelItem(0)->toolTip(1), "");
    EXPECT_EQ(shownToolTip(tree->topLevelItem(1), 0), QString(36, 't'));
    EXPECT_EQ(shownToolTip(tree->topLevelItem(1), 1), QString(66, 'v'));

    QSignalSpy finished(&dialog, &QDialog::finished);
    // Cancel ends the dialog with 0.
    dialog.findChild<QPushButton*>("cancelButton")->click();
    EXPECT_EQ(finished.first().first().toInt(), 0);
}

// Titles and values are the server's texts: a right-to-left override, an isolate, a line or
// paragraph separator shows escaped, reordering or breaking nothing, in either mode; a zero-width
// character, a direction mark and a soft hyphen show as themselves, as an honest name holds them; a
// tool tip shows markup as the characters it is made of.
TEST(ShowPersonalDataDialogTest, TheServersTextsShowAsTheyAre)
{
    // Mohammad-Reza, with the zero-width non-joiner of its Persian spelling; a company whose number
    // right-to-left marks keep in its place; a German word with a soft hyphen.
    const QString persianName = QString::fromUtf8("\xD9\x85\xD8\xAD\xD9\x85\xD8\xAF\xE2\x80\x8C"
                                                  "\xD8\xB1\xD8\xB6\xD8\xA7");
    const QString company = QString::fromUtf8("\xD8\xB4\xD8\xB1\xD9\x83\xD8\xA9 \xE2\x80\x8F" "12\xE2\x80\x8F");
    const QString unit = QString::fromUtf8("Zertifizierungs\xC2\xADstelle");
    // The markup is 25 characters of tags and a space, plus 30 letters, 55 in all, which is above
    // the length at which a title gets a tool tip.
    const QString markup = "<b>Name</b><img src=\"x\"> " + QString(30, 'n');
    const QChar rightToLeftOverride(0x202E);
    const QChar lineSeparator(0x2028);
    const QChar paragraphSeparator(0x2029);
    const QChar zeroWidthSpace(0x200B);
    const QChar isolate(0x2066);
    PersonalData data;
    data.setFields({personalField(rightToLeftOverride + QString("emaN"), "Maria" + QString(lineSeparator) + "CN=Other", false,
                                  false),
                    personalField(markup, "a" + QString(zeroWidthSpace) + "b", false, false),
                    personalField("Term" + QString(paragraphSeparator), "I " + QString(isolate) + "agree", false,
                                  true),
                    personalField("Name", persianName, false, false), personalField("Company", company, false, false),
                    personalField("Unit", unit, false, false)});
    QWidget parent;
    ShowPersonalDataDialog enrolment(&data, false, &parent);
    // Overrides and separators appear as a backslash, a u and four hex digits. The zero-width
    // space, the Persian name, the marks in the company name and the soft hyphen stay as they are.
    EXPECT_EQ(rows(enrolment), (QStringList{"\\u202EemaN=Maria\\u2028CN=Other", markup + "=a" + zeroWidthSpace + "b",
                                            "Name=" + persianName, "Company=" + company, "Unit=" + unit}));
    const auto* tree = enrolment.findChild<QTreeWidget*>("informationTreeWidget");
    // Whether or not the tip is treated as rich text, what shows must be the tags' own characters.
    EXPECT_EQ(shownToolTip(tree->topLevelItem(1), 0), markup);
    ShowPersonalDataDialog renewal(&data, true, &parent);
    // Renewal shows only the term row, with the separator in the title and the isolate in the
    // value both escaped.
    EXPECT_EQ(rows(renewal), QStringList{"Term\\u2029=I \\u2066agree"});
}

// OK is enabled whenever the field is not empty, even if it holds only a space, and the password
// comes back with its blanks kept.
TEST(CertificatePasswordTest, AnyTextIsAcceptedAsTyped)
{
    QWidget parent;
    CertificatePassword dialog(&parent);
    auto* edit = dialog.findChild<QLineEdit*>("lineEdit");
    auto* ok = dialog.findChild<QPushButton*>("okButton");
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClick(edit, Qt::Key_Space);
    EXPECT_TRUE(ok->isEnabled());
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(edit, " p a s s ");
    QSignalSpy finished(&dialog, &QDialog::finished);
    ok->click();
    EXPECT_EQ(finished.first().first().toInt(), 1);
    EXPECT_EQ(dialog.getPassword(), " p a s s ");
}

namespace {

// The text of the dialog's balloon while it is shown, else "".
QString shownBalloon(QWidget& dialog)
{
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
        if (const auto* tip = dynamic_cast<QKSUBalloonTip*>(child)) {
            return tip->isVisible() ? tip->text() : QString();
        }
    }
    return QString();
}

// Fixture for the PKCS#12 folder dialog. The parent is shown, unlike in the log-in fixture, and
// m_dir gives each test its own folder.
class SelectFolderSTTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_installation.ok());
        m_parent.resize(800, 600);
        m_parent.show();
    }

    QLineEdit* field(SelectFolderST& dialog, const char* name) const { return dialog.findChild<QLineEdit*>(name); }
    QPushButton* button(SelectFolderST& dialog, const char* name) const
    {
        return dialog.findChild<QPushButton*>(name);
    }

    // Chooses the folder through the dialog's chooser.
    void choose(SelectFolderST& dialog, const QString& folder)
    {
        // The driver lives only for this call, so its answer is used by the chooser that the click
        // opens.
        ModalDriver driver;
        driver.answerWith(ModalDriver::chooseFile(folder, folder));
        button(dialog, "fileButton")->click();
    }

    TestInstallation m_installation;
    TempDir m_dir;
    QWidget m_parent;
};

} // namespace

// fileNameFor turns each character that is not allowed (separators, dots at the start, control
// characters, colons, blanks, overrides) into '_' and appends ".p12". For example, "../../"
// becomes six underscores. Letters of any script are kept.
TEST(SelectFolderSTNames, TheProposedNameHoldsNoFolderAndNoLeadingDot)
{
    const std::pair<QString, QString> rows[] = {
        {"Test Key:1", "Test_Key_1.p12"},
        {"", "_.p12"},
        {"../../etc/passwd", "______etc_passwd.p12"},
        {".hidden", "_hidden.p12"},
        {"Maria\nExemplo\t\x01", "Maria_Exemplo__.p12"},
        {QString::fromUtf8("Jos\u00e9 \u0645\u0631\u064a\u0645"), QString::fromUtf8("Jos\u00e9_\u0645\u0631\u064a\u0645.p12")},
        {QString::fromUtf8("a\u202eb"), "a_b.p12"},
    };
    for (const auto& [commonName, fileName] : rows) {
        EXPECT_EQ(SelectFolderST::fileNameFor(commonName), fileName) << commonName.toStdString();
    }
}

TEST_F(SelectFolderSTTest, ThePasswordIsCheckedAsItIsTyped)
{
    const QString lengthMessage = "Password must have length between\n4 and 18 characters.";
    struct Row
    {
        int length;
        bool accepted;
    };
    // A length of 4 to 18 is accepted; 3 and 19 are refused with the length message.
    for (const Row& row : {Row{3, false}, Row{4, true}, Row{18, true}, Row{19, false}}) {
        SCOPED_TRACE(row.length);
        SelectFolderST dialog("a.p12", true, &m_parent);
        dialog.show();
        // A folder is chosen first, so whether OK is enabled depends only on the passwords.
        choose(dialog, m_dir.path());
        const QString password(row.length, 'p');
        QTest::keyClicks(field(dialog, "newPassword"), password);
        EXPECT_EQ(shownBalloon(dialog), row.accepted ? QString() : lengthMessage);
        QTest::keyClicks(field(dialog, "confirmPassword"), password);
        EXPECT_EQ(button(dialog, "okButton")->isEnabled(), row.accepted);
    }

    // A confirmation that differs, while the password is still empty: both messages in one balloon.
    SelectFolderST dialog("a.p12", true, &m_parent);
    dialog.show();
    choose(dialog, m_dir.path());
    QTest::keyClicks(field(dialog, "confirmPassword"), "ab");
    // The mismatch check runs even while the password is empty, so both messages appear in one
    // balloon, the length message first.
    EXPECT_EQ(shownBalloon(dialog), lengthMessage + "\nPassword not equal to confirmed Password.");
    // Moving into the password field checks it at once.
    QApplication::setActiveWindow(&dialog);
    field(dialog, "newPassword")->setFocus();
    EXPECT_EQ(shownBalloon(dialog), lengthMessage);
    QTest::keyClicks(field(dialog, "newPassword"), "abcd");
    // The confirmation already held "ab", so typing "cd" makes it "abcd", which matches the
    // password.
    QTest::keyClicks(field(dialog, "confirmPassword"), "cd");
    EXPECT_TRUE(button(dialog, "okButton")->isEnabled());
    QSignalSpy finished(&dialog, &QDialog::finished);
    button(dialog, "okButton")->click();
    EXPECT_EQ(finished.first().first().toInt(), 1);
    EXPECT_EQ(dialog.getPassword(), "abcd");
}

TEST_F(SelectFolderSTTest, OnlyAWritableFolderWithoutTheFileIsTaken)
{
    const QString locked = m_dir.filePath("locked");
    const QString taken = m_dir.filePath("taken");
    const QString free = m_dir.filePath("free");
    for (const QString& folder : {locked, taken, free}) {
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    m_dir.writeFile("taken/Maria.p12", "the user's own file");

    SelectFolderST dialog("Maria.p12", true, &m_parent);
    // Superusers may write everywhere: the test says which folder is not writable.
    dialog.setFolderCheck([&](const QString& folder) { return QDir(folder) != QDir(locked); });
    dialog.show();
    QStringList boxes;
    {
        ModalDriver driver;
        // Records each box's text and rejects it, so the dialog carries on to the next answer.
        const auto box = [&boxes](QDialog& shown) {
            boxes << boxText(shown);
            shown.reject();
            return shown.result();
        };
        // The answers are used in order: choose locked, refusal box, choose taken, existing-file
        // box, choose free. After each refusal the chooser opens again.
        driver.answerWith(ModalDriver::chooseFile(locked, locked));
        driver.answerWith(box);
        driver.answerWith(ModalDriver::chooseFile(taken, taken));
        driver.answerWith(box);
        driver.answerWith(ModalDriver::chooseFile(free, free));
        button(dialog, "fileButton")->click();
        // All five answers were used up by the one click, so no prompt was left unanswered.
        EXPECT_EQ(driver.pendingAnswers(), 0);
    }
    EXPECT_EQ(boxes, (QStringList{"You don't have permissions to write in path\n'" + locked + "'",
                                  "The chosen folder already contains a file with the chosen name."}));
    // The file path is the folder, a slash and the proposed name; the folder path keeps its
    // trailing slash.
    EXPECT_EQ(dialog.getFilePath(), free + "/Maria.p12");
    EXPECT_EQ(dialog.getFolderPath(), free + "/");
    EXPECT_EQ(field(dialog, "fileEdit")->text(), free + "/Maria.p12");

    // Typing into the path undoes itself.
    QTest::keyClicks(field(dialog, "fileEdit"), "x");
    EXPECT_EQ(field(dialog, "fileEdit")->text(), free + "/Maria.p12");

    // A cancelled chooser after a good choice forgets it.
    QTest::keyClicks(field(dialog, "newPassword"), "secret");
    QTest::keyClicks(field(dialog, "confirmPassword"), "secret");
    EXPECT_TRUE(button(dialog, "okButton")->isEnabled());
    {
        ModalDriver driver;
        // No answer is queued before this click.
        button(dialog, "fileButton")->click();
    }
    // The cleared folder disables OK even though the passwords still match. The existing file in
    // taken is left unchanged.
    EXPECT_EQ(field(dialog, "fileEdit")->text(), "");
    EXPECT_EQ(dialog.getFolderPath(), "");
    EXPECT_FALSE(button(dialog, "okButton")->isEnabled());
    EXPECT_EQ(TempDir::readFile(taken + "/Maria.p12"), "the user's own file");
}

// The chooser opens where the user last chose a file or folder, never in the program's folder, and
// a folder chosen, taken or refused, is where the next chooser opens, in this dialog or the next.
TEST_F(SelectFolderSTTest, TheChooserOpensInTheLastFolderChosen)
{
    // lastUsedFolder is shared by every dialog, so it is saved here and restored before the
    // checks.
    const QString savedFolder = lastUsedFolder;
    const QString first = m_dir.filePath("first");
    const QString second = m_dir.filePath("second");
    for (const QString& folder : {first, second}) {
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    m_dir.writeFile("second/a.p12", "the user's own file");
    lastUsedFolder = first;

    QStringList openedIn;
    // Each answer records the folder the chooser opened in, then cancels if the choice is empty,
    // or otherwise chooses that folder.
    const auto look = [&openedIn](const QString& choice) {
        return [&openedIn, choice](QDialog& dialog) {
            const auto* chooser = qobject_cast<QFileDialog*>(&dialog);
            openedIn << (chooser != nullptr ? chooser->directory().absolutePath() : QStringLiteral("no chooser"));
            if (choice.isEmpty()) {
                dialog.reject();
                return dialog.result();
            }
            return ModalDriver::chooseFile(choice, choice)(dialog);
        };
    };
    // First dialog: the chooser opens in first, second is chosen and refused because a.p12 is
    // already there, and the chooser reopens in second and is cancelled. Second dialog: it opens
    // in second. That gives first, second, second.
    for (const QString& choice : {second, QString()}) {
        SelectFolderST dialog("a.p12", true, &m_parent);
        dialog.show();
        ModalDriver driver;
        driver.answerWith(look(choice));
        if (!choice.isEmpty()) {
            // The folder holds a file of that name: refused, and the chooser opens again.
            driver.answerWith([](QDialog& box) {
                box.reject();
                return box.result();
            });
            driver.answerWith(look(QString()));
        }
        button(dialog, "fileButton")->click();
        EXPECT_EQ(driver.pendingAnswers(), 0);
    }
    lastUsedFolder = savedFolder;
    EXPECT_EQ(openedIn, (QStringList{first, second, second}));
    EXPECT_FALSE(openedIn.contains(QCoreApplication::applicationDirPath()));
}

// With no password asked, OK is enabled at once. Accepting before choosing any folder leaves the
// folder path empty.
TEST_F(SelectFolderSTTest, WithoutAPasswordOnlyTheFolderIsAsked)
{
    SelectFolderST dialog("a.p12", false, &m_parent);
    dialog.show();
    EXPECT_FALSE(field(dialog, "newPassword")->isVisible());
    EXPECT_FALSE(field(dialog, "confirmPassword")->isVisible());
    EXPECT_TRUE(button(dialog, "okButton")->isEnabled());
    QSignalSpy finished(&dialog, &QDialog::finished);
    button(dialog, "okButton")->click();
    EXPECT_EQ(finished.first().first().toInt(), 1);
    EXPECT_EQ(dialog.getFolderPath(), "");
}
