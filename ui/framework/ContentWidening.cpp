#include "ui/framework/ContentWidening.h"

#include <QLayout>
#include <QPushButton>
#include <QWidget>

void ContentWidening::widen(QWidget& dialog)
{
    // The style sheet gives the dialog buttons a least width, which a layout then takes as the width
    // it may squeeze them to, below that of their text: each button's least width is its text's.
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        const int textWidth = button->sizeHint().width();
        if (button->minimumWidth() < textWidth) {
            button->setMinimumWidth(textWidth);
        }
    }
    for (QObject* child : dialog.children()) {
        auto* box = qobject_cast<QWidget*>(child);
        if (box == nullptr || box->isWindow() || box->layout() == nullptr) {
            continue;
        }
        const int needed = box->layout()->totalMinimumSize().width();
        if (needed > box->maximumWidth()) {
            box->setMaximumWidth(needed);
        }
    }
}
