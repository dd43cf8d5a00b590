/*
 * Tests for QKSUBalloonTip, a hint balloon that lives as a hidden child of a dialog until played.
 * playAtPoint takes an explicit direction and places the balloon around a tip point. play takes a
 * field and chooses the side itself from the layout direction and the room left in the dialog and
 * on the screen. Every balloon comes from makeBalloon with the same font, so the tests can work
 * out the balloon's expected text size with the same metrics. outline() translated by pos() gives
 * the painted shape, arrow included, that the placement checks use.
 */
#include "ui/framework/QKSUBalloonTip.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A fixed pixel size makes the metrics here match the font handed to the balloon, whatever the
// platform's default font is.
QFont balloonFont()
{
    QFont font;
    font.setPixelSize(10);
    return font;
}

// The balloon is parented to the given widget, so Qt deletes it with that widget and the tests
// never delete it themselves.
QKSUBalloonTip* makeBalloon(QWidget* parent)
{
    auto* balloon = new QKSUBalloonTip(parent);
    balloon->configure(10, QColor("orange"), Qt::white, Qt::black, balloonFont());
    return balloon;
}

// A created balloon is neither shown nor a top-level window: it draws inside its parent.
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
    // The text is laid out centred in a 200 by 800 box, which gives the expected text size.
    const QRect textRect =
        QFontMetrics(balloonFont())
            .boundingRect(QRect(0, 0, 200, 800), Qt::AlignHCenter | Qt::AlignVCenter, text);
    // The balloon adds 44 pixels each way to the text. A text of 100 by 26 gives a balloon of 144
    // by 70.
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
    // Each direction maps to a place around the tip. 1 is centred below it, 2 is to its right and
    // centred vertically, 3 is centred above it, 4 is to its left. For a 60 by 40 balloon at tip
    // 300,200, direction 4 gives 240,180.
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
    // One balloon is replayed for every row, so each play must move it again rather than keep its
    // earlier place.
    for (const Row& row : rows) {
        balloon->playAtPoint("hint", tip, row.direction);
        EXPECT_EQ(balloon->pos(), row.expected(tip, balloon->size())) << row.direction;
    }
    const QPoint before = balloon->pos();
    // A direction outside 1 to 4 leaves the balloon where the last play put it.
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

        // The frame at 150,60 plus the field's 40,50 puts the field at 190,110 in the dialog. In
        // left to right the balloon's right edge must end at x 190.
        const QRect fieldInDialog(field->mapTo(&dialog, QPoint(0, 0)), field->size());
        const QRect b = balloon->geometry();
        if (direction == Qt::LeftToRight) {
            EXPECT_EQ(balloon->direction(), QKSUBalloonTip::ArrowRight);
            EXPECT_EQ(b.left() + b.width(), fieldInDialog.left());
        } else {
            EXPECT_EQ(balloon->direction(), QKSUBalloonTip::ArrowLeft);
            EXPECT_EQ(b.left(), fieldInDialog.left() + fieldInDialog.width());
        }
        // Halving odd heights can round differently on each side, so the centres may differ by one
        // pixel.
        EXPECT_LE(std::abs(b.center().y() - fieldInDialog.center().y()), 1);
    }
}

