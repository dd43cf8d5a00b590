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

} // namespace

bool TreeRowBatches::fill(QTreeWidget* tree, int count, const MakeRow& make, const StillWanted& stillWanted)
{
    // The rows are made in batches and put into the tree together: the tree lays out every row it
    // holds whenever rows come, so rows added a batch at a time would cost a layout of the whole
    // list per batch.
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
    QList<QTreeWidgetItem*> rows;
    rows.reserve(count);
    for (std::unique_ptr<QTreeWidgetItem>& row : made) {
        rows.append(row.release());
    }
    tree->addTopLevelItems(rows);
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

void TreeRowBatches::clear(QTreeWidget* tree)
{
    auto rows = std::make_shared<Rows>();
    for (QTreeWidgetItem* row : tree->invisibleRootItem()->takeChildren()) {
        rows->emplace_back(row);
    }
    freeSome(rows);
}

void TreeRowBatches::freeSome(const std::shared_ptr<Rows>& rows)
{
    QElapsedTimer clock;
    clock.start();
    while (!rows->empty()) {
        const size_t keep = rows->size() - std::min<size_t>(RowsBetweenClockReads, rows->size());
        rows->resize(keep);
        if (!rows->empty() && clock.elapsed() >= BatchMs) {
            // The rest later, with the window's events in between.
            QTimer::singleShot(0, [rows] { freeSome(rows); });
            return;
        }
    }
}
