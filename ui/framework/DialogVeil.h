#pragma once

#include <QColor>
#include <QWidget>

// The veil a dialog lays over the window it covers, painted as a child of that window instead of by
// the dialog's own translucent window: a screen that does not compose translucent windows still
// blends a child's translucent paint into its window's picture. It covers the whole window and
// follows its size; it takes no input (the dialog is modal and blocks the window anyway).
class DialogVeil : public QWidget
{
public:
    // The nearly opaque white through which a dialog shows the window beneath it.
    static QColor colour() { return QColor(255, 255, 255, 243); }

    explicit DialogVeil(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
