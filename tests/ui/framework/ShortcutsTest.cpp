/*
 * Checks that keySequenceFromString and shortcutKeyText turn key text into a QKeySequence and back
 * unchanged, for single and combined keys, and that empty or null input gives empty results.
 */
#include "ui/framework/Shortcuts.h"

#include <QShortcut>
#include <QWidget>
#include <gtest/gtest.h>

TEST(ShortcutsTest, KeysReadAndWrittenAsText)
{
    QWidget window;
    const struct
    {
        const char* text;
        QKeySequence keys;
    } cases[] = {
        {"Ctrl+L", QKeySequence(Qt::CTRL | Qt::Key_L)},
        {"Del", QKeySequence(Qt::Key_Delete)},
        {"Ctrl+Shift+I", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)},
        {"F5", QKeySequence(Qt::Key_F5)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keySequenceFromString(c.text), c.keys) << c.text;
        QShortcut shortcut(keySequenceFromString(c.text), &window);
        EXPECT_EQ(shortcutKeyText(&shortcut), c.text);
    }
    // A null shortcut yields empty text.
    EXPECT_EQ(shortcutKeyText(nullptr), "");
    EXPECT_TRUE(keySequenceFromString("").isEmpty());
}
