#pragma once

#include <QPoint>
#include <QVector>

// Where the shown section buttons of the top band go: the seven places along the arc, the shown
// buttons packed onto its end, mirrored for a right-to-left window.
class SectionArc
{
public:
    static constexpr int Places = 7;

    // The places from the left end of the arc (right end in a right-to-left window).
    static QVector<QPoint> places(bool rightToLeft);

    // Top-left positions of `shown` buttons, in the order of the section table.
    static QVector<QPoint> pack(int shown, bool rightToLeft);

    // The x of a top-band label after mirroring.
    static int mirroredLabelX(int x, int width);
};
