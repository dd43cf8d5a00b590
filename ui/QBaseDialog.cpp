/*
 * Builds the frameless, translucent overlay dialog. The constructor makes the window see-through,
 * paintEvent lays the white veil over the whole area and showEvent places it over the parent. exec
 * and done share two flags, so a done() that comes before exec() makes the later exec() return
 * that result at once without showing anything.
 */
#include "ui/QBaseDialog.h"

#include "foundation/Logger.h"
#include "foundation/TraceScope.h"

#include <QCloseEvent>
#include <QPainter>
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
    // result() is the value the earlier done() stored.
    if (m_endedBeforeRun) {
        return result();
    }
    m_running = true;
    const int code = QDialog::exec();
    m_running = false;
    return code;
}

void QBaseDialog::done(int result)
{
    // The flag never resets once set: a done() while not running (during construction, or from a
    // slot event) marks it.
    m_endedBeforeRun = m_endedBeforeRun || !m_running;
    QDialog::done(result);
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
        // The parent's geometry is in its own parent's coordinates, so this matches a top-level
        // parent's position on screen.
        move(parent->geometry().topLeft());
        resize(parent->size());
    }
    QWidget::showEvent(event);
}
