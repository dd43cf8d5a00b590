#include "ui/framework/SaveFileChooser.h"

#include <QFileInfo>
#include <QRegularExpression>

SaveFileChooser::SaveFileChooser(QWidget* parent, const QString& caption, const QString& start,
                                 const QString& filters)
    : QFileDialog(parent, caption, start, filters)
{
    setAcceptMode(QFileDialog::AcceptSave);
}

QString SaveFileChooser::chosenFile() const
{
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : completed(files.constFirst(), selectedNameFilter());
}

void SaveFileChooser::accept()
{
    // Qt's own chooser takes the name typed when it accepts: completed first, it asks about
    // replacing the file that will be written. (Its default suffix would not do: it is one for all
    // filters, and Qt adds it only where no dot occurs anywhere in the path, folders included.)
    const QStringList files = selectedFiles();
    if (files.size() == 1) {
        const QString whole = completed(files.constFirst(), selectedNameFilter());
        if (whole != files.constFirst()) {
            selectFile(whole);
        }
    }
    QFileDialog::accept();
}

QString SaveFileChooser::extensionOf(const QString& filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\*(\\.[^\\s()*?\\[\\]]+)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString SaveFileChooser::completed(const QString& fileName, const QString& filter)
{
    const QFileInfo file(fileName);
    if (fileName.isEmpty() || file.fileName().isEmpty() || !file.suffix().isEmpty()) {
        return fileName;
    }
    const QString extension = extensionOf(filter);
    if (extension.isEmpty()) {
        return fileName;
    }
    // "name." already ends with the dot.
    return fileName.endsWith(QLatin1Char('.')) ? fileName + extension.mid(1) : fileName + extension;
}
