// The self-enrolment and renewal pages of the main window, offscreen: each visit logs in to the
// order on the fake enrolment server, and what the order allows decides which flow starts, over
// the token module stand-in's demo tokens (reader 0 "Demo Token", reader 1 blank). The visits'
// threads are counted in /proc/self/task.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkConfigurationManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "StoreTestSupport.h"
#include "foundation/Configuration.h"
#include "tests/flows/FlowTestSupport.h"
#include "tests/support/FakeEnrolmentServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/StandInControl.h"
#include "tests/support/StartedTokenLayer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstallation.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/TokenRowsRead.h"
#include "token/SelfEnrollFeatures.h"
#include "token/TokenLayer.h"
#include "ui/EnrolmentVisit.h"
#include "ui/MainWindow.h"
#include "ui/enrolment/SelfEnrollment.h"
#include "ui/framework/QWaitDialog.h"

using namespace KeysteadTest;

namespace {

const QString TypedId = QStringLiteral("1012345678");
const QString AttributeId = QStringLiteral("2012345678");
const QString Imported = QStringLiteral("Your certificate chain was imported sucessfully");
// Long enough for key generation on a loaded machine (or under the sanitizers).
constexpr int FlowTimeoutMs = 180000;

// The refusals of the two pages.
const QString RenewalOrderText = QStringLiteral(
    "The request ID is for a renewal process. If you want to renew your certificate, please press the R button on "
    "the main screen of Tarnwick. If you have any questions, please contact your RA.");
const QString EnrolmentOrderText = QStringLiteral(
    "The request ID is not for a renewal process. If you want to issue a new certificate, please press the X button "
    "on the main screen of Tarnwick. If you have any questions, please contact your RA.");
const QString NotYetText = QStringLiteral(
    "Your request is not yet available to continue the process. If you have any questions please, contact your RA.");
const QString RevokedText =
    QStringLiteral("The order is revoked or rejected. If you have any questions please, contact your RA.");
const QString StateForbidsText = QStringLiteral("Your request is in a state that does not allow the process to "
                                                "continue. If you have any questions please, contact your RA.");
const QString InvalidStateText =
    QStringLiteral("Your request is in an invalid state. If you have any questions please, contact your RA.");
const QString NoDigitalIdText = QStringLiteral(
    "You don't have any Digital ID installed on computer. If you have any questions please, contact your RA.");
const QString AttributeIdText = QStringLiteral(
    "An error occured, please check your request ID. If you have any questions please, contact your RA.");
const QString NameTooLongText = QStringLiteral("The order's \"Name\" is longer than the 64 characters a certificate "
                                               "allows. If you have any questions please, contact your RA.");
const QString NameWithControlsText = QStringLiteral("The order's \"Name\" holds control characters, which no "
                                                    "certificate may carry. If you have any questions please, "
                                                    "contact your RA.");
// A name as the confirmation would show it with a right-to-left override: "Maria Exemplo" to the eye.
const QByteArray OverriddenName = "Maria \xE2\x80\xAEolpmexE";

QString threadNames()
{
    QStringList names;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        comm.open(QIODevice::ReadOnly);
        names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    return names.join(',');
}

// Threads of this process. A visit reads and frees a large reply on Qt's global thread pool, which
// keeps its threads for its expiry time (30 seconds) after their work: once the pool has nothing
// queued or running, those threads are ended first, so that only threads still at work, or kept by
// the program, are counted.
int threadCount()
{
    QThreadPool::globalInstance()->waitForDone(0);
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// Whether the process is back to at most `baseline` threads, with no work left on the global pool.
bool threadsBackTo(int baseline)
{
    return QThreadPool::globalInstance()->activeThreadCount() == 0 && threadCount() <= baseline;
}

using Fields = QList<QPair<QByteArray, QByteArray>>;

// The default order with these hidden order fields set (replaced where the order has them).
QByteArray orderWith(const Fields& fields, const QByteArray& extra = QByteArray())
{
    QByteArray data = FakeEnrolmentServer::defaultPersonalData();
    for (const auto& field : fields) {
        const QRegularExpression existing(QStringLiteral("(name=\"%1\"[^>]*>)[^<]*<").arg(QString::fromLatin1(field.first)));
        QString text = QString::fromLatin1(data);
        if (text.contains(existing)) {
            text.replace(existing, QStringLiteral("\\1") + QString::fromLatin1(field.second.toBase64()) + '<');
            data = text.toLatin1();
            continue;
        }
        data.replace("</noncertificate>", "<item title=\"" + field.first + "\" name=\"" + field.first +
                                              "\" type=\"text\" encoding=\"UTF8String\" hidden=\"true\">" +
                                              field.second.toBase64() + "</item></noncertificate>");
    }
    return data + extra;
}

class EnrolmentPagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_installation.ok());
        StandInControl::reset();
        ASSERT_TRUE(m_server.start());
        m_installation.writeConfiguration(
            QStringLiteral("[Menus]\nSelfEnrollMenu=on\nRenewalMenu=on\n[PREFIXES_CV]\n10_CERT=%1\n20_ACERT=%2\n")
                .arg(m_server.url("/enrol"), m_server.url("/attributes")) +
            RenewalPolicyLines);
        QString text;
        ASSERT_EQ(loadConfiguration(text), 0u) << text.toStdString();
        m_tokens = startedTokenLayer();
        ASSERT_TRUE(m_tokens);
        StandInControl::watchTheGuiThread();
        m_window = std::make_unique<MainWindow>(*m_tokens);
        m_window->setStatusLineInterval(3600000);
        m_window->show();
        // The rows are read once before anything is counted.
        ASSERT_TRUE(waitUntil([&] { return StandInControl::callCount("C_GetTokenInfo") > 0; }));
        warmUpNetwork();
        newScript();
    }

    void TearDown() override
    {
        m_script.reset();
        m_window.reset();
        StandInControl::expectNoCallOnTheGuiThread();
        m_tokens.reset();
        freeConfiguration();
        StandInControl::reset();
    }

    // Qt starts the threads of its network access (the host lookups' pool, the bearer and D-Bus
    // threads) at the first request and keeps them for the process: they are there before any
    // visit is counted.
    void warmUpNetwork()
    {
        QNetworkAccessManager access;
        const std::unique_ptr<QNetworkReply> reply(access.get(QNetworkRequest(QUrl(m_server.url("/warm-up")))));
        ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }, 30000));
        // The bearer thread loads its plugins, and a plugin D-Bus's thread, in its own time: once it
        // has ended an update of the network configurations, they are all there.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QNetworkConfigurationManager configurations;
        QSignalSpy updated(&configurations, &QNetworkConfigurationManager::updateCompleted);
        configurations.updateConfigurations();
        ASSERT_TRUE(updated.wait(30000));
        QT_WARNING_POP
    }

    // A script with no answers yet; the old one gives the modal loop back first.
    void newScript()
    {
        m_script.reset();
        m_script = std::make_unique<DialogScript>();
    }

    // The order log-in with this request ID and the order's password; with `leave`, the user
    // leaves the dialog once the server has the request, before it answers.
    void answerLogIn(const QString& typedId = TypedId, bool leave = false)
    {
        m_script->on("SelfEnrollment", [this, typedId, leave](QDialog& dialog) {
            dialog.show();
            QTest::keyClicks(dialog.findChild<QLineEdit*>("reqId"), typedId);
            QTest::keyClicks(dialog.findChild<QLineEdit*>("password"), OrderPassword);
            QSignalSpy finished(&dialog, &QDialog::finished);
            const int before = m_server.requests().size();
            dialog.findChild<QPushButton*>("okButton")->click();
            if (leave) {
                EXPECT_TRUE(waitUntil([&] { return m_server.requests().size() > before; }, 30000));
                dialog.reject();
                return 0;
            }
            EXPECT_TRUE(waitUntil([&] { return !finished.isEmpty(); }, 30000));
            return finished.isEmpty() ? 0 : finished.first().first().toInt();
        });
    }
    void confirmPersonalData()
    {
        m_script->on("ShowPersonalDataDialog", [](QDialog& dialog) {
            dialog.findChild<QPushButton*>("okButton")->click();
            return dialog.result();
        });
    }
    void chooseToken(CK_SLOT_ID slot)
    {
        m_script->on("QSelectTokenDialog", [this, slot](QDialog& dialog) {
            m_waitTextAtTokenChoice = m_window->currentWaitDialog() ? m_window->currentWaitDialog()->message()
                                                                     : QStringLiteral("(no wait)");
            auto* tokens = dialog.findChild<QComboBox*>("tokensComboBox");
            tokens->setCurrentIndex(tokens->findData(QVariant::fromValue<qulonglong>(slot)));
            dialog.findChild<QPushButton*>("okButton")->click();
            return dialog.result();
        });
    }
    void enterPin()
    {
        m_script->on("QLoginDialog", [](QDialog& dialog) {
            QTest::keyClicks(dialog.findChild<QLineEdit*>("PINEdit"), UserPin);
            dialog.findChild<QPushButton*>("okButton")->click();
            return dialog.result();
        });
    }
    void enterCertificatePassword()
    {
        m_script->on("CertificatePassword", [](QDialog& dialog) {
            QTest::keyClicks(dialog.findChild<QLineEdit*>("lineEdit"), PersonalisationPassword);
            dialog.findChild<QPushButton*>("okButton")->click();
            return dialog.result();
        });
    }
    // The order log-in and its data confirmed, the demo token chosen and logged in to.
    void answerUpToTheTokenLogIn()
    {
        answerLogIn();
        confirmPersonalData();
        chooseToken(0);
        enterPin();
    }
    // The token choice, noted and cancelled.
    void cancelTokenChoice()
    {
        m_script->on("QSelectTokenDialog", [this](QDialog& dialog) {
            m_waitTextAtTokenChoice = m_window->currentWaitDialog() ? m_window->currentWaitDialog()->message()
                                                                     : QStringLiteral("(no wait)");
            dialog.reject();
            return 0;
        });
    }

    // A click on the section button, as the user gives it; returns once the page has.
    void visit(const char* button)
    {
        QRadioButton* section = m_window->findChild<QRadioButton*>(QLatin1String(button));
        ASSERT_TRUE(section != nullptr && section->isVisible()) << button;
        section->click();
    }

    // The log has the visit, at the most detailed level, and none of the secrets typed in it.
    static void expectLoggedWithout(const LogCapture& log, const char* visit, const QStringList& secrets)
    {
        const QByteArray logged = log.text();
        EXPECT_TRUE(logged.contains(visit));
        for (const QString& secret : secrets) {
            EXPECT_FALSE(logged.contains(secret.toUtf8())) << secret.toStdString();
        }
    }

    bool onTokenPage() const
    {
        return m_window->findChild<QRadioButton*>("tokensRadioButton")->isChecked() &&
               m_window->findChild<QStackedWidget*>("mainStackedWidget")->currentIndex() == 0;
    }
    QString statusLine() const { return m_window->findChild<QLabel*>("mainStatusLabel")->text(); }
    // Whether the window has let every visit go: their threads have finished, and whatever their
    // workers said has reached the window.
    bool visitsEnded() const { return m_window->findChildren<EnrolmentVisit*>().isEmpty(); }
    // The actions the server received, the warm-up's aside.
    QStringList actions() const { return actionsOf(m_server).filter(QRegularExpression(QStringLiteral("."))); }

    TestInstallation m_installation;
    FakeEnrolmentServer m_server;
    std::unique_ptr<TokenLayer> m_tokens;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<DialogScript> m_script;
    QString m_waitTextAtTokenChoice;
};

