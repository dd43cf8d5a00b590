#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QImage>
#include <QLabel>
#include <QListWidgetItem>
#include <QMetaMethod>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTranslator>
#include <QTreeWidget>
#include <functional>
#include <utility>

#include "tests/support/QtPrinters.h"
#include "tests/support/StandInControl.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/QTWMenuWidget.h"
#include "ui/framework/StyleSheet.h"

using KeysteadTest::MainWindowFixture;
using KeysteadTest::waitUntil;

// A window whose commands only count: the menu and its shortcuts are wired by slot name, so these
// stand in for the commands themselves.
class CountingWindow : public MainWindow
{
    Q_OBJECT

public:
    using MainWindow::MainWindow;

    int listObjects = 0;
    int initialize = 0;
    int wipe = 0;

public slots:
    void onMenu_Token_ListTokenObjects() { ++listObjects; }
    void onMenu_Token_InitializeToken() { ++initialize; }
    void onMenu_Token_WipeToken() { ++wipe; }
};

namespace {

const char* const AllSections = "[Menus]\n"
                                "TokenMenu=on\nDigitalIDsMenu=on\nSelfEnrollMenu=on\nRenewalMenu=on\n"
                                "PreferencesMenu=on\nHelpMenu=on\n";

// The number of pixels in which two pictures of one size differ.
int differingPixels(const QImage& first, const QImage& second)
{
    if (first.size() != second.size()) {
        return first.width() * first.height();
    }
    const QImage a = first.convertToFormat(QImage::Format_ARGB32);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32);
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return differing;
}

QString focusName()
{
    const QWidget* focused = QApplication::focusWidget();
    return focused != nullptr ? focused->objectName() : QStringLiteral("<nothing>");
}

class SectionsTest : public MainWindowFixture
{
protected:
    CountingWindow* counting() const { return static_cast<CountingWindow*>(m_window.get()); }
    QRadioButton* button(const char* name) const { return m_window->findChild<QRadioButton*>(name); }

    // The list of the page shown: its headers whole, and its cells whole in the columns that hold
    // the program's own words (every column but the names column of the tokens and objects lists,
    // and none of the Digital IDs list, whose names and dates are cut with the whole in a tooltip).
    // `withRows`: the page lists rows here (the fixture's token holds no attribute certificate).
    void expectListShownWhole(bool withRows) const
    {
        const int page = m_window->findChild<QStackedWidget*>(QStringLiteral("mainStackedWidget"))->currentIndex();
        const char* const lists[] = {"tokensTreeWidget", "objectsTreeWidget", "digitalIDsTreeWidget"};
        if (page < 0 || page > 2) {
            return;
        }
        const int namesColumn[] = {0, 1, -1};
        auto* tree = m_window->findChild<QTreeWidget*>(QLatin1String(lists[page]));
        ASSERT_NE(tree, nullptr);
        QApplication::processEvents();
        QHeaderView* header = tree->header();
        for (int column = 0; column < tree->columnCount(); ++column) {
            SCOPED_TRACE(tree->headerItem()->text(column).toStdString());
            EXPECT_LE(header->sectionSizeHint(column), header->sectionSize(column));
            if (page == 2 || column == namesColumn[page]) {
                continue;
            }
            ASSERT_EQ(tree->topLevelItemCount() > 0, withRows);
            // What the column's rows need, icon and text, as the list's delegate measures them.
            const QAbstractItemView* view = tree;
            EXPECT_LE(view->sizeHintForColumn(column), tree->columnWidth(column));
        }
        // Nothing of the list lies beyond its width.
        EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0);
    }

    QList<int> enabledIds() const
    {
        QList<int> ids;
        for (const auto& item : menuItems()) {
            if (item.second) {
                ids << item.first;
            }
        }
        return ids;
    }
};

} // namespace

TEST_F(SectionsTest, EveryNamedSlotHasItsWidget)
{
    buildWindow();
    const QMetaObject* meta = m_window->metaObject();
    int checked = 0;
    for (int index = meta->methodOffset(); index < meta->methodCount(); ++index) {
        const QByteArray name = meta->method(index).name();
        if (!name.startsWith("on_")) {
            continue;
        }
        // on_<object>_<signal>: the object's name runs to the last underscore.
        const QByteArray object = name.mid(3, name.lastIndexOf('_') - 3);
        EXPECT_NE(m_window->findChild<QObject*>(QString::fromLatin1(object)), nullptr) << name.constData();
        ++checked;
    }
    EXPECT_GE(checked, 8);
}

