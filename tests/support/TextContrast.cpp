/*
 * Measures how readable a widget's text is: a window is rendered over black, the widget's
 * rectangle is located in that image, and its pixels are tallied by colour, the commonest taken as
 * background and the others counted when their contrast ratio against it reaches the limit.
 */
#include "tests/support/TextContrast.h"

#include <QColor>
#include <QHash>
#include <QWidget>
#include <cmath>

namespace KeysteadTest {

namespace {

double channel(int value)
{
    const double c = value / 255.0;
    // Linearises an 8-bit sRGB channel: 255 gives 1.0, 0 gives 0.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb colour)
{
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Lighter over darker, each plus 0.05: white on black gives 1.05 / 0.05 = 21, and equal
    // colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

QImage renderOverBlack(QWidget& window)
{
    window.show();
    QImage picture(window.size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    window.render(&picture);
    return picture;
}

QRect areaInWindow(const QWidget& widget)
{
    return QRect(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size());
}

int contrastingPixels(const QImage& picture, const QRect& area, double ratio)
{
    const QRect inside = area.intersected(picture.rect());
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            ++counts[picture.pixel(x, y)];
        }
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // Strictly greater keeps the first of tied colours in QHash order, which is unspecified.
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    int pixels = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (contrast(it.key(), background) >= ratio) {
            pixels += it.value();
        }
    }
    return pixels;
}

} // namespace KeysteadTest
