#pragma once

#include <QStyledItemDelegate>

// Draws each cell's text in the direction of its own first strong character. In a right-to-left
// window a date, a fingerprint or a Latin name then reads left to right instead of having its
// digits and separators reordered (and an Arabic name reads right to left in a left-to-right one);
// the cell keeps the alignment the window's direction gives it.
class TextDirectionDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