struct PageRow
{
    const char* name;
    Fields fields;
    QStringList boxes;
    // The dialogs the visit ran, message boxes aside.
    QStringList seen;
    // A digital ID in the user's store.
    bool withDigitalId = false;
    QString typedId = TypedId;
};

class EnrolmentPageRowsTest : public EnrolmentPagesTest
{
protected:
    // Runs each row as one visit of the page, with the token choice (where a flow gets that far)
    // cancelled: what the user is told and shown, and that the visit leaves neither a thread nor a
    // wait dialog behind and the window on the token page.
    void runRows(const char* button, const std::vector<PageRow>& rows)
    {
        const int baseline = threadCount();
        for (const PageRow& row : rows) {
            SCOPED_TRACE(row.name);
            std::optional<storetest::StoreRoot> stores;
            if (row.withDigitalId) {
                stores.emplace();
                stores->putCertificate(false, "MY", "leaf", "renewal", "", 24, 2);
            }
            m_server.order().personalData = orderWith(row.fields);
            m_server.order().requestId = *SelfEnrollment::normalisedRequestId(row.typedId);
            newScript();
            answerLogIn(row.typedId);
            confirmPersonalData();
            cancelTokenChoice();
            // The software-store enrolment runs its wait for real, and its certificate password is
            // cancelled.
            m_script->on("QWaitDialog", [](QDialog& wait) { return wait.exec(); });
            const int before = actions().size();
            visit(button);

            EXPECT_EQ(m_script->boxes, row.boxes);
            EXPECT_EQ(m_script->seen, row.seen);
            EXPECT_EQ(actions().mid(before).size(), 1) << actions().join(' ').toStdString();
            EXPECT_TRUE(onTokenPage());
            EXPECT_TRUE(waitUntil([&] { return threadsBackTo(baseline); }, 30000))
                << threadNames().toStdString() << "; " << baseline << " before, "
                << QThreadPool::globalInstance()->activeThreadCount() << " at work in the pool";
            EXPECT_TRUE(waitUntil([&] { return m_window->currentWaitDialog() == nullptr; }));
        }
    }
};

} // namespace

