#pragma once

#include <QDialog>

// Every dialog of the program is a frameless overlay lying exactly over its parent window, with a
// nearly opaque white veil; the visible box is a frame that the dialog's own form centres in it.
class QBaseDialog : public QDialog
{
    Q_OBJECT

public:
    explicit QBaseDialog(QWidget* parent);

    // The result at once, without showing anything, when the dialog already ended before it was
    // run: a read that failed while it was being built, or a slot event of its token that came
    // first. Otherwise QDialog::exec().
    int exec() override;
    void done(int result) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // A close leaves the result as it was and emits no rejected(): closing from outside (a slot
    // event, the end of a worker command) is not the user's "Cancel".
    void closeEvent(QCloseEvent* event) override;
    // Covers the parent again at every show, so a parent moved or resized in between stays covered.
    void showEvent(QShowEvent* event) override;

private:
    bool m_running = false;
    bool m_endedBeforeRun = false;
};
