#pragma once

#include <QPointer>
#include <QVector>

class DialogVeil;
class QWidget;

// The veils a dialog lays, while it is shown, inside the windows beneath it where its own window
// cannot paint one (DialogBackdrop): one DialogVeil inside each window, over its other children.
// They are lifted when the dialog hides, and at the latest when it goes.
class DialogVeils
{
public:
    DialogVeils() = default;
    ~DialogVeils();

    DialogVeils(const DialogVeils&) = delete;
    DialogVeils& operator=(const DialogVeils&) = delete;

    // Lifts the veils laid before, then veils each window.
    void lay(const QVector<QWidget*>& windows);
    void lift();

private:
    // A veil's window may go first, and its veil with it.
    QVector<QPointer<DialogVeil>> m_veils;
};
