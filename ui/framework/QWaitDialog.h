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
class QWaitDialog : public QBaseDialog
{
    Q_OBJECT

public:
    // A hidden wait dialog over `parent`, which owns it until it closes.
    static QWaitDialog* create(const QString& message, QWidget* parent, double parentOpacity);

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

private:
    QWaitDialog(const QString& message, QWidget* parent, double parentOpacity);
    ~QWaitDialog() override;

    void prepareStart();

    double m_parentOpacity = 1.0;
    bool m_closeRequested = false;
    QPointer<QWidget> m_dimmedParent;
    QWaitingCircle* m_circle = nullptr;
    std::unique_ptr<Ui::QWaitDialog> ui;
};
