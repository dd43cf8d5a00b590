#pragma once

#include <QObject>

class QTreeWidget;

// Lets a filled tree take every row's height from its first row (Qt's uniform row heights) where
// that is exactly the height measuring each row would give. Measuring a row asks the style for the
// size of each of its cells, which shapes the cell's text; in a short information tree that is a
// large part of laying it out, and it is done again at every layout.
//
// A row measures as the first does when every cell with a text holds one line of Latin or common
// characters (digits, punctuation) that its font's own face draws, without an icon or a check box,
// and the tallest face of each row is as tall as the first row's: a line's height is its face's
// ascent and descent, whatever its characters. Any other tree (a name in another script, which a
// fallback face of another height may draw; wrapped text) measures each row as before.
//
// Judged when kept, again when the tree's font or style changes (a style sheet sets its font when it
// is polished), and given up for good at the first change of the tree's rows after that. GUI thread.
class UniformRowHeights : public QObject
{
    Q_OBJECT

public:
    // Judges `tree` now and from then on; the judge is the tree's child.
    static void keep(QTreeWidget* tree);

    // Whether every row of `tree`, in its font as it stands, measures as its first row.
    static bool exact(const QTreeWidget& tree);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit UniformRowHeights(QTreeWidget* tree);

    void judge();
    void giveUp();

    QTreeWidget* m_tree;
    bool m_rowsChanged = false;
};