// The self-enrolment page refuses what the order does not allow, and otherwise starts the flow
// of its key store: up to the token choice of the token enrolment, or the certificate password of
// the software-store enrolment.
TEST_F(EnrolmentPageRowsTest, SelfEnrolmentDecidesByTheOrder)
{
    const QStringList confirmed{"SelfEnrollment", "ShowPersonalDataDialog"};
    const QStringList toTheToken = confirmed + QStringList{"QSelectTokenDialog"};
    runRows("selfEnrollRadioButton",
            {
                {"a renewal order", {{"ncaIsRenewal", "1"}}, {RenewalOrderText}, {"SelfEnrollment"}},
                {"status 0", {{"ncaProductionstatus", "0"}}, {NotYetText}, confirmed},
                {"status 4", {{"ncaProductionstatus", "4"}}, {RevokedText}, confirmed},
                {"status 1 with the key pair on a token",
                 {{"ncaProductionstatus", "1"}, {"ncaKeyPairId", "modulus"}},
                 {StateForbidsText},
                 confirmed},
                {"status 1 on a token without a key pair", {{"ncaProductionstatus", "1"}}, {}, toTheToken},
                {"status 3 on a token", {{"ncaProductionstatus", "3"}}, {}, toTheToken},
                {"the software store with status 2",
                 {{"ncaKeystore", "SW_KEYSTORE"}},
                 {},
                 confirmed + QStringList{"QWaitDialog", "CertificatePassword"}},
                {"the software store with status 3",
                 {{"ncaKeystore", "SW_KEYSTORE"}, {"ncaProductionstatus", "3"}},
                 {InvalidStateText},
                 confirmed},
                {"the software store with status 1 and a key pair",
                 {{"ncaKeystore", "SW_KEYSTORE"}, {"ncaProductionstatus", "1"}, {"ncaKeyPairId", "modulus"}},
                 {InvalidStateText},
                 confirmed},
                {"a key store no enrolment serves", {{"ncaKeystore", "CLOUD_KEYSTORE"}}, {InvalidStateText}, confirmed},
                // Refused before the confirmation, and before any key pair is made.
                {"a name longer than a certificate allows", {{"CN", QByteArray(65, 'x')}}, {NameTooLongText},
                 {"SelfEnrollment"}},
                {"a name with a right-to-left override", {{"CN", OverriddenName}}, {NameWithControlsText},
                 {"SelfEnrollment"}},
                {"a name of 64 letters", {{"CN", QByteArray(64, 'x')}}, {}, toTheToken},
            });
}