TEST_F(SectionsTest, ShownButtonsArePackedOntoTheEndOfTheArc)
{
    buildWindow(AllSections);
    // Tasks is forced off: six buttons on the last six places.
    EXPECT_TRUE(button("tasksRadioButton")->isHidden());
    EXPECT_EQ(button("tokensRadioButton")->pos(), QPoint(290, 90));
    EXPECT_EQ(button("digitalIDsRadioButton")->pos(), QPoint(367, 92));
    EXPECT_EQ(button("selfEnrollRadioButton")->pos(), QPoint(450, 95));
    EXPECT_EQ(button("renewalRadioButton")->pos(), QPoint(529, 101));
    EXPECT_EQ(button("preferencesRadioButton")->pos(), QPoint(611, 110));
    EXPECT_EQ(button("helpRadioButton")->pos(), QPoint(692, 119));
    EXPECT_EQ(button("tokensRadioButton")->toolTip(), "Tokens ... (Alt+T)");
    EXPECT_EQ(button("helpRadioButton")->toolTip(), "Help ... (Alt+H)");
    // Tab reaches the buttons; a click leaves the keyboard where it was.
    EXPECT_EQ(button("tokensRadioButton")->focusPolicy(), Qt::TabFocus);
    destroyWindow();

    // Two sections, mirrored in a right-to-left window, with the band's titles.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    buildWindow();
    QApplication::setLayoutDirection(Qt::LeftToRight);
    EXPECT_TRUE(button("selfEnrollRadioButton")->isHidden());
    EXPECT_EQ(button("tokensRadioButton")->pos(), QPoint(692 - 529, 101));
    EXPECT_EQ(button("digitalIDsRadioButton")->pos(), QPoint(692 - 611, 110));
    EXPECT_EQ(button("helpRadioButton")->pos(), QPoint(0, 119));
    auto* title = m_window->findChild<QLabel*>("mainAreaLabel");
    EXPECT_EQ(title->x(), 756 - 206 - title->width());
}

TEST_F(SectionsTest, TheHiddenObjectButtonSharesTheSectionGroup)
{
    buildWindow();
    QRadioButton* objects = button("objectRadioButton");
    EXPECT_EQ(objects->parent(), button("tokensRadioButton")->parent());
    objects->setChecked(true);
    EXPECT_FALSE(button("tokensRadioButton")->isChecked());
    m_window->on_tokensRadioButton_clicked();
    EXPECT_FALSE(objects->isChecked());
}

TEST_F(SectionsTest, TheTokenMenuFollowsTheSelectedToken)
{
    buildWindow();
    waitFilled();
    EXPECT_EQ(m_window->findChild<QLabel*>("currentMenuLabel")->text(), "Token");
    QList<int> ids;
    for (const auto& item : menuItems()) {
        ids << item.first;
    }
    EXPECT_EQ(ids, (QList<int>{0, 1, 2, 3, 4, 5, 6, 8, 9, 7}));
    EXPECT_EQ(menu()->height(), 28 * 10 + 30);
    EXPECT_EQ(menuItem(0)->toolTip(), "List Token Objects ... (Ctrl+L)");

    struct Row
    {
        CK_SLOT_ID slot;
        QList<int> enabled;
    };
    // The demo token is ready; the blank one can be initialised and inspected; an empty reader offers
    // nothing.
    const Row rows[] = {
        {0, {0, 1, 3, 5, 6, 9, 7}},
        {1, {2, 6}},
        {2, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.slot);
        tree()->setCurrentItem(rowOf(row.slot));
        EXPECT_EQ(enabledIds(), row.enabled);
    }

    // An unrecognised token offers only the query.
    StandInControl::setUnrecognised(1, true);
    const int before = slotEvents().size();
    postEvent(1);
    ASSERT_TRUE(waitForEvent(before));
    tree()->setCurrentItem(rowOf(1));
    EXPECT_EQ(flagsOf(1), 0u);
    ASSERT_TRUE(waitUntil([this] { return rowText(1) == "Unknown Token|uninitialized"; }));
    EXPECT_EQ(enabledIds(), QList<int>{8});
}

