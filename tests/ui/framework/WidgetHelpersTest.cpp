/*
 * Tests the widget helpers: ordered insertion and id lookup in tree and list widgets, name/value
 * rows, the right-to-left set-up of trees and the arrows of their scroll bars under the program's
 * style sheet, the critical error box and its log line, left-to-right isolation of paths, and the
 * extension completion of the save choosers. Ids are unsigned values kept under Qt::UserRole, in
 * column 0 for trees. ModalDriver intercepts each modal box or file chooser and records what it
 * answered, so no test waits for a user. Layout direction is global to the application, so every
 * test that changes it sets it back to left to right at the end.
 */
#include "ui/framework/WidgetHelpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

#include "foundation/Logger.h"
#include "foundation/TextHelpers.h"
#include "ui/framework/StyleSheet.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TempDir.h"

using KeysteadTest::CapturedDialog;
using KeysteadTest::ModalDriver;
using KeysteadTest::TempDir;

namespace {

// The returned item has no owner until the caller inserts it into a tree or adds it under another
// item.
QTreeWidgetItem* itemWithId(unsigned int id)
{
    auto* item = new QTreeWidgetItem(QStringList{QString::number(id)});
    item->setData(0, Qt::UserRole, id);
    return item;
}

QList<unsigned int> topLevelIds(const QTreeWidget& tree)
{
    QList<unsigned int> ids;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        // toUInt keeps ids above 0x7FFFFFFF positive, as the ordering test needs.
        ids << tree.topLevelItem(i)->data(0, Qt::UserRole).toUInt();
    }
    return ids;
}

} // namespace

TEST(WidgetHelpersTest, InsertTreeItemOrderedKeepsTopLevelItemsSortedById)
{
    QTreeWidget tree;
    QTreeWidgetItem* three = itemWithId(3);
    // Into an empty tree the item simply becomes the only top-level row.
    insertTreeItemOrdered(&tree, three);
    EXPECT_EQ(topLevelIds(tree), (QList<unsigned int>{3}));

    QTreeWidgetItem* seven = itemWithId(7);
    insertTreeItemOrdered(&tree, seven);
    // Children never count, whatever their ids.
    three->addChild(itemWithId(1));
    three->addChild(itemWithId(100));
    seven->addChild(itemWithId(4));

    QTreeWidgetItem* five = itemWithId(5);
    insertTreeItemOrdered(&tree, five);
    QTreeWidgetItem* secondSeven = itemWithId(7);
    // A second item with id 7 goes after the first one, as the checks on rows 2 and 3 below show,
    // so equal ids keep their insertion order.
    insertTreeItemOrdered(&tree, secondSeven);
    QTreeWidgetItem* nine = itemWithId(9);
    insertTreeItemOrdered(&tree, nine);
    // The ids are unsigned: 0x80000000 sorts after 9, not before 3.
    QTreeWidgetItem* high = itemWithId(0x80000000u);
    insertTreeItemOrdered(&tree, high);

    EXPECT_EQ(topLevelIds(tree), (QList<unsigned int>{3, 5, 7, 7, 9, 0x80000000u}));
    EXPECT_EQ(tree.topLevelItem(2), seven);
    EXPECT_EQ(tree.topLevelItem(3), secondSeven);
    // Ordered insertion never moves or drops the children added to an existing item.
    EXPECT_EQ(three->childCount(), 2);
}

TEST(WidgetHelpersTest, FindTreeItemByIdSearchesEveryDepthParentsFirst)
{
    QTreeWidget tree;
    // An empty tree gives null rather than failing.
    EXPECT_EQ(findTreeItemById(&tree, 1), nullptr);

    QTreeWidgetItem* first = itemWithId(1);
    QTreeWidgetItem* second = itemWithId(2);
    tree.addTopLevelItem(first);
    tree.addTopLevelItem(second);
    QTreeWidgetItem* child = itemWithId(20);
    first->addChild(child);
    QTreeWidgetItem* grandChild = itemWithId(21);
    child->addChild(grandChild);
    QTreeWidgetItem* childWithParentsId = itemWithId(2);
    first->addChild(childWithParentsId);
    // The item is collapsed, yet its descendants are still found, so the search does not depend on
    // what is expanded.
    first->setExpanded(false);

    EXPECT_EQ(findTreeItemById(&tree, 20), child);
    EXPECT_EQ(findTreeItemById(&tree, 21), grandChild);
    // Pre-order: the child of the first item with id 2 comes before the second top-level item.
    EXPECT_EQ(findTreeItemById(&tree, 2), childWithParentsId);
    EXPECT_EQ(findTreeItemById(&tree, 99), nullptr);
}

