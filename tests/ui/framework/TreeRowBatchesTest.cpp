#include "ui/framework/TreeRowBatches.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Enough rows that taking them out one by one spans several batches.
constexpr int Count = 40000;

// A tree that notes each layout of its rows: how many it held and whether it was shown.
class LayoutNotingTree : public QTreeWidget
{
public:
    struct Layout
    {
        int rows;
        bool shown;
    };

    using QTreeWidget::QTreeWidget;

    void doItemsLayout() override
    {
        layouts.push_back({topLevelItemCount(), isVisible()});
        QTreeWidget::doItemsLayout();
    }

    std::vector<Layout> layouts;
};

TreeRowBatches::Rows madeRows(int from, int count)
{
    TreeRowBatches::Rows rows;
    for (int id = from; id < from + count; ++id) {
        rows.emplace_back(new QTreeWidgetItem(QStringList{QString::number(id)}));
        rows.back()->setData(0, Qt::UserRole, id);
    }
    return rows;
}

class TreeRowBatchesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&m_window);
        m_tree = new LayoutNotingTree(&m_window);
        m_below = new QPushButton(QStringLiteral("Below"), &m_window);
        layout->addWidget(m_tree);
        layout->addWidget(m_below);
        QList<QTreeWidgetItem*> rows;
        for (int id = 0; id < Count; ++id) {
            auto* row = new QTreeWidgetItem(QStringList{QString::number(id)});
            row->setData(0, Qt::UserRole, id);
            rows << row;
        }
        m_tree->addTopLevelItems(rows);
        m_tree->setCurrentItem(m_tree->topLevelItem(Count - 1));
        m_window.resize(400, 300);
        m_window.show();
        QApplication::setActiveWindow(&m_window);
        m_tree->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }

    // The ids of the rows taken and of those left in the tree, each once, make the whole list.
    void expectEveryRowOnce(const TreeRowBatches::Rows& taken) const
    {
        std::vector<int> ids;
        for (const auto& row : taken) {
            EXPECT_EQ(row->treeWidget(), nullptr);
            ids.push_back(row->data(0, Qt::UserRole).toInt());
        }
        for (int index = 0; index < m_tree->topLevelItemCount(); ++index) {
            ids.push_back(m_tree->topLevelItem(index)->data(0, Qt::UserRole).toInt());
        }
        std::sort(ids.begin(), ids.end());
        ASSERT_EQ(ids.size(), static_cast<size_t>(Count));
        for (int id = 0; id < Count; ++id) {
            ASSERT_EQ(ids[static_cast<size_t>(id)], id);
        }
    }

    QWidget m_window;
    LayoutNotingTree* m_tree = nullptr;
    QPushButton* m_below = nullptr;
};

} // namespace

// The rows go in several batches with the window's events between; meanwhile the tree is hidden (it
// neither lays out nor paints what is left) and keeps its place, and the caller hears of no row.
TEST_F(TreeRowBatchesTest, TakesEveryRowOnceInBatchesWhileTheTreeIsHidden)
{
    QSignalSpy current(m_tree, &QTreeWidget::currentItemChanged);
    QSignalSpy selection(m_tree, &QTreeWidget::itemSelectionChanged);
    const QRect belowBefore = m_below->geometry();
    int pauses = 0;
    bool shownInAPause = false;
    bool pageMoved = false;
    TreeRowBatches::Rows taken;
    const bool done = TreeRowBatches::take(m_tree, taken, [&] {
        ++pauses;
        shownInAPause = shownInAPause || m_tree->isVisible();
        pageMoved = pageMoved || m_below->geometry() != belowBefore;
        return true;
    });
    EXPECT_TRUE(done);
    EXPECT_GE(pauses, 2);
    EXPECT_FALSE(shownInAPause);
    EXPECT_FALSE(pageMoved);
    EXPECT_EQ(m_tree->topLevelItemCount(), 0);
    expectEveryRowOnce(taken);
    EXPECT_EQ(current.count(), 0);
    EXPECT_EQ(selection.count(), 0);
    EXPECT_EQ(m_tree->currentItem(), nullptr);
    EXPECT_TRUE(m_tree->isVisible());
    EXPECT_TRUE(m_tree->hasFocus());
}

// Overtaken at its first pause: the rows taken are the caller's, the others stay in the tree for
// the listing that overtook it, and the tree shows again.
TEST_F(TreeRowBatchesTest, AnOvertakenTakeLeavesTheRestInTheTree)
{
    TreeRowBatches::Rows taken;
    EXPECT_FALSE(TreeRowBatches::take(m_tree, taken, [] { return false; }));
    EXPECT_GT(taken.size(), 0u);
    EXPECT_GT(m_tree->topLevelItemCount(), 0);
    expectEveryRowOnce(taken);
    EXPECT_TRUE(m_tree->isVisible());

    // The next take finds an empty tree as it left it.
    TreeRowBatches::Rows rest;
    EXPECT_TRUE(TreeRowBatches::take(m_tree, rest, [] { return true; }));
    EXPECT_EQ(taken.size() + rest.size(), static_cast<size_t>(Count));
    EXPECT_EQ(m_tree->topLevelItemCount(), 0);
}

