#pragma once

#include <QDialog>
#include <QStringList>
#include <QTextEdit>

#include "tests/support/ModalDriver.h"

namespace KeysteadTest {

// The text of one of the program's message boxes.
inline QString boxText(QDialog& box)
{
    const auto* message = box.findChild<QTextEdit*>(QStringLiteral("message"));
    return message != nullptr ? message->toPlainText() : QString();
}

// Answers the next `count` modal dialogs by closing them, keeping their texts.
inline void recordBoxes(ModalDriver& driver, QStringList* texts, int count = 4)
{
    for (int i = 0; i < count; ++i) {
        driver.answerWith([texts](QDialog& box) {
            texts->append(boxText(box));
            box.reject();
            return box.result();
        });
    }
}

} // namespace KeysteadTest
