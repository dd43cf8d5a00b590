#include "ui/framework/TreeRowBatches.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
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
    // Put in a slice at a time, the tree's layout of the rows so far in between.
    for (size_t first = 0; first < made.size(); first += RowsPerInsert) {
        if (first > 0 && !pause(stillWanted)) {
            return false;
        }
        QList<QTreeWidgetItem*> rows;
        const size_t end = std::min(first + RowsPerInsert, made.size());
        rows.reserve(static_cast<int>(end - first));
        for (size_t index = first; index < end; ++index) {
            rows.append(made[index].release());
        }
        tree->addTopLevelItems(rows);
    }
    return count == 0 || pause(stillWanted);
}

bool TreeRowBatches::pause(const StillWanted& stillWanted)
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return stillWanted();
}

void TreeRowBatches::later(std::function<void()> work)
{
    QTimer::singleShot(0, std::move(work));
}

std::shared_ptr<TreeRowBatches::Rows> TreeRowBatches::take(QTreeWidget* tree)
{
    auto rows = std::make_shared<Rows>();
    for (QTreeWidgetItem* row : tree->invisibleRootItem()->takeChildren()) {
        rows->emplace_back(row);
    }
    return rows;
}
