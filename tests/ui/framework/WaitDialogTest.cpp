/*
 * Tests QWaitDialog through its factory, its close-before-start path, its modal run and its own
 * deletion, and QWaitingCircle through its dot geometry, its painting and its timer. Each dialog
 * is held in a QPointer because a closed dialog deletes itself through a posted deferred delete,
 * and flushDeferredDeletes delivers that delete so the pointer's going null can be checked. In the
 * run test the parent's opacity while the dialog runs equals the 0.0 passed as the third argument,
 * and it is back at 1.0 once the dialog is gone.
 */
#include "ui/framework/QWaitDialog.h"
#include "ui/framework/QWaitingCircle.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <type_traits>

namespace {

void flushDeferredDeletes()
{
    // No event loop runs between the test's statements, so pending deleteLater requests are
    // delivered here by hand; without this the QPointer would still point at the dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A close that arrives before the dialog runs (a worker that finished at once) must not leave the
// caller waiting for ever.
TEST(WaitDialog, CloseBeforeStartEndsAtOnce)
{
    QWidget parent;
    parent.resize(400, 300);
    QPointer<QWaitDialog> dialog = QWaitDialog::create("Working", &parent, 0.5);
    // The close comes first, so startExec must return 0 at once instead of entering its loop and
    // blocking the test.
    dialog->close();
    EXPECT_EQ(dialog->startExec(), 0);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->spinner()->isSpinning());
    flushDeferredDeletes();
    EXPECT_TRUE(dialog.isNull());
    // The 0.5 passed at creation is not left on the parent after a run that never started.
    EXPECT_EQ(parent.windowOpacity(), 1.0);

    QPointer<QWaitDialog> shown = QWaitDialog::create("Working", &parent, 0.5);
    shown->close();
    // startShow after an early close must not show the dialog either.
    shown->startShow();
    EXPECT_FALSE(shown->isVisible());
}

TEST(WaitDialog, RunsUntilClosedThenGoesAway)
{
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    QPointer<QWaitDialog> dialog = QWaitDialog::create("Working", &parent, 0.0);
    EXPECT_FALSE(dialog->isVisible());
    double opacityWhileShown = -1;
    bool spinningWhileShown = false;
    bool visibleAfterKeys = false;
    // A zero-delay single shot fires only once startExec has entered its event loop, so the lambda
    // sees the running dialog and then ends it from inside.
    QTimer::singleShot(0, &parent, [&] {
        opacityWhileShown = parent.windowOpacity();
        spinningWhileShown = dialog->spinner()->isSpinning();
        // Escape and Return usually reject or accept a QDialog; visibleAfterKeys records that
        // neither ends this one, so close is the only way out.
        QTest::keyClick(dialog.data(), Qt::Key_Escape);
        QTest::keyClick(dialog.data(), Qt::Key_Return);
        visibleAfterKeys = dialog->isVisible();
        dialog->close();
    });
    EXPECT_EQ(dialog->startExec(), 0);
    EXPECT_EQ(opacityWhileShown, 0.0);
    EXPECT_TRUE(spinningWhileShown);
    EXPECT_TRUE(visibleAfterKeys);
    // Deferred deletes may already have been delivered inside the dialog's loop, so the spinner is
    // only read while the QPointer still holds the dialog.
    if (!dialog.isNull()) {
        EXPECT_FALSE(dialog->spinner()->isSpinning());
    }
    flushDeferredDeletes();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(parent.windowOpacity(), 1.0);
}

// The wait box is a band of its own height in the middle of the window it covers.
TEST(WaitDialog, TheBoxKeepsItsOwnSizeInTheMiddleOfItsParent)
{
    QWidget parent;
    parent.setGeometry(100, 80, 800, 600);
    parent.show();
    QPointer<QWaitDialog> dialog = QWaitDialog::create("Object is being deleted.", &parent, 1.0);
    dialog->startShow();
    const auto* frame = dialog->findChild<QFrame*>("waitframe");
    EXPECT_EQ(dialog->geometry(), parent.geometry());
    EXPECT_EQ(frame->size(), frame->sizeHint().expandedTo(frame->minimumSize()));
    EXPECT_TRUE(dialog->rect().contains(frame->geometry()));
    // The frame's centre may sit up to 2 pixels off the dialog's centre in Manhattan distance,
    // which leaves room for rounding when a size difference is odd.
    EXPECT_LE((frame->geometry().center() - dialog->rect().center()).manhattanLength(), 2);
    dialog->close();
}

// A wait dialog deletes itself once closed: one that lived on the stack, or in an owner that deletes
// it, would be deleted twice. Neither can be written.
TEST(WaitDialog, OnlyItsFactoryMakesOneAndNobodyDeletesIt)
{
    // The extra parentheses keep the commas between the template arguments from splitting the
    // macro's arguments.
    EXPECT_FALSE((std::is_constructible<QWaitDialog, QString, QWidget*, double>::value));
    EXPECT_FALSE(std::is_destructible<QWaitDialog>::value);

    // Its parent still deletes one that was never closed.
    auto parent = std::make_unique<QWidget>();
    QPointer<QWaitDialog> dialog = QWaitDialog::create("Working", parent.get(), 1.0);
    // Destroying the parent deletes the never-closed child dialog, and the QPointer goes null.
    parent.reset();
    EXPECT_TRUE(dialog.isNull());
}

TEST(WaitDialog, MessageAppendsOrReplaces)
{
    QWidget parent;
    auto* dialog = QWaitDialog::create("a", &parent, 1.0);
    dialog->setMessage("b");
    // setMessage appends, so "a" followed by "b" gives "ab", while setMessageWithoutAppend
    // replaces the whole text.
    EXPECT_EQ(dialog->message(), "ab");
    dialog->setMessageWithoutAppend("b");
    EXPECT_EQ(dialog->message(), "b");
    // Plain text format keeps markup in a message from being rendered as rich text.
    EXPECT_EQ(dialog->findChild<QLabel*>("waitMessage")->textFormat(), Qt::PlainText);
}

TEST(WaitingCircle, GeometryOfTheDots)
{
    // At a 40-pixel size, dotRect's top is -outer (-19). At 20 pixels the diameter is 0, which is
    // why the painting test expects nothing drawn at that size.
    const QWaitingCircle::Geometry g = QWaitingCircle::geometryFor(40);
    EXPECT_EQ(g.outer, 19);
    EXPECT_EQ(g.inner, 8);
    EXPECT_EQ(g.c, 11);
    EXPECT_EQ(g.dot, 3);
    EXPECT_EQ(g.diameter, 7);
    EXPECT_DOUBLE_EQ(g.dotRect.left(), -5.7);
    EXPECT_DOUBLE_EQ(g.dotRect.top(), -19);
    EXPECT_EQ(QWaitingCircle::geometryFor(20).diameter, 0);
}

bool anyPixelPainted(QWidget& widget)
{
    // Converting to ARGB32 makes alpha readable; with translucent backgrounds, pixels the widget
    // leaves alone keep alpha 0.
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() != 0) {
                return true;
            }
        }
    }
    return false;
}

