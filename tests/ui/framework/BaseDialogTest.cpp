#include "ui/framework/QBaseDialog.h"

#include <QSignalSpy>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "ui/framework/ModalRunner.h"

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

// A dialog whose content is read off the GUI thread: exec(), and a dialog driver behind
// ModalRunner, get it only once the read is back, while the event loop goes on; a dialog that the
// read ends is never shown.
TEST(BaseDialog, ExecWaitsUnseenForThePreparation)
{
    struct Row
    {
        const char* name;
        bool readEndsIt;
        bool throughModalRunner;
        int result;
        bool shown;
    };
    const Row rows[] = {
        {"read ends it", true, false, 3, false},
        {"read done, then run", false, false, 1, true},
        {"read done, then a driver", false, true, 1, false},
        {"read ends it, driver", true, true, 3, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget parent;
        parent.resize(300, 200);
        QBaseDialog dialog(&parent);
        dialog.setAttribute(Qt::WA_QuitOnClose, false);
        dialog.beginPreparation();
        bool loopRanUnseen = false;
        // The user's answer, once the dialog runs.
        bool shown = false;
        QTimer answer;
        answer.setSingleShot(true);
        QObject::connect(&answer, &QTimer::timeout, &dialog, [&] {
            shown = dialog.isVisible();
            dialog.done(1);
        });
        // The read's result, handed back later.
        QTimer read;
        read.setSingleShot(true);
        QObject::connect(&read, &QTimer::timeout, &dialog, [&] {
            loopRanUnseen = !dialog.isVisible();
            if (row.readEndsIt) {
                dialog.done(3);
            }
            dialog.endPreparation();
            answer.start(0);
        });
        read.start(20);
        bool preparingForDriver = true;
        int result = -1;
        if (row.throughModalRunner) {
            const ModalRunner::Handler previous = ModalRunner::setHandler([&](QDialog& handed) {
                preparingForDriver = dialog.isPreparing();
                if (!dialog.hasEnded()) {
                    handed.done(1);
                }
                return handed.result();
            });
            result = ModalRunner::exec(dialog);
            ModalRunner::setHandler(previous);
            EXPECT_FALSE(preparingForDriver);
        } else {
            result = dialog.exec();
        }
        EXPECT_TRUE(loopRanUnseen);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(shown, row.shown);
        EXPECT_FALSE(dialog.isPreparing());
    }
}

} // namespace
