#pragma once

#include <QColor>
#include <QFont>
#include <QString>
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
    // left-to-right parent, on its right otherwise.
    void play(const QString& text, QWidget* anchor);
    void playAtPoint(const QString& text, const QPoint& tip, int direction);

    int direction() const { return m_direction; }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_direction = NoArrow;
    int m_margin = 0;
    QString m_text;
    QColor m_fill;
    QColor m_border;
    QColor m_textColour;
    QFont m_font;
};