// The renewal page refuses an enrolment order and what the order does not allow, and otherwise
// starts the renewal with the token choice or the digital-ID choice.
TEST_F(EnrolmentPageRowsTest, RenewalDecidesByTheOrder)
{
    const QStringList logIn{"SelfEnrollment"};
    const auto renewal = [](Fields more) {
        more.prepend({"ncaIsRenewal", "1"});
        return more;
    };
    runRows("renewalRadioButton",
            {
                {"an enrolment order", {}, {EnrolmentOrderText}, logIn},
                {"status 0", renewal({{"ncaProductionstatus", "0"}}), {NotYetText}, logIn},
                {"status 3", renewal({{"ncaProductionstatus", "3"}}), {NotYetText}, logIn},
                {"status 4", renewal({{"ncaProductionstatus", "4"}}), {RevokedText}, logIn},
                {"status 1 with the key pair on a token",
                 renewal({{"ncaProductionstatus", "1"}, {"ncaKeyPairId", "modulus"}}),
                 {StateForbidsText},
                 logIn},
                {"the software store with status 1",
                 renewal({{"ncaKeystore", "SW_KEYSTORE"}, {"ncaProductionstatus", "1"}}),
                 {InvalidStateText},
                 logIn},
                // The stores are counted behind a wait dialog.
                {"the software store without a digital ID",
                 renewal({{"ncaKeystore", "SW_KEYSTORE"}}),
                 {NoDigitalIdText},
                 {"SelfEnrollment", "QWaitDialog"}},
                {"the software store with a digital ID",
                 renewal({{"ncaKeystore", "SW_KEYSTORE"}}),
                 {},
                 {"SelfEnrollment", "QWaitDialog", "QSelectDigitalIDDialog"},
                 true},
                {"a key store no renewal serves", renewal({{"ncaKeystore", "CLOUD_KEYSTORE"}}), {InvalidStateText}, logIn},
                {"a token digital ID", renewal({}), {},
                 {"SelfEnrollment", "QSelectTokenDialog"}},
                {"an attribute-certificate order", renewal({}), {AttributeIdText}, logIn, false, AttributeId},
                {"a name longer than a certificate allows", renewal({{"CN", QByteArray(100000, 'x')}}),
                 {NameTooLongText}, logIn},
                {"a name with a right-to-left override", renewal({{"CN", OverriddenName}}), {NameWithControlsText},
                 logIn},
            });
}

