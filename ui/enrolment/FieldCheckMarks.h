#pragma once

#include <QPixmap>
#include <QString>

class QKSUBalloonTip;
class QLabel;
class QWidget;

// What the renewal dialogs show of a field check: the refused input's message in a balloon beside
// the field and the wrong mark in its status label, or no balloon and the correct mark.
class FieldCheckMarks
{
public:
    // The balloon becomes a child of the dialog.
    explicit FieldCheckMarks(QWidget* dialog);

    // The message trimmed; an empty message means the field is correct.
    void show(const QString& message, QWidget* field, QLabel* status);

    const QPixmap& correctIcon() const { return m_correctIcon; }
    const QPixmap& wrongIcon() const { return m_wrongIcon; }
    QKSUBalloonTip* balloon() const { return m_balloon; }

private:
    QPixmap m_correctIcon;
    QPixmap m_wrongIcon;
    QKSUBalloonTip* m_balloon;
};
