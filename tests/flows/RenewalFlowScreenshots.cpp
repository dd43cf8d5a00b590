// Takes pictures of the renewal flow for reviewing it by eye, from the whole screen over the main
// window, as the flow runs against the fake enrolment server: an amendment renewal of the demo
// token's digital ID (the token's choice, the log-in, the digital ID, the new e-mail address, the
// new pass phrase, the wait while it is defined, the renewal term to confirm, the question that
// starts the issuing, the token asked for again after it was taken out), the choice of a digital ID
// of the user's store that also lies on a token and its refusal, and the end of a renewal whose
// token is not chosen again. Not a test: scripts/screenshots.sh runs it under Xvfb, in each
// language.
//
//   renewal_flow_screenshots OUTPUT_FOLDER en|ar|br|pt (or ltr|rtl for en|ar)

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTest>
#include <cstdio>
#include <memory>

#include "StoreTestSupport.h"
#include "app/KSU_Application.h"
#include "flows/Renewal.h"
#include "foundation/Configuration.h"
#include "tests/flows/FlowShared.h"
#include "tests/support/FakeEnrolmentServer.h"
#include "tests/support/ReviewProgram.h"
#include "tests/support/ScreenCapture.h"
#include "tests/support/StandInControl.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "token/QPKCSManager.h"
#include "token/RenewalFeatures.h"
#include "ui/EnrolmentVisit.h"
#include "ui/MainWindow.h"
#include "ui/framework/ModalRunner.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/QWaitDialog.h"

using namespace KeysteadTest;

namespace {

const QString OrderId = QStringLiteral("10-1234-5678");
// The document to sign as the server sends it: each element is a line of the term, under its title.
const QByteArray Term = "<name title=\"Name\">Maria Exemplo</name>"
                        "<email title=\"E-mail\">maria@example.org</email>"
                        "<term title=\"Term\">I ask for the renewal of my certificate.</term>"
                        "<date title=\"Date\">2026-12-14</date>";

void click(QDialog& dialog, const char* button)
{
    dialog.findChild<QPushButton*>(QLatin1String(button))->click();
}

void typeInto(QDialog& dialog, const char* field, const QString& typed)
{
    auto* edit = dialog.findChild<QLineEdit*>(QLatin1String(field));
    edit->setFocus();
    QTest::keyClicks(edit, typed);
}

// Runs the renewal's dialogs as a user would answer them, with a picture of each once it is filled
// in. Wait dialogs run for real.
class FlowCamera
{
public:
    FlowCamera(QString name, QPKCSManager* manager) : m_name(std::move(name)), m_manager(manager)
    {
        m_previous = ModalRunner::setHandler([this](QDialog& dialog) { return handle(dialog); });
    }
    ~FlowCamera() { ModalRunner::setHandler(m_previous); }
    FlowCamera(const FlowCamera&) = delete;
    FlowCamera& operator=(const FlowCamera&) = delete;

