#pragma once

#include <QString>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// Helpers for the tree and list widgets of the main window and the dialogs, and the box of
// start-up failures. GUI thread only. Items carry their id as an unsigned number in the
// Qt::UserRole data of column 0.

// Appends a [name, value] row under the parent unless the value is empty; long values get a tool tip.
void addNameValueItem(QTreeWidgetItem* parent, const QString& name, const QString& value);

void setTreeWidgetDirection(QTreeWidget* tree);

// The text as a label shows it in the application's reading direction. A label lays plain text out
// in the direction of the text's first strong character, so in a right-to-left window a text that
// begins with a Latin word (an Arabic title that starts with "ATR") would read left to right and sit
// at the far end of its label; a right-to-left mark in front keeps it in the window's direction.
QString inReadingDirection(const QString& text);

// The text set apart from the sentence around it in the reading order (a Unicode first-strong
// isolate): a name from a token or a file inside a translated sentence keeps its own direction and
// does not pull the quotes and punctuation beside it into its run.
QString isolated(const QString& text);

QListWidgetItem* findListItemById(QListWidget* list, unsigned int id);

// Searches every item at every depth, parents before their children.
QTreeWidgetItem* findTreeItemById(QTreeWidget* tree, unsigned int id);

// Inserts the item among the top-level items in ascending order of id; an equal id goes after.
void insertTreeItemOrdered(QTreeWidget* tree, QTreeWidgetItem* item);

// The name of a file to write, asked with a save chooser (SaveFileChooser) over `parent` with the
// caption and the filters (";;" between them) that opens at `start`, a folder or a proposed file's
// path (lastUsedFolder unless given), and leaves lastUsedFolder as it is. A name typed without an
// extension gets the chosen filter's, before the chooser asks about replacing a file of that name;
// one with an extension is kept. `chosenFilter`, when given, receives the filter chosen. Empty when
// the user cancels.
QString askSaveFile(QWidget* parent, const QString& caption, const QString& filters,
                    const QString& start = QString(), QString* chosenFilter = nullptr);

// askSaveFile with one filter, whose extension (".txt") a name that does not hold it anywhere then
// gets as well (addFileExtension).
QString askSaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                        const QString& extension, const QString& folder = QString());

// A folder asked with a chooser over `parent` that shows folders only and opens in `folder`;
// empty when the user cancels.
QString askExistingFolder(QWidget* parent, const QString& caption, const QString& folder);

// The name of an existing file to read, asked with an open chooser over `parent` (caption, filters)
// that opens in lastUsedFolder; lastUsedFolder then moves to the chosen file's folder. Empty, and
// lastUsedFolder unchanged, when the user cancels.
QString askOpenFileName(QWidget* parent, const QString& caption, const QString& filter);

// A field that shows what a chooser gave (a file or a folder) and takes nothing typed: read-only
// and out of the keyboard's way, so it shows no text cursor and nothing typed into it is lost; the
// keyboard goes to the chooser's button beside it instead.
void showChosenPathOnly(QLineEdit* field);

// Logs the text at ERROR and shows it in a modal "Critical Error" box.
void showCriticalError(const QString& text, QWidget* parent);
