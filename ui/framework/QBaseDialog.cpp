#include "ui/framework/QBaseDialog.h"

#include "foundation/Logger.h"
#include "foundation/TraceScope.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>

namespace {

constexpr int Category = ModeBasic;

} // namespace

QBaseDialog::QBaseDialog(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint)
{
    TRACE_SCOPE(Category);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocus(Qt::OtherFocusReason);
}

int QBaseDialog::exec()
{
    if (!m_endedBeforeRun) {
        // A run after an earlier one: the dialog is in use again.
        m_ended = false;
    }
    awaitPreparation();
    if (m_endedBeforeRun) {
        return result();
    }
    m_running = true;
    // A dialog with Qt::WA_DeleteOnClose (the wait dialog) is gone once QDialog::exec() returns.
    const QPointer<QBaseDialog> self(this);
    const int code = QDialog::exec();
    if (self) {
        m_running = false;
    }
    return code;
}

void QBaseDialog::done(int result)
{
    m_endedBeforeRun = m_endedBeforeRun || !m_running;
    m_ended = true;
    QDialog::done(result);
    quitPreparationWaits();
}

void QBaseDialog::beginPreparation()
{
    ++m_preparing;
}

void QBaseDialog::endPreparation()
{
    if (m_preparing > 0 && --m_preparing == 0) {
        quitPreparationWaits();
    }
}

void QBaseDialog::awaitPreparation() const
{
    if (m_preparing == 0 || m_ended) {
        return;
    }
    QEventLoop wait;
    m_preparationWaits.append(&wait);
    // Input is held, not lost: it reaches the window again once the loop ends.
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    m_preparationWaits.removeOne(&wait);
}

void QBaseDialog::quitPreparationWaits() const
{
    for (QEventLoop* wait : m_preparationWaits) {
        wait->quit();
    }
}

void QBaseDialog::paintEvent(QPaintEvent* /*event*/)
{
    TRACE_SCOPE(Category);
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 243));
    painter.drawRect(0, 0, width(), height());
}

void QBaseDialog::closeEvent(QCloseEvent* event)
{
    TRACE_SCOPE(Category);
    event->accept();
}

void QBaseDialog::showEvent(QShowEvent* event)
{
    TRACE_SCOPE(Category);
    QWidget* parent = parentWidget();
    if (parent != nullptr) {
        move(parent->geometry().topLeft());
        resize(parent->size());
    }
    QWidget::showEvent(event);
}
