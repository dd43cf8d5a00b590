#include "ui/framework/SharedColumnWidths.h"

#include <QEvent>
#include <QResizeEvent>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <algorithm>
#include <numeric>

SharedColumnWidths* SharedColumnWidths::apply(QTreeView* tree, const QVector<int>& weights)
{
    auto* shares = new SharedColumnWidths(tree, weights);
    shares->share();
    return shares;
}

SharedColumnWidths::SharedColumnWidths(QTreeView* tree, const QVector<int>& weights)
    : QObject(tree), m_tree(tree), m_viewport(tree->viewport()), m_weights(weights),
      m_wholeTexts(weights.size())
{
    // The last column takes what rounding leaves over, so the columns fill the width exactly.
    tree->header()->setStretchLastSection(true);
    m_viewport->installEventFilter(this);
}

void SharedColumnWidths::keepWhole(int column, const QStringList& texts)
{
    if (column < 0 || column >= m_wholeTexts.size()) {
        return;
    }
    m_wholeTexts[column] = texts;
    share();
}

int SharedColumnWidths::leastWidth(int column) const
{
    int least = 0;
    // As the tree's delegate sizes an item of text: the style adds its margins and the style
    // sheet's padding to what the font needs.
    QStyleOptionViewItem option;
    option.initFrom(m_tree);
    option.font = m_tree->font();
    option.fontMetrics = m_tree->fontMetrics();
    option.features = QStyleOptionViewItem::HasDisplay;
    option.displayAlignment = Qt::AlignLeading | Qt::AlignVCenter;
    option.textElideMode = m_tree->textElideMode();
    option.widget = m_tree;
    for (const QString& text : m_wholeTexts.at(column)) {
        option.text = text;
        least = std::max(least,
                         m_tree->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), m_tree).width());
    }
    return least;
}

void SharedColumnWidths::share()
{
    const int width = m_tree->viewport()->width();
    if (width <= 0 || std::accumulate(m_weights.begin(), m_weights.end(), 0) <= 0) {
        return;
    }
    const QVector<int> widths = columnWidths(width);
    // The last column takes what is left (the header stretches it).
    for (int column = 0; column + 1 < widths.size(); ++column) {
        m_tree->setColumnWidth(column, widths.at(column));
    }
}

QVector<int> SharedColumnWidths::columnWidths(int width) const
{
    const int columns = m_weights.size();
    QVector<int> least(columns);
    for (int column = 0; column < columns; ++column) {
        least[column] = leastWidth(column);
    }
    // A column whose share would cut its kept texts takes what they need, and the others share
    // the rest; that may push another column below its own, so again until none is.
    QVector<bool> pinned(columns, false);
    int freeWidth = width;
    int freeWeight = std::accumulate(m_weights.begin(), m_weights.end(), 0);
    for (bool again = true; again;) {
        again = false;
        for (int column = 0; column < columns; ++column) {
            if (pinned.at(column) || freeWeight <= 0 ||
                freeWidth * m_weights.at(column) / freeWeight >= least.at(column)) {
                continue;
            }
            pinned[column] = true;
            freeWidth -= least.at(column);
            freeWeight -= m_weights.at(column);
            again = true;
        }
    }
    QVector<int> widths(columns);
    for (int column = 0; column < columns; ++column) {
        const int share = freeWeight > 0 ? std::max(0, freeWidth) * m_weights.at(column) / freeWeight : 0;
        widths[column] = pinned.at(column) ? least.at(column) : share;
    }
    return widths;
}

bool SharedColumnWidths::eventFilter(QObject* watched, QEvent* event)
{
    // Only a change of width: a horizontal scroll bar that comes or goes changes the height, and
    // a column the user widened stays as wide as they made it.
    if (watched == m_viewport && event->type() == QEvent::Resize &&
        static_cast<QResizeEvent*>(event)->size().width() != static_cast<QResizeEvent*>(event)->oldSize().width()) {
        share();
    }
    return QObject::eventFilter(watched, event);
}
