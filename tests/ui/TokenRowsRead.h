#pragma once

#include <QTreeWidget>
#include <QVariant>

#include "tests/support/WaitUntil.h"
#include "ui/MainWindow.h"
#include "ui/TokenRowStatus.h"

namespace KeysteadTest {

// Whether the window lists at least one reader and shows every row's token read: the point from
// which the review programs' pictures show a settled window.
inline bool tokenRowsRead(const MainWindow& window)
{
    const auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("tokensTreeWidget"));
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        if (tree->topLevelItem(row)->data(1, Qt::UserRole).value<TokenRowStatus>().isToBeRead()) {
            return false;
        }
    }
    return tree->topLevelItemCount() > 0;
}

// Waits until the window shows every row's token read and its session follows the selected row:
// from then on the window makes no module call of its own until the next slot event. False when
// the rows were not read in time.
inline bool settleWindow(MainWindow& window, int timeoutMs = 120000)
{
    if (!waitUntil([&] { return tokenRowsRead(window); }, timeoutMs)) {
        return false;
    }
    window.currentSession();
    return true;
}

} // namespace KeysteadTest
