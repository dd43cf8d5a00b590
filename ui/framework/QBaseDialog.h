#pragma once

#include <QDialog>
#include <QVector>

class QEventLoop;

// Every dialog of the program is a frameless overlay lying exactly over its parent window, with a
// nearly opaque white veil; the visible box is a frame that the dialog's own form centres in it.
class QBaseDialog : public QDialog
{
    Q_OBJECT

public:
    explicit QBaseDialog(QWidget* parent);

    // First waits, unseen, for what the dialog reads before it can be shown (awaitPreparation()).
    // Then the result at once, without showing anything, when the dialog already ended before it
    // was run: a read that failed, or a slot event of its token that came first. Otherwise
    // QDialog::exec().
    int exec() override;
    void done(int result) override;

    // A dialog whose content comes from a read off the GUI thread is being prepared from the
    // read's start to the end of its result's handling. awaitPreparation() runs the event loop,
    // holding back the user's input, until no read is left or the dialog has ended: the window
    // goes on painting while a slow token answers, and nothing can be clicked that the read is
    // about to change. exec(), ModalRunner and getters that answer from a read call it.
    void beginPreparation();
    void endPreparation();
    bool isPreparing() const { return m_preparing > 0; }
    void awaitPreparation() const;
    // Whether done() ended the dialog (until it is run again): its reads' results are then of no
    // more use.
    bool hasEnded() const { return m_ended; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // A close leaves the result as it was and emits no rejected(): closing from outside (a slot
    // event, the end of a worker command) is not the user's "Cancel".
    void closeEvent(QCloseEvent* event) override;
    // Covers the parent again at every show, so a parent moved or resized in between stays covered,
    // and opens with the keyboard focus where the user starts (focusWhereTheUserStarts).
    void showEvent(QShowEvent* event) override;

private:
    // Unless the dialog put the focus on one of its widgets: its default button, or the first widget
    // the Tab key reaches while that button cannot be pressed.
    void focusWhereTheUserStarts();
    void quitPreparationWaits() const;

    bool m_running = false;
    bool m_endedBeforeRun = false;
    bool m_ended = false;
    int m_preparing = 0;
    // The loops of awaitPreparation() in progress, innermost last.
    mutable QVector<QEventLoop*> m_preparationWaits;
};
