#pragma once

#include <QKeySequence>
#include <QString>

class QShortcut;

// The shortcut's keys in Qt's portable form ("Ctrl+L"), as the main window appends them to tooltips.
QString shortcutKeyText(const QShortcut* shortcut);

// A key sequence from text in the platform's native form.
QKeySequence keySequenceFromString(const QString& text);
