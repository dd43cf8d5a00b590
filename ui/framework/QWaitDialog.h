#pragma once

#include "ui/framework/QBaseDialog.h"

#include <QPointer>
#include <memory>

namespace Ui {
class QWaitDialog;
}
class QWaitingCircle;

// The overlay with a message and a spinner shown while a token operation or a network exchange
// runs. Built hidden before the operation starts, then run with startExec() (modal) or startShow();
// the operation's end closes it from outside with close(). A closed wait dialog deletes itself, so
// it is made only by create() and its destructor is private: it can be neither a local object nor
// deleted by hand, and a caller holds it in a QPointer.
//
// A window that waits often (every listing of a page) keeps one wait dialog for it instead: borrow()
// hands out its window's kept dialog, which a close only hides, and the holder gives it back with
// release(). Each new dialog is a new window whose image is new memory, touched page by page at its
// first paint; the kept one paints into memory it already has.
class QWaitDialog : public QBaseDialog
{
    Q_OBJECT

public:
    // A hidden wait dialog over `parent`, which owns it until it closes.
    static QWaitDialog* create(const QString& message, QWidget* parent, double parentOpacity);
    // The wait dialog that `parent` keeps, hidden, with this message, for the caller alone until it
    // calls release(). While another caller holds it (a wait inside a wait), or without a parent, a
    // dialog of create()'s that goes when closed. The parent's opacity stays.
    static QWaitDialog* borrow(const QString& message, QWidget* parent);
    // Closes the dialog if it is still open and gives it back to its window: the caller is done
    // with it and must not touch it again.
    void release();

    // 0 when closed from outside; returns at once when the close came before the start.
    int startExec();
    void startShow();

    QString message() const;
    QWaitingCircle* spinner() const { return m_circle; }

public slots:
    void setMessage(const QString& waitMessage);
    void setMessageWithoutAppend(const QString& waitMessage);

protected:
    // Neither Escape nor Enter may end the wait: only the operation's end does.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWaitDialog(const QString& message, QWidget* parent, double parentOpacity);
    ~QWaitDialog() override;

    void prepareStart();
    void restoreParentOpacity();

    double m_parentOpacity = 1.0;
    bool m_closeRequested = false;
    // Kept by its window between waits (borrow()), and whether a caller has it now.
    bool m_kept = false;
    bool m_lent = false;
    QPointer<QWidget> m_dimmedParent;
    QWaitingCircle* m_circle = nullptr;
    std::unique_ptr<Ui::QWaitDialog> ui;
};
