#include "ui/framework/QBaseDialog.h"

#include "foundation/Logger.h"
#include "foundation/TraceScope.h"
#include "ui/framework/ContentWidening.h"

#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMoveEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>

namespace {

constexpr int Category = ModeBasic;

// How often a dialog is placed over its window again after the window system moved it elsewhere,
// per show.
constexpr int MaxReplacesPerShow = 3;

} // namespace

QBaseDialog::QBaseDialog(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint), m_backdrop(*this)
{
    TRACE_SCOPE(Category);
    setFocus(Qt::OtherFocusReason);
}

QBaseDialog::~QBaseDialog() = default;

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

void QBaseDialog::runAfresh()
{
    m_endedBeforeRun = false;
    m_ended = false;
}

void QBaseDialog::setVisible(bool visible)
{
    if (visible) {
        // The style sheet gives the buttons their padding and least width.
        ensurePolished();
        ContentWidening::widen(*this);
    }
    QDialog::setVisible(visible);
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
    m_backdrop.paint(painter);
}

void QBaseDialog::closeEvent(QCloseEvent* event)
{
    TRACE_SCOPE(Category);
    event->accept();
}

void QBaseDialog::showEvent(QShowEvent* event)
{
    TRACE_SCOPE(Category);
    if (const QWidget* covered = coveredWindow()) {
        move(covered->geometry().topLeft());
        resize(covered->size());
    }
    m_replacesLeft = MaxReplacesPerShow;
    if (!m_backdrop.isTranslucent()) {
        layVeils();
    }
    QWidget::showEvent(event);
    m_backdrop.cutToContent();
    focusWhereTheUserStarts();
}

void QBaseDialog::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    const QWidget* covered = coveredWindow();
    if (covered == nullptr || !isVisible() || m_replacesLeft <= 0 || pos() == covered->geometry().topLeft()) {
        return;
    }
    --m_replacesLeft;
    move(covered->geometry().topLeft());
}

void QBaseDialog::hideEvent(QHideEvent* event)
{
    m_veils.lift();
    QDialog::hideEvent(event);
}

void QBaseDialog::layVeils()
{
    QWidget* covered = coveredWindow();
    if (covered == nullptr) {
        m_veils.lift();
        return;
    }
    // What a translucent window over the covered window would veil: the window, and the boxes of
    // the dialogs shown over it before this one (the dialog this one opens over, a wait dialog).
    QVector<QWidget*> beneath{covered};
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const auto* dialog = qobject_cast<const QBaseDialog*>(window);
        if (dialog != nullptr && dialog != this && dialog->isVisible() &&
            dialog->coveredWindow() == covered) {
            beneath.append(window);
        }
    }
    m_veils.lay(beneath);
}

void QBaseDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_backdrop.cutToContent();
}

void QBaseDialog::childEvent(QChildEvent* event)
{
    QDialog::childEvent(event);
    if (event->added()) {
        event->child()->installEventFilter(this);
    } else if (event->removed()) {
        m_backdrop.cutToContent();
    }
}

bool QBaseDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched->parent() == this) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            m_backdrop.cutToContent();
            break;
        case QEvent::LayoutRequest:
            ContentWidening::widen(*this);
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QWidget* QBaseDialog::coveredWindow() const
{
    QWidget* parent = parentWidget();
    if (parent == nullptr) {
        return nullptr;
    }
    QWidget* window = parent->window();
    if (const auto* dialog = qobject_cast<const QBaseDialog*>(window)) {
        if (QWidget* beneath = dialog->coveredWindow()) {
            return beneath;
        }
    }
    return window;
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
