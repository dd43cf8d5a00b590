#pragma once

#include <QDialog>
#include <QHash>
#include <QStringList>
#include <QTextEdit>
#include <functional>

#include "tests/support/ModalDriver.h"
#include "ui/ModalRunner.h"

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

// Takes the place of the modal loop while it lives and answers each dialog the program runs by its
// class, whenever it comes: message boxes are closed with their texts kept (unless an answer is
// given for the box's text), a class without an answer is cancelled. Records the classes in the order they came. GUI thread only.
class DialogScript
{
public:
    using Answer = std::function<int(QDialog&)>;

    DialogScript()
    {
        m_previous = ModalRunner::setHandler([this](QDialog& dialog) { return handle(dialog); });
    }
    ~DialogScript() { ModalRunner::setHandler(m_previous); }
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    void on(const QString& className, Answer answer) { m_answers.insert(className, std::move(answer)); }
    // The answer to the message box with this text.
    void onBox(const QString& text, Answer answer) { m_boxAnswers.insert(text, std::move(answer)); }

    // The classes of the dialogs other than message boxes, and the boxes' texts, in order.
    QStringList seen;
    QStringList boxes;

private:
    int handle(QDialog& dialog)
    {
        dialog.setAttribute(Qt::WA_QuitOnClose, false);
        const QString className = QString::fromLatin1(dialog.metaObject()->className());
        if (className == QLatin1String("QMessageDialog")) {
            const QString text = boxText(dialog);
            boxes << text;
            const auto answer = m_boxAnswers.constFind(text);
            if (answer != m_boxAnswers.constEnd()) {
                return answer.value()(dialog);
            }
            dialog.reject();
            return 0;
        }
        seen << className;
        const auto answer = m_answers.constFind(className);
        if (answer == m_answers.constEnd()) {
            dialog.reject();
            return 0;
        }
        return answer.value()(dialog);
    }

    QHash<QString, Answer> m_answers;
    QHash<QString, Answer> m_boxAnswers;
    ModalRunner::Handler m_previous;
};

} // namespace KeysteadTest
