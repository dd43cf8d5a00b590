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
// Rows put into the hidden tree at once: well under a millisecond of its work with them.
constexpr size_t RowsPerInsert = 2000;

// Hides a tree for its lifetime, in its place: a shown tree lays out all its rows and paints again
// whenever rows come or go, which between batches would cost a layout of the whole list each time.
// Shown again, it lays out once, unless it was laid out while hidden. Its focus goes back to it.
class HiddenTree
{
public:
    explicit HiddenTree(QTreeWidget* tree) : m_tree(tree), m_focused(tree->hasFocus())
    {
        QSizePolicy policy = tree->sizePolicy();
        if (!policy.retainSizeWhenHidden()) {
            policy.setRetainSizeWhenHidden(true);
            tree->setSizePolicy(policy);
        }
        tree->hide();
    }
    ~HiddenTree()
    {
        // A listing that overtook this one may have shown it already.
        m_tree->show();
        if (m_focused) {
            m_tree->setFocus(Qt::OtherFocusReason);
        }
    }
    HiddenTree(const HiddenTree&) = delete;
    HiddenTree& operator=(const HiddenTree&) = delete;

private:
    QTreeWidget* m_tree;
    bool m_focused;
};

} // namespace

bool TreeRowBatches::fill(QTreeWidget* tree, int count, const MakeRow& make, const StillWanted& stillWanted)
{
    Rows made;
    made.reserve(static_cast<size_t>(count));
    const auto makeNext = [&] {
        made.emplace_back(make(static_cast<int>(made.size())));
        return static_cast<int>(made.size()) < count;
    };
    if (count > 0 && !inBatches(makeNext, stillWanted)) {
        return false;
    }
    return insert(tree, made, stillWanted);
}

bool TreeRowBatches::insert(QTreeWidget* tree, Rows& rows, const StillWanted& stillWanted)
{
    if (rows.empty()) {
        return true;
    }
    if (rows.size() <= RowsPerInsert) {
        // A slice alone needs no pause, nor the tree hidden.
        insertSlices(tree, rows, stillWanted);
        rows.clear();
        return pause(stillWanted);
    }
    size_t end = 0;
    bool wanted = false;
    {
        const HiddenTree hidden(tree);
        end = insertSlices(tree, rows, stillWanted);
        if (end == rows.size()) {
            // Laid out while still hidden, in a step of its own: shown, the tree paints rows it has
            // laid out already, and its layout of every row and its first paint are two steps.
            tree->doItemsLayout();
            wanted = pause(stillWanted);
        }
    }
    if (end < rows.size()) {
        // What was put in belongs to the tree; the rest stays the caller's.
        rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(end));
        return false;
    }
    rows.clear();
    return wanted && pause(stillWanted);
}

size_t TreeRowBatches::insertSlices(QTreeWidget* tree, Rows& rows, const StillWanted& stillWanted)
{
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
    const HiddenTree hidden(tree);
    rows.reserve(rows.size() + static_cast<size_t>(root->childCount()));
    // From the end: the rows before those taken keep their places.
    const auto takeLast = [&] {
        const QSignalBlocker blocker(tree);
        rows.emplace_back(root->takeChild(root->childCount() - 1));
        return root->childCount() > 0;
    };
    return inBatches(takeLast, stillWanted);
}