    // The token is taken out while the issuing question is open, and put back unless the second
    // choice is to be cancelled.
    bool takeTokenOut = false;
    bool putTokenBack = true;
    // The dialogs before the issuing question are taken only once.
    bool onlyFromTheQuestion = false;
    bool ok = true;

private:
    int handle(QDialog& dialog)
    {
        dialog.setAttribute(Qt::WA_QuitOnClose, false);
        const QString className = QString::fromLatin1(dialog.metaObject()->className());
        if (className == QLatin1String("QWaitDialog")) {
            return dialog.exec();
        }
        const QPointer<QDialog> shown(&dialog);
        dialog.show();
        settle(500);
        if (className == QLatin1String("QMessageDialog")) {
            return answerBox(dialog);
        }
        const int seen = ++m_seen[className];
        if (className == QLatin1String("QSelectTokenDialog")) {
            if (seen > 1 && !putTokenBack) {
                shoot("renewal-flow-token-again");
                dialog.reject();
                return 0;
            }
            shoot(seen > 1 ? "renewal-flow-token-again" : "renewal-flow-token");
            click(dialog, "okButton");
        } else if (className == QLatin1String("QLoginDialog")) {
            typeInto(dialog, "PINEdit", QStringLiteral("123456"));
            shoot(seen > 1 ? "renewal-flow-login-again" : "renewal-flow-login");
            click(dialog, "okButton");
        } else if (className == QLatin1String("QSelectDigitalIDDialog")) {
            auto* ids = dialog.findChild<QComboBox*>(QStringLiteral("digitalIDsComboBox"));
            waitUntil([&] { return ids->count() > 0; });
            ids->setCurrentIndex(qMax(0, ids->findText(QStringLiteral("Demo User"))));
            settle(200);
            shoot("renewal-flow-digital-id");
            click(dialog, "okButton");
        } else if (className == QLatin1String("QDefineEmail")) {
            typeInto(dialog, "newEmail", QStringLiteral("maria.nova@example.org"));
            shoot("renewal-flow-email");
            click(dialog, "okButton");
        } else if (className == QLatin1String("QDefinePassphrase")) {
            typeInto(dialog, "newPassword", QStringLiteral("Renew2026"));
            typeInto(dialog, "confirmPassword", QStringLiteral("Renew2026"));
            shoot("renewal-flow-passphrase");
            click(dialog, "okButton");
        } else if (className == QLatin1String("ShowPersonalDataDialog")) {
            shoot("renewal-flow-term");
            click(dialog, "okButton");
        } else {
            shoot("renewal-flow-" + className);
            dialog.reject();
        }
        if (shown && shown->isVisible()) {
            shown->hide();
        }
        return shown ? shown->result() : 0;
    }

    int answerBox(QDialog& box)
    {
        const QString text = boxText(box);
        if (text != QCoreApplication::translate("Renewal", "Start issuing process?") &&
            text != QLatin1String("Start issuing process?")) {
            shoot("renewal-flow-box-" + QString::number(++m_boxes));
            box.reject();
            return 0;
        }
        shoot("renewal-flow-start-issuing");
        m_asked = true;
        if (takeTokenOut) {
            QSignalSpy events(m_manager, &QPKCSManager::slotsChanged);
            StandInControl::function<int (*)(CK_SLOT_ID)>("simp11_remove_token")(0);
            waitUntil([&] { return !events.isEmpty(); }, 30000);
            if (putTokenBack) {
                StandInControl::function<int (*)(CK_SLOT_ID, const char*)>("simp11_insert_token")(
                    0, "Demo Token");
                waitUntil([&] { return events.size() > 1; }, 30000);
            }
            settle(500);
        }
        click(box, "okButton");
        return box.result();
    }

    void shoot(const QString& picture)
    {
        if (onlyFromTheQuestion && !m_asked) {
            return;
        }
        settle(300);
        ok = saveScreen(m_name.arg(picture)) && ok;
    }

