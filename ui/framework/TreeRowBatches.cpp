#include "ui/framework/TreeRowBatches.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalBlocker>
#include <QSizePolicy>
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
    const auto makeNext = [&] {
        made.emplace_back(make(static_cast<int>(made.size())));
        return static_cast<int>(made.size()) < count;
    };
    if (count > 0 && !inBatches(makeNext, stillWanted)) {
        return false;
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

bool TreeRowBatches::inBatches(const std::function<bool()>& more, const StillWanted& stillWanted)
{
    for (bool first = true;; first = false) {
        if (!first && !pause(stillWanted)) {
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        do {
            for (int step = 0; step < RowsBetweenClockReads; ++step) {
                if (!more()) {
                    return true;
                }
            }
        } while (clock.elapsed() < BatchMs);
    }
}

bool TreeRowBatches::pause(const StillWanted& stillWanted)
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return stillWanted();
}

bool TreeRowBatches::take(QTreeWidget* tree, Rows& rows, const StillWanted& stillWanted)
{
    QTreeWidgetItem* root = tree->invisibleRootItem();
    if (root->childCount() == 0) {
        return true;
    }
    {
        // With no current row, taking rows out makes none current.
        const QSignalBlocker blocker(tree);
        tree->setCurrentItem(nullptr);
        tree->clearSelection();
    }
    QSizePolicy policy = tree->sizePolicy();
    if (!policy.retainSizeWhenHidden()) {
        // The page keeps its shape while the tree is hidden.
        policy.setRetainSizeWhenHidden(true);
        tree->setSizePolicy(policy);
    }
    const bool focused = tree->hasFocus();
    tree->hide();
    rows.reserve(rows.size() + static_cast<size_t>(root->childCount()));
    // From the end: the rows before those taken keep their places.
    const auto takeLast = [&] {
        const QSignalBlocker blocker(tree);
        rows.emplace_back(root->takeChild(root->childCount() - 1));
        return root->childCount() > 0;
    };
    const bool taken = inBatches(takeLast, stillWanted);
    // A listing that overtook this one has shown the tree already.
    tree->show();
    if (focused) {
        tree->setFocus(Qt::OtherFocusReason);
    }
    return taken;
}