TEST_F(SectionsTest, OnlyEnabledCommandsRunByClickOrShortcut)
{
    buildWindowOf<CountingWindow>();
    waitFilled();
    tree()->setCurrentItem(rowOf(0));

    click(2); // not offered for an initialised token
    press(Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(counting()->initialize, 0);

    click(0);
    EXPECT_EQ(counting()->listObjects, 1);
    press(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(counting()->listObjects, 2);
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(counting()->wipe, 1);

    // Another section's menu leaves the token shortcuts behind, disabled.
    m_window->on_preferencesRadioButton_clicked();
    press(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(counting()->listObjects, 2);
    // A command clicked while another section is shown does not run.
    m_window->on_tokensRadioButton_clicked();
    button("helpRadioButton")->setChecked(true);
    click(0);
    EXPECT_EQ(counting()->listObjects, 2);
}

TEST_F(SectionsTest, ADoubleClickListsTheObjectsOfAnInitialisedToken)
{
    buildWindowOf<CountingWindow>();
    waitFilled();
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    for (CK_SLOT_ID slot : {1, 2, 0}) {
        const QRect area = tree()->visualItemRect(rowOf(slot));
        // An item view takes a double click only after a press on the same row.
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, area.center());
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, area.center());
    }
    // Only the demo token's row: the blank token and the empty reader have no objects to list.
    EXPECT_EQ(counting()->listObjects, 1);
}

TEST_F(SectionsTest, ActionKeysMustBeExactlyOn)
{
    buildWindow("[Actions]\nWipeTokenAction=On\nChangePINTimeoutAction=off\nConfigureFirefoxAction=on\n"
                "[Menus]\nPreferencesMenu=on\n");
    EXPECT_EQ(menuItem(3), nullptr);
    EXPECT_EQ(menuItem(9), nullptr);
    EXPECT_NE(menuItem(0), nullptr);

    m_window->on_preferencesRadioButton_clicked();
    EXPECT_EQ(m_window->findChild<QStackedWidget*>("mainStackedWidget")->currentIndex(), 5);
    EXPECT_EQ(m_window->findChild<QLabel*>("mainAreaLabel")->text(), "Preferences");
    EXPECT_EQ(menuItems(), (QList<QPair<int, bool>>{{15, true}}));
}

TEST_F(SectionsTest, TheHelpMenuListsTheVendorPageOnlyWhenItIsOn)
{
    buildWindow("[Actions]\nVersionInfoAction=on\n");
    m_window->showHelpSection();
    EXPECT_TRUE(button("helpRadioButton")->isChecked());
    EXPECT_EQ(menuItems(), (QList<QPair<int, bool>>{{17, true}, {18, true}, {16, true}}));
    EXPECT_EQ(menuItem(16)->toolTip(), "Version Info ... (Ctrl+V)");
    destroyWindow();

    buildWindow("[Actions]\nAboutVendorAction=off\n");
    m_window->showHelpSection();
    EXPECT_EQ(menuItems(), (QList<QPair<int, bool>>{{18, true}}));
}

// Where the keyboard is shows, left to right and right to left: the token list is framed while it
// has the focus; Tab takes the focus to the section buttons, where a ring marks the section the
// keyboard is on, and back to the list. A click on a section leaves the keyboard where it was.
TEST_F(SectionsTest, TheKeyboardFocusShowsOnTheTokenListAndTheSectionButtons)
{
    for (const bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        QApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        buildWindow(QLatin1String(AllSections) + (rightToLeft ? "[Product]\nLanguage=ar\n" : ""));
        qApp->setStyleSheet(applicationStyleSheet());
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        ASSERT_TRUE(waitUntil([this] { return m_window->isActiveWindow(); }));
        waitFilled();
        auto* tokens = m_window->findChild<QTreeWidget*>("tokensTreeWidget");
        QRadioButton* section = button("tokensRadioButton");
        tokens->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([tokens] { return tokens->hasFocus(); }));
        const QImage listFocused = tokens->grab().toImage();
        const QImage sectionUnfocused = section->grab().toImage();

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(focusName(), "tokensRadioButton");
        const QImage listUnfocused = tokens->grab().toImage();
        const QImage sectionFocused = section->grab().toImage();
        // A frame round the list, a ring round the button.
        EXPECT_GE(differingPixels(listFocused, listUnfocused), tokens->width() * 2);
        EXPECT_GE(differingPixels(sectionFocused, sectionUnfocused), section->width() * 2);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(focusName(), "tokensTreeWidget");
        QTest::mouseClick(button("digitalIDsRadioButton"), Qt::LeftButton);
        EXPECT_NE(focusName(), "digitalIDsRadioButton");

        qApp->setStyleSheet(QString());
        destroyWindow();
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

// The section's title, its commands and its list show whole in each of the program's languages: the
// title label and the command list keep the width the window's design gives them, so a translation
// longer than they are is cut; a list's headers show whole, and so do its columns of the program's
// own words (an object's kind, Yes or No, a token's state), while the names from a token or a
// certificate take what is left.
TEST_F(SectionsTest, SectionTitlesAndCommandsShowWholeInEachLanguage)
{
    QString everyCommand = QStringLiteral("[Actions]\n");
    for (const char* key : {"AboutVendorAction",          "ChangePINTimeoutAction",
                            "CheckExpirationAction",      "ConfigureFirefoxAction",
                            "DeleteDigitalIDAction",      "DeleteObjectAction",
                            "DumpTokenContentsAction",    "EditLabelAction",
                            "ExportDigitalIDAction",      "ImportAttributesCertificateAction",
                            "ImportCertificateAction",    "ImportDigitalIDAction",
                            "InitializeTokenAction",      "ListTokenAttrCertsAction",
                            "ListTokenObjectsAction",     "ManagePINPUKAction",
                            "ProxyConfigurationAction",   "QueryUnknownTokenAction",
                            "RecycleTokenAction",         "RegisterCertificateWinAction",
                            "SaveObjectAction",           "ShowCertificateDetailsAction",
                            "ShowDigitalIDDetailsAction", "ShowPrivateObjectsAction",
                            "ShowTokenInformationAction", "TransferDigitalIDAction",
                            "VersionInfoAction",          "WipeTokenAction"}) {
        everyCommand += QLatin1String(key) + QStringLiteral("=on\n");
    }
    using Open = void (MainWindow::*)();
    const std::pair<const char*, Open> pages[] = {
        {"Token", &MainWindow::on_tokensRadioButton_clicked},
        {"Token Objects", &MainWindow::onMenu_Token_ListTokenObjects},
        {"Token Attribute Certificates", &MainWindow::onMenu_Token_ListTokenAttrCerts},
        {"Digital IDs", &MainWindow::on_digitalIDsRadioButton_clicked},
        {"Preferences", &MainWindow::on_preferencesRadioButton_clicked},
        {"Tasks", &MainWindow::on_tasksRadioButton_clicked},
        {"Help", &MainWindow::on_helpRadioButton_clicked},
    };
    for (const char* language : {"en", "ar", "br", "pt"}) {
        SCOPED_TRACE(language);
        const bool rightToLeft = qstrcmp(language, "ar") == 0;
        QTranslator translator;
        if (qstrcmp(language, "en") != 0) {
            ASSERT_TRUE(translator.load(QStringLiteral("spreadsheet_") + QLatin1String(language),
                                        QStringLiteral(":/translations/translations")));
            QCoreApplication::installTranslator(&translator);
        }
        QApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        buildWindow(QLatin1String(AllSections) + everyCommand +
                    QStringLiteral("[Product]\nLanguage=%1\n").arg(language));
        qApp->setStyleSheet(applicationStyleSheet());
        m_window->show();
        waitFilled();
        auto* title = m_window->findChild<QLabel*>(QStringLiteral("currentMenuLabel"));
        for (const auto& [name, open] : pages) {
            SCOPED_TRACE(name);
            (m_window.get()->*open)();
            const QString expected = QCoreApplication::translate("MainWindow", name);
            ASSERT_TRUE(waitUntil([&] { return title->text() == expected; })) << title->text().toStdString();
            QApplication::processEvents();
            EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width())
                << title->text().toStdString();
            // Each command's row as wide as it needs, bullet and text, or the list cuts its text.
            for (int row = 0; row < menu()->count(); ++row) {
                const QListWidgetItem* item = menu()->item(row);
                EXPECT_LE(menu()->sizeHintForIndex(menu()->model()->index(row, 0)).width(),
                          menu()->viewport()->width())
                    << item->text().toStdString();
            }
            expectListShownWhole(qstrcmp(name, "Token Attribute Certificates") != 0);
        }
        qApp->setStyleSheet(QString());
        destroyWindow();
        QCoreApplication::removeTranslator(&translator);
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

#include "SectionsTest.moc"
