#include "ui/framework/TextDirectionDelegate.h"

#include <QStyle>

void TextDirectionDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const Qt::LayoutDirection own = option->text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    if (option->text.isEmpty() || own == option->direction) {
        return;
    }
    // Resolved against the window's direction first, so the text stays on the side the other cells use.
    option->displayAlignment = QStyle::visualAlignment(option->direction, option->displayAlignment);
    option->direction = own;
}
