#pragma once

#include <QColor>
#include <QFont>
#include <QPolygon>
#include <QRegion>
#include <QString>
#include <QVector>
#include <QWidget>

// A small rounded box with an arrow, drawn inside a dialog next to the field whose input it
// explains. A plain child widget, not a window or a tool tip: it never hides itself.
class QKSUBalloonTip : public QWidget
{
public:
    // Where the arrow points from the body.
    enum Direction
    {
        NoArrow = 0,
        ArrowTop = 1,    // the balloon hangs below the point
        ArrowLeft = 2,   // the balloon lies right of the point
        ArrowBottom = 3, // the balloon lies above the point
        ArrowRight = 4,  // the balloon lies left of the point
    };

    explicit QKSUBalloonTip(QWidget* parent);

    void configure(int margin, const QColor& fill, const QColor& border, const QColor& textColour,
                   const QFont& font);
    // The look of the balloons that explain refused input in the token dialogs: the theme's alarm
    // colours ("Theme/ALARM_COLOR_MEDIUM" fill, "Theme/ALARM_FONTCOLOR" text), a white border and a
    // default font of the pixel size; some dialogs give their balloons more room and a larger font.
    void configureForInputChecks(int margin = 10, int fontPixelSize = 10);
    // Beside the anchor, which must lie inside this balloon's parent: on its left in a
    // left-to-right parent, on its right otherwise. Where the balloon would not lie whole inside
    // its parent and on the screen there, or would cover another field, button or text of the
    // parent, it goes beside the anchor's other end, else below the anchor, else above it; beside
    // the anchor, a side narrower than the text's line takes the text on more lines. Where every
    // place covers something, the one that covers least; where it fits nowhere whole, on the first
    // side, moved into the room.
    void play(const QString& text, QWidget* anchor);
    // With the arrow's tip at the point, on the side the direction gives; a balloon that would leave
    // its parent or the screen moves along that side into the room, its arrow still at the tip.
    void playAtPoint(const QString& text, const QPoint& tip, int direction);

    int direction() const { return m_direction; }
    // What the balloon paints, in its own coordinates: the body and the arrow.
    QRegion outline() const;
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The balloon's size for the text on one line, or wrapped at `wrapWidth` when it is given.
    QSize sizeFor(const QString& text, int wrapWidth = 0) const;
    // The size the balloon takes with its arrow at the tip, on the side the direction gives: the
    // text on one line, or on more where that line is wider than the room on that side.
    QSize sizeBeside(const QString& text, const QPoint& tip, int direction, const QRect& room) const;
    // Where the parent's other visible fields, buttons, lists and texts lie, in its coordinates.
    QVector<QRect> othersThan(const QWidget* anchor) const;
    void showAt(const QString& text, const QPoint& tip, int direction, const QSize& balloonSize);
    static QRect placedAt(const QPoint& tip, int direction, const QSize& size);
    // The part of a balloon placed there that shows something: the body and the arrow.
    QRect shownPart(const QRect& placed) const;
    // Where the balloon may lie whole, in its parent's coordinates: the parent, within the
    // available part of its screen. Invalid (no limit) without a parent.
    QRect roomOnScreen() const;
    QPolygon arrow(const QRect& body) const;

    int m_direction = NoArrow;
    // Where the arrow meets its side: from the top for a side arrow, from the left otherwise.
    int m_arrowAt = 0;
    int m_margin = 0;
    QString m_text;
    QColor m_fill;
    QColor m_border;
    QColor m_textColour;
    QFont m_font;
};
