#pragma once

#include <QFileDialog>

// The chooser of a file to write, with one or more name filters ("Certificate File (*.cer);;
// Certificate File (*.pem)"). A name given without an extension gets the extension of the filter
// chosen, so that a chooser filtered by that extension finds the file again: in Qt's own chooser
// before the chooser takes the name, so that it asks before replacing a file of the name completed;
// after a platform's chooser has closed, in chosenFile(). A name with an extension is kept as given,
// whatever the filter.
// It declares no meta-object of its own: to whoever runs it, it is a QFileDialog.
class SaveFileChooser : public QFileDialog
{
public:
    // Opens at `start`, a folder or a proposed file's path.
    SaveFileChooser(QWidget* parent, const QString& caption, const QString& start, const QString& filters);

    // The file chosen, completed; empty when none was.
    QString chosenFile() const;
    void accept() override;

    // The extension of the filter's first pattern: ".cer" for "Certificate File (*.cer)"; empty for
    // a filter that names none ("All Files (*)").
    static QString extensionOf(const QString& filter);
    // The name with the filter's extension when the name has none.
    static QString completed(const QString& fileName, const QString& filter);
};
