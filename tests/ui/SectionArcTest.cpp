/*
 * Checks that SectionArc::pack puts the shown buttons on the last places of a seven-place arc,
 * mirrored for right-to-left windows, and that mirroredLabelX maps a label's x across the band.
 */
#include "ui/SectionArc.h"

#include <gtest/gtest.h>

namespace {

TEST(SectionArc, ShownButtonsFillTheEndOfTheArc)
{
    struct Row
    {
        int shown;
        bool rightToLeft;
        QVector<QPoint> expected;
    };
    // Each right-to-left x is 692 minus the left-to-right one, e.g. 290 becomes 402. A count of 0,
    // or 8 on seven places, yields no places.
    const Row rows[] = {
        {7, false, {{220, 80}, {290, 90}, {367, 92}, {450, 95}, {529, 101}, {611, 110}, {692, 119}}},
        // Tasks hidden, the usual case: Token first, Help last.
        {6, false, {{290, 90}, {367, 92}, {450, 95}, {529, 101}, {611, 110}, {692, 119}}},
        {2, false, {{611, 110}, {692, 119}}},
        {7, true, {{472, 80}, {402, 90}, {325, 92}, {242, 95}, {163, 101}, {81, 110}, {0, 119}}},
        {6, true, {{402, 90}, {325, 92}, {242, 95}, {163, 101}, {81, 110}, {0, 119}}},
        {2, true, {{81, 110}, {0, 119}}},
        {0, false, {}},
        {8, false, {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(SectionArc::pack(row.shown, row.rightToLeft), row.expected)
            << row.shown << (row.rightToLeft ? " rtl" : " ltr");
    }
}

TEST(SectionArc, LabelsMirrorAcrossTheBand)
{
    // Here 20 + 200 + 536 = 756, so mapping 536 back gives 20.
    EXPECT_EQ(SectionArc::mirroredLabelX(20, 200), 536);
    EXPECT_EQ(SectionArc::mirroredLabelX(536, 200), 20);
}

} // namespace
