/*
 * Turns the fixed table of seven arc positions into button places. places mirrors each x about the
 * button axis, pack keeps only the last places, and mirroredLabelX reflects a label's box about
 * its own axis.
 */
#include "ui/SectionArc.h"

namespace {

const QPoint ArcPlaces[SectionArc::Places] = {{220, 80},  {290, 90},  {367, 92}, {450, 95},
                                              {529, 101}, {611, 110}, {692, 119}};
// The band's mirror axis for the buttons and for its labels.
constexpr int ButtonMirror = 692;
constexpr int LabelMirror = 756;

} // namespace

QVector<QPoint> SectionArc::places(bool rightToLeft)
{
    QVector<QPoint> result;
    for (const QPoint& place : ArcPlaces) {
        // Only x is mirrored: 220 becomes 692 - 220 = 472, and y stays 80.
        result.append(rightToLeft ? QPoint(ButtonMirror - place.x(), place.y()) : place);
    }
    return result;
}

QVector<QPoint> SectionArc::pack(int shown, bool rightToLeft)
{
    const QVector<QPoint> all = places(rightToLeft);
    QVector<QPoint> result;
    if (shown < 0 || shown > Places) {
        return result;
    }
    for (int i = 0; i < shown; ++i) {
        // The buttons fill the end of the arc: with shown 3, indices 4, 5 and 6 are taken. A count
        // below 0 or above 7 gives an empty list.
        result.append(all[Places - shown + i]);
    }
    return result;
}

int SectionArc::mirroredLabelX(int x, int width)
{
    // The width is subtracted so the box's right edge lands where its left edge was: x 100 and
    // width 50 give 606.
    return LabelMirror - x - width;
}
