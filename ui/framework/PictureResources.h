#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Pictures handed to Qt from memory under paths of the program's resources (":/NAME/3.png"), for
// Qt code that opens a picture by its path whenever it needs it (the style sheet's url()s, opened
// when a widget that uses them is first drawn). Such a path is never looked up on a disk: what Qt
// decodes there is the bytes handed in here, whatever becomes of the file they were read from.
// The pictures stay readable for the rest of the process.
class PictureResources
{
public:
    // Adds a picture; returns the path Qt reads it under once publish() has run. `suffix` names
    // its format ("png", "jpeg"), as Qt's icons pick their reader by the suffix first.
    QString add(const QByteArray& bytes, const QByteArray& suffix);

    // Makes the pictures added so far readable at their paths; false when Qt does not take them
    // (the log says so). Each call publishes under a folder of its own.
    bool publish();

private:
    QString folder();

    int m_number = -1;
    QList<QString> m_names;
    QList<QByteArray> m_contents;
};
