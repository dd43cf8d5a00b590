#include "ui/framework/UniformRowHeights.h"

#include <QApplication>
#include <QFont>
#include <QPixmap>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The look of the program's information trees: a style sheet that sets the font family and size of
// every widget when it is polished and gives a row a least height and a padding, bold labels and
// normal values in a font of their own.
const char* const StyleSheet = "* { font-family: \"Noto Sans\"; } QWidget { font-size: 12px; }"
                               "QTreeView::item { min-height: 20px; padding-left: 2px; border: none; }";

struct Row
{
    QString label;
    QString value;
    QStringList children;
};

std::unique_ptr<QTreeWidget> makeTree(const QVector<Row>& rows)
{
    auto tree = std::make_unique<QTreeWidget>();
    tree->setStyleSheet(QString::fromLatin1(StyleSheet));
    tree->setColumnCount(2);
    tree->setHeaderHidden(true);
    QFont label;
    label.setPixelSize(13);
    label.setBold(true);
    QFont value = label;
    value.setBold(false);
    for (const Row& row : rows) {
        auto* item = new QTreeWidgetItem(QStringList{row.label, row.value});
        item->setFont(0, label);
        item->setFont(1, value);
        for (const QString& child : row.children) {
            auto* under = new QTreeWidgetItem(QStringList{child});
            under->setFont(0, label);
            item->addChild(under);
        }
        tree->addTopLevelItem(item);
    }
    tree->expandAll();
    tree->resize(500, 400);
    return tree;
}

// Each row's height as the tree lays it out, shown.
QVector<int> rowHeights(QTreeWidget& tree)
{
    tree.show();
    QApplication::processEvents();
    QVector<int> heights;
    for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it) {
        heights << tree.visualItemRect(*it).height();
    }
    return heights;
}

const QVector<Row> LatinRows = {
    {"Version:", "V3", {}},
    {"Serial Number:", "03:ED:7F", {}},
    {"Owner Information", "CN=Ana Lima, O=Bench, C=BR", {"Common Name", "Organization"}},
    {"Usage", "Digital Signature, Key Encipherment", {"Digital Signature"}},
    {"Expiration date:", "2036-12-14 03:51:33", {}},
};

} // namespace

// Where every text is one line of Latin and common characters in its font's own face, every row
// measures as the first (uniform heights are taken), and each row is exactly as high as when the
// tree measures each row itself; the style sheet's font, set when the tree is polished, is the one
// judged.
TEST(UniformRowHeights, TakenOnlyWhereEveryRowMeasuresAsTheFirst)
{
    const struct
    {
        const char* name;
        QVector<Row> rows;
        bool uniform;
    } cases[] = {
        {"Latin names, dates and fingerprints", LatinRows, true},
        {"an accented name",
         {{"Common Name", QString::fromUtf8("Jo\xC3\xA3o Concei\xC3\xA7\xC3\xA3o"), {}},
          {"Version:", "V3", {}}},
         true},
        {"a Persian name",
         {{"Version:", "V3", {}},
          {"Common Name",
           QString::fromUtf8("\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE\xD9\x88\xD8\xA7\xD9\x85"),
           {}}},
         false},
        {"a Japanese name",
         {{"Version:", "V3", {}}, {"Common Name", QString::fromUtf8("\xE5\xB1\xB1\xE7\x94\xB0"), {}}},
         false},
        {"two lines", {{"Version:", "V3", {}}, {"Address", "Rua A\nSao Paulo", {}}}, false},
        {"a row without text", {{"Version:", "V3", {}}, {"", "", {}}}, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        std::unique_ptr<QTreeWidget> kept = makeTree(each.rows);
        UniformRowHeights::keep(kept.get());
        std::unique_ptr<QTreeWidget> measured = makeTree(each.rows);
        const QVector<int> own = rowHeights(*measured);
        EXPECT_EQ(rowHeights(*kept), own);
        EXPECT_EQ(kept->uniformRowHeights(), each.uniform);
        EXPECT_EQ(kept->font().family(), QStringLiteral("Noto Sans"))
            << "judged before the style sheet's font";
    }
}

// A cell with an icon, or a tree that wraps its texts, measures each row.
TEST(UniformRowHeights, AnIconOrWrappedTextIsMeasured)
{
    std::unique_ptr<QTreeWidget> withIcon = makeTree(LatinRows);
    QPixmap picture(32, 32);
    picture.fill(Qt::red);
    withIcon->topLevelItem(3)->setIcon(1, QIcon(picture));
    EXPECT_FALSE(UniformRowHeights::exact(*withIcon));

    std::unique_ptr<QTreeWidget> wrapped = makeTree(LatinRows);
    wrapped->setWordWrap(true);
    EXPECT_FALSE(UniformRowHeights::exact(*wrapped));
    EXPECT_TRUE(UniformRowHeights::exact(*makeTree(LatinRows)));
}

// A change of the rows after the judgement gives uniform heights up for good: the rows added (a
// name in another script here) are measured, and so are they all once it is gone again.
TEST(UniformRowHeights, AChangeOfTheRowsGivesThemUp)
{
    std::unique_ptr<QTreeWidget> tree = makeTree(LatinRows);
    UniformRowHeights::keep(tree.get());
    ASSERT_TRUE(tree->uniformRowHeights());
    auto* persian = new QTreeWidgetItem(QStringList{"Common Name", QString::fromUtf8("\xD9\x85\xDB\x8C")});
    tree->addTopLevelItem(persian);
    EXPECT_FALSE(tree->uniformRowHeights());
    const std::unique_ptr<QTreeWidgetItem> gone(tree->takeTopLevelItem(tree->indexOfTopLevelItem(persian)));
    tree->setFont(QFont(QStringLiteral("Noto Sans"), 14));
    EXPECT_FALSE(tree->uniformRowHeights());
}
