#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

#include "ui/framework/ModalRunner.h"

class QDialog;

namespace KeysteadTest {

// What a modal dialog looked like when the program ran it. The message-box fields stay empty for
// other dialogs.
struct CapturedDialog
{
    QString className;
    QString title;
    QString text;
    QString informativeText;
    int icon = 0;          // QMessageBox::Icon
    int textFormat = -1;   // Qt::TextFormat of the main text
    QStringList buttons;   // button texts without '&' mnemonics
    QString defaultButton; // text of the default button, if any
    bool hasParent = false;
    bool onGuiThread = false;
    QString answer; // the button clicked, or empty when the dialog was dismissed
};

// Takes the place of the modal loop while it lives: each dialog the program runs is recorded and
// answered with the next queued answer, or dismissed (rejected without a button) when none is left.
// Answers never start an event loop, so tests stay deterministic. GUI thread only.
class ModalDriver
{
public:
    using Answer = std::function<int(QDialog&)>;

    ModalDriver();
    ~ModalDriver();

    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    // Clicks the button with this text (mnemonics ignored); a missing button fails the test.
    void clickButton(const QString& text);
    // Ends the dialog with "rejected", as closing its window would.
    void dismiss();
    // Leaves a wait dialog to the operation that closes it: runs the event loop until the dialog is
    // gone, for a bounded time; one that stays fails the test.
    void awaitClose();
    // Anything else: fill in fields, then end the dialog; returns what exec() would return.
    void answerWith(Answer answer);

    // The answer of a user who picks `name` (a file or folder, relative to `folder` or absolute) in
    // a file chooser opened on `folder`, agreeing to replace a file that is there.
    static Answer chooseFile(const QString& folder, const QString& name);
    // Runs the event loop until a wait dialog's operation has closed it, for a bounded time: one that
    // deletes itself is then gone, one its window keeps is closed. False when it stayed open.
    static bool waitClosed(QDialog& wait, int timeoutMs = 60000);

    const QList<CapturedDialog>& captured() const { return m_captured; }
    int pendingAnswers() const { return static_cast<int>(m_answers.size()); }

private:
    int handle(QDialog& dialog);

    std::deque<Answer> m_answers;
    QList<CapturedDialog> m_captured;
    ModalRunner::Handler m_previous;
};

} // namespace KeysteadTest
