#include "ui/framework/SingleLineTextDelegate.h"

#include "ui/framework/TextShaping.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace {

// The pen Qt's common style takes for the text of a cell that is not selected: the palette's text,
// of the disabled, inactive or active group.
QColor textColour(const QStyleOptionViewItem& option)
{
    QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(option.state & QStyle::State_Active)) {
        group = QPalette::Inactive;
    }
    return option.palette.color(group, QPalette::Text);
}

} // namespace

void SingleLineTextDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    TextDirectionDelegate::initStyleOption(option, index);
    TextShaping::leaveOutWhereItOnlyKerns(option->font, option->text);
}

void SingleLineTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // A selected cell's pen is the style sheet's (its "::item:selected" colour), which only the
    // style knows; there are few of them. A cell with an icon or a check box places its text beside
    // them, as the style alone knows.
    const auto besideText = QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasDecoration |
                            QStyleOptionViewItem::HasCheckIndicator;
    if (cell.text.isEmpty() || (cell.features & besideText) || (cell.state & QStyle::State_Selected)) {
        TextDirectionDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = cell.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();

    // Without its text the cell's rectangles are those with it: a text-only cell gives its text the
    // whole cell, whatever the text.
    const QString text = cell.text;
    cell.text.clear();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect =
        style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget).adjusted(margin, 0, -margin, 0);

    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(cell.direction);
    textOption.setAlignment(QStyle::visualAlignment(cell.direction, cell.displayAlignment));
    QTextLayout layout(text, cell.font);
    layout.setTextOption(textOption);
    // Keeps the glyphs of the layout for the drawing, which would otherwise shape the text again.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(textRect.width());
    line.setPosition(QPointF(0, 0));
    const bool oneLine = !layout.createLine().isValid();
    layout.endLayout();
    if (!oneLine || line.naturalTextWidth() > textRect.width()) {
        TextDirectionDelegate::paint(painter, option, index);
        return;
    }

    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    // Vertically placed as the style places a laid-out text: its bounding box aligned in the rectangle.
    const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, cell.displayAlignment,
                                             layout.boundingRect().size().toSize(), textRect);
    painter->save();
    painter->setClipRect(cell.rect);
    painter->setPen(textColour(cell));
    layout.draw(painter, QPointF(textRect.x(), placed.top()));
    painter->restore();
}
