#include "ui/framework/QBaseDialog.h"

#include "foundation/Logger.h"
#include "foundation/TraceScope.h"
#include "ui/framework/DialogVeil.h"
#include "ui/framework/QKSUBalloonTip.h"
#include "ui/framework/WindowTranslucency.h"

#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <utility>

namespace {

constexpr int Category = ModeBasic;

// What the veil's colour gives over the colour beneath it.
QColor veiled(const QColor& beneath)
{
    const QColor veil = DialogVeil::colour();
    const auto blend = [&](int over, int under) {
        return (over * veil.alpha() + under * (255 - veil.alpha()) + 127) / 255;
    };
    return QColor(blend(veil.red(), beneath.red()), blend(veil.green(), beneath.green()),
                  blend(veil.blue(), beneath.blue()));
}

} // namespace

QBaseDialog::QBaseDialog(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint), m_translucent(WindowTranslucency::shown())
{
    TRACE_SCOPE(Category);
    if (m_translucent) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    setFocus(Qt::OtherFocusReason);
}

QBaseDialog::~QBaseDialog()
{
    liftVeils();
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
        widenToContent();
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
    painter.setPen(Qt::NoPen);
    if (m_translucent) {
        painter.setBrush(DialogVeil::colour());
    } else {
        // Seen only where a child leaves its rectangle unpainted (a frame's rounded corner): the
        // veil as it lies on the window's background there.
        const QWidget* beneath = parentWidget() != nullptr ? parentWidget()->window() : this;
        painter.setBrush(veiled(beneath->palette().color(QPalette::Window)));
    }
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
    if (const QWidget* covered = coveredWindow()) {
        move(covered->geometry().topLeft());
        resize(covered->size());
    }
    if (!m_translucent) {
        layVeils();
    }
    QWidget::showEvent(event);
    updateShape();
    focusWhereTheUserStarts();
}

void QBaseDialog::hideEvent(QHideEvent* event)
{
    liftVeils();
    QDialog::hideEvent(event);
}

void QBaseDialog::layVeils()
{
    liftVeils();
    QWidget* covered = coveredWindow();
    if (covered == nullptr) {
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
    for (QWidget* window : beneath) {
        auto* veil = new DialogVeil(window);
        veil->raise();
        veil->show();
        m_veils.append(veil);
    }
}

void QBaseDialog::liftVeils()
{
    for (const QPointer<DialogVeil>& veil : std::exchange(m_veils, {})) {
        if (veil) {
            // A child of another window, which may be painting: it goes with that window's events.
            veil->hide();
            veil->deleteLater();
        }
    }
}

void QBaseDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    updateShape();
}

void QBaseDialog::childEvent(QChildEvent* event)
{
    QDialog::childEvent(event);
    if (event->added()) {
        event->child()->installEventFilter(this);
    } else if (event->removed()) {
        updateShape();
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
            updateShape();
            break;
        case QEvent::LayoutRequest:
            widenToContent();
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

void QBaseDialog::updateShape()
{
    if (m_translucent) {
        return;
    }
    QRegion shown;
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // The veil of a dialog over this one lies on this one's content, not beside it.
        if (widget == nullptr || widget->isWindow() || widget->isHidden() ||
            dynamic_cast<const DialogVeil*>(widget) != nullptr) {
            continue;
        }
        if (const auto* balloon = dynamic_cast<const QKSUBalloonTip*>(widget)) {
            shown += balloon->outline().translated(balloon->pos());
        } else {
            shown += widget->geometry();
        }
    }
    if (shown.isEmpty()) {
        // An empty mask would show the whole window; a dialog with nothing shown yet shows one pixel.
        shown = QRegion(0, 0, 1, 1);
    }
    if (shown != mask()) {
        setMask(shown);
    }
}

void QBaseDialog::widenToContent()
{
    // The style sheet gives the dialog buttons a least width, which a layout then takes as the width
    // it may squeeze them to, below that of their text: each button's least width is its text's.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        const int textWidth = button->sizeHint().width();
        if (button->minimumWidth() < textWidth) {
            button->setMinimumWidth(textWidth);
        }
    }
    for (QObject* child : children()) {
        auto* box = qobject_cast<QWidget*>(child);
        if (box == nullptr || box->isWindow() || box->layout() == nullptr) {
            continue;
        }
        const int needed = box->layout()->totalMinimumSize().width();
        if (needed > box->maximumWidth()) {
            box->setMaximumWidth(needed);
        }
    }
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
