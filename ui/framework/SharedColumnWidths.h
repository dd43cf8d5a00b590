#pragma once

#include <QObject>
#include <QStringList>
#include <QVector>

class QTreeView;

// Shares a tree's width among its columns in fixed proportions, again whenever the tree is resized,
// so that every column shows at the tree's size, whatever the length of the texts: a text longer
// than its column is elided (the tree's elide mode), and the whole text belongs in its tooltip.
// Without it a column is as wide as the form says, and a window that cannot grow hides the last
// columns behind the horizontal scroll bar. The user may still widen a column by hand until the
// next resize.
class SharedColumnWidths : public QObject
{
    Q_OBJECT

public:
    // `weights`: one share per column, in the columns' order. The object belongs to the tree.
    static SharedColumnWidths* apply(QTreeView* tree, const QVector<int>& weights);

    // The column is never narrower than the widest of `texts` needs as the tree shows an item's
    // text (its font, the style's margins and padding), measured at each share; the other columns
    // share what it leaves. For a column of texts of one fixed form, such as dates, whose whole
    // width is known beforehand and which an elision would cut into a wrong value.
    void keepWhole(int column, const QStringList& texts);

    // Shares the width now.
    void share();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SharedColumnWidths(QTreeView* tree, const QVector<int>& weights);

    QTreeView* m_tree;
    // The tree's viewport, whose width is shared. Kept apart so that the filter tells its events
    // from others without asking the tree: the viewport sends events while the tree is destroyed.
    QObject* m_viewport;
    QVector<int> m_weights;
    // Per column, the texts it keeps whole (keepWhole); empty for most.
    QVector<QStringList> m_wholeTexts;

    // The width the column's kept texts need, 0 when it keeps none.
    int leastWidth(int column) const;
    // Each column's width when the viewport is `width` wide.
    QVector<int> columnWidths(int width) const;
};
