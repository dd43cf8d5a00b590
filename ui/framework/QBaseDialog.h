#pragma once

#include "ui/framework/DialogBackdrop.h"
#include "ui/framework/DialogVeils.h"

#include <QDialog>
#include <QVector>

class QEventLoop;

// Every dialog of the program is a frameless overlay lying exactly over its parent window, with a
// nearly opaque white veil; the visible box is a frame that the dialog's own form centres in it.
// The dialog's own window paints the veil where the screen shows translucent windows; elsewhere it
// is cut to its box and the veil is painted inside the windows beneath (DialogBackdrop,
// DialogVeils).
class QBaseDialog : public QDialog
{
    Q_OBJECT

public:
    explicit QBaseDialog(QWidget* parent);
    ~QBaseDialog() override;

    // First waits, unseen, for what the dialog reads before it can be shown (awaitPreparation()).
    // Then the result at once, without showing anything, when the dialog already ended before it
    // was run: a read that failed, or a slot event of its token that came first. Otherwise
    // QDialog::exec().
    int exec() override;
    void done(int result) override;
    // Before a show, widens the boxes that their content needs wider (ContentWidening).
    void setVisible(bool visible) override;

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
    // A dialog kept to be run again starts as one never run: an end that came before its last run
    // (a driver's reject, a close from outside) does not end the next one.
    void runAfresh();

    void paintEvent(QPaintEvent* event) override;
    // A close leaves the result as it was and emits no rejected(): closing from outside (a slot
    // event, the end of a worker command) is not the user's "Cancel".
    void closeEvent(QCloseEvent* event) override;
    // Covers the parent again at every show, so a parent moved or resized in between stays covered,
    // and opens with the keyboard focus where the user starts (focusWhereTheUserStarts).
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // A window manager may report a frameless window's place wrongly (openbox, at times, 0,0 for a
    // dialog it shows over the window); Qt then maps the dialog's points to the wrong places on the
    // screen, and a combo box's list or a tooltip opens far from its widget. The dialog is placed
    // over its window again, which sets Qt's record right; a few times per show at most, so that a
    // window manager that keeps moving it does not keep it busy.
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Children shown, hidden, moved or resized change what a dialog cut to its content shows; a
    // child's layout asking for room may need the box wider.
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window the dialog lies over: its parent's window, or, when that is a dialog lying over a
    // window itself, the window that dialog covers. A frameless dialog's window is placed by the
    // program, and the window manager need not report where it put it (under openbox Qt reads 0,0
    // for it), whereas the window beneath, which it frames, is reported.
    QWidget* coveredWindow() const;
    // Without translucent windows, veils what a translucent window would: the covered window and
    // the boxes of the dialogs already shown over it, each by a veil inside its window.
    void layVeils();

    // Unless the dialog put the focus on one of its widgets: its default button, or the first widget
    // the Tab key reaches while that button cannot be pressed.
    void focusWhereTheUserStarts();
    void quitPreparationWaits() const;

    // Decided once, before the window is made.
    DialogBackdrop m_backdrop;
    // Without translucent windows, the veils this dialog lays while it is shown (layVeils).
    DialogVeils m_veils;
    // The corrections of the dialog's place left for this show (moveEvent).
    int m_replacesLeft = 0;
    bool m_running = false;
    bool m_endedBeforeRun = false;
    bool m_ended = false;
    int m_preparing = 0;
    // The loops of awaitPreparation() in progress, innermost last.
    mutable QVector<QEventLoop*> m_preparationWaits;
};
