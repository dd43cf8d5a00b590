#include "ui/framework/QBaseDialog.h"

#include <QApplication>
#include <QBackingStore>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>

#include "ui/framework/ModalRunner.h"
#include "ui/framework/QKSUBalloonTip.h"
#include "ui/framework/WindowTranslucency.h"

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

// The veil that the dialog's own window shows is the one a grab shows, and over a picture of
// something else it lets that show through.
TEST(BaseDialog, TheVeilIsTheSameInItsWindowAndBlendedOverAPicture)
{
    if (!WindowTranslucency::shown()) {
        GTEST_SKIP() << "this screen shows no translucent windows: the dialog's window paints no veil";
    }
    QWidget parent;
    parent.resize(300, 200);
    QBaseDialog dialog(&parent);
    dialog.resize(40, 30);
    dialog.show();
    QCoreApplication::processEvents();
    // Painted again, the veil stays what it was: it lies over nothing of its own earlier paint.
    dialog.repaint();
    QCoreApplication::processEvents();
    ASSERT_NE(dialog.backingStore(), nullptr);
    QPaintDevice* device = dialog.backingStore()->paintDevice();
    ASSERT_EQ(device->devType(), QInternal::Image);
    const QImage& store = *static_cast<QImage*>(device);
    // The veil as a grab shows it; a store without an alpha channel holds it as over black.
    const QImage grabbed = dialog.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRgb veil = grabbed.pixel(0, 0);
    ASSERT_EQ(qAlpha(veil), 243);
    const QRgb expected = store.hasAlphaChannel() ? veil : qRgb(qRed(veil), qGreen(veil), qBlue(veil));
    const QImage shown = store.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (const QPoint point : {QPoint(0, 0), QPoint(39, 29), QPoint(20, 15)}) {
        EXPECT_EQ(shown.pixel(point), expected) << point.x() << "," << point.y();
    }

    QImage picture(40, 30, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    dialog.render(&picture);
    const QColor over = picture.pixelColor(5, 5);
    EXPECT_EQ(over.alpha(), 255);
    EXPECT_NEAR(over.red(), 243, 1) << "the veil over black lets the black through";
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

namespace {

// While it lives, the screen is taken to show translucent windows or not.
class TranslucencyAs
{
public:
    explicit TranslucencyAs(bool shown) : m_previous(WindowTranslucency::setCheck([shown] { return shown; }))
    {
    }
    ~TranslucencyAs() { WindowTranslucency::setCheck(m_previous); }
    TranslucencyAs(const TranslucencyAs&) = delete;
    TranslucencyAs& operator=(const TranslucencyAs&) = delete;

private:
    WindowTranslucency::Check m_previous;
};

// A box as the dialog forms make it: a frame of fixed size that the form's grid layout centres.
QFrame* addBox(QBaseDialog& dialog, QSize size = QSize(200, 100))
{
    auto* layout = new QGridLayout(&dialog);
    auto* frame = new QFrame(&dialog);
    frame->setObjectName(QStringLiteral("dialogMainFrame"));
    frame->setFixedSize(size);
    layout->addWidget(frame, 0, 0, Qt::AlignCenter);
    return frame;
}

QWidget* veilOf(const QWidget& window)
{
    return window.findChild<QWidget*>(QStringLiteral("dialogVeil"), Qt::FindDirectChildrenOnly);
}

} // namespace

// Where the screen shows translucent windows, the dialog's own window veils the window beneath.
// Where it does not, that window would be an opaque slab over the whole window: the dialog's window
// then shows only its box (and its balloons), and the veil is painted inside the window beneath.
TEST(BaseDialog, WithoutTranslucentWindowsTheVeilIsPaintedInsideTheWindowBeneath)
{
    for (const bool translucent : {true, false}) {
        SCOPED_TRACE(translucent ? "translucent windows" : "no compositor");
        const TranslucencyAs screen(translucent);
        QWidget window;
        window.setGeometry(100, 80, 500, 400);
        QPalette black = window.palette();
        black.setColor(QPalette::Window, Qt::black);
        window.setPalette(black);
        window.show();
        QBaseDialog dialog(&window);
        QFrame* box = addBox(dialog);
        dialog.show();
        QApplication::processEvents();

        EXPECT_EQ(dialog.testAttribute(Qt::WA_TranslucentBackground), translucent);
        EXPECT_EQ(dialog.geometry(), window.geometry());
        QWidget* veil = veilOf(window);
        if (translucent) {
            EXPECT_TRUE(dialog.mask().isEmpty());
            EXPECT_TRUE(veil == nullptr || veil->isHidden());
            continue;
        }
        // No slab: the dialog's window is cut to its box.
        EXPECT_EQ(dialog.mask(), QRegion(box->geometry()));
        ASSERT_NE(veil, nullptr);
        EXPECT_TRUE(veil->isVisible());
        EXPECT_EQ(veil->geometry(), window.rect());
        EXPECT_EQ(window.children().last(), veil) << "the veil lies over the window's other children";
        // The window shows through the veil: nearly white over its black.
        const QColor veiled = window.grab().toImage().pixelColor(5, 5);
        EXPECT_EQ(veiled, QColor(243, 243, 243));

        // A balloon shows beside the box, also outside it; the window shows only what it paints.
        auto* balloon = new QKSUBalloonTip(&dialog);
        balloon->configure(10, Qt::red, Qt::white, Qt::black, QFont());
        balloon->playAtPoint(QStringLiteral("too short"), box->geometry().topLeft() + QPoint(0, 50),
                             QKSUBalloonTip::ArrowRight);
        EXPECT_EQ(dialog.mask(), QRegion(box->geometry()) + balloon->outline().translated(balloon->pos()));
        EXPECT_FALSE(dialog.mask().contains(balloon->geometry().topLeft()))
            << "the balloon's margin shows nothing";
        balloon->hide();
        EXPECT_EQ(dialog.mask(), QRegion(box->geometry()));

        // The window grows under the dialog: its veil with it.
        window.resize(600, 450);
        EXPECT_EQ(veil->geometry(), window.rect());

        dialog.hide();
        EXPECT_TRUE(veil->isHidden());
    }
}

// A dialog over a dialog veils the box of the one beneath, inside that one's window, and never
// becomes part of what that window shows; so does a dialog over a window with another dialog on it.
TEST(BaseDialog, ADialogOverADialogVeilsTheBoxBeneath)
{
    const TranslucencyAs screen(false);
    QWidget window;
    window.setGeometry(100, 80, 500, 400);
    window.show();
    QBaseDialog lower(&window);
    QFrame* lowerBox = addBox(lower, QSize(300, 200));
    lower.show();
    QBaseDialog upper(&lower);
    addBox(upper);
    upper.show();
    QApplication::processEvents();

    const QWidget* veil = veilOf(lower);
    ASSERT_NE(veil, nullptr);
    EXPECT_TRUE(veil->isVisible());
    EXPECT_EQ(lower.mask(), QRegion(lowerBox->geometry()));
    EXPECT_TRUE(veilOf(window)->isVisible());
    upper.hide();
    EXPECT_TRUE(veil->isHidden());
    EXPECT_TRUE(veilOf(window)->isVisible());

    // A box over the window while a wait dialog is up over it too veils the wait dialog's box, as
    // its translucent window would.
    QBaseDialog wait(&window);
    QFrame* waitBox = addBox(wait, QSize(250, 60));
    wait.show();
    QBaseDialog box(&window);
    addBox(box);
    box.show();
    QApplication::processEvents();
    const QWidget* waitVeil = veilOf(wait);
    ASSERT_NE(waitVeil, nullptr);
    EXPECT_TRUE(waitVeil->isVisible());
    EXPECT_EQ(wait.mask(), QRegion(waitBox->geometry()));
    box.hide();
    EXPECT_TRUE(waitVeil->isHidden());
}

// Every box opens centred over the window it belongs to: a box over a window, over a widget inside
// a window, and over a dialog whose own window's place the window system did not report (read as
// 0,0, as Qt reads a frameless window's place under openbox).
TEST(BaseDialog, EveryBoxOpensCentredOverItsWindow)
{
    enum class Parent
    {
        Window,
        WidgetInsideTheWindow,
        DialogOverTheWindow,
    };
    const std::pair<const char*, Parent> cases[] = {
        {"a window", Parent::Window},
        {"a widget inside a window", Parent::WidgetInsideTheWindow},
        {"a dialog over a window", Parent::DialogOverTheWindow},
    };
    for (const bool translucent : {true, false}) {
        const TranslucencyAs screen(translucent);
        for (const auto& [name, kind] : cases) {
            SCOPED_TRACE(std::string(name) + (translucent ? ", translucent windows" : ", no compositor"));
            QWidget window;
            window.setGeometry(150, 100, 520, 380);
            auto* inside = new QWidget(&window);
            inside->setGeometry(20, 30, 200, 150);
            window.show();
            QBaseDialog lower(&window);
            addBox(lower, QSize(300, 200));
            QWidget* parent = &window;
            if (kind == Parent::WidgetInsideTheWindow) {
                parent = inside;
            } else if (kind == Parent::DialogOverTheWindow) {
                lower.show();
                lower.move(0, 0);
                parent = &lower;
            }
            QBaseDialog box(parent);
            QFrame* frame = addBox(box);
            box.show();
            QApplication::processEvents();
            const QPoint centre = frame->mapToGlobal(frame->rect().center());
            const QPoint windowCentre = window.mapToGlobal(window.rect().center());
            EXPECT_LE((centre - windowCentre).manhattanLength(), 1) << centre.x() << "," << centre.y();
        }
    }
}
