#pragma once

#include <QTreeWidget>
#include <QVariant>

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

} // namespace KeysteadTest
