#pragma once

class QTreeWidget;

// The look both certificate viewers give their "General Information" tree once every row is in
// place: labels bold and values normal at 13 pixels, long texts repeated as tool tips, and the
// top-level labels in the theme's primary font colour. GUI thread only.
void styleInformationTree(QTreeWidget* tree);
