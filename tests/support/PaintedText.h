#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

class QTreeView;
class QWidget;

namespace KeysteadTest {

// A run of text as a widget paints it: its characters and where it lands, in the widget's own
// coordinates (its width the width the text takes).
struct PaintedRun
{
    QString text;
    QRectF rect;
};

// What a widget and its children paint as text when they draw themselves, read from the drawing
// itself rather than from the widgets' properties: an elided text is painted with its ellipsis, a
// text cut by its list's edge is painted beyond it.
std::vector<PaintedRun> paintedText(QWidget& widget);

// The cells of a list's top-level rows that the list does not paint whole, each scrolled into view
// in turn: a cell whose characters are not all painted (elided, or cut at the row's end), or part of
// whose text lands beyond the list's edge. One line per such cell, saying what was painted.
QStringList cellsNotShownWhole(QTreeView& tree);

} // namespace KeysteadTest
