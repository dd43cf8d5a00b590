#pragma once

#include <QImage>
#include <QRect>

class QWidget;

namespace KeysteadTest {

// A window as an X server without a compositor shows it: drawn over black, the colour such a
// server leaves where a window paints nothing (a transparent background included). The window is
// shown first, so its layout and style are in place.
QImage renderOverBlack(QWidget& window);

// Where a widget lies in the picture of its window.
QRect areaInWindow(const QWidget& widget);

// The pixels of the area whose contrast ratio (relative luminance, as for readability guidelines)
// against the area's most frequent colour, its background, reaches `ratio`: the text drawn there.
int contrastingPixels(const QImage& picture, const QRect& area, double ratio);

} // namespace KeysteadTest
