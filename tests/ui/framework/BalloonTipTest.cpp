#include "ui/framework/QKSUBalloonTip.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

QFont balloonFont()
{
    QFont font;
    font.setPixelSize(10);
    return font;
}

QKSUBalloonTip* makeBalloon(QWidget* parent)
{
    auto* balloon = new QKSUBalloonTip(parent);
    balloon->configure(10, QColor("orange"), Qt::white, Qt::black, balloonFont());
    return balloon;
}

TEST(BalloonTip, HiddenUntilPlayed)
{
    QWidget dialog;
    QKSUBalloonTip* balloon = makeBalloon(&dialog);
    EXPECT_TRUE(balloon->isHidden());
    EXPECT_FALSE(balloon->isWindow());
}

TEST(BalloonTip, SizeIsTextPlusFourMargins)
{
    QWidget dialog;
    QKSUBalloonTip* balloon = makeBalloon(&dialog);
    const QString text = "PIN length less than\nminimum (4 bytes).";
    balloon->playAtPoint(text, QPoint(300, 100), QKSUBalloonTip::ArrowRight);
    const QRect textRect =
        QFontMetrics(balloonFont())
            .boundingRect(QRect(0, 0, 200, 800), Qt::AlignHCenter | Qt::AlignVCenter, text);
    EXPECT_EQ(balloon->size(), QSize(textRect.width() + 4 + 40, textRect.height() + 4 + 40));
    EXPECT_FALSE(balloon->isHidden());
}

TEST(BalloonTip, PlacedOnTheSideItsDirectionGives)
{
    QWidget dialog;
    QKSUBalloonTip* balloon = makeBalloon(&dialog);
    const QPoint tip(300, 200);
    struct Row
    {
        int direction;
        QPoint (*expected)(QPoint tip, QSize size);
    };
    const Row rows[] = {
        {1,
         [](QPoint p, QSize s) {
             return QPoint(p.x() - s.width() / 2, p.y());
         }},
        {2,
         [](QPoint p, QSize s) {
             return QPoint(p.x(), p.y() - s.height() / 2);
         }},
        {3,
         [](QPoint p, QSize s) {
             return QPoint(p.x() - s.width() / 2, p.y() - s.height());
         }},
        {4,
         [](QPoint p, QSize s) {
             return QPoint(p.x() - s.width(), p.y() - s.height() / 2);
         }},
    };
    for (const Row& row : rows) {
        balloon->playAtPoint("hint", tip, row.direction);
        EXPECT_EQ(balloon->pos(), row.expected(tip, balloon->size())) << row.direction;
    }
    const QPoint before = balloon->pos();
    balloon->playAtPoint("hint", QPoint(10, 10), 7);
    EXPECT_EQ(balloon->pos(), before);
}

TEST(BalloonTip, PointsAtTheFieldInBothDirections)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QWidget dialog;
        dialog.setLayoutDirection(direction);
        dialog.resize(500, 300);
        auto* frame = new QWidget(&dialog);
        frame->setGeometry(150, 60, 300, 200);
        auto* field = new QLineEdit(frame);
        field->setGeometry(40, 50, 120, 27);
        QKSUBalloonTip* balloon = makeBalloon(&dialog);
        balloon->play("too short", field);

        const QRect fieldInDialog(field->mapTo(&dialog, QPoint(0, 0)), field->size());
        const QRect b = balloon->geometry();
        if (direction == Qt::LeftToRight) {
            EXPECT_EQ(balloon->direction(), QKSUBalloonTip::ArrowRight);
            EXPECT_EQ(b.left() + b.width(), fieldInDialog.left());
        } else {
            EXPECT_EQ(balloon->direction(), QKSUBalloonTip::ArrowLeft);
            EXPECT_EQ(b.left(), fieldInDialog.left() + fieldInDialog.width());
        }
        EXPECT_LE(std::abs(b.center().y() - fieldInDialog.center().y()), 1);
    }
}

} // namespace
