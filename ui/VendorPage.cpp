#include "ui/VendorPage.h"

#include "foundation/BrandingFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTextDocument>
#include <QUrl>

VendorPage::VendorPage(QWidget* parent) : QTextBrowser(parent) {}

QVariant VendorPage::loadResource(int type, const QUrl& name)
{
    // Only files of this machine are read; whatever else a name leads to (the program's own
    // resources) is the browser's as before.
    if (!name.isRelative() && !name.isLocalFile()) {
        return QTextBrowser::loadResource(type, name);
    }
    const BrandingFile::Kind kind =
        type == QTextDocument::ImageResource ? BrandingFile::Kind::Picture : BrandingFile::Kind::Page;
    const QByteArray bytes = BrandingFile::read(pathOf(name), kind);
    if (bytes.isEmpty()) {
        return {};
    }
    if (type == QTextDocument::ImageResource) {
        return bytes;
    }
    return QString::fromUtf8(bytes);
}

QString VendorPage::pathOf(const QUrl& name) const
{
    const QString file = name.isLocalFile() ? name.toLocalFile() : name.path();
    if (QFileInfo(file).isAbsolute()) {
        return file;
    }
    const QStringList folders = searchPaths();
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(file);
        if (QFileInfo::exists(path)) {
            return path;
        }
    }
    return folders.isEmpty() ? file : QDir(folders.first()).filePath(file);
}