// Rows go in after the tree's own, in order, in slices with the window's events between, the tree
// hidden in its place meanwhile; overtaken, the rows not put in stay the caller's.
TEST_F(TreeRowBatchesTest, PutsRowsInAfterTheTreesOwnWhileTheTreeIsHidden)
{
    const auto made = madeRows;
    const QRect belowBefore = m_below->geometry();
    int pauses = 0;
    bool shownInAPause = false;
    bool pageMoved = false;
    TreeRowBatches::Rows rows = made(Count, Count);
    EXPECT_TRUE(TreeRowBatches::insert(m_tree, rows, [&] {
        // The last pause comes with the tree shown again, to lay it out and paint it.
        if (m_tree->topLevelItemCount() < 2 * Count) {
            ++pauses;
            shownInAPause = shownInAPause || m_tree->isVisible();
        }
        pageMoved = pageMoved || m_below->geometry() != belowBefore;
        return true;
    }));
    EXPECT_TRUE(rows.empty());
    EXPECT_GE(pauses, 2);
    EXPECT_FALSE(shownInAPause);
    EXPECT_FALSE(pageMoved);
    ASSERT_EQ(m_tree->topLevelItemCount(), 2 * Count);
    for (int index = 0; index < 2 * Count; index += 997) {
        EXPECT_EQ(m_tree->topLevelItem(index)->data(0, Qt::UserRole).toInt(), index);
    }
    EXPECT_TRUE(m_tree->isVisible());
    EXPECT_TRUE(m_tree->hasFocus());

    rows = made(2 * Count, Count);
    EXPECT_FALSE(TreeRowBatches::insert(m_tree, rows, [] { return false; }));
    EXPECT_GT(rows.size(), 0u);
    EXPECT_EQ(m_tree->topLevelItemCount() + static_cast<int>(rows.size()), 3 * Count);
    EXPECT_EQ(rows.front()->data(0, Qt::UserRole).toInt(), m_tree->topLevelItemCount());
    EXPECT_TRUE(m_tree->isVisible());
}

// The whole list is laid out once, while the tree is still hidden, in a step before the one that
// shows and paints it: shown, it lays out nothing again.
TEST_F(TreeRowBatchesTest, TheRowsPutInAreLaidOutOnceBeforeTheTreeShows)
{
    TreeRowBatches::Rows rows = madeRows(Count, Count);
    m_tree->layouts.clear();
    bool laidOutBeforeAPause = false;
    EXPECT_TRUE(TreeRowBatches::insert(m_tree, rows, [&] {
        laidOutBeforeAPause = laidOutBeforeAPause || !m_tree->layouts.empty();
        return true;
    }));
    QApplication::processEvents();
    ASSERT_EQ(m_tree->layouts.size(), 1u);
    EXPECT_EQ(m_tree->layouts.at(0).rows, 2 * Count);
    EXPECT_FALSE(m_tree->layouts.at(0).shown);
    EXPECT_TRUE(laidOutBeforeAPause);
    EXPECT_TRUE(m_tree->isVisible());
}

// Work on the rows of a tree goes in batches with the window's events between: each row once, in
// order; stopped at the first pause once the rows are no longer wanted, the rows after it left
// alone.
TEST_F(TreeRowBatchesTest, WorkOnTheRowsGoesInBatchesAndStopsWhenNoLongerWanted)
{
    constexpr int Rows = 64;
    std::vector<int> done;
    int pauses = 0;
    bool eventHandled = false;
    QTimer::singleShot(0, m_tree, [&] { eventHandled = true; });
    const auto next = [&] {
        done.push_back(m_tree->topLevelItem(static_cast<int>(done.size()))->data(0, Qt::UserRole).toInt());
        // A row's work takes a while: the rows span several batches.
        QElapsedTimer row;
        row.start();
        while (!row.hasExpired(1)) {
        }
        return static_cast<int>(done.size()) < Rows;
    };
    EXPECT_TRUE(TreeRowBatches::inBatches(next, [&] {
        ++pauses;
        return true;
    }));
    ASSERT_EQ(done.size(), static_cast<size_t>(Rows));
    for (int index = 0; index < Rows; ++index) {
        EXPECT_EQ(done[static_cast<size_t>(index)], index);
    }
    EXPECT_GE(pauses, 2);
    EXPECT_TRUE(eventHandled);

    done.clear();
    pauses = 0;
    EXPECT_FALSE(TreeRowBatches::inBatches(next, [&] {
        ++pauses;
        return false;
    }));
    EXPECT_EQ(pauses, 1);
    EXPECT_GT(done.size(), 0u);
    EXPECT_LT(done.size(), static_cast<size_t>(Rows));
}
