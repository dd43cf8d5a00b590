#include "ui/QBaseDialog.h"

#include <QSignalSpy>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(BaseDialog, CoversItsParentAtEveryShow)
{
    QWidget parent;
    parent.setGeometry(100, 80, 500, 400);
    parent.show();
    QBaseDialog dialog(&parent);
    dialog.show();
    EXPECT_EQ(dialog.geometry().topLeft(), parent.geometry().topLeft());
    EXPECT_EQ(dialog.size(), parent.size());

    dialog.hide();
    parent.setGeometry(30, 40, 640, 480);
    dialog.show();
    EXPECT_EQ(dialog.geometry().topLeft(), QPoint(30, 40));
    EXPECT_EQ(dialog.size(), QSize(640, 480));
}

TEST(BaseDialog, IsAFramelessTranslucentOverlay)
{
    QWidget parent;
    parent.resize(300, 200);
    QBaseDialog dialog(&parent);
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));

    dialog.resize(40, 30);
    const QImage image = dialog.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    for (const QPoint corner : {QPoint(0, 0), QPoint(39, 29)}) {
        const QColor colour = image.pixelColor(corner);
        EXPECT_EQ(colour.alpha(), 243);
        EXPECT_GE(colour.red(), 254);
        EXPECT_GE(colour.green(), 254);
        EXPECT_GE(colour.blue(), 254);
    }
}

// A close from outside (slot event, end of a command) is no "Cancel": exec() gives 0 and nobody
// hears rejected().
TEST(BaseDialog, CloseEndsExecWithZeroAndNoRejection)
{
    QWidget parent;
    parent.resize(300, 200);
    QBaseDialog dialog(&parent);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    QTimer::singleShot(0, &dialog, &QWidget::close);
    EXPECT_EQ(dialog.exec(), 0);
    EXPECT_EQ(rejected.count(), 0);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(BaseDialog, WithoutParentKeepsItsOwnGeometry)
{
    QBaseDialog dialog(nullptr);
    dialog.setGeometry(10, 20, 150, 120);
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(150, 120));
    EXPECT_EQ(dialog.geometry().topLeft(), QPoint(10, 20));
}

} // namespace