// A balloon that would be cut by the edge of its dialog or of the screen goes where it shows whole:
// beside the field's other end, else below the field, else above it; where it fits nowhere whole,
// beside the field where the reading starts, moved into the room.
TEST(BalloonTip, StaysWholeInsideItsDialogAndOnTheScreen)
{
    struct Case
    {
        const char* name;
        Qt::LayoutDirection direction;
        QRect dialog; // on the screen
        QRect field;  // in the dialog
        int expectedDirection;
    };
    // The offscreen platform's screen is 800 by 600 pixels; the balloon is about 110 by 60.
    const Case cases[] = {
        {"room on the left", Qt::LeftToRight, QRect(0, 0, 500, 300), QRect(200, 50, 120, 27),
         QKSUBalloonTip::ArrowRight},
        {"room on the right, right to left", Qt::RightToLeft, QRect(0, 0, 500, 300), QRect(200, 50, 120, 27),
         QKSUBalloonTip::ArrowLeft},
        {"the dialog's left edge", Qt::LeftToRight, QRect(0, 0, 500, 300), QRect(30, 50, 120, 27),
         QKSUBalloonTip::ArrowLeft},
        {"the dialog's right edge, right to left", Qt::RightToLeft, QRect(0, 0, 500, 300),
         QRect(340, 50, 120, 27), QKSUBalloonTip::ArrowRight},
        {"the screen's left edge", Qt::LeftToRight, QRect(-300, 0, 700, 300), QRect(340, 50, 120, 27),
         QKSUBalloonTip::ArrowLeft},
        {"no room beside the field", Qt::LeftToRight, QRect(0, 0, 300, 300), QRect(40, 50, 220, 27),
         QKSUBalloonTip::ArrowTop},
        {"no room beside it, at the screen's bottom", Qt::LeftToRight, QRect(0, 400, 300, 300),
         QRect(40, 150, 220, 27), QKSUBalloonTip::ArrowBottom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget dialog;
        dialog.setLayoutDirection(c.direction);
        dialog.setGeometry(c.dialog);
        auto* field = new QLineEdit(&dialog);
        field->setGeometry(c.field);
        QKSUBalloonTip* balloon = makeBalloon(&dialog);
        balloon->play(QStringLiteral("PIN length less than\nminimum (4 bytes)."), field);

        EXPECT_EQ(balloon->direction(), c.expectedDirection);
        // The room is the part of the dialog that is on the 800 by 600 screen. A dialog at -300,0
        // maps the screen's origin to 300,0, so its room starts at x 300.
        const QRect room = dialog.rect() & QRect(dialog.mapFromGlobal(QPoint(0, 0)), QSize(800, 600));
        // The outline's bounding rectangle includes the arrow, so the arrow too must stay within
        // the room.
        const QRect painted = balloon->outline().boundingRect().translated(balloon->pos());
        EXPECT_TRUE(room.contains(painted))
            << painted.x() << "," << painted.y() << " " << painted.width() << "x" << painted.height();
        // The field is a direct child of the dialog, so its geometry is already in the balloon's
        // coordinates.
        EXPECT_FALSE(painted.intersects(field->geometry())) << "the balloon covers its field";
    }
}

// Too large for any side, the balloon stays beside the field where the reading starts and moves
// into the dialog, its arrow still at the field.
TEST(BalloonTip, MovesIntoTheRoomWithItsArrowAtTheField)
{
    QWidget dialog;
    dialog.setGeometry(0, 0, 200, 70);
    auto* field = new QLineEdit(&dialog);
    field->setGeometry(60, 40, 100, 20);
    QKSUBalloonTip* balloon = makeBalloon(&dialog);
    balloon->play(QStringLiteral("PIN length less than\nminimum (4 bytes)."), field);

    // The dialog is only 70 high and 200 wide, so no side has room, and the balloon keeps the side
    // where the reading starts.
    EXPECT_EQ(balloon->direction(), QKSUBalloonTip::ArrowRight);
    const QRect painted = balloon->outline().boundingRect().translated(balloon->pos());
    EXPECT_GE(painted.left(), 0);
    EXPECT_GE(painted.top(), 0);
    // The arrow's tip touches the field's start at its middle row.
    const QRegion outline = balloon->outline().translated(balloon->pos());
    // For the field at 60,40 sized 100 by 20, the point checked is 59,50, one pixel before the
    // field at its middle row.
    EXPECT_TRUE(outline.contains(QPoint(field->x() - 1, field->y() + field->height() / 2)));
}

// A balloon goes beside its field, not over the dialog's other fields, labels, marks and buttons: in
// a form of fields one under the other, as wide as its box, with a text wider than the room beside
// the field, the balloon takes the text on more lines beside the field where the reading starts;
// a field with a button under it and no room beside it gets its balloon above it.
TEST(BalloonTip, GoesBesideNotOverOtherFieldsAndButtons)
{
    const QString text = QStringLiteral("The value of 'Port' must be a number from 1 to 65535.");
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        QWidget dialog;
        dialog.setLayoutDirection(direction);
        dialog.setGeometry(0, 0, 800, 600);
        auto* box = new QWidget(&dialog);
        box->setGeometry(240, 100, 320, 260);
        // As a layout places them: mirrored in a right-to-left dialog.
        const auto place = [&](QWidget* widget, const QRect& leftToRight) {
            widget->setGeometry(QStyle::visualRect(direction, box->rect(), leftToRight));
        };
        QPixmap mark(16, 16);
        mark.fill(Qt::green);
        QVector<QLineEdit*> fields;
        for (int row = 0; row < 3; ++row) {
            auto* label = new QLabel(QStringLiteral("Field %1").arg(row), box);
            place(label, QRect(10, 10 + 50 * row, 270, 18));
            auto* field = new QLineEdit(box);
            place(field, QRect(10, 30 + 50 * row, 270, 24));
            auto* status = new QLabel(box);
            status->setPixmap(mark);
            place(status, QRect(285, 34 + 50 * row, 16, 16));
            fields.append(field);
        }
        // The buttons are created first and placed once found, in the order findChildren returns
        // them.
        for (int column = 0; column < 3; ++column) {
            new QPushButton(QStringLiteral("Button"), box);
        }
        const QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
        for (int column = 0; column < buttons.size(); ++column) {
            place(buttons[column], QRect(10 + 100 * column, 180, 94, 27));
        }
        const QFontMetrics metrics(balloonFont());
        // This checks the test's own premise: the text plus the balloon's 44 pixels cannot fit on
        // one line beside a field, so the balloon must wrap it.
        ASSERT_GT(metrics.horizontalAdvance(text) + 44, 240) << "the text must not fit on one line beside a field";
        QKSUBalloonTip* balloon = makeBalloon(&dialog);
        for (QLineEdit* field : fields) {
            balloon->play(text, field);
            // The same balloon is played at each field in turn, so each check sees only that
            // play's shape.
            const QRegion painted = balloon->outline().translated(balloon->pos());
            EXPECT_EQ(balloon->direction(), direction == Qt::LeftToRight ? QKSUBalloonTip::ArrowRight
                                                                          : QKSUBalloonTip::ArrowLeft);
            EXPECT_TRUE(dialog.rect().contains(painted.boundingRect()));
            // Every other child of the box counts: labels, status marks, buttons and the other
            // fields. Each is mapped into the dialog because the box sits at 240,100.
            for (const QWidget* other : box->findChildren<QWidget*>()) {
                if (other != field) {
                    EXPECT_FALSE(painted.intersects(QRect(other->mapTo(&dialog, QPoint(0, 0)), other->size())))
                        << "covers " << qPrintable(other->metaObject()->className()) << " at "
                        << other->y();
                }
            }
        }
    }

    // The field at 40 in a dialog 300 wide leaves 40 pixels on each side, and the button starts 8
    // pixels below the field. Only the space above remains.
    QWidget dialog;
    dialog.setGeometry(0, 0, 300, 300);
    auto* field = new QLineEdit(&dialog);
    field->setGeometry(40, 150, 220, 27);
    auto* button = new QPushButton(QStringLiteral("OK"), &dialog);
    button->setGeometry(40, 185, 220, 27);
    QKSUBalloonTip* balloon = makeBalloon(&dialog);
    balloon->play(QStringLiteral("PIN length less than\nminimum (4 bytes)."), field);
    EXPECT_EQ(balloon->direction(), QKSUBalloonTip::ArrowBottom);
    // The button is a direct child of the dialog, so its geometry and the translated outline share
    // coordinates.
    EXPECT_FALSE(balloon->outline().translated(balloon->pos()).intersects(button->geometry()));
}

} // namespace
