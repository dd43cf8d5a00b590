/*
 * Places and paints a balloon, a child widget that explains a dialog field's input. play() tries
 * four places around the anchor in reading order. For each, it sizes the balloon with sizeBeside()
 * (one line, or wrapped to the room on that side) and places it with placedAt(). It then judges
 * the place by shownPart() against roomOnScreen() and against the rects that othersThan()
 * collects. showAt() sizes the balloon, shifts it into the room and records where its arrow meets
 * the body; paintEvent() and outline() then draw from m_direction, m_arrowAt and m_text. The
 * margin and font set by configure() feed every size and all painting, so a change after play()
 * leaves the shown size stale.
 */
#include "ui/framework/QKSUBalloonTip.h"

#include "foundation/Configuration.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPicture>
#include <QPolygon>
#include <QRegion>
#include <QScreen>
#include <utility>

namespace {

// How far the arrow reaches out of the body, and half its base; it also sets how much of the
// margin shownPart() counts as shown.
constexpr int ArrowSize = 6;
constexpr qreal CornerRadius = 6;
// A balloon beside a field is made narrower, on more lines, down to this width of its text.
constexpr int LeastWrappedTextWidth = 100;

} // namespace

QKSUBalloonTip::QKSUBalloonTip(QWidget* parent) : QWidget(parent)
{
    // Hidden so that a parent shown before any text is placed does not show an empty balloon with
    // it.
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
    // Sums the positions up the chain to get the anchor's place in the parent's coordinates; this
    // holds only while the anchor lies inside the parent.
    for (QWidget* w = anchor; w != nullptr && w != parentWidget(); w = w->parentWidget()) {
        position += w->pos();
    }
    const QRect field(position, anchor->size());
    const int middle = field.top() + field.height() / 2;
    const QPoint before(field.left(), middle);
    // left + width is one past the field's right edge, so a balloon on the right starts right
    // beside the field.
    const QPoint after(field.left() + field.width(), middle);
    const bool leftToRight =
        parentWidget() == nullptr || parentWidget()->layoutDirection() == Qt::LeftToRight;
    // Beside the field where the reading starts; where the balloon would leave its dialog or the
    // screen there, or cover another field, a button or a text, beside the field's other end, then
    // below it, then above it.
    const std::pair<QPoint, int> places[] = {
        leftToRight ? std::pair(before, int(ArrowRight)) : std::pair(after, int(ArrowLeft)),
        leftToRight ? std::pair(after, int(ArrowLeft)) : std::pair(before, int(ArrowRight)),
        {QPoint(field.left() + field.width() / 2, field.top() + field.height()), ArrowTop},
        {QPoint(field.left() + field.width() / 2, field.top()), ArrowBottom},
    };
    // Computed once for all four tries; it is invalid without a parent, and then every place
    // passes the room test and othersThan() finds nothing, so the first place wins.
    const QRect room = roomOnScreen();
    const QVector<QRect> others = othersThan(anchor);
    // Where no place is free, the one that covers least of the others.
    int leastCovered = -1;
    int best = -1;
    QSize bestSize;
    for (int i = 0; i < 4; ++i) {
        const auto& [tip, direction] = places[i];
        const QSize size = sizeBeside(text, tip, direction, room);
        const QRect shown = shownPart(placedAt(tip, direction, size));
        // Only the shown part must fit, so the empty outer margin may hang past the room's edge.
        if (room.isValid() && !room.contains(shown)) {
            continue;
        }
        // Overlap area in square pixels, summed over the other widgets; a 10x20 overlap adds 200.
        int covered = 0;
        for (const QRect& other : others) {
            const QRect overlap = shown & other;
            covered += overlap.width() * overlap.height();
        }
        if (covered == 0) {
            showAt(text, tip, direction, size);
            return;
        }
        // Strictly less keeps the earlier place on a tie, so reading order decides between equal
        // covers.
        if (best < 0 || covered < leastCovered) {
            best = i;
            leastCovered = covered;
            bestSize = size;
        }
    }
    if (best >= 0) {
        showAt(text, places[best].first, places[best].second, bestSize);
        return;
    }
    // Nowhere whole: where the reading starts, moved as far into the room as it goes.
    playAtPoint(text, places[0].first, places[0].second);
}

QSize QKSUBalloonTip::sizeBeside(const QString& text, const QPoint& tip, int direction, const QRect& room) const
{
    const QSize oneLine = sizeFor(text);
    if (!room.isValid()) {
        return oneLine;
    }
    // Below or above, the balloon gets the whole room's width; beside, it gets only the side from
    // the tip to the room's edge: with the room at 0..400 and the tip at 180, that is 180 on the
    // left and 220 on the right.
    int width = room.width();
    if (direction == ArrowRight) {
        width = tip.x() - room.left();
    } else if (direction == ArrowLeft) {
        width = room.left() + room.width() - tip.x();
    }
    if (oneLine.width() <= width) {
        return oneLine;
    }
    // Narrower, on more lines, where the side has room for a few words a line.
    const int textWidth = width - 4 * m_margin - 4;
    return textWidth >= LeastWrappedTextWidth ? sizeFor(text, textWidth) : oneLine;
}

