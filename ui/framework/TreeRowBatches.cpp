#include "ui/framework/TreeRowBatches.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTreeWidget>
#include <algorithm>

namespace {

// A batch checks the clock every so many rows: reading it costs more than making a row.
constexpr int RowsBetweenClockReads = 16;
// Rows put into the tree at once: a few milliseconds of the tree's work with them.
constexpr size_t RowsPerInsert = 2000;

} // namespace

bool TreeRowBatches::fill(QTreeWidget* tree, int count, const MakeRow& make, const StillWanted& stillWanted)
{
    // The rows are made in batches and put into the tree in a few large slices: the tree lays out
    // every row it holds whenever rows come, so rows added as they are made would cost a layout of
    // the whole list for each small batch.
    Rows made;
    made.reserve(static_cast<size_t>(count));
    while (static_cast<int>(made.size()) < count) {
        if (!made.empty() && !pause(stillWanted)) {
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        do {
            const int end = std::min(static_cast<int>(made.size()) + RowsBetweenClockReads, count);
            while (static_cast<int>(made.size()) < end) {
                made.emplace_back(make(static_cast<int>(made.size())));
            }
        } while (static_cast<int>(made.size()) < count && clock.elapsed() < BatchMs);
    }
    return insertSlices(tree, made, stillWanted) == made.size() && (count == 0 || pause(stillWanted));
}

bool TreeRowBatches::insert(QTreeWidget* tree, Rows& rows, const StillWanted& stillWanted)
{
    const size_t end = insertSlices(tree, rows, stillWanted);
    if (end < rows.size()) {
        // What was put in belongs to the tree; the rest stays the caller's.
        rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(end));
        return false;
    }
    const bool any = !rows.empty();
    rows.clear();
    return !any || pause(stillWanted);
}

size_t TreeRowBatches::insertSlices(QTreeWidget* tree, Rows& rows, const StillWanted& stillWanted)
{
    // Put in a slice at a time, the tree's layout of the rows so far in between.
    for (size_t start = 0; start < rows.size(); start += RowsPerInsert) {
        if (start > 0 && !pause(stillWanted)) {
            return start;
        }
        QList<QTreeWidgetItem*> slice;
        const size_t end = std::min(start + RowsPerInsert, rows.size());
        slice.reserve(static_cast<int>(end - start));
        for (size_t index = start; index < end; ++index) {
            slice.append(rows[index].release());
        }
        tree->addTopLevelItems(slice);
    }
    return rows.size();
}

bool TreeRowBatches::pause(const StillWanted& stillWanted)
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return stillWanted();
}

std::shared_ptr<TreeRowBatches::Rows> TreeRowBatches::take(QTreeWidget* tree)
{
    auto rows = std::make_shared<Rows>();
    rows->reserve(static_cast<size_t>(tree->topLevelItemCount()));
    for (QTreeWidgetItem* row : tree->invisibleRootItem()->takeChildren()) {
        rows->emplace_back(row);
    }
    return rows;
}
