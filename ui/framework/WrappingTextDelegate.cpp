/*
 * A delegate for trees whose cells wrap their text. apply installs it and gives column 0 the width
 * of its widest one-line label, capped at labelPercent of the viewport's width, and a change in
 * the viewport's width refits it. sizeHint and paint both go through prepared, which turns on
 * wrapping and puts zero-width spaces inside runs too long for the cell's text room, so the style
 * can break them. Any header section resize schedules a single deferred relayout, because row
 * heights follow column widths.
 */
#include "ui/framework/WrappingTextDelegate.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QResizeEvent>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <vector>

namespace {

constexpr QChar ZeroWidthSpace(0x200B);

// A line that begins after a space or a zero-width space already has a break point there and needs
// no added one.
bool breaksHere(QChar c)
{
    return c.isSpace() || c == ZeroWidthSpace;
}

QStyle* styleOf(const QWidget* widget)
{
    // Without a widget in the option, the application's style measures and draws.
    return widget != nullptr ? widget->style() : QApplication::style();
}

} // namespace

WrappingTextDelegate* WrappingTextDelegate::apply(QTreeView* tree, int labelPercent)
{
    auto* delegate = new WrappingTextDelegate(tree, labelPercent);
    tree->setItemDelegate(delegate);
    delegate->fitColumns();
    return delegate;
}

WrappingTextDelegate::WrappingTextDelegate(QTreeView* tree, int labelPercent)
    : TextDirectionDelegate(tree), m_tree(tree), m_viewport(tree->viewport()), m_labelPercent(labelPercent)
{
    // Rows differ in height, so uniform heights are off. With no horizontal scroll bar the columns
    // fit the viewport and text wraps instead of scrolling, and the last column stretches to fill
    // what is left.
    tree->setWordWrap(true);
    tree->setUniformRowHeights(false);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->header()->setStretchLastSection(true);
    m_viewport->installEventFilter(this);
    // A row's height depends on its columns' widths: the rows are laid out again once a column has
    // changed, after the change (and any others that came with it) is complete.
    connect(tree->header(), &QHeaderView::sectionResized, this, [this] {
        // The flag folds every resize made in one pass of events into a single layout on the next
        // turn of the event loop.
        if (m_layoutPending) {
            return;
        }
        m_layoutPending = true;
        QTimer::singleShot(0, this, [this] {
            m_layoutPending = false;
            m_tree->doItemsLayout();
        });
    });
}

void WrappingTextDelegate::fitColumns()
{
    const int width = m_tree->viewport()->width();
    const QAbstractItemModel* model = m_tree->model();
    // Nothing is fitted before the viewport has a width, without a model, or with fewer than two
    // columns to share that width.
    if (width <= 0 || model == nullptr || model->columnCount() < 2) {
        return;
    }
    int widest = 0;
    // Only the top-level rows are measured.
    for (int row = 0; row < model->rowCount(); ++row) {
        widest = std::max(widest, oneLineWidth(model->index(row, 0)));
    }
    // Widest label 300, viewport 800 and labelPercent 30 give min(300, 240) = 240, so long labels
    // wrap; a widest label of 200 gives 200.
    m_tree->setColumnWidth(0, std::min(widest, width * m_labelPercent / 100));
}

int WrappingTextDelegate::oneLineWidth(const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    option.initFrom(m_tree);
    option.widget = m_tree;
    option.font = m_tree->font();
    option.fontMetrics = m_tree->fontMetrics();
    initStyleOption(&option, index);
    // No room given: the style measures the text on one line.
    option.rect = QRect();
    return styleOf(m_tree)->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), m_tree).width();
}

QStyleOptionViewItem WrappingTextDelegate::prepared(const QStyleOptionViewItem& option,
                                                    const QModelIndex& index) const
{
    QStyleOptionViewItem prepared = option;
    initStyleOption(&prepared, index);
    prepared.features |= QStyleOptionViewItem::WrapText;
    const QStyle* style = styleOf(prepared.widget);
    // The style lays the text out in its part of the cell, less a margin on either side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, prepared.widget) + 1;
    const QRect textRoom = style->subElementRect(QStyle::SE_ItemViewItemText, &prepared, prepared.widget);
    // The width passed on is the text room less a margin on each side, as the style lays the text
    // out.
    prepared.text = withBreaksInLongRuns(prepared.text, prepared.font, textRoom.width() - 2 * margin);
    return prepared;
}

QSize WrappingTextDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    // The view asks without a width; the row is as high as the text needs at its column's width.
    cell.rect = QRect(0, 0, m_tree->header()->sectionSize(index.column()), std::max(option.rect.height(), 1));
    cell = prepared(cell, index);
    const QStyle* style = styleOf(cell.widget);
    // Measured in the text's part of the cell, as it is drawn.
    cell.rect.setWidth(style->subElementRect(QStyle::SE_ItemViewItemText, &cell, cell.widget).width());
    // The height comes from the style wrapping the prepared text at the width of the text's part
    // of the cell.
    return style->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), cell.widget);
}

void WrappingTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    // Painting prepares the cell just as sizeHint does, so the lines drawn match the height that
    // was measured.
    const QStyleOptionViewItem cell = prepared(option, index);
    styleOf(cell.widget)->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
}

QString WrappingTextDelegate::withBreaksInLongRuns(const QString& text, const QFont& font, int width)
{
    // A zero or negative width, for example a collapsed column, or an empty text is returned
    // unchanged.
    if (width <= 0 || text.isEmpty()) {
        return text;
    }
    QTextLayout layout(text, font);
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    std::vector<int> inside;
    layout.beginLayout();
    // Each line is laid out at the width, and WrapAtWordBoundaryOrAnywhere breaks inside a word
    // only when the word does not fit.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        const int start = line.textStart();
        // A line that starts with no break character on either side begins inside a word. For
        // "abcdefgh" with room for five characters, the second line starts at 5, between 'e' and
        // 'f', and 5 is recorded.
        if (start > 0 && !breaksHere(text.at(start - 1)) && !breaksHere(text.at(start))) {
            inside.push_back(start);
        }
    }
    layout.endLayout();
    QString broken = text;
    // Inserting from the last position backwards keeps the earlier positions valid; going
    // forwards, each insertion would shift the positions after it by one.
    for (auto at = inside.rbegin(); at != inside.rend(); ++at) {
        broken.insert(*at, ZeroWidthSpace);
    }
    return broken;
}

bool WrappingTextDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // Only a change of width refits the label column; a height-only resize leaves it as it is.
    if (watched == m_viewport && event->type() == QEvent::Resize &&
        static_cast<QResizeEvent*>(event)->size().width() != static_cast<QResizeEvent*>(event)->oldSize().width()) {
        fitColumns();
    }
    return TextDirectionDelegate::eventFilter(watched, event);
}
