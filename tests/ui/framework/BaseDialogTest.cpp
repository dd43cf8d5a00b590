#include "ui/framework/QBaseDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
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

// A dialog that does not put the focus on a field of its own opens on its default button, or, while
// that cannot be pressed, on the first field or choice the Tab key reaches; never on another button,
// which would then become the one Enter presses.
TEST(BaseDialog, OpensWithTheFocusWhereTheUserStarts)
{
    struct Case
    {
        const char* name;
        std::function<void(QBaseDialog&)> build;
        const char* focus; // object name; "" for the dialog itself
        const char* defaultButton;
    };
    const auto buttons = [](QBaseDialog& dialog, bool okEnabled) {
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
        cancel->setObjectName(QStringLiteral("cancel"));
        auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
        ok->setObjectName(QStringLiteral("ok"));
        ok->setDefault(true);
        ok->setEnabled(okEnabled);
        dialog.layout()->addWidget(cancel);
        dialog.layout()->addWidget(ok);
    };
    const auto field = [](QBaseDialog& dialog, const char* name) {
        auto* edit = new QLineEdit(&dialog);
        edit->setObjectName(QLatin1String(name));
        dialog.layout()->addWidget(edit);
        return edit;
    };
    const Case cases[] = {
        {"a field it focused",
         [&](QBaseDialog& d) {
             field(d, "first");
             field(d, "second")->setFocus();
             buttons(d, true);
         },
         "second", "ok"},
        {"its default button", [&](QBaseDialog& d) { buttons(d, true); }, "ok", "ok"},
        {"a message with its default button after a field",
         [&](QBaseDialog& d) {
             field(d, "text");
             buttons(d, true);
         },
         "ok", "ok"},
        {"the first field while OK cannot be pressed",
         [&](QBaseDialog& d) {
             buttons(d, false);
             auto* choice = new QComboBox(&d);
             choice->setObjectName(QStringLiteral("choice"));
             d.layout()->addWidget(choice);
             field(d, "text");
         },
         "choice", "ok"},
        {"no other button", [&](QBaseDialog& d) { buttons(d, false); }, "", "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        parent.resize(300, 200);
        parent.show();
        QBaseDialog dialog(&parent);
        new QVBoxLayout(&dialog);
        c.build(dialog);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        const QWidget* focused = dialog.focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused == &dialog ? QString() : focused->objectName(), QLatin1String(c.focus));
        EXPECT_TRUE(dialog.findChild<QPushButton*>(QLatin1String(c.defaultButton))->isDefault());
    }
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
