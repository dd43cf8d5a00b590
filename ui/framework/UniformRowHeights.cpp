#include "ui/framework/UniformRowHeights.h"

#include "ui/framework/TextShaping.h"

#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <deque>

namespace {

// The face a font draws Latin text with and the one it draws common characters with: a text of
// both is laid out in those two. Their height where their ascents and descents are alike, else
// none (-1).
class FaceHeights
{
public:
    // The height of the faces of `font`, or -1 where the two differ or one does not draw every
    // character of `text`.
    qreal of(const QFont& font, const QString& text)
    {
        const Faces& faces = facesOf(font);
        if (faces.height < 0) {
            return -1;
        }
        for (int i = 0; i < text.size(); ++i) {
            uint character = text.at(i).unicode();
            if (QChar::isHighSurrogate(character) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                character = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
                ++i;
            }
            if (!ownCharacter(character) || !faces.latin.supportsCharacter(character) ||
                !faces.common.supportsCharacter(character)) {
                return -1;
            }
        }
        return faces.height;
    }

private:
    struct Faces
    {
        QFont font;
        QRawFont latin;
        QRawFont common;
        qreal height = -1;
    };

    // A printable character of one line that the text layout itemises as Latin or common text.
    static bool ownCharacter(uint character)
    {
        if (!TextShaping::latinOrCommon(character)) {
            return false;
        }
        const QChar::Category category = QChar::category(character);
        return QChar::isPrint(character) && category != QChar::Separator_Line &&
               category != QChar::Separator_Paragraph;
    }

    const Faces& facesOf(const QFont& font)
    {
        // A tree has a font or two (its labels' and its values'): a look along them is quicker than a key.
        for (const Faces& known : m_faces) {
            if (known.font == font) {
                return known;
            }
        }
        Faces faces;
        faces.font = font;
        faces.latin = QRawFont::fromFont(font, QFontDatabase::Latin);
        faces.common = QRawFont::fromFont(font, QFontDatabase::Any);
        // A line of both is as high as the higher ascent over the lower descent: of one height only
        // where both are alike.
        if (faces.latin.isValid() && faces.common.isValid() &&
            faces.latin.ascent() == faces.common.ascent() &&
            faces.latin.descent() == faces.common.descent()) {
            faces.height = faces.latin.ascent() + faces.latin.descent();
        }
        m_faces.push_back(std::move(faces));
        return m_faces.back();
    }

    std::deque<Faces> m_faces;
};

// The height of the tallest face among the row's texts; -1 where a cell is not one plain line in
// its font's own faces, or no cell has a text.
qreal rowHeight(const QTreeWidget& tree, const QTreeWidgetItem& item, FaceHeights& faces)
{
    qreal tallest = -1;
    for (int column = 0; column < tree.columnCount(); ++column) {
        if (item.data(column, Qt::DecorationRole).isValid() ||
            item.data(column, Qt::CheckStateRole).isValid()) {
            return -1;
        }
        const QString text = item.text(column);
        if (text.isEmpty()) {
            continue;
        }
        // As the view resolves a cell's font: the item's own settings over the view's font.
        const QVariant own = item.data(column, Qt::FontRole);
        const QFont font = own.isValid() ? qvariant_cast<QFont>(own).resolve(tree.font()) : tree.font();
        const qreal height = faces.of(font, text);
        if (height < 0) {
            return -1;
        }
        tallest = qMax(tallest, height);
    }
    return tallest;
}

} // namespace

void UniformRowHeights::keep(QTreeWidget* tree)
{
    new UniformRowHeights(tree);
}

bool UniformRowHeights::exact(const QTreeWidget& tree)
{
    if (tree.wordWrap()) {
        return false;
    }
    FaceHeights faces;
    qreal first = -1;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it != nullptr; ++it) {
        const qreal height = rowHeight(tree, **it, faces);
        if (height < 0 || (first >= 0 && height != first)) {
            return false;
        }
        first = height;
    }
    return true;
}

UniformRowHeights::UniformRowHeights(QTreeWidget* tree) : QObject(tree), m_tree(tree)
{
    tree->installEventFilter(this);
    QAbstractItemModel* model = tree->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &UniformRowHeights::giveUp);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &UniformRowHeights::giveUp);
    connect(model, &QAbstractItemModel::rowsMoved, this, &UniformRowHeights::giveUp);
    connect(model, &QAbstractItemModel::columnsInserted, this, &UniformRowHeights::giveUp);
    connect(model, &QAbstractItemModel::columnsRemoved, this, &UniformRowHeights::giveUp);
    connect(model, &QAbstractItemModel::dataChanged, this, &UniformRowHeights::giveUp);
    connect(model, &QAbstractItemModel::layoutChanged, this, &UniformRowHeights::giveUp);
    connect(model, &QAbstractItemModel::modelReset, this, &UniformRowHeights::giveUp);
    judge();
}

bool UniformRowHeights::eventFilter(QObject* watched, QEvent* event)
{
    // Seen before the view handles the change: it lays its rows out again after it, by the judgement.
    if (watched == m_tree && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)) {
        judge();
    }
    return QObject::eventFilter(watched, event);
}

void UniformRowHeights::judge()
{
    m_tree->setUniformRowHeights(!m_rowsChanged && exact(*m_tree));
}

void UniformRowHeights::giveUp()
{
    m_rowsChanged = true;
    // The tree's own model resets as the tree deletes its children, when what is left of the tree
    // is no longer a tree view: there is nothing to lay out then.
    if (auto* tree = qobject_cast<QTreeView*>(static_cast<QObject*>(m_tree))) {
        tree->setUniformRowHeights(false);
    }
}
