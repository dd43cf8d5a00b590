#pragma once

class QPainter;
class QWidget;

// What a dialog's own window shows around its box. Where the screen shows translucent windows
// (WindowTranslucency), the dialog's translucent window paints the veil over the window beneath.
// Where it does not, such a window would be an opaque slab over that window: the dialog's window is
// then cut to what it shows on top of the veil (its frame and balloons), and the veil is painted
// inside the windows beneath (DialogVeils).
class DialogBackdrop
{
public:
    // Decides, once and before the dialog's window is made, whether that window paints the veil.
    explicit DialogBackdrop(QWidget& dialog);

    DialogBackdrop(const DialogBackdrop&) = delete;
    DialogBackdrop& operator=(const DialogBackdrop&) = delete;

    // Whether the dialog's own window paints the veil.
    bool isTranslucent() const { return m_translucent; }

    // Paints the dialog's whole window: the veil, or, in a window cut to its content, the veil as
    // it lies on the covered window's background, seen only where a child leaves its rectangle
    // unpainted (a frame's rounded corner).
    void paint(QPainter& painter) const;

    // Without translucent windows: the dialog's window cut to its visible children, each balloon to
    // its outline. The veil of a dialog over this one lies on this one's content, not beside it.
    void cutToContent();

private:
    QWidget& m_dialog;
    const bool m_translucent;
};