TEST(WidgetHelpersTest, FindListItemByIdReturnsTheFirstMatchingRow)
{
    QListWidget list;
    EXPECT_EQ(findListItemById(&list, 0), nullptr);

    auto addRow = [&list](unsigned int id) {
        auto* item = new QListWidgetItem(QString::number(id), &list);
        item->setData(Qt::UserRole, id);
        return item;
    };
    addRow(4);
    QListWidgetItem* firstEight = addRow(8);
    addRow(8);
    // With two rows holding id 8, the earlier row wins.
    EXPECT_EQ(findListItemById(&list, 8), firstEight);
    EXPECT_EQ(findListItemById(&list, 5), nullptr);
}

TEST(WidgetHelpersTest, AddNameValueItemSkipsEmptyValuesAndExplainsLongOnes)
{
    QTreeWidget tree;
    tree.setColumnCount(2);
    auto* parent = new QTreeWidgetItem(&tree);

    // A null value adds no row at all.
    addNameValueItem(parent, "Empty", QString());
    EXPECT_EQ(parent->childCount(), 0);

    // 25 characters get no tooltip and 26 do, so a tooltip holding the full value starts above 25.
    addNameValueItem(parent, "Short", QString(25, 'a'));
    addNameValueItem(parent, "Long", QString(26, 'b'));
    ASSERT_EQ(parent->childCount(), 2);
    EXPECT_EQ(parent->child(0)->text(0), "Short");
    EXPECT_EQ(parent->child(0)->text(1), QString(25, 'a'));
    EXPECT_TRUE(parent->child(0)->toolTip(1).isEmpty());
    EXPECT_EQ(parent->child(1)->text(0), "Long");
    EXPECT_EQ(parent->child(1)->toolTip(1), QString(26, 'b'));
}

