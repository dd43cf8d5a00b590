#include "ui/framework/WordColumns.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QHeaderView>
#include <QTreeView>
#include <algorithm>

void WordColumns::setUp(QTreeView* tree, int namesColumn, Measure measure)
{
    QHeaderView* header = tree->header();
    header->setStretchLastSection(false);
    const QHeaderView::ResizeMode words =
        measure == Measure::WithEveryChange ? QHeaderView::ResizeToContents : QHeaderView::Interactive;
    for (int column = 0; column < header->count(); ++column) {
        header->setSectionResizeMode(column, column == namesColumn ? QHeaderView::Stretch : words);
    }
    fit(tree, namesColumn);
}

void WordColumns::fit(QTreeView* tree, int namesColumn)
{
    const QAbstractItemModel* model = tree->model();
    QHeaderView* header = tree->header();
    const int rows = model->rowCount();
    for (int column = 0; column < header->count(); ++column) {
        if (column == namesColumn) {
            continue;
        }
        // A word column holds a handful of texts over thousands of rows: each text is measured once,
        // on one of its rows, as the list's delegate draws it (icon, text and margins).
        QHash<QString, int> firstRows;
        for (int row = 0; row < rows; ++row) {
            firstRows.insert(model->index(row, column).data(Qt::DisplayRole).toString(), row);
        }
        int width = header->sectionSizeHint(column);
        for (const int row : qAsConst(firstRows)) {
            width = std::max(width, tree->sizeHintForIndex(model->index(row, column)).width());
        }
        header->resizeSection(column, width);
    }
}
