/*
 * Draws the spinner. A coarse timer advances m_angle by 30 degrees every 100 ms and asks for a
 * repaint. Each paint draws twelve dots, each rotated back from that angle and fading from opaque
 * to nearly clear. A stopped circle paints nothing.
 */
#include "ui/framework/QWaitingCircle.h"

#include <QPainter>
#include <QTimerEvent>
#include <algorithm>

namespace {

constexpr int IntervalMs = 100;
constexpr int StepDegrees = 30;
constexpr int DotCount = 12;
// 40 degrees between dots, not 30: the twelve dots span 480 degrees and the last three lie over
// the first three, which gives the tail its darker head.
constexpr int DotSpacingDegrees = 40;

} // namespace

QWaitingCircle::Geometry QWaitingCircle::geometryFor(int side)
{
    Geometry g;
    // For the 40-pixel size hint: outer 19, inner 8, c 11, dot 3, and diameter (3/2)*7 = 7. The
    // dot rectangle is then 7 by 7 at (-5.7, -19), touching the top of the circle.
    g.outer = static_cast<int>((side - 1) * 0.5);
    g.inner = static_cast<int>((side - 1) * 0.6 * 0.38);
    g.c = g.outer - g.inner;
    g.dot = static_cast<int>(side <= 32 ? g.c * 0.25 : g.c * 0.29);
    g.diameter = (g.dot / 2) * 7;
    g.dotRect = QRectF(-g.dot * 1.9, -g.outer, g.diameter, g.diameter);
    return g;
}

QWaitingCircle::QWaitingCircle(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize QWaitingCircle::sizeHint() const
{
    return {40, 40};
}

int QWaitingCircle::heightForWidth(int width) const
{
    return width;
}

void QWaitingCircle::start()
{
    if (m_timerId != -1) {
        return;
    }
    m_timerId = startTimer(IntervalMs, Qt::CoarseTimer);
}

void QWaitingCircle::stop()
{
    if (m_timerId == -1) {
        return;
    }
    killTimer(m_timerId);
    m_timerId = -1;
}

void QWaitingCircle::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId) {
        QWidget::timerEvent(event);
        return;
    }
    // The modulo keeps the angle within 0 to 330 in steps of 30.
    m_angle = (m_angle + StepDegrees) % 360;
    update();
}

void QWaitingCircle::paintEvent(QPaintEvent* /*event*/)
{
    // While stopped, the area stays blank rather than showing frozen dots.
    if (m_timerId == -1) {
        return;
    }
    const Geometry g = geometryFor(std::min(width(), height()));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < DotCount; ++i) {
        QColor colour(Qt::black);
        // Dot 0 has alpha 1.0 and dot 11 has 1 - 11/12, about 0.08, which fades the tail behind
        // the leading dot.
        colour.setAlphaF(1.0 - static_cast<double>(i) / DotCount);
        painter.setBrush(colour);
        painter.save();
        painter.translate(QRectF(rect()).center());
        painter.rotate(m_angle - DotSpacingDegrees * i);
        painter.drawEllipse(g.dotRect);
        painter.restore();
    }
}
