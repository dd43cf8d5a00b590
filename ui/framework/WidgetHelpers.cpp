/*
 * Builds, finds and orders the rows of tree and list widgets, each row carrying its id as an
 * unsigned number in column 0's Qt::UserRole data. It sets up a tree's header and direction for
 * right-to-left windows and wraps texts in Unicode direction marks. It asks for files and folders
 * through choosers run by ModalRunner, and shows critical errors in a modal box after logging
 * them. lastUsedFolder is shared state: askOpenFileName moves it after a choice, while the save
 * choosers only read it.
 */
#include "ui/framework/WidgetHelpers.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScrollBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "ui/framework/ModalRunner.h"
#include "ui/framework/SaveFileChooser.h"

namespace {

// Values longer than this do not fit the value column of the detail trees.
constexpr int LongValueLength = 25;

// An item with no id data reads as 0, so it matches id 0 in searches and sorts first when
// ordering.
unsigned int itemId(const QTreeWidgetItem* item)
{
    return item->data(0, Qt::UserRole).toUInt();
}

} // namespace

void addNameValueItem(QTreeWidgetItem* parent, const QString& name, const QString& value)
{
    // An empty value adds no row at all, so a detail tree leaves out fields that have nothing to
    // show.
    if (value.isEmpty()) {
        return;
    }
    auto* item = new QTreeWidgetItem(QStringList{name, value});
    // A value of 30 characters, over the limit of 25, also gets the whole value as column 1's tool
    // tip, for when the column cuts it short.
    if (value.size() > LongValueLength) {
        item->setToolTip(1, value);
    }
    parent->addChild(item);
}

void setTreeWidgetDirection(QTreeWidget* tree)
{
    // Headers are made unclickable in every direction; the remaining steps are for right-to-left
    // windows only.
    tree->header()->setSectionsClickable(false);
    if (QGuiApplication::layoutDirection() != Qt::RightToLeft) {
        return;
    }
    // In a right-to-left window the horizontal scroll bar keeps a left-to-right layout but is
    // drawn inverted, and the tree takes its direction automatically.
    tree->horizontalScrollBar()->setLayoutDirection(Qt::LeftToRight);
    tree->horizontalScrollBar()->setInvertedAppearance(true);
    tree->setLayoutDirection(Qt::LayoutDirectionAuto);
}

QString inReadingDirection(const QString& text)
{
    // A left-to-right window, or a text whose first strong character is right to left, needs no
    // mark, and the text is returned unchanged.
    if (QApplication::layoutDirection() != Qt::RightToLeft || text.isRightToLeft()) {
        return text;
    }
    return QChar(0x200F) + text;
}

QString isolated(const QString& text)
{
    // The opening and closing isolate marks are added in every window direction.
    return QChar(0x2068) + text + QChar(0x2069);
}

QListWidgetItem* findListItemById(QListWidget* list, unsigned int id)
{
    // A linear search through the rows: the first row with the id wins when ids repeat, and
    // nullptr means none has it.
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        if (item->data(Qt::UserRole).toUInt() == id) {
            return item;
        }
    }
    return nullptr;
}

QTreeWidgetItem* findTreeItemById(QTreeWidget* tree, unsigned int id)
{
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
        if (itemId(*it) == id) {
            return *it;
        }
    }
    return nullptr;
}

void insertTreeItemOrdered(QTreeWidget* tree, QTreeWidgetItem* item)
{
    const unsigned int key = itemId(item);
    // Stops at the first item whose id is greater. With ids 1, 3, 3, 5 and a key of 3, the item
    // goes in at index 3, after both 3s. An empty tree, or a key above every id, appends.
    for (int index = 0; index < tree->topLevelItemCount(); ++index) {
        if (itemId(tree->topLevelItem(index)) > key) {
            tree->insertTopLevelItem(index, item);
            return;
        }
    }
    tree->addTopLevelItem(item);
}

QString askSaveFile(QWidget* parent, const QString& caption, const QString& filters, const QString& start,
                    QString* chosenFilter)
{
    // An empty start opens at lastUsedFolder; this path never writes lastUsedFolder.
    SaveFileChooser chooser(parent, caption, start.isEmpty() ? lastUsedFolder : start, filters);
    // Any result but Accepted returns an empty name and leaves chosenFilter untouched.
    if (ModalRunner::exec(chooser) != QDialog::Accepted) {
        return QString();
    }
    if (chosenFilter != nullptr) {
        *chosenFilter = chooser.selectedNameFilter();
    }
    return chooser.chosenFile();
}

QString askSaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                        const QString& extension, const QString& folder)
{
    // The default folder is empty, so the chooser then opens at lastUsedFolder.
    return addFileExtension(askSaveFile(parent, caption, filter, folder), extension);
}

QString askExistingFolder(QWidget* parent, const QString& caption, const QString& folder)
{
    QFileDialog chooser(parent, caption, folder);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    // An accepted dialog with nothing selected is treated like a cancel.
    if (ModalRunner::exec(chooser) != QDialog::Accepted || chooser.selectedFiles().isEmpty()) {
        return QString();
    }
    return chooser.selectedFiles().constFirst();
}

QString askOpenFileName(QWidget* parent, const QString& caption, const QString& filter)
{
    QFileDialog chooser(parent, caption, lastUsedFolder, filter);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFile);
    if (ModalRunner::exec(chooser) != QDialog::Accepted || chooser.selectedFiles().isEmpty()) {
        return {};
    }
    const QString fileName = chooser.selectedFiles().constFirst();
    // Only a chosen file moves lastUsedFolder, to that file's absolute folder.
    lastUsedFolder = QFileInfo(fileName).absolutePath();
    return fileName;
}

void showChosenPathOnly(QLineEdit* field)
{
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
}

void showCriticalError(const QString& text, QWidget* parent)
{
    // Logged before the box, which blocks until the user dismisses it.
    LOG_ERROR << text;
    QMessageBox box(parent);
    // The title is the same in every language; the OK button is Qt's own, in Qt's translation.
    box.setWindowTitle(QStringLiteral("Critical Error"));
    box.setIcon(QMessageBox::Critical);
    // Plain text, so any markup-like characters in the message show literally.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    ModalRunner::exec(box);
}
