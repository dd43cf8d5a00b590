#pragma once

#include <QString>
#include <QStringList>

#include "tests/support/FakeEnrolmentServer.h"
#include "ui/framework/ModalRunner.h"

class MainWindow;
class QDialog;
class QTreeWidgetItem;

namespace KeysteadTest {

// The demo as the README walks through it, step by step, in the main window over the demo tokens
// and the fake enrolment server's demo orders: each step clicks what the user clicks and answers
// every dialog as the README says. A step returns an empty text when it ended as the README says
// it ends, else what went otherwise. While the walk lives it answers the program's modal dialogs;
// the window's status line must stay (MainWindow::setStatusLineInterval) for the steps to read it.
// GUI thread only.
class DemoWalk
{
public:
    // The digital ID that the token enrolment issues, named after the order's holder.
    static const QString Holder;
    // What the user types: the demo token's PIN, the certificate password of an enrolment, the
    // renewal pass phrase and the password of a PKCS#12 file.
    static const QString Pin;
    static const QString CertificatePassword;
    static const QString RenewalPassphrase;
    static const QString FilePassword;

    explicit DemoWalk(MainWindow& window);
    ~DemoWalk();
    DemoWalk(const DemoWalk&) = delete;
    DemoWalk& operator=(const DemoWalk&) = delete;

    // 1. Self enrollment with the token order: the certificate on the demo token.
    QString enrolOntoTheToken();
    // 2. Tokens, List Token Objects, the enrolled certificate, Register in Windows, Yes.
    QString registerTheEnrolledCertificate();
    // 3. The Digital IDs section; its row of the holder on `token` ("" for the software store).
    QString openDigitalIds();
    QTreeWidgetItem* digitalIdRow(const QString& token) const;
    // Show Digital ID Details on that row: the certificate viewer opens.
    QString showDigitalId(const QString& token);
    // 4. Renewal with the renewal order: the enrolled digital ID chosen, a pass phrase, Sign; the new
    // certificate on the token.
    QString renewTheEnrolledCertificate();
    // The digital ID the renewal chooses instead of the holder's (a user's mistake).
    void renewWith(const QString& label) { m_toRenew = label; }
    // 5. Self enrollment with the software-store order; the offered PKCS#12 file saved in `folder`.
    QString enrolIntoTheStore(const QString& folder);
    // 6. Export Digital ID on the store's row, to a PKCS#12 file in `folder`.
    QString exportTheStoreDigitalId(const QString& folder);
    // 7. Delete Digital ID on the token's row, Yes.
    QString deleteTheTokenDigitalId();

    // The texts of the message boxes and the classes of the other dialogs, in the order they came.
    const QStringList& boxes() const { return m_boxes; }
    const QStringList& dialogs() const { return m_dialogs; }
    QString statusLine() const;

    // The file name the enrolment and the export give the holder's PKCS#12 file.
    static QString fileName();
    // The demo installation's configuration.ini (scripts/demo-installation) with `url` as the
    // enrolment server's address, and a signature policy for the renewal's term.
    static QString demoConfiguration(const QString& url);

private:
    int answer(QDialog& dialog);
    int answerLogIn(QDialog& dialog);
    void clickSection(const char* button);
    void command(int id);
    // Waits for the status line (cleared before the step began) to show `expected`; a box the
    // README does not expect since the step's first section click ends the wait.
    QString waitForStatus(const QString& expected, int timeoutMs);
    QString selectDigitalId(const QString& token);

    MainWindow& m_window;
    ModalRunner::Handler m_previous;
    FakeEnrolmentServer::Order m_order;
    QString m_folder;
    QString m_toRenew = Holder;
    QStringList m_boxes;
    int m_stepBoxes = 0;
    QStringList m_dialogs;
};

} // namespace KeysteadTest
