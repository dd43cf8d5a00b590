#include "ui/framework/QBaseDialog.h"

#include "foundation/Logger.h"
#include "foundation/TraceScope.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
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
    focusWhereTheUserStarts();
}

void QBaseDialog::focusWhereTheUserStarts()
{
    // A dialog that gave the focus to a field of its own keeps it there.
    const QWidget* focused = focusWidget();
    if (focused != nullptr && focused != this) {
        return;
    }
    // Otherwise the keys go to its default button, or, while that cannot be pressed, to the first
    // field or choice the Tab key reaches. Never to another button: a focused button becomes the
    // default, and Enter would then press it.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->isDefault() && button->isEnabled() && button->isVisibleTo(this)) {
            button->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    for (QWidget* next = nextInFocusChain(); next != this; next = next->nextInFocusChain()) {
        if ((next->focusPolicy() & Qt::TabFocus) != 0 && next->isEnabled() && next->isVisibleTo(this) &&
            qobject_cast<QPushButton*>(next) == nullptr) {
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}
