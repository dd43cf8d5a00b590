/*
 * Converts between key sequences and text: portable text out, native text in. A null shortcut
 * gives empty text.
 */
#include "ui/framework/Shortcuts.h"

#include <QShortcut>

QString shortcutKeyText(const QShortcut* shortcut)
{
    if (!shortcut) {
        return {};
    }
    return shortcut->key().toString(QKeySequence::PortableText);
}

QKeySequence keySequenceFromString(const QString& text)
{
    return QKeySequence::fromString(text, QKeySequence::NativeText);
}
