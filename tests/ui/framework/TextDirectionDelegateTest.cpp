/*
 * Tests that TextDirectionDelegate's initStyleOption keeps a cell's text, sets its drawing
 * direction from the text itself and, where that direction differs from the window's, adds
 * AlignAbsolute so the cell stays on its side.
 */
#include "ui/framework/TextDirectionDelegate.h"

#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace {

// Makes the protected initStyleOption public so the test can call it directly.
class OpenDelegate : public TextDirectionDelegate
{
public:
    using TextDirectionDelegate::initStyleOption;
};

} // namespace

// In a right-to-left window a fingerprint or a date keeps its order and its side of the cell; text
// that reads in the window's own direction is left as it is.
TEST(TextDirectionDelegate, EachCellReadsInTheDirectionOfItsText)
{
    // Every option starts with this alignment, so rows expecting it show the delegate left it
    // alone.
    const Qt::Alignment start = Qt::AlignLeft | Qt::AlignVCenter;
    const struct
    {
        Qt::LayoutDirection window;
        QString text;
        Qt::LayoutDirection drawn;
        Qt::Alignment alignment;
    } rows[] = {
        {Qt::RightToLeft, "74:CD:22:00", Qt::LeftToRight,
         Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter},
        {Qt::RightToLeft, "2026-12-14 15:04:49", Qt::LeftToRight,
         Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter},
        {Qt::RightToLeft, QString::fromUtf8("\xD8\xB3\xD9\x84\xD9\x85\xD9\x89 Ltda"), Qt::RightToLeft, start},
        {Qt::RightToLeft, "", Qt::RightToLeft, start},
        {Qt::LeftToRight, QString::fromUtf8("\xD8\xB3\xD9\x84\xD9\x85\xD9\x89 Ltda"), Qt::RightToLeft,
         Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter},
        {Qt::LeftToRight, "Ana Lima", Qt::LeftToRight, start},
    };
    OpenDelegate delegate;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        QStandardItemModel model;
        model.appendRow(new QStandardItem(row.text));
        QStyleOptionViewItem option;
        option.direction = row.window;
        option.displayAlignment = start;
        // Example: in a RightToLeft window a date expects LeftToRight with
        // AlignRight|AlignAbsolute, the edge that leading AlignLeft means there.
        delegate.initStyleOption(&option, model.index(0, 0));
        EXPECT_EQ(option.text, row.text);
        EXPECT_EQ(option.direction, row.drawn);
        EXPECT_EQ(option.displayAlignment, row.alignment);
    }
}