TEST(WaitingCircle, PaintsOnlyOnceStartedAndNothingAtTwentyPixels)
{
    QWidget host;
    // Both widgets are translucent, so no background fill counts as painting and only the circle's
    // own drawing can set a non-zero alpha.
    host.setAttribute(Qt::WA_TranslucentBackground);
    QWaitingCircle circle(&host);
    circle.setAttribute(Qt::WA_TranslucentBackground);
    circle.resize(40, 40);
    EXPECT_FALSE(anyPixelPainted(circle));
    circle.start();
    EXPECT_TRUE(anyPixelPainted(circle));
    circle.resize(20, 20);
    EXPECT_FALSE(anyPixelPainted(circle));
}

// Counts the distinct timers that reach the spinner.
class TimerCounter : public QObject
{
public:
    // A set collapses repeated ticks of the same timer, so its size is the number of distinct
    // timers.
    QSet<int> ids;
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::Timer) {
            ids.insert(static_cast<QTimerEvent*>(event)->timerId());
        }
        // Returning false lets each timer event through to the circle, so it keeps turning while
        // being counted.
        return false;
    }
};

TEST(WaitingCircle, SecondStartKeepsOneTimerAndStopHaltsIt)
{
    QWaitingCircle circle(nullptr);
    TimerCounter counter;
    circle.installEventFilter(&counter);
    circle.start();
    // The second start must not register another timer; the check at the end of this test expects
    // exactly one id.
    circle.start();
    // Polls the event loop for up to 5000 ms until several ticks have advanced the angle to 60 or
    // more, all of them passing the filter.
    QTRY_VERIFY_WITH_TIMEOUT(circle.angle() >= 60, 5000);
    EXPECT_EQ(counter.ids.size(), 1);
    circle.stop();
    EXPECT_FALSE(circle.isSpinning());
    const int angle = circle.angle();
    // Its timer is gone, so no tick can come any more; one still under way is delivered here.
    EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(&circle).isEmpty());
    QCoreApplication::processEvents();
    // An unchanged angle after processEvents shows that a tick delivered late does not advance the
    // stopped circle.
    EXPECT_EQ(circle.angle(), angle);
}

} // namespace