// A request ID of the attribute-certificate service goes straight to the synchronisation, with
// its wait and no personal data to confirm: the demo token, the only one present, gets the
// attribute certificates.
TEST_F(EnrolmentPagesTest, TheSelfEnrolmentPageSynchronisesAttributeCertificates)
{
    QList<QByteArray> received;
    for (const char* name : {"ac-full.der", "ac-base.der", "ac-bare.der"}) {
        received.append(TempDir::readFile(QStringLiteral(KEYSTEAD_AC_FIXTURES "/") + name));
    }
    m_server.order().requestId = QStringLiteral("20-1234-5678");
    m_server.order().attributeCertificates = received;
    StandInControl::function<int (*)(CK_SLOT_ID)>("simp11_remove_token")(1);
    const int baseline = threadCount();
    answerLogIn(AttributeId);
    m_script->on("QLoginDialog", [this](QDialog& dialog) {
        m_waitTextAtTokenChoice = m_window->currentWaitDialog() ? m_window->currentWaitDialog()->message() : "";
        QTest::keyClicks(dialog.findChild<QLineEdit*>("PINEdit"), UserPin);
        dialog.findChild<QPushButton*>("okButton")->click();
        return dialog.result();
    });
    visit("selfEnrollRadioButton");
    EXPECT_TRUE(onTokenPage());
    ASSERT_TRUE(waitUntil([&] { return !m_script->boxes.isEmpty() && threadsBackTo(baseline); }, FlowTimeoutMs))
        << m_script->seen.join(' ').toStdString();

    EXPECT_EQ(m_script->seen, (QStringList{"SelfEnrollment", "QLoginDialog", "QWaitDialog"}));
    EXPECT_EQ(m_script->boxes, QStringList{"Synchronized 3 new certificates successfully"});
    EXPECT_EQ(actions(), QStringList{"ObterCertsAttr"});
    EXPECT_EQ(m_waitTextAtTokenChoice, "Syncronize with Corvane...");
    EXPECT_EQ(m_window->currentWaitDialog(), nullptr);
}

// From the self-enrolment page to the certificate on the demo token; the passwords the user typed
// are nowhere in the log.
TEST_F(EnrolmentPagesTest, TheSelfEnrolmentPageEnrolsOnTheDemoToken)
{
    LogCapture log;
    ASSERT_TRUE(log.ok());
    const int baseline = threadCount();
    answerUpToTheTokenLogIn();
    enterCertificatePassword();
    visit("selfEnrollRadioButton");
    EXPECT_TRUE(onTokenPage());
    ASSERT_TRUE(waitUntil([&] { return statusLine() == Imported && threadsBackTo(baseline); }, FlowTimeoutMs))
        << statusLine().toStdString() << " " << m_script->seen.join(' ').toStdString();

    EXPECT_EQ(m_script->boxes, QStringList{});
    EXPECT_EQ(actions(), (QStringList{"GetRequestData", "ValidateToken", "AssociateKeyPair", "ImportPKCS10"}));
    EXPECT_EQ(m_waitTextAtTokenChoice, "Connection with Corvane...");
    EXPECT_EQ(m_window->currentWaitDialog(), nullptr);
    // Nor are the holder's name and e-mail address: the pages log them by size and digest.
    expectLoggedWithout(log, "Open menu 'Corvane Self-Enrollment'",
                        {OrderPassword, PersonalisationPassword, "Maria Exemplo", "maria@example.org"});
    EXPECT_TRUE(log.text().contains("with CN =  \"13 bytes, SHA-256 ")) << log.text().right(2000).constData();
}

