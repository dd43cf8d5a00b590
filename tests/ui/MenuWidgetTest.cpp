/*
 * Checks QTWMenuWidget's bullet icons: each row starts with the empty bullet, a hover moves the
 * full bullet to the entered row, a Leave event takes it off again, and a selected row keeps the
 * full bullet through hovers and leaves until another row or none is selected. The fixture builds
 * an unparented menu with three rows and judges a row by the identity of its icon.
 */
#include "ui/QTWMenuWidget.h"

#include <QEvent>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QIcon solid(Qt::GlobalColor colour)
{
    QPixmap pixmap(8, 8);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// Hovers arrive through the list's own itemEntered signal, as the view emits it.
class MenuWidget : public ::testing::Test
{
protected:
    MenuWidget() : menu(nullptr)
    {
        menu.setBullets(solid(Qt::white), solid(Qt::black));
        for (const char* text : {"List Token Objects", "Initialize Token", "Wipe Token"}) {
            auto* item = new QListWidgetItem(QString::fromLatin1(text), &menu);
            item->setIcon(menu.emptyBullet());
        }
    }

    // Compares cache keys, so a row counts as full only when it holds the very icon fullBullet()
    // returns, not merely one that looks alike.
    bool full(int row) { return menu.item(row)->icon().cacheKey() == menu.fullBullet().cacheKey(); }

    QTWMenuWidget menu;
};

TEST_F(MenuWidget, HoverMovesTheFullBullet)
{
    EXPECT_TRUE(menu.hasMouseTracking());
    emit static_cast<QListWidget&>(menu).itemEntered(menu.item(0));
    EXPECT_TRUE(full(0));
    emit static_cast<QListWidget&>(menu).itemEntered(menu.item(1));
    EXPECT_FALSE(full(0));
    EXPECT_TRUE(full(1));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&menu, &leave);
    EXPECT_FALSE(full(1));
}

TEST_F(MenuWidget, TheSelectedItemKeepsItsBullet)
{
    menu.setSelectedItem(menu.item(2));
    EXPECT_TRUE(full(2));
    emit static_cast<QListWidget&>(menu).itemEntered(menu.item(2));
    emit static_cast<QListWidget&>(menu).itemEntered(menu.item(0));
    EXPECT_TRUE(full(2));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&menu, &leave);
    EXPECT_TRUE(full(2));
    EXPECT_FALSE(full(0));

    menu.setSelectedItem(menu.item(1));
    // Selecting another row hands the full bullet over, and the old selection falls back to the
    // empty bullet.
    EXPECT_FALSE(full(2));
    EXPECT_TRUE(full(1));
    menu.setSelectedItem(nullptr);
    EXPECT_FALSE(full(1));
}

// After a reset the old items are gone: nothing may touch them on the next hover or leave.
TEST_F(MenuWidget, ResetForgetsTheOldItems)
{
    emit static_cast<QListWidget&>(menu).itemEntered(menu.item(0));
    menu.setSelectedItem(menu.item(1));
    menu.resetItems();
    EXPECT_EQ(menu.count(), 0);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&menu, &leave);
    menu.setSelectedItem(nullptr);
    auto* item = new QListWidgetItem("About", &menu);
    emit static_cast<QListWidget&>(menu).itemEntered(item);
    // The new item is row 0, so this checks that the hover lands on it and the reset's removed
    // items are left alone.
    EXPECT_TRUE(full(0));
}

} // namespace