QVector<QRect> QKSUBalloonTip::othersThan(const QWidget* anchor) const
{
    QVector<QRect> others;
    const QWidget* parent = parentWidget();
    if (parent == nullptr) {
        return others;
    }
    // findChildren reaches every descendant, so widgets inside frames and group boxes count too,
    // each mapped to the parent's coordinates.
    for (const QWidget* widget : parent->findChildren<QWidget*>()) {
        // The anchor's own parts and the containers holding it are skipped, since the balloon lies
        // against the anchor and inside those containers.
        if (widget == this || widget->isWindow() || !widget->isVisibleTo(parent) || widget == anchor ||
            anchor->isAncestorOf(widget) || widget->isAncestorOf(anchor)) {
            continue;
        }
        // Only widgets that show input or text count; plain frames and empty labels may be
        // covered.
        const auto* label = qobject_cast<const QLabel*>(widget);
        const bool showsSomething = qobject_cast<const QAbstractButton*>(widget) != nullptr ||
                                    qobject_cast<const QLineEdit*>(widget) != nullptr ||
                                    qobject_cast<const QComboBox*>(widget) != nullptr ||
                                    qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
                                    qobject_cast<const QAbstractScrollArea*>(widget) != nullptr ||
                                    (label != nullptr && (!label->text().isEmpty() ||
                                                          !label->pixmap(Qt::ReturnByValue).isNull()));
        if (showsSomething) {
            others.append(QRect(widget->mapTo(parent, QPoint(0, 0)), widget->size()));
        }
    }
    return others;
}

void QKSUBalloonTip::playAtPoint(const QString& text, const QPoint& tip, int direction)
{
    showAt(text, tip, direction, sizeFor(text));
}

void QKSUBalloonTip::showAt(const QString& text, const QPoint& tip, int direction, const QSize& balloonSize)
{
    m_direction = direction;
    m_text = text;
    resize(balloonSize);
    // Without an arrow the balloon keeps its present place and takes only the new text and size.
    if (direction < ArrowTop || direction > ArrowRight) {
        show();
        update();
        return;
    }

    QRect placed = placedAt(tip, direction, size());
    // Cut by the edge of its dialog or of the screen, the balloon moves along it; its arrow keeps
    // pointing at the tip.
    const QRect room = roomOnScreen();
    const QRect shown = shownPart(placed);
    if (room.isValid()) {
        // Right first, then left, so a balloon wider than the room keeps its left edge in: shown
        // 10..210 in a room 0..150 first gets dx -60, then 10-60 < 0 sets dx to -10.
        int dx = 0;
        int dy = 0;
        if (shown.right() > room.right()) {
            dx = room.right() - shown.right();
        }
        if (shown.left() + dx < room.left()) {
            dx = room.left() - shown.left();
        }
        if (shown.bottom() > room.bottom()) {
            dy = room.bottom() - shown.bottom();
        }
        if (shown.top() + dy < room.top()) {
            dy = room.top() - shown.top();
        }
        placed.translate(dx, dy);
    }
    const bool across = direction == ArrowTop || direction == ArrowBottom;
    // The tip's offset along the arrow's side, measured after the shift, so the arrow follows the
    // tip rather than the balloon's middle.
    const int along = across ? tip.x() - placed.left() : tip.y() - placed.top();
    const int length = across ? placed.width() : placed.height();
    const int end = m_margin + static_cast<int>(CornerRadius) + ArrowSize;
    // Clamped so the arrow stays off the rounded corners: with margin 10, end is 22, and a tip 5
    // from the balloon's left puts the arrow at 22; a side shorter than 44 puts it at the middle.
    m_arrowAt = end <= length - end ? qBound(end, along, length - end) : length / 2;
    move(placed.topLeft());
    show();
    update();
}

QSize QKSUBalloonTip::sizeFor(const QString& text, int wrapWidth) const
{
    // Measures by drawing into a QPicture, which records without pixels; drawText's bounding rect
    // gives the text's extent.
    QPicture picture;
    QRect bounds;
    {
        QPainter painter(&picture);
        painter.setFont(m_font);
        if (wrapWidth > 0) {
            painter.drawText(QRect(0, 0, wrapWidth, 800), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap,
                             text, &bounds);
        } else {
            // Without word wrap the text overflows the 200-wide rect on one line, and the bounding
            // rect still holds all of it.
            painter.drawText(QRect(0, 0, 200, 800), Qt::AlignHCenter | Qt::AlignVCenter, text, &bounds);
        }
    }
    // Adds 4 pixels and 4 margins, which matches paintEvent's text rect at 2 margins in from each
    // edge; a text of 80x12 with margin 10 gives 124x56.
    bounds.adjust(-2, -2, 2, 2);
    return QSize(bounds.width() + 4 * m_margin, bounds.height() + 4 * m_margin);
}