// A holder's name in Persian keeps the zero-width non-joiner of its spelling, and a company's
// number the right-to-left marks that keep it in its place: the confirmation shows both as they
// are, the enrolment goes on to the token, and the certificate the server issues for the request
// carries them.
TEST_F(EnrolmentPagesTest, APersianNameShowsAsItIsAndTheCertificateCarriesIt)
{
    const QString name = QString::fromUtf8("\xD9\x85\xD8\xAD\xD9\x85\xD8\xAF\xE2\x80\x8C"
                                           "\xD8\xB1\xD8\xB6\xD8\xA7");
    const QString company = QString::fromUtf8("\xD8\xB4\xD8\xB1\xDA\xA9\xD8\xAA \xE2\x80\x8F" "12\xE2\x80\x8F");
    m_server.order().personalData = orderWith({{"CN", name.toUtf8()}, {"O", company.toUtf8()}});
    const int baseline = threadCount();
    answerLogIn();
    QStringList confirmed;
    m_script->on("ShowPersonalDataDialog", [&confirmed](QDialog& dialog) {
        const auto* tree = dialog.findChild<QTreeWidget*>("informationTreeWidget");
        for (int row = 0; row < tree->topLevelItemCount(); ++row) {
            confirmed << tree->topLevelItem(row)->text(1);
        }
        dialog.findChild<QPushButton*>("okButton")->click();
        return dialog.result();
    });
    chooseToken(0);
    enterPin();
    enterCertificatePassword();
    visit("selfEnrollRadioButton");
    // Until the enrolment ends, or a message refuses it.
    ASSERT_TRUE(waitUntil(
        [&] { return (statusLine() == Imported && threadsBackTo(baseline)) || !m_script->boxes.isEmpty(); },
        FlowTimeoutMs))
        << statusLine().toStdString();
    EXPECT_EQ(statusLine(), Imported);

    EXPECT_TRUE(confirmed.contains(name)) << confirmed.join(' ').toStdString();
    EXPECT_TRUE(confirmed.contains(company)) << confirmed.join(' ').toStdString();
    EXPECT_EQ(m_script->boxes, QStringList{});
    const QSslCertificate issued(
        m_server.issue(requestOf(m_server, "ImportPKCS10").field(QStringLiteral("pkcs10")).toLatin1()), QSsl::Der);
    EXPECT_EQ(issued.subjectInfo(QSslCertificate::CommonName), QStringList{name});
    EXPECT_EQ(issued.subjectInfo(QSslCertificate::Organization), QStringList{company});
}

// From the renewal page to the renewed certificate on the demo token; neither the request
// password nor the new pass phrase is in the log.
TEST_F(EnrolmentPagesTest, TheRenewalPageRenewsTheDemoTokensDigitalId)
{
    const QByteArray term = "<name>Maria Exemplo</name><term>I ask for the renewal of my certificate.</term>";
    m_server.order().personalData =
        orderWith({{"ncaIsRenewal", "1"}}, "<docToSign>" + term.toBase64() + "</docToSign>");
    m_server.order().personalisationPassword = NewPassphrase;
    LogCapture log;
    ASSERT_TRUE(log.ok());
    const int baseline = threadCount();
    answerUpToTheTokenLogIn();
    answerTheRenewalsChoices(*m_script);
    visit("renewalRadioButton");
    EXPECT_TRUE(onTokenPage());
    ASSERT_TRUE(waitUntil(
        [&] { return actions().contains("ImportPKCS10") && visitsEnded() && threadsBackTo(baseline); },
        FlowTimeoutMs))
        << actions().join(' ').toStdString() << " " << m_script->seen.join(' ').toStdString();

    EXPECT_EQ(m_script->boxes, QStringList{});
    EXPECT_EQ(actions(), (QStringList{"GetRequestData", "DefinePasswordAndEmail", "GetRequestData",
                                      "ValidateSignatureTerm", "AssociateKeyPair", "ImportPKCS10"}));
    EXPECT_EQ(requestOf(m_server, "DefinePasswordAndEmail").decodedField("passphrase"), OrderPassword);
    EXPECT_EQ(statusLine(), Imported);
    EXPECT_EQ(m_window->currentWaitDialog(), nullptr);
    expectLoggedWithout(log, "Open menu 'Renewal Certificate'",
                        {OrderPassword, NewPassphrase, "Maria Exemplo", "maria@example.org", "Demo User",
                         "keystead Demo CA"});
}