TEST(WidgetHelpersTest, SetTreeWidgetDirectionFollowsTheApplicationsDirection)
{
    QTreeWidget leftToRight;
    setTreeWidgetDirection(&leftToRight);
    // Header sections become unclickable in either direction.
    EXPECT_FALSE(leftToRight.header()->sectionsClickable());
    EXPECT_FALSE(leftToRight.horizontalScrollBar()->invertedAppearance());

    // Set globally before the tree is built, so setTreeWidgetDirection sees right to left; it is
    // set back at the end.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QTreeWidget rightToLeft;
    setTreeWidgetDirection(&rightToLeft);
    EXPECT_FALSE(rightToLeft.header()->sectionsClickable());
    // The tree runs right to left while its horizontal scroll bar keeps a left-to-right layout
    // with an inverted appearance.
    EXPECT_EQ(rightToLeft.horizontalScrollBar()->layoutDirection(), Qt::LeftToRight);
    EXPECT_TRUE(rightToLeft.horizontalScrollBar()->invertedAppearance());
    EXPECT_EQ(rightToLeft.layoutDirection(), Qt::RightToLeft);
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

namespace {

// Whether the scroll arrow drawn in `square` of the picture points to the left: its light pixels
// nearest the left edge lie near the square's middle row ("<"), not at its top and bottom (">").
bool arrowPointsLeft(const QImage& picture, const QRect& square)
{
    // The starting values are crossed, so any light pixel moves both bounds; if none is found,
    // leftmost stays above rightmost and the check below fails.
    int leftmost = square.right();
    int rightmost = square.left();
    for (int y = square.top(); y <= square.bottom(); ++y) {
        for (int x = square.left(); x <= square.right(); ++x) {
            // A grey level above 200 counts as a pixel of the arrow.
            if (qGray(picture.pixel(x, y)) > 200) {
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
        }
    }
    // Mean distance of a column's light pixels from the square's middle row, or 0 when the column
    // has none.
    const auto spreadAt = [&](int column) {
        double spread = 0;
        int count = 0;
        for (int y = square.top(); y <= square.bottom(); ++y) {
            if (qGray(picture.pixel(column, y)) > 200) {
                spread += std::abs(y - square.center().y());
                ++count;
            }
        }
        return count > 0 ? spread / count : 0.0;
    };
    EXPECT_LT(leftmost, rightmost) << "no arrow drawn";
    // A "<" has its tip in the leftmost column near the middle row and its two ends in the
    // rightmost column far from it. For example, in 7 rows, a tip at the middle gives 0 and ends 3
    // rows out give 3, and 0 < 3 means left.
    return spreadAt(leftmost) < spreadAt(rightmost);
}

} // namespace

// With the program's style sheet, in either direction, the arrow at each end of a list's horizontal
// scroll bar points out of the bar: the way that end scrolls.
TEST(WidgetHelpersTest, TheArrowsOfAListsHorizontalScrollBarPointOutwardsInBothDirections)
{
    QFile sheet(QStringLiteral(":/stylesheet/stylesheets/TarnwickKSU_desk.qss"));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    const QString templateText = QString::fromUtf8(sheet.readAll());
    // The theme's colours, as the program's start-up gives them to the style sheet.
    QFile theme(QStringLiteral("://defaulttheme/common/theme.ini"));
    ASSERT_TRUE(theme.open(QIODevice::ReadOnly | QIODevice::Text));
    QMap<QString, QString> colours;
    // Each key=value line becomes a "Theme/key" entry whose value is cut at the first ';' and
    // trimmed, so "k = v ; note" gives "v". Lines with no '=' or starting with '=' are skipped.
    for (const QByteArray& line : theme.readAll().split('\n')) {
        const int equals = line.indexOf('=');
        if (equals > 0) {
            colours.insert(QStringLiteral("Theme/") + QString::fromLatin1(line.left(equals).trimmed()),
                           QString::fromLatin1(line.mid(equals + 1).split(';').first().trimmed()));
        }
    }
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        const bool rightToLeft = direction == Qt::RightToLeft;
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        QApplication::setLayoutDirection(direction);
        QWidget window;
        // The last argument fills the style sheet's direction slot with "rtl" or "ltr", matching
        // the loop's direction.
        window.setStyleSheet(buildStyleSheet(templateText, colours, QStringLiteral("://defaulttheme"),
                                             rightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr")));
        auto* tree = new QTreeWidget(&window);
        tree->setColumnCount(2);
        // A 900-pixel column in a 300-pixel tree forces the horizontal scroll bar that is asserted
        // visible below.
        tree->setColumnWidth(0, 900);
        tree->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("wide"), QStringLiteral("row")}));
        setTreeWidgetDirection(tree);
        tree->resize(300, 200);
        window.resize(300, 200);
        window.show();
        // Lets the window be polished and laid out so the grabbed bar is drawn with the style
        // sheet applied.
        QApplication::processEvents();
        QScrollBar* bar = tree->horizontalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        const QImage picture = bar->grab().toImage();
        // Squares as wide as the bar is high at each end are taken as the places of its two
        // arrows.
        const int end = picture.height();
        // In both directions the bar's left end points left and its right end does not, so each
        // arrow points out of the bar.
        EXPECT_TRUE(arrowPointsLeft(picture, QRect(0, 0, end, end)));
        EXPECT_FALSE(arrowPointsLeft(picture, QRect(picture.width() - end, 0, end, end)));
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST(WidgetHelpersTest, ShowCriticalErrorLogsAndShowsAPlainTextBox)
{
    TempDir dir;
    const QString logPath = dir.filePath("keystead.log");
    // initLogger returns 0 when the log file is opened.
    ASSERT_EQ(initLogger(ModeBasic, LogToFile, LogInfo, logPath), 0u);
    ModalDriver driver;
    QWidget window;

    // The markup in the message must reach the box and the log as literal characters, because the
    // box uses plain text.
    showCriticalError("The configuration file is missing <b>(0x8000100b)</b>", nullptr);
    showCriticalError("second", &window);
    closeLogger();

    // Both boxes are recorded: the first with no parent, the second with the window as its parent.
    ASSERT_EQ(driver.captured().size(), 2);
    const CapturedDialog& box = driver.captured().at(0);
    EXPECT_EQ(box.title, "Critical Error");
    EXPECT_EQ(box.text, "The configuration file is missing <b>(0x8000100b)</b>");
    EXPECT_EQ(box.textFormat, Qt::PlainText);
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QStringList{"OK"});
    EXPECT_FALSE(box.hasParent);
    EXPECT_TRUE(driver.captured().at(1).hasParent);

    const QByteArray log = TempDir::readFile(logPath);
    EXPECT_TRUE(log.contains("[ERROR] [ ")) << log.toStdString();
    // The log line holds the quoted message followed by a space and a newline.
    EXPECT_TRUE(log.contains("\"The configuration file is missing <b>(0x8000100b)</b>\" \n"))
        << log.toStdString();
}

// A path in an Arabic sentence, kept left to right, shows its characters from left to right in the
// right-to-left paragraph: its leading slash on the left of the first folder's name, not carried to
// the right end beside the Arabic text.
TEST(WidgetHelpersTest, APathKeptLeftToRightReadsSoInArabicText)
{
    const QString path = QStringLiteral("/home/maria/.config/mozilla/firefox");
    // The prefix is right-to-left text; the path after it is wrapped by leftToRightIsolated.
    const QString text = QString::fromUtf8("\xD8\xA7\xD9\x84\xD9\x85\xD8\xAC\xD9\x84\xD8\xAF: ") +
                         leftToRightIsolated(path);
    QTextLayout layout(text, QFont());
    QTextOption option;
    // The paragraph itself runs right to left, as it would in an Arabic sentence.
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // A very wide line keeps the whole text on a single line, so x positions can be compared
    // across it.
    line.setLineWidth(10000);
    layout.endLayout();
    const int start = text.indexOf(path);
    // Each character of the path must be drawn left of the next one, so the path reads left to
    // right inside the right-to-left paragraph.
    for (int at = start; at + 1 < start + path.size(); ++at) {
        EXPECT_LT(line.cursorToX(at), line.cursorToX(at + 1)) << "at " << path.at(at - start).toLatin1();
    }
}

// A name typed without an extension gets the chosen filter's, so that a chooser filtered by that
// extension (Import Certificate's) finds the file; a name with an extension is kept as typed.
TEST(WidgetHelpersTest, ASavedFilesNameGetsTheChosenFiltersExtensionWhenItHasNone)
{
    TempDir dir;
    const QString dotted = dir.filePath(QStringLiteral("certs.d"));
    ASSERT_TRUE(QDir().mkpath(dotted));
    const QString der = QStringLiteral("Certificate File (*.cer)");
    const QString pem = QStringLiteral("Certificate File (*.pem)");
    const QString both = der + QStringLiteral(";;") + pem;
    struct Case
    {
        const char* name;
        QString filters;
        QString chosen;
        QString folder;
        const char* typed;
        QString expected; // in the folder
    };
    // "cert." with the PEM filter becomes "cert.pem", not "cert..pem". The dot in "certs.d" does
    // not count as an extension. "All Files (*)" adds nothing, and a filter with several patterns
    // gives its first, ".pfx".
    const Case cases[] = {
        {"PEM, no extension", both, pem, dir.path(), "cert", "cert.pem"},
        {"DER, no extension", both, der, dir.path(), "cert", "cert.cer"},
        {"PEM, the other extension", both, pem, dir.path(), "cert.cer", "cert.cer"},
        {"DER, another extension", both, der, dir.path(), "cert.crt", "cert.crt"},
        {"a name ending with a dot", both, pem, dir.path(), "cert.", "cert.pem"},
        {"a folder with a dot", both, pem, dotted, "cert", "cert.pem"},
        {"a filter without an extension", QStringLiteral("All Files (*)"), QStringLiteral("All Files (*)"),
         dir.path(), "cert", "cert"},
        {"several patterns", QStringLiteral("Digital ID Files (*.pfx *.p12)"),
         QStringLiteral("Digital ID Files (*.pfx *.p12)"), dir.path(), "id", "id.pfx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalDriver driver;
        // Copied out of the table so the answer lambda, which captures by reference, reads a local
        // of this iteration.
        const QString chosen = c.chosen;
        const auto choose = ModalDriver::chooseFile(c.folder, QLatin1String(c.typed));
        driver.answerWith([&](QDialog& dialog) {
            // The filter is selected before the file is chosen, so completion uses the case's
            // filter and not the chooser's first one.
            qobject_cast<QFileDialog*>(&dialog)->selectNameFilter(chosen);
            return choose(dialog);
        });
        QString filter;
        // The chooser opens in the temporary folder, while chooseFile moves it to the case's
        // folder before typing the name.
        const QString name = askSaveFile(nullptr, QStringLiteral("Save"), c.filters, dir.path(), &filter);
        // Compared as std::string so that gtest prints both paths readably when they differ.
        EXPECT_EQ(name.toStdString(), (c.folder + QLatin1Char('/') + c.expected).toStdString());
        // The out parameter reports the filter that was selected in the chooser.
        EXPECT_EQ(filter, c.chosen);
        EXPECT_EQ(driver.captured().value(0).className, "QFileDialog");
    }

    // Cancelled: nothing.
    ModalDriver driver;
    // The driver here has no answer set up, so the chooser is cancelled and the result is an empty
    // name.
    EXPECT_TRUE(askSaveFile(nullptr, QStringLiteral("Save"), both, dir.path()).isEmpty());
}

// The chooser asks before replacing the file the completed name would write, not only one of the
// name as typed.
TEST(WidgetHelpersTest, TheSaveChooserAsksBeforeReplacingTheFileOfTheCompletedName)
{
    TempDir dir;
    // The file that the completed name "cert.pem" would overwrite already exists.
    QFile existing(dir.filePath(QStringLiteral("cert.pem")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();

    ModalDriver driver;
    QString question;
    driver.answerWith([&](QDialog& dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(&dialog);
        chooser->setDirectory(dir.path());
        chooser->selectNameFilter(QStringLiteral("Certificate File (*.pem)"));
        // Typed without an extension; only the completed name collides with the existing file.
        chooser->selectFile(QStringLiteral("cert"));
        // Qt's own chooser asks with a box of its own; the user keeps the file.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            question = box->text();
            box->button(QMessageBox::No)->click();
        });
        dialog.accept();
        // If the refusal leaves the chooser open or not accepted, rejecting it makes the chooser
        // return.
        if (dialog.isVisible() || dialog.result() != QDialog::Accepted) {
            dialog.reject();
        }
        return dialog.result();
    });
    const QString name =
        askSaveFile(nullptr, QStringLiteral("Save"),
                    QStringLiteral("Certificate File (*.cer);;Certificate File (*.pem)"), dir.path());
    // The question names the completed "cert.pem", so the check was made on the completed name and
    // not on "cert".
    EXPECT_TRUE(question.contains(QStringLiteral("cert.pem"))) << question.toStdString();
    EXPECT_TRUE(name.isEmpty()) << name.toStdString();
}

// The single-filter save chooser: the extension a name does not hold anywhere is added.
TEST(WidgetHelpersTest, AskSaveFileNameAddsItsExtension)
{
    TempDir dir;
    // "report" gains ".txt". "report.TXT" is kept because the match ignores case. "report.txt.bak"
    // already holds ".txt", so nothing is added.
    const std::pair<const char*, const char*> cases[] = {
        {"report", "report.txt"},
        {"report.TXT", "report.TXT"},
        {"report.txt.bak", "report.txt.bak"},
    };
    for (const auto& [typed, expected] : cases) {
        SCOPED_TRACE(typed);
        ModalDriver driver;
        driver.answerWith(ModalDriver::chooseFile(dir.path(), QLatin1String(typed)));
        EXPECT_EQ(askSaveFileName(nullptr, QStringLiteral("Save"), QStringLiteral("Text File (*.txt)"),
                                  QStringLiteral(".txt"), dir.path()),
                  dir.path() + QLatin1Char('/') + QLatin1String(expected));
    }
}