    QString m_name;
    QPKCSManager* m_manager;
    QHash<QString, int> m_seen;
    int m_boxes = 0;
    bool m_asked = false;
    ModalRunner::Handler m_previous;
};

// One renewal as the renewal page starts it, until the flow has ended.
void runRenewal(MainWindow& window, const QString& keystore, int renewalKind, const QString& url)
{
    const QPointer<EnrolmentVisit> visit =
        window.startVisit(std::make_unique<RenewalFeatures>(window.pkcsManager()));
    Features* worker = visit->worker();
    handRenewalOrder(worker, OrderId, renewalKind);
    QPointer<Renewal> flow = new Renewal(window.pkcsManager(), worker, &window);
    visit->follow(flow);
    window.relayFlow(flow.data(), false);
    flow->setPassword(QStringLiteral("order-pw"));
    flow->setEmail(QStringLiteral("maria@example.org"));
    flow->setCertType(QStringLiteral("e-CPF A3"));
    flow->setKeystore(keystore);
    flow->setUrl(url);
    const bool onToken = keystore == QLatin1String("HW_KEYSTORE");
    if (onToken && !flow->selectToken()) {
        delete flow;
        return;
    }
    window.setCurrentWaitDialog(QWaitDialog::create(
        QCoreApplication::translate("MainWindow", "Connection with Corvane..."), &window, 1.0));
    onToken ? flow->ShowDigitalIdsA3() : flow->ShowDigitalIdsA1();
    waitUntil([&] { return flow.isNull() && visit.isNull(); }, 180000);
    settle(300);
}

// The demo token's certificate in the user's store, with a key of the store's own, beside a digital
// ID that lies only in the store.
bool fillStore(const storetest::StoreRoot& stores)
{
    stores.putCertificate(false, "MY", "leaf", "renewal", "", 24, 2);
    stores.putKey("renewal", "", 24, "leaf.key", false);
    const QByteArray der =
        QSslCertificate(TempDir::readFile(QFileInfo(qEnvironmentVariable("SOFTHSM2_CONF")).absolutePath() +
                                          QStringLiteral("/demo-user.pem")))
            .toDer();
    if (der.isEmpty()) {
        return false;
    }
    const std::string base =
        stores.storeFolder(false, "MY") + '/' +
        QCryptographicHash::hash(der, QCryptographicHash::Sha1).toHex().toUpper().toStdString();
    storetest::writeFile(base + ".cer", der.toStdString());
    storetest::writeFile(base + ".ini",
                         "[KeyProvInfo]\nContainerName=on-token\nProviderName=\nProviderType=24\n"
                         "Flags=1\nKeySpec=2\n");
    stores.putKey("on-token", "", 24, "leaf.key", false);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    KSU_Application application(argc, argv);
    ReviewProgram program(application, argc, argv);
    if (!program.argumentsRead()) {
        return ReviewProgram::UsageExit;
    }
    const QString name = program.pictureName();

    FakeEnrolmentServer server;
    if (!server.start()) {
        std::fprintf(stderr, "the enrolment server could not be started\n");
        return 1;
    }
    server.order().personalData =
        FakeEnrolmentServer::defaultPersonalData() + "<docToSign>" + Term.toBase64() + "</docToSign>";
    server.order().password = QStringLiteral("order-pw");
    server.order().personalisationPassword = QStringLiteral("Renew2026");
    if (!program.prepare(
            QStringLiteral("[Menus]\nRenewalMenu=on\n[PREFIXES_CV]\n10_CERT=") +
            server.url(QStringLiteral("/enrol")) +
            QStringLiteral("\n[Renewal]\nPolicyDigest=9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822"
                           "CD15D6C15B0F00A08\nPolicyURL=\"https://policy.example.org/docs/"
                           "PA_AD_RB_v2_1.der\"\n"))) {
        return 1;
    }
    StandInControl::reset();
    if (!program.startTokens()) {
        return 1;
    }
    MainWindow window(program.tokens());
    window.show();
    settle(1500);
    bool ok = true;
    const QString url = server.url(QStringLiteral("/enrol"));

    // The wait while the new pass phrase is defined: taken when its request reaches the server.
    QObject::connect(&server, &FakeEnrolmentServer::requestReceived, [&] {
        if (server.requests().size() == 1) {
            ok = saveScreen(name.arg(QStringLiteral("renewal-flow-defining-passphrase"))) && ok;
        }
    });
    {
        FlowCamera camera(name, window.pkcsManager());
        camera.takeTokenOut = true;
        runRenewal(window, QStringLiteral("HW_KEYSTORE"), 2, url);
        ok = camera.ok && ok;
    }
    QObject::disconnect(&server, &FakeEnrolmentServer::requestReceived, nullptr, nullptr);
    {
        // The token taken out and not chosen again: the renewal has to start over.
        server.order().password = QStringLiteral("order-pw");
        FlowCamera camera(name.arg(QStringLiteral("%1-start-over")), window.pkcsManager());
        camera.takeTokenOut = true;
        camera.putTokenBack = false;
        camera.onlyFromTheQuestion = true;
        runRenewal(window, QStringLiteral("HW_KEYSTORE"), 2, url);
        ok = camera.ok && ok;
        StandInControl::function<int (*)(CK_SLOT_ID, const char*)>("simp11_insert_token")(0, "Demo Token");
        settle(1500);
    }
    {
        storetest::StoreRoot stores;
        if (!fillStore(stores)) {
            return 1;
        }
        // Known as a token's once the token layer has read the token again.
        waitUntil([&] { return !window.pkcsManager()->cachedCertificates().isEmpty(); }, 30000);
        server.order().password = QStringLiteral("order-pw");
        FlowCamera camera(name.arg(QStringLiteral("%1-store")), window.pkcsManager());
        runRenewal(window, QStringLiteral("SW_KEYSTORE"), 1, url);
        ok = camera.ok && ok;
    }
    return ok ? 0 : 1;
}
