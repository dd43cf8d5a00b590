#pragma once

#include <functional>
#include <memory>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

// Rows made for a tree, put in and taken out a batch at a time, the window's events (but not the
// user's input) handled between batches, so that a list of tens of thousands never holds the GUI
// thread for long. A batch ends once it has taken BatchMs: a slower or busier machine makes more,
// smaller batches instead of longer stalls. While rows go in or out over several batches the tree
// is hidden in its place: shown, it would lay out every row it holds and paint again after each
// batch, work that grows with the list; shown again, it lays them out once.
class TreeRowBatches
{
public:
    static constexpr int BatchMs = 4;

    using MakeRow = std::function<QTreeWidgetItem*(int index)>;
    using StillWanted = std::function<bool()>;

    // Makes make(0) .. make(count - 1) in batches, adds them to the end of the tree as insert() does,
    // and lets the window lay them out and paint before it returns. `stillWanted` is asked after each
    // pause: once it says no (the list is being shown again meanwhile, or its page left), the rows
    // not yet put in are dropped and false is returned.
    static bool fill(QTreeWidget* tree, int count, const MakeRow& make, const StillWanted& stillWanted);

    using Rows = std::vector<std::unique_ptr<QTreeWidgetItem>>;

    // Puts rows made off the GUI thread (rows out of a tree are plain data) into the end of the tree
    // in slices of a few thousand, and lets the window lay them out and paint before it returns.
    // Once `stillWanted` says no, the rows not yet put in are left in `rows` and false is returned.
    static bool insert(QTreeWidget* tree, Rows& rows, const StillWanted& stillWanted);

    // Takes every row out of the tree into `rows`, a batch at a time with the window's events
    // between: taken out at once, tens of thousands of rows would hold the GUI thread for long. Rows
    // taken out of their tree are plain data, to be freed by the thread that reads the list's next
    // content before it reads: freed on the GUI thread, their texts, made by that reading thread,
    // would be freed into its memory pool while it allocates from it, each free waiting its turn.
    // Hidden meanwhile, the tree never paints rows that are going. Its current row and selection are cleared and its
    // signals are not sent for the rows taken; the caller forgets every row beforehand. Once
    // `stillWanted` says no, the rows taken stay in `rows`, the others in the tree, and false is
    // returned.
    static bool take(QTreeWidget* tree, Rows& rows, const StillWanted& stillWanted);

    // Calls `more` (at least once) until it says nothing is left, in batches of BatchMs with the
    // window's events (but not the user's input) handled between them; false once `stillWanted`
    // says no after a pause. Work on rows that stay in their tree (rows that change what they show)
    // goes this way too.
    static bool inBatches(const std::function<bool()>& more, const StillWanted& stillWanted);

private:
    // Puts the rows in a slice at a time; the index of the first row not put in, or rows.size().
    static size_t insertSlices(QTreeWidget* tree, Rows& rows, const StillWanted& stillWanted);
    // Handles the window's pending events; whether the rows are still wanted.
    static bool pause(const StillWanted& stillWanted);
};
