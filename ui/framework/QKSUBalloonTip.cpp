#include "ui/framework/QKSUBalloonTip.h"

#include "foundation/Configuration.h"

#include <QPainter>
#include <QPicture>
#include <QPolygon>

namespace {

constexpr int ArrowSize = 6;
constexpr qreal CornerRadius = 6;

} // namespace

QKSUBalloonTip::QKSUBalloonTip(QWidget* parent) : QWidget(parent)
{
    hide();
}

void QKSUBalloonTip::configure(int margin, const QColor& fill, const QColor& border, const QColor& textColour,
                               const QFont& font)
{
    m_margin = margin;
    m_fill = fill;
    m_border = border;
    m_textColour = textColour;
    m_font = font;
}

void QKSUBalloonTip::configureForInputChecks(int margin, int fontPixelSize)
{
    QFont font;
    font.setPixelSize(fontPixelSize);
    configure(margin, QColor(getConfigurationValue(QStringLiteral("Theme/ALARM_COLOR_MEDIUM"))), Qt::white,
              QColor(getConfigurationValue(QStringLiteral("Theme/ALARM_FONTCOLOR"))), font);
}

void QKSUBalloonTip::play(const QString& text, QWidget* anchor)
{
    QPoint position;
    for (QWidget* w = anchor; w != nullptr && w != parentWidget(); w = w->parentWidget()) {
        position += w->pos();
    }
    const bool leftToRight =
        parentWidget() == nullptr || parentWidget()->layoutDirection() == Qt::LeftToRight;
    if (leftToRight) {
        playAtPoint(text, QPoint(position.x(), position.y() + anchor->height() / 2), ArrowRight);
    } else {
        playAtPoint(text, QPoint(position.x() + anchor->width(), position.y() + anchor->height() / 2),
                    ArrowLeft);
    }
}

void QKSUBalloonTip::playAtPoint(const QString& text, const QPoint& tip, int direction)
{
    m_direction = direction;
    m_text = text;

    QPicture picture;
    QRect bounds;
    {
        QPainter painter(&picture);
        painter.setFont(m_font);
        painter.drawText(QRect(0, 0, 200, 800), Qt::AlignHCenter | Qt::AlignVCenter, text, &bounds);
    }
    bounds.adjust(-2, -2, 2, 2);
    resize(bounds.width() + 4 * m_margin, bounds.height() + 4 * m_margin);

    const int x = tip.x();
    const int y = tip.y();
    const int w = width();
    const int h = height();
    switch (direction) {
    case ArrowTop:
        move(x - w / 2, y);
        break;
    case ArrowLeft:
        move(x, y - h / 2);
        break;
    case ArrowBottom:
        move(x - w / 2, y - h);
        break;
    case ArrowRight:
        move(x - w, y - h / 2);
        break;
    default:
        break;
    }
    show();
    update();
}

void QKSUBalloonTip::paintEvent(QPaintEvent* /*event*/)
{
    const int m = m_margin;
    QPainter painter(this);
    painter.setBrush(m_fill);
    painter.setPen(m_border);
    QRect body(m, m, width() - 2 * m, height() - 2 * m);
    painter.drawRoundedRect(body, CornerRadius, CornerRadius, Qt::AbsoluteSize);

    const int cx = body.left() + body.width() / 2;
    const int cy = body.top() + body.height() / 2;
    QPolygon outline;
    QPolygon filled;
    switch (m_direction) {
    case ArrowTop:
        outline << QPoint(cx - ArrowSize, body.top()) << QPoint(cx, body.top() - ArrowSize)
                << QPoint(cx + ArrowSize, body.top());
        body.setTop(body.top() + 1);
        filled << QPoint(cx - ArrowSize, body.top()) << QPoint(cx, body.top() - ArrowSize)
               << QPoint(cx + ArrowSize, body.top());
        break;
    case ArrowLeft:
        outline << QPoint(body.left(), cy - ArrowSize) << QPoint(body.left() - ArrowSize, cy)
                << QPoint(body.left(), cy + ArrowSize);
        body.setLeft(body.left() + 1);
        filled << QPoint(body.left(), cy - ArrowSize) << QPoint(body.left() - ArrowSize, cy)
               << QPoint(body.left(), cy + ArrowSize);
        break;
    case ArrowBottom:
        body.setBottom(body.bottom() + 1);
        outline << QPoint(cx - ArrowSize, body.bottom()) << QPoint(cx, body.bottom() + ArrowSize)
                << QPoint(cx + ArrowSize, body.bottom());
        filled = outline;
        break;
    case ArrowRight:
        body.setRight(body.right() + 1);
        outline << QPoint(body.right(), cy - ArrowSize) << QPoint(body.right() + ArrowSize, cy)
                << QPoint(body.right(), cy + ArrowSize);
        filled = outline;
        break;
    default:
        break;
    }
    if (!filled.isEmpty()) {
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawPolygon(filled, Qt::OddEvenFill);
        painter.restore();
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(outline);
    }

    painter.setFont(m_font);
    painter.setPen(m_textColour);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    painter.drawText(QRectF(2 * m, 2 * m, width() - 4 * m, height() - 4 * m), m_text, option);
}
