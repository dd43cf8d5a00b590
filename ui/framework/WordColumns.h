#pragma once

class QTreeView;

// The columns of a list that hold the program's own words (an object's kind, Yes or No, a token's
// state) are as wide as their widest text, icon included, and their header, in whatever language the
// window speaks; the one column of names from a token or a file takes the rest of the list's width
// (a longer name is elided). No fixed pixel width: a translation longer than the English text is
// never cut.
class WordColumns
{
public:
    // When the word columns are measured: with every change of the rows (lists of a few rows), or
    // only when fit is called (lists of thousands, measured once after they are filled rather than
    // again for each batch of rows).
    enum class Measure
    {
        WithEveryChange,
        WhenFitted,
    };

    static void setUp(QTreeView* tree, int namesColumn, Measure measure);
    // Sizes the word columns to the texts of every top-level row and their headers now.
    static void fit(QTreeView* tree, int namesColumn);
};
