#include "ui/framework/SharedColumnWidths.h"

#include <QEvent>
#include <QResizeEvent>
#include <QHeaderView>
#include <QTreeView>
#include <numeric>

SharedColumnWidths* SharedColumnWidths::apply(QTreeView* tree, const QVector<int>& weights)
{
    auto* shares = new SharedColumnWidths(tree, weights);
    shares->share();
    return shares;
}

SharedColumnWidths::SharedColumnWidths(QTreeView* tree, const QVector<int>& weights)
    : QObject(tree), m_tree(tree), m_viewport(tree->viewport()), m_weights(weights)
{
    // The last column takes what rounding leaves over, so the columns fill the width exactly.
    tree->header()->setStretchLastSection(true);
    m_viewport->installEventFilter(this);
}

void SharedColumnWidths::share()
{
    const int total = std::accumulate(m_weights.begin(), m_weights.end(), 0);
    const int width = m_tree->viewport()->width();
    if (total <= 0 || width <= 0) {
        return;
    }
    for (int column = 0; column + 1 < m_weights.size(); ++column) {
        m_tree->setColumnWidth(column, width * m_weights.at(column) / total);
    }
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