QRect QKSUBalloonTip::placedAt(const QPoint& tip, int direction, const QSize& size)
{
    // The tip lands at the middle of the rect's edge on the arrow's side; for ArrowTop, tip
    // (100,50) and size 120x40 give a rect from (40,50).
    const int w = size.width();
    const int h = size.height();
    switch (direction) {
    case ArrowTop:
        return QRect(QPoint(tip.x() - w / 2, tip.y()), size);
    case ArrowLeft:
        return QRect(QPoint(tip.x(), tip.y() - h / 2), size);
    case ArrowBottom:
        return QRect(QPoint(tip.x() - w / 2, tip.y() - h), size);
    case ArrowRight:
        return QRect(QPoint(tip.x() - w, tip.y() - h / 2), size);
    default:
        return QRect(QPoint(), size);
    }
}

QRect QKSUBalloonTip::shownPart(const QRect& placed) const
{
    // The margin holds nothing but the arrow.
    const int inset = qMax(0, m_margin - ArrowSize);
    return placed.adjusted(inset, inset, -inset, -inset);
}

QRect QKSUBalloonTip::roomOnScreen() const
{
    const QWidget* parent = parentWidget();
    if (parent == nullptr) {
        return QRect();
    }
    QRect room = parent->rect();
    if (const QScreen* screen = parent->screen()) {
        const QRect available = screen->availableGeometry();
        // The available geometry is global, so it is brought into the parent's coordinates; a
        // parent partly off screen or under a panel then narrows the room.
        room &= QRect(parent->mapFromGlobal(available.topLeft()), available.size());
    }
    return room;
}

QPolygon QKSUBalloonTip::arrow(const QRect& body) const
{
    // Builds a triangle whose base lies on the body's side, ArrowSize either side of m_arrowAt,
    // with its apex ArrowSize outside; it is empty without a direction.
    const int at = m_arrowAt;
    QPolygon points;
    switch (m_direction) {
    case ArrowTop:
        points << QPoint(at - ArrowSize, body.top()) << QPoint(at, body.top() - ArrowSize)
               << QPoint(at + ArrowSize, body.top());
        break;
    case ArrowLeft:
        points << QPoint(body.left(), at - ArrowSize) << QPoint(body.left() - ArrowSize, at)
               << QPoint(body.left(), at + ArrowSize);
        break;
    case ArrowBottom:
        points << QPoint(at - ArrowSize, body.bottom()) << QPoint(at, body.bottom() + ArrowSize)
               << QPoint(at + ArrowSize, body.bottom());
        break;
    case ArrowRight:
        points << QPoint(body.right(), at - ArrowSize) << QPoint(body.right() + ArrowSize, at)
               << QPoint(body.right(), at + ArrowSize);
        break;
    default:
        break;
    }
    return points;
}

QRegion QKSUBalloonTip::outline() const
{
    const int m = m_margin;
    const QRect body(m, m, width() - 2 * m, height() - 2 * m);
    // The body grown a pixel right and down covers the border's stroke and gives bottom and right
    // arrows the base that paintEvent draws them on.
    return QRegion(body) + QRegion(arrow(body.adjusted(0, 0, 1, 1)));
}

void QKSUBalloonTip::paintEvent(QPaintEvent* /*event*/)
{
    const int m = m_margin;
    QPainter painter(this);
    painter.setBrush(m_fill);
    painter.setPen(m_border);
    QRect body(m, m, width() - 2 * m, height() - 2 * m);
    // The border runs under the arrow's base; the fill polygon drawn below covers it, so the arrow
    // opens into the body.
    painter.drawRoundedRect(body, CornerRadius, CornerRadius, Qt::AbsoluteSize);

    // The arrow's place along its side, in the balloon's coordinates.
    const int cx = m_arrowAt;
    const int cy = m_arrowAt;
    QPolygon outline;
    QPolygon filled;
    switch (m_direction) {
    case ArrowTop:
        outline << QPoint(cx - ArrowSize, body.top()) << QPoint(cx, body.top() - ArrowSize)
                << QPoint(cx + ArrowSize, body.top());
        // The fill moves a pixel into the body so it covers the border line along the top; the
        // outline stays on the border.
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
        // The bottom and right edges grow a pixel first so the arrow starts on the border's
        // stroke, and one triangle serves for both outline and fill.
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
        // A polyline draws only the arrow's two legs, leaving its base open.
        painter.drawPolyline(outline);
    }

    painter.setFont(m_font);
    painter.setPen(m_textColour);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    // The text rect lies 2 margins in from each edge, the same rect that sizeFor() measured, with
    // the text wrapped to its width.
    painter.drawText(QRectF(2 * m, 2 * m, width() - 4 * m, height() - 4 * m), m_text, option);
}