// A failure of the renewal's worker, which the window shows, says, as every end of the renewal after
// the server took the new pass phrase does, that the pass phrase is the order's password now.
TEST_F(EnrolmentPagesTest, TheRenewalWorkersFailureSaysWhatTheOrdersPasswordIsNow)
{
    const QByteArray term = "<name>Maria Exemplo</name><term>I ask for the renewal of my certificate.</term>";
    m_server.order().personalData =
        orderWith({{"ncaIsRenewal", "1"}}, "<docToSign>" + term.toBase64() + "</docToSign>");
    const int baseline = threadCount();
    answerUpToTheTokenLogIn();
    answerTheRenewalsChoices(*m_script);
    StandInControl::inject("C_GenerateKeyPair", CKR_DEVICE_ERROR, 1);
    visit("renewalRadioButton");
    ASSERT_TRUE(
        waitUntil([&] { return !m_script->boxes.isEmpty() && visitsEnded() && threadsBackTo(baseline); },
                  FlowTimeoutMs))
        << actions().join(' ').toStdString() << " " << m_script->seen.join(' ').toStdString();

    EXPECT_EQ(m_script->boxes,
              QStringList{"The key pair has not been generated. Error: (0x30)\n\nThe password of "
                          "your request is now the pass phrase you have just chosen."});
    EXPECT_EQ(actions(), (QStringList{"GetRequestData", "DefinePasswordAndEmail", "GetRequestData",
                                      "ValidateSignatureTerm"}));
    EXPECT_EQ(m_window->currentWaitDialog(), nullptr);
}

