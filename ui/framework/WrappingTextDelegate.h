#pragma once

#include "ui/framework/TextDirectionDelegate.h"

class QTreeView;

// Shows every cell of an information list (a column of labels, then a column of values) whole:
// a text wider than its column goes on to further lines, and a run without a place to break (an ATR
// in hexadecimal, a long word of an address) is broken where it reaches the column's edge. The
// labels' column is as wide as its widest label, up to a share of the list's width; the values take
// the rest, so nothing lies beyond the list's edge and no horizontal scroll bar is needed. Each cell
// reads in the direction of its own text (TextDirectionDelegate). The rows follow the list's width.
class WrappingTextDelegate : public TextDirectionDelegate
{
    Q_OBJECT

public:
    // Becomes the tree's delegate; `labelPercent` is the most of the width the labels may take.
    static WrappingTextDelegate* apply(QTreeView* tree, int labelPercent);

    // Sizes the labels' column to the rows now in the list (their texts and fonts).
    void fitColumns();

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The text with a zero-width space wherever a line laid out `width` pixels wide in the font
    // has to break inside a word: a place where a wrapping line may then end.
    static QString withBreaksInLongRuns(const QString& text, const QFont& font, int width);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WrappingTextDelegate(QTreeView* tree, int labelPercent);
    // The option as the cell is drawn: wrapped at the width of its text's room in `rect`.
    QStyleOptionViewItem prepared(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // The width the cell's text takes on one line, the style's margins and padding included.
    int oneLineWidth(const QModelIndex& index) const;

    QTreeView* m_tree;
    QObject* m_viewport;
    int m_labelPercent;
    bool m_layoutPending = false;
};
