#include "ui/VendorPage.h"

#include "foundation/BrandingFile.h"
#include "ui/DataUrl.h"
#include "ui/PagePictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QTextDocument>
#include <QUrl>
#include <sys/stat.h>

namespace {

// What the page shows for a picture it cannot have: nothing, one transparent pixel. It must not be
// null, or Qt looks for the picture itself.
QPixmap noPicture()
{
    QPixmap nothing(1, 1);
    nothing.fill(Qt::transparent);
    return nothing;
}

// Whether the clean path lies inside the folder, by their names.
bool isWithin(const QString& path, const QString& folder)
{
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    return path.startsWith(root + QLatin1Char('/')) || (root == QLatin1String("/") && path.startsWith(root));
}

// A name the page cannot have, for the log: remote, or leading out of the page's folder.
void logOutside(const QUrl& name, BrandingFile::Kind kind)
{
    const bool local = name.isRelative() || name.isLocalFile();
    BrandingFile::logLeftOut(name.toDisplayString(), kind,
                             local ? QStringLiteral("it lies outside the vendor's folder")
                                   : QStringLiteral("it is not in the vendor's folder but at a remote address"));
}

// One file under every name that reaches it ("pagepic.png?1", "pagepic.png?2", a symbolic link, a
// hard link) is one picture: its device and inode. A name of the program's resources, or of no file,
// is its own key.
QString fileKey(const QString& path)
{
    struct stat status = {};
    if (path.startsWith(QLatin1Char(':')) || ::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return path;
    }
    return QStringLiteral("file %1:%2").arg(quint64(status.st_dev)).arg(quint64(status.st_ino));
}

} // namespace

VendorPage::VendorPage(QWidget* parent) : QTextBrowser(parent), m_pictures(new PagePictures(this))
{
    connect(m_pictures, &PagePictures::decoded, this, &VendorPage::showDecoded);
}

QVariant VendorPage::loadResource(int type, const QUrl& name)
{
    if (type == QTextDocument::ImageResource) {
        return loadPicture(name);
    }
    const bool data = DataUrl::isData(name);
    const QString path = data ? QString() : pathOf(name);
    if (path.isEmpty() && !data) {
        logOutside(name, BrandingFile::Kind::Page);
    }
    // Within the page's own bound, as it is a part of the page.
    const QByteArray bytes =
        data ? DataUrl::bytes(name) : path.isEmpty() ? QByteArray() : BrandingFile::read(path, BrandingFile::Kind::Page);
    // An empty text, not a null one, for a file the page cannot have: that too is an answer.
    return bytes.isEmpty() ? QStringLiteral("") : QString::fromUtf8(bytes);
}

QPixmap VendorPage::loadPicture(const QUrl& name)
{
    QString path;
    QString key = name.toString(QUrl::FullyEncoded);
    if (!DataUrl::isData(name)) {
        path = pathOf(name);
        if (path.isEmpty()) {
            logOutside(name, BrandingFile::Kind::Picture);
            return noPicture();
        }
        key = fileKey(path);
    }
    const auto shown = m_shown.constFind(key);
    if (shown != m_shown.cend()) {
        return *shown;
    }
    const bool asked = m_waiting.contains(key);
    m_waiting[key] << name;
    if (!asked) {
        m_pictures->decode(key, name, path);
    }
    return noPicture();
}

void VendorPage::showDecoded(const QString& key, const QImage& picture)
{
    const QPixmap pixmap = picture.isNull() ? noPicture() : QPixmap::fromImage(picture);
    m_shown.insert(key, pixmap);
    const QList<QUrl> names = m_waiting.take(key);
    if (picture.isNull()) {
        return;
    }
    for (const QUrl& name : names) {
        document()->addResource(QTextDocument::ImageResource, name, pixmap);
    }
    document()->markContentsDirty(0, document()->characterCount());
    viewport()->update();
}

QString VendorPage::pathOf(const QUrl& name) const
{
    if (name.scheme() == QLatin1String("qrc")) {
        return QLatin1Char(':') + name.path();
    }
    if (!name.isRelative() && !name.isLocalFile()) {
        return {};
    }
    const QString file = name.isLocalFile() ? name.toLocalFile() : name.path();
    const QStringList folders = searchPaths();
    QString fallback;
    for (const QString& folder : folders) {
        const QString path = QDir::cleanPath(QDir(folder).filePath(file));
        // Whatever the name says ("..", an absolute path), nothing outside the page's folders.
        if (!isWithin(path, folder)) {
            continue;
        }
        if (QFileInfo::exists(path)) {
            return path;
        }
        if (fallback.isEmpty()) {
            fallback = path;
        }
    }
    return fallback;
}
