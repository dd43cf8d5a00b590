/*
 * The iterator visits every item, nested ones too. Each gets its fonts, and a tool tip where its
 * text is long. Items added after the call stay unstyled.
 */
#include "ui/framework/InformationTreeStyle.h"

#include "foundation/Configuration.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

void styleInformationTree(QTreeWidget* tree, const InformationTreeLook& look)
{
    QFont labelFont;
    labelFont.setPixelSize(look.pixelSize);
    labelFont.setWeight(QFont::Bold);
    QFont valueFont = labelFont;
    valueFont.setWeight(QFont::Normal);
    const QBrush labelBrush(QColor(getConfigurationValue(QStringLiteral("Theme/PRIMARY_FONTCOLOR"))),
                            Qt::SolidPattern);
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
        QTreeWidgetItem* item = *it;
        item->setFont(0, labelFont);
        item->setFont(1, valueFont);
        // Length counts QChars: with the default 35, a 36-character label gets a tool tip and a
        // 35-character one does not.
        if (item->text(0).size() > look.longLabel) {
            item->setToolTip(0, item->text(0));
        }
        if (item->text(1).size() > look.longValue) {
            item->setToolTip(1, item->text(1));
        }
        // Only top-level labels take the theme colour; nested rows keep the default foreground.
        if (item->parent() == nullptr) {
            item->setForeground(0, labelBrush);
        }
    }
}
