#pragma once

#include "ui/framework/TextDirectionDelegate.h"

// Draws a cell whose text is one line that fits its cell from a single text layout. Qt's own item
// drawing lays a cell's text out three times each time it paints it (for the text's size, for its
// eliding and for the drawing), which is most of what painting a list of short rows costs. Here the
// style draws the cell without its text (background, selection, focus frame), and the text, laid
// out once, goes where and as the style draws it: inside the style's text rectangle less its
// margin, in the pen the style takes for the cell. A selected cell, a cell with an icon, a check box
// or wrapped text, and a text of more than one line or wider than its cell (the style elides it) are
// left to the style.
class SingleLineTextDelegate : public TextDirectionDelegate
{
    Q_OBJECT

public:
    using TextDirectionDelegate::TextDirectionDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // A cell of Latin and common characters only is set unshaped (TextShaping), measured and drawn
    // alike, by the style too.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
