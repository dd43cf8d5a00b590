/*
 * Drives the main window through the README's demo steps and answers every modal dialog the steps
 * raise. The constructor routes all modal dialogs through answer() and the destructor puts the
 * previous handler back. Each step stores the order and folder the dialogs will need, clicks a
 * section or menu command, and then waits for the status line. Message box texts go to m_boxes and
 * other dialogs' class names to m_dialogs. m_stepBoxes marks where the current step's boxes begin,
 * so the wait judges only boxes from its own step.
 */
#include "tests/ui/DemoWalk.h"

#include <algorithm>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <p11-kit/pkcs11.h>

#include "tests/flows/FlowTestSupport.h"
#include "tests/support/WaitUntil.h"
#include "ui/EnrolmentVisit.h"
#include "ui/MainWindow.h"
#include "ui/enrolment/SelectFolderST.h"
#include "ui/framework/QWaitDialog.h"
#include "ui/framework/WidgetHelpers.h"

namespace KeysteadTest {

const QString DemoWalk::Holder = QStringLiteral("Maria Exemplo");
const QString DemoWalk::Pin = QStringLiteral("123456");
const QString DemoWalk::CertificatePassword = QStringLiteral("demo cert pw");
const QString DemoWalk::RenewalPassphrase = QStringLiteral("Renew2026");
const QString DemoWalk::FilePassword = QStringLiteral("demo p12 pw");

namespace {

// Long enough for a key pair made on a loaded machine.
constexpr int FlowTimeoutMs = 180000;

// The program's text as the window shows it, in its language.
QString shown(const char* context, const char* text)
{
    // The translation is looked up so that comparisons use the same language as the window shows.
    return QCoreApplication::translate(context, text);
}

QString imported()
{
    // The source text must equal the program's own string character for character; otherwise
    // translate returns it unchanged, and in any other language it never matches the status line.
    return shown("Features", "Your certificate chain was imported sucessfully");
}

QString exported()
{
    // Expected as a box after both the store enrolment and the export, and waitForStatus does not
    // count it as unexpected.
    return shown("Features", "Digital ID '%1' was exported successfully.").arg(DemoWalk::fileName());
}

// The questions the README answers with Yes (their texts up to the first placeholder); any other
// box is closed.
QStringList questions()
{
    QStringList starts;
    for (const QString& question :
         {shown("MainWindow", "The certificate '%1' will be registered in Windows.\n\nDo you really want to "
                              "register the certificate in Windows?"),
          shown("DigitalIdFileOffer", "Would you like to save your certificate on a P12 File?"),
          shown("MainWindow", "Are you sure you want to delete the digital ID from the token:\nIssued to: "
                              "%1\nIssued By: %2\nExpiration Date: %3")}) {
        // Keeps the text before the first "%1", or the whole text when it has none. For the delete
        // question that is "Are you sure you want to delete the digital ID from the token:\nIssued
        // to: ", so the prefix matches whatever holder, issuer and date fill it.
        starts << question.section(QStringLiteral("%1"), 0, 0);
    }
    return starts;
}

bool isQuestion(const QString& box)
{
    // The list is rebuilt on each call from the current translations.
    const QStringList starts = questions();
    return std::any_of(starts.begin(), starts.end(),
                       [&](const QString& start) { return box.startsWith(start); });
}

QString boxTextOf(QDialog& box)
{
    // A dialog without a "message" text edit gives an empty text, which is recorded as such and
    // never counts as a question.
    const auto* message = box.findChild<QTextEdit*>(QStringLiteral("message"));
    return message != nullptr ? message->toPlainText() : QString();
}

void clickOk(QDialog& dialog)
{
    dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
}

void type(QDialog& dialog, const char* field, const QString& text)
{
    // QTest::keyClicks sends one key event per character, so the edit's signals fire as they would
    // for typing, unlike setText.
    QTest::keyClicks(dialog.findChild<QLineEdit*>(QLatin1String(field)), text);
}

FakeEnrolmentServer::Order demoOrder(int index)
{
    // The steps use index 0 for the token enrolment, 1 for the renewal and 2 for the
    // software-store enrolment.
    return FakeEnrolmentServer::demoOrders().at(index).order;
}

} // namespace

DemoWalk::DemoWalk(MainWindow& window) : m_window(window)
{
    // setHandler returns the handler it replaces. Keeping it lets the destructor restore it, so
    // walks nested in time unwind in reverse order.
    m_previous = ModalRunner::setHandler([this](QDialog& dialog) { return answer(dialog); });
}

DemoWalk::~DemoWalk()
{
    ModalRunner::setHandler(m_previous);
}

QString DemoWalk::fileName()
{
    return SelectFolderST::fileNameFor(Holder);
}

QString DemoWalk::demoConfiguration(const QString& url)
{
    // KEYSTEAD_SOURCE_DIR is pasted in at compile time, and the result is empty when the file
    // cannot be read.
    QFile file(QStringLiteral(KEYSTEAD_SOURCE_DIR "/scripts/demo-installation/configuration.ini"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QString text = QString::fromUtf8(file.readAll());
    // MultilineOption makes ^ and $ match at each line, so only the 10_CERT line is replaced, and
    // it becomes 10_CERT="<url>" with the quotes.
    const QRegularExpression address(QStringLiteral("^10_CERT=.*$"), QRegularExpression::MultilineOption);
    text.replace(address, QStringLiteral("10_CERT=\"%1\"").arg(url));
    // The newline keeps the appended lines off the file's last line when the file lacks a trailing
    // newline.
    return text + QLatin1Char('\n') + RenewalPolicyLines;
}

QString DemoWalk::statusLine() const
{
    return m_window.findChild<QLabel*>(QStringLiteral("mainStatusLabel"))->text();
}

void DemoWalk::clickSection(const char* button)
{
    // Clearing the status line first means a message left by an earlier step cannot end this
    // step's wait. The token enrolment and the renewal both end with the imported text.
    m_stepBoxes = m_boxes.size();
    m_window.findChild<QLabel*>(QStringLiteral("mainStatusLabel"))->clear();
    m_window.findChild<QRadioButton*>(QLatin1String(button))->click();
}

void DemoWalk::command(int id)
{
    auto* menu = m_window.findChild<QListWidget*>(QStringLiteral("menuListWidget"));
    // A missing command is recorded in m_dialogs, so it shows up in the failure text of the wait
    // that follows.
    QListWidgetItem* item = findListItemById(menu, static_cast<unsigned>(id));
    if (item == nullptr) {
        m_dialogs << QStringLiteral("(no command %1)").arg(id);
        return;
    }
    m_window.findChild<QLabel*>(QStringLiteral("mainStatusLabel"))->clear();
    // The click lands on the item's visual centre through the viewport, as a user's would, so the
    // list's own click handling runs.
    QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, menu->visualItemRect(item).center());
}

QString DemoWalk::waitForStatus(const QString& expected, int timeoutMs)
{
    // A box that the README does not expect ends the step: the flow has ended with its message.
    const auto unexpectedBox = [&] {
        for (const QString& box : m_boxes.mid(m_stepBoxes)) {
            if (box != exported() && !isQuestion(box)) {
                return true;
            }
        }
        return false;
    };
    // Succeeds only if the status matches while no wait dialog is open. A box this step did not
    // expect also stops the wait early, but then it counts as failure.
    const bool shown = waitUntil(
                           [&] {
                               return (statusLine() == expected && m_window.currentWaitDialog() == nullptr) ||
                                      unexpectedBox();
                           },
                           timeoutMs) &&
                       !unexpectedBox();
    // Whatever a flow's worker still had queued for the window: the visits end once their flows
    // are gone and their threads have finished, and what the workers sent before is delivered then.
    const auto visitRunning = [this] {
        const QList<EnrolmentVisit*> visits = m_window.findChildren<EnrolmentVisit*>();
        return std::any_of(visits.begin(), visits.end(), [](const EnrolmentVisit* visit) { return visit->running(); });
    };
    // The queued events are delivered only after every visit stops running. This keeps a worker's
    // late messages from landing in the next step.
    const bool visitsEnded = waitUntil([&] { return !visitRunning(); }, timeoutMs);
    QCoreApplication::sendPostedEvents();
    // The status line matched in time, but a visit was still running when the second wait gave up.
    if (shown && !visitsEnded) {
        return QStringLiteral("the status line says \"%1\", but the flow still runs").arg(statusLine());
    }
    if (shown) {
        return {};
    }
    // The failure text carries every box and dialog so far, not just this step's, so the whole
    // walk can be read.
    return QStringLiteral("the status line says \"%1\", not \"%2\"; boxes: %3; dialogs: %4")
        .arg(statusLine(), expected, m_boxes.join(QStringLiteral(" | ")), m_dialogs.join(' '));
}

QString DemoWalk::enrolOntoTheToken()
{
    // The order must be set before the click, because the log-in dialog reads m_order while the
    // click is still being handled.
    m_order = demoOrder(0);
    clickSection("selfEnrollRadioButton");
    return waitForStatus(imported(), FlowTimeoutMs);
}

QString DemoWalk::registerTheEnrolledCertificate()
{
    clickSection("tokensRadioButton");
    command(0); // List Token Objects
    auto* objects = m_window.findChild<QTreeWidget*>(QStringLiteral("objectsTreeWidget"));
    QTreeWidgetItem* enrolled = nullptr;
    // Rows match on column 1 equal to the holder and a UserRole equal to CKO_CERTIFICATE, so a key
    // object with the same label is passed over. A timeout leaves enrolled null, which the next
    // check reports.
    waitUntil([&] {
        const QList<QTreeWidgetItem*> rows = objects->findItems(Holder, Qt::MatchExactly, 1);
        for (QTreeWidgetItem* row : rows) {
            if (row->data(1, Qt::UserRole).toUInt() == CKO_CERTIFICATE) {
                enrolled = row;
                return true;
            }
        }
        return false;
    });
    if (enrolled == nullptr) {
        return QStringLiteral("the token lists no certificate of %1").arg(Holder);
    }
    // Register acts on the current item, so the certificate row is selected first.
    objects->setCurrentItem(enrolled);
    command(26); // Register in Windows
    return waitForStatus(
        shown("MainWindow", "The certificate '%1' was registered in Windows successfully.").arg(Holder),
        30000);
}

QString DemoWalk::openDigitalIds()
{
    clickSection("digitalIDsRadioButton");
    auto* list = m_window.findChild<QTreeWidget*>(QStringLiteral("digitalIDsTreeWidget"));
    // Any listed row is enough here; which row appears is checked by digitalIdRow.
    return waitUntil([&] { return list->topLevelItemCount() > 0; })
               ? QString()
               : QStringLiteral("no digital ID is listed");
}

QTreeWidgetItem* DemoWalk::digitalIdRow(const QString& token) const
{
    auto* list = m_window.findChild<QTreeWidget*>(QStringLiteral("digitalIDsTreeWidget"));
    for (int index = 0; index < list->topLevelItemCount(); ++index) {
        QTreeWidgetItem* row = list->topLevelItem(index);
        // Column 0 holds the holder and column 4 the token. The software store's row has an empty
        // token text.
        if (row->text(0) == Holder && row->text(4) == token) {
            return row;
        }
    }
    return nullptr;
}

QString DemoWalk::selectDigitalId(const QString& token)
{
    QTreeWidgetItem* row = digitalIdRow(token);
    if (row == nullptr) {
        return QStringLiteral("no digital ID of %1 on \"%2\"").arg(Holder, token);
    }
    row->treeWidget()->setCurrentItem(row);
    return {};
}

QString DemoWalk::showDigitalId(const QString& token)
{
    const QString problem = selectDigitalId(token);
    if (!problem.isEmpty()) {
        return problem;
    }
    // The count is read again right after the click, so the viewer must have been answered within
    // command().
    const int before = m_dialogs.count(QStringLiteral("QViewCertificateDialog"));
    command(10); // Show Digital ID Details
    return m_dialogs.count(QStringLiteral("QViewCertificateDialog")) > before
               ? QString()
               : QStringLiteral("no certificate viewer; dialogs: %1").arg(m_dialogs.join(' '));
}

QString DemoWalk::renewTheEnrolledCertificate()
{
    m_order = demoOrder(1);
    clickSection("renewalRadioButton");
    return waitForStatus(imported(), FlowTimeoutMs);
}

QString DemoWalk::enrolIntoTheStore(const QString& folder)
{
    m_order = demoOrder(2);
    m_folder = folder;
    // Only boxes from this point on are searched for the exported text, so an earlier export's box
    // cannot satisfy this step.
    const int before = m_boxes.size();
    clickSection("selfEnrollRadioButton");
    const QString problem = waitForStatus(
        shown("Features", "The process finished successfully. Your certificate is in your personal store."),
        FlowTimeoutMs);
    if (!problem.isEmpty()) {
        return problem;
    }
    const QString saved = exported();
    return m_boxes.mid(before).contains(saved)
               ? QString()
               : QStringLiteral("no \"%1\"; boxes: %2").arg(saved, m_boxes.join(" | "));
}

QString DemoWalk::exportTheStoreDigitalId(const QString& folder)
{
    QString problem = openDigitalIds();
    if (problem.isEmpty()) {
        // The empty token text selects the software store's row.
        problem = selectDigitalId(QString());
    }
    if (!problem.isEmpty()) {
        return problem;
    }
    // Set before the command, because the file chooser answered during it reads m_folder.
    m_folder = folder;
    const QString saved = exported();
    const int before = m_boxes.size();
    command(14); // Export Digital ID
    return waitUntil([&] { return m_boxes.mid(before).contains(saved); }, 60000)
               ? QString()
               : QStringLiteral("no \"%1\"; boxes: %2").arg(saved, m_boxes.join(" | "));
}

QString DemoWalk::deleteTheTokenDigitalId()
{
    QString problem = openDigitalIds();
    if (problem.isEmpty()) {
        problem = selectDigitalId(QStringLiteral("Demo Token"));
    }
    if (!problem.isEmpty()) {
        return problem;
    }
    command(12); // Delete Digital ID
    return waitForStatus(shown("Features", "The Digital ID was deleted successfully from the token."), 60000);
}

int DemoWalk::answerLogIn(QDialog& dialog)
{
    dialog.show();
    type(dialog, "reqId", m_order.requestId);
    type(dialog, "password", m_order.password);
    // The spy exists before OK is clicked, so a finished signal emitted by the click itself is
    // caught. On timeout 0 is returned.
    QSignalSpy finished(&dialog, &QDialog::finished);
    clickOk(dialog);
    waitUntil([&] { return !finished.isEmpty(); }, 30000);
    return finished.isEmpty() ? 0 : finished.first().first().toInt();
}

int DemoWalk::answer(QDialog& dialog)
{
    // Without this, closing a dialog that is the last visible window could quit the application.
    dialog.setAttribute(Qt::WA_QuitOnClose, false);
    const QString className = QString::fromLatin1(dialog.metaObject()->className());
    if (className == QLatin1String("QMessageDialog")) {
        const QString text = boxTextOf(dialog);
        m_boxes << text;
        if (isQuestion(text)) {
            clickOk(dialog);
            return dialog.result();
        }
        // Any box that is not a question is closed, and the step's wait then treats it as
        // unexpected unless it is the exported text.
        dialog.reject();
        return dialog.result();
    }
    m_dialogs << className;
    if (className == QLatin1String("QWaitDialog")) {
        // The wait dialog keeps running until the work behind it closes it.
        return dialog.exec();
    }
    if (className == QLatin1String("SelfEnrollment")) {
        return answerLogIn(dialog);
    }
    if (className == QLatin1String("QSelectTokenDialog")) {
        auto* tokens = dialog.findChild<QComboBox*>(QStringLiteral("tokensComboBox"));
        tokens->setCurrentIndex(tokens->findText(QStringLiteral("Demo Token")));
    } else if (className == QLatin1String("QLoginDialog")) {
        type(dialog, "PINEdit", Pin);
    } else if (className == QLatin1String("CertificatePassword")) {
        type(dialog, "lineEdit", CertificatePassword);
    } else if (className == QLatin1String("QSelectDigitalIDDialog")) {
        auto* ids = dialog.findChild<QComboBox*>(QStringLiteral("digitalIDsComboBox"));
        // The combo box may be filled after it opens, so the walk waits for m_toRenew to appear.
        // m_toRenew is the holder unless renewWith changed it.
        waitUntil([&] { return ids->findText(m_toRenew) >= 0; });
        ids->setCurrentIndex(ids->findText(m_toRenew));
    } else if (className == QLatin1String("QDefinePassphrase")) {
        type(dialog, "newPassword", RenewalPassphrase);
        type(dialog, "confirmPassword", RenewalPassphrase);
    } else if (className == QLatin1String("SelectFolderST")) {
        dialog.show();
        dialog.findChild<QPushButton*>(QStringLiteral("fileButton"))->click();
        type(dialog, "newPassword", FilePassword);
        type(dialog, "confirmPassword", FilePassword);
    } else if (className == QLatin1String("QFileDialog")) {
        auto& chooser = static_cast<QFileDialog&>(dialog);
        chooser.setDirectory(m_folder);
        // Both the directory and the selection get the folder path, and accept then takes the
        // chosen name as the Choose button would.
        chooser.selectFile(m_folder);
        // QFileDialog::accept takes the chosen name, as the Choose button does.
        static_cast<QDialog&>(chooser).accept();
        return chooser.result();
    } else if (className != QLatin1String("ShowPersonalDataDialog") &&
               className != QLatin1String("RootCertificateQuestion")) {
        // The certificate viewer and anything the README does not name: closed. The personal data
        // and the question before the demo's root joins the trusted roots: confirmed.
        dialog.reject();
        return dialog.result();
    }
    // Reached by the branches that filled in fields or picked an entry, and by the two dialogs the
    // README confirms; each is accepted through its own OK button.
    clickOk(dialog);
    return dialog.result();
}

} // namespace KeysteadTest