// Answers the page cannot go on with say that the answer was not recognised, not that the request
// ID or the server's identity is wrong: an answer without personal data, a redirect, an answer cut
// short, an empty body.
TEST_F(EnrolmentPagesTest, AnswersThatAreNoOrderAreNotRecognised)
{
    const struct
    {
        const char* name;
        QString scenario;
        QByteArray personalData;
    } cases[] = {
        {"an answer without personal data", FakeEnrolmentServer::Good, QByteArray()},
        {"a redirect", FakeEnrolmentServer::Redirect302, FakeEnrolmentServer::defaultPersonalData()},
        {"an answer cut short", FakeEnrolmentServer::CutPersonalData, FakeEnrolmentServer::defaultPersonalData()},
        {"an empty body", FakeEnrolmentServer::EmptyBody, FakeEnrolmentServer::defaultPersonalData()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        newScript();
        m_server.useScenario(c.scenario);
        m_server.order().personalData = c.personalData;
        answerLogIn();
        visit("selfEnrollRadioButton");
        EXPECT_EQ(m_script->boxes, QStringList{"Unknown error. Reply isn't recognized."});
        EXPECT_EQ(m_script->seen, QStringList{"SelfEnrollment"});
        EXPECT_TRUE(onTokenPage());
    }
}

// A fault of the server's with a text of 100,000 letters and a right-to-left override reaches the
// box a few hundred characters long, the override shown as a code: the window lays it out at once,
// and the text cannot reorder the message around it.
TEST_F(EnrolmentPagesTest, AServersLongFaultReachesTheBoxShortAndInert)
{
    m_server.useScenario(FakeEnrolmentServer::FaultWithOverride);
    answerLogIn();
    visit("selfEnrollRadioButton");
    EXPECT_EQ(m_script->boxes,
              QStringList{"The server is not communicating. Maintenance \\u202E" + QString(282, 'F') + "..."});
    EXPECT_EQ(m_script->seen, QStringList{"SelfEnrollment"});
    EXPECT_TRUE(onTokenPage());
}

// The digital-ID choice of a renewal in the software store logs the certificates it lists and
// leaves out by size and digest, not by the names of their holders.
TEST_F(EnrolmentPagesTest, TheDigitalIdChoiceLogsNoHoldersName)
{
    storetest::StoreRoot stores;
    stores.putCertificate(false, "MY", "leaf", "renewal", "", 24, 2);
    stores.putKey("renewal", "", 24, "leaf.key", false);
    stores.putCertificate(false, "MY", "other");
    m_server.order().personalData = orderWith({{"ncaIsRenewal", "1"}, {"ncaKeystore", "SW_KEYSTORE"}});
    LogCapture log;
    ASSERT_TRUE(log.ok());
    answerLogIn();
    m_script->on("QWaitDialog", [](QDialog& wait) { return wait.exec(); });
    QStringList listed;
    m_script->on("QSelectDigitalIDDialog", [&listed](QDialog& dialog) {
        const auto* ids = dialog.findChild<QComboBox*>("digitalIDsComboBox");
        for (int i = 0; i < ids->count(); ++i) {
            listed << ids->itemText(i);
        }
        dialog.reject();
        return 0;
    });
    visit("renewalRadioButton");

    EXPECT_EQ(listed, QStringList{"Alice Store"});
    const QByteArray logged = log.text();
    EXPECT_TRUE(logged.contains("was added.")) << logged.right(3000).constData();
    EXPECT_TRUE(logged.contains("was not added: it has no key.")) << logged.right(3000).constData();
    for (const char* name : {"Alice Store", "Bob Store", "Maria Exemplo", "maria@example.org"}) {
        EXPECT_FALSE(logged.contains(name)) << name;
    }
}

// The user leaves the page while the server has not answered the log-in: the visit ends at once,
// its thread joined, and the window is back on the token page.
TEST_F(EnrolmentPagesTest, LeavingThePageMidRequestEndsTheVisit)
{
    m_server.useScenario(FakeEnrolmentServer::Silence);
    for (const char* page : {"selfEnrollRadioButton", "renewalRadioButton"}) {
        SCOPED_TRACE(page);
        newScript();
        const int baseline = threadCount();
        answerLogIn(TypedId, true);
        visit(page);
        // Joined already; the system may list a joined thread a moment longer.
        EXPECT_TRUE(waitUntil([&] { return threadsBackTo(baseline); })) << threadNames().toStdString();
        EXPECT_EQ(m_script->boxes, QStringList{});
        EXPECT_TRUE(onTokenPage());
        EXPECT_TRUE(waitUntil([&] { return m_window->currentWaitDialog() == nullptr; }));
    }
}

// The window closes while a started flow waits for the server: the flow and the visit's thread go
// with it, before the token layer.
TEST_F(EnrolmentPagesTest, ClosingTheWindowMidRequestEndsTheFlowAndItsThread)
{
    m_server.useScenario(QStringLiteral("ValidateToken"), FakeEnrolmentServer::Silence);
    const int withWindow = threadCount();
    answerLogIn();
    confirmPersonalData();
    chooseToken(0);
    visit("selfEnrollRadioButton");
    ASSERT_TRUE(waitUntil([&] { return actions().contains("ValidateToken"); }, 30000));
    EXPECT_GT(threadCount(), withWindow);

    m_script.reset();
    m_window->close();
    m_window.reset();
    // The window's own worker went too.
    EXPECT_TRUE(waitUntil([&] { return threadCount() <= withWindow - 1; }, 30000)) << threadCount();
}

// A visit that ends while its worker is inside a step (a slow card) returns at once: the step
// finishes on its own thread, and only then is the visit over.
TEST_F(EnrolmentPagesTest, AVisitEndedMidStepDoesNotWaitForTheStep)
{
    ASSERT_TRUE(settleWindow(*m_window));
    EnrolmentVisit visit(std::make_unique<SelfEnrollFeatures>(m_window->pkcsManager()));
    QSignalSpy ended(&visit, &EnrolmentVisit::ended);
    StandInControl::hold("C_GetTokenInfo");
    visit.worker()->setSlotID(0);
    ASSERT_TRUE(QMetaObject::invokeMethod(visit.worker(), "getValuesToken", Qt::QueuedConnection));
    ASSERT_TRUE(StandInControl::awaitHeld("C_GetTokenInfo"));
    visit.end();
    EXPECT_TRUE(visit.running());
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_TRUE(StandInControl::awaitHeld("C_GetTokenInfo"));
    StandInControl::release("C_GetTokenInfo");
    EXPECT_TRUE(waitUntil([&] { return !ended.isEmpty(); }, 30000));
    EXPECT_FALSE(visit.running());
    EXPECT_EQ(visit.worker(), nullptr);
}

// Ten visits, some refused and some with a flow that the user cancels, leave no thread behind.
TEST_F(EnrolmentPagesTest, TenVisitsLeaveNoThreadBehind)
{
    const auto visitOnce = [this](int round) {
        newScript();
        answerLogIn();
        confirmPersonalData();
        cancelTokenChoice();
        visit(round % 2 == 0 ? "selfEnrollRadioButton" : "renewalRadioButton");
    };
    visitOnce(0);
    ASSERT_TRUE(waitUntil([&] { return m_window->currentWaitDialog() == nullptr && visitsEnded(); }, 30000));
    const int baseline = threadCount();
    for (int round = 0; round < 10; ++round) {
        visitOnce(round);
    }
    EXPECT_TRUE(waitUntil([&] { return threadsBackTo(baseline); }, 30000)) << threadCount() << " " << baseline;
}
