// Takes pictures of the self-enrolment and renewal pages for reviewing them by eye: each page's
// order log-in over the main window, the confirmation of the order's data, a refusal of an order
// the page does not serve, and the flows the pages start (the token choice, the wait of the token
// enrolment while the server is asked about the token, the renewal's log-in to the token and its
// digital-ID choice).
// Not a test: scripts/screenshots.sh runs it under Xvfb, in each language.
//
//   pages_screenshots OUTPUT_FOLDER en|ar|br|pt (or ltr|rtl for en|ar)

#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <memory>

#include "app/KSU_Application.h"
#include "foundation/Configuration.h"
#include "tests/support/FakeEnrolmentServer.h"
#include "tests/support/ReviewProgram.h"
#include "tests/support/ScreenCapture.h"
#include "token/TokenLayer.h"
#include "ui/MainWindow.h"
#include "ui/framework/ModalRunner.h"

using namespace KeysteadTest;

namespace {

// The order's personal data with its renewal mark set.
QByteArray orderMarked(bool renewal)
{
    QByteArray data = FakeEnrolmentServer::defaultPersonalData();
    if (renewal) {
        const QByteArray field = "name=\"ncaIsRenewal\" type=\"text\" encoding=\"UTF8String\" hidden=\"true\">";
        data.replace(field + QByteArray("0").toBase64(), field + QByteArray("1").toBase64());
    }
    return data;
}

// Answers the page's dialogs as a user would, each one pictured first under "<prefix>-<what>".
class PageShooter
{
public:
    explicit PageShooter(QString name) : m_name(std::move(name))
    {
        m_previous = ModalRunner::setHandler([this](QDialog& dialog) { return answer(dialog); });
    }
    ~PageShooter() { ModalRunner::setHandler(m_previous); }
    PageShooter(const PageShooter&) = delete;
    PageShooter& operator=(const PageShooter&) = delete;

    void setPrefix(const QString& prefix) { m_prefix = prefix; }
    bool ok() const { return m_ok; }

    bool picture(const QString& what)
    {
        m_ok = saveScreen(m_name.arg(m_prefix + QLatin1Char('-') + what)) && m_ok;
        return m_ok;
    }

private:
    int answer(QDialog& dialog)
    {
        dialog.setAttribute(Qt::WA_QuitOnClose, false);
        const QString className = QString::fromLatin1(dialog.metaObject()->className());
        if (className == QLatin1String("QWaitDialog")) {
            return dialog.exec();
        }
        dialog.show();
        settle(400);
        if (className == QLatin1String("SelfEnrollment")) {
            QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("reqId")), QStringLiteral("1012345678"));
            QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("password")), QStringLiteral("order-pw"));
            settle(300);
            picture(QStringLiteral("login"));
            QSignalSpy finished(&dialog, &QDialog::finished);
            dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            QElapsedTimer waited;
            waited.start();
            while (finished.isEmpty() && waited.elapsed() < 30000) {
                QTest::qWait(20);
            }
            return finished.isEmpty() ? 0 : finished.first().first().toInt();
        }
        if (className == QLatin1String("QSelectTokenDialog")) {
            auto* tokens = dialog.findChild<QComboBox*>(QStringLiteral("tokensComboBox"));
            tokens->setCurrentIndex(qMax(0, tokens->findData(QVariant::fromValue<qulonglong>(0))));
            settle(200);
            picture(QStringLiteral("token-choice"));
            dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            return dialog.result();
        }
        if (className == QLatin1String("QLoginDialog")) {
            QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("PINEdit")), QStringLiteral("123456"));
            settle(200);
            picture(QStringLiteral("token-log-in"));
            dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            return dialog.result();
        }
        if (className == QLatin1String("ShowPersonalDataDialog")) {
            picture(QStringLiteral("personal-data"));
            dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            return dialog.result();
        }
        // A box, or the renewal's digital-ID choice, whose cancel ends the renewal there.
        picture(className == QLatin1String("QMessageDialog") ? QStringLiteral("refused")
                                                             : QStringLiteral("digital-id-choice"));
        dialog.reject();
        return 0;
    }

    QString m_name;
    QString m_prefix;
    bool m_ok = true;
    ModalRunner::Handler m_previous;
};

void clickSection(MainWindow& window, const char* button)
{
    window.findChild<QRadioButton*>(QLatin1String(button))->click();
}

} // namespace

int main(int argc, char** argv)
{
    KSU_Application application(argc, argv);
    ReviewProgram program(application, argc, argv);
    if (!program.argumentsRead()) {
        return ReviewProgram::UsageExit;
    }

    FakeEnrolmentServer server;
    // The token enrolment's wait stays up: the server never answers about the token.
    server.useScenario(QStringLiteral("ValidateToken"), FakeEnrolmentServer::Silence);
    if (!server.start()) {
        std::fprintf(stderr, "the enrolment server could not be started\n");
        return 1;
    }
    if (!program.prepare(
            QStringLiteral("[Menus]\nSelfEnrollMenu=on\nRenewalMenu=on\n[PREFIXES_CV]\n10_CERT=") +
            server.url() + QLatin1Char('\n'))) {
        return 1;
    }
    if (!program.startTokens()) {
        return 1;
    }
    PageShooter shooter(program.picture(QStringLiteral("pages-%1")));
    {
        MainWindow window(program.tokens());
        window.show();
        settle(1500);
        shooter.setPrefix(QStringLiteral("self-enrolment"));
        clickSection(window, "selfEnrollRadioButton");
        settle(800);
        shooter.picture(QStringLiteral("flow-waiting"));
        // The window takes the waiting flow and the visit's thread with it.
    }
    {
        MainWindow window(program.tokens());
        window.show();
        settle(1500);
        shooter.setPrefix(QStringLiteral("self-enrolment-renewal-order"));
        server.order().personalData = orderMarked(true);
        clickSection(window, "selfEnrollRadioButton");

        shooter.setPrefix(QStringLiteral("renewal-enrolment-order"));
        server.order().personalData = orderMarked(false);
        clickSection(window, "renewalRadioButton");

        shooter.setPrefix(QStringLiteral("renewal"));
        server.order().personalData = orderMarked(true);
        clickSection(window, "renewalRadioButton");
        settle(300);
    }
    return shooter.ok() ? 0 : 1;
}
