#include "ui/VendorPage.h"

#include "foundation/BrandingFile.h"
#include "ui/framework/ThemePicture.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPixmap>
#include <QTextDocument>
#include <QUrl>
#include <QtConcurrent>
#include <utility>

namespace {

// What the page shows for a picture it cannot have: nothing, one transparent pixel. It must not be
// null, or Qt looks for the picture itself.
QPixmap noPicture()
{
    QPixmap nothing(1, 1);
    nothing.fill(Qt::transparent);
    return nothing;
}

bool isData(const QUrl& name)
{
    return name.scheme() == QLatin1String("data");
}

// The bytes a "data:" name carries after its first comma: Base64 where the part before says so,
// else percent-encoded.
QByteArray dataOf(const QUrl& name)
{
    const QByteArray text = name.toEncoded(QUrl::RemoveScheme);
    const int comma = text.indexOf(',');
    if (comma < 0) {
        return {};
    }
    const QByteArray payload = QByteArray::fromPercentEncoding(text.mid(comma + 1));
    return text.left(comma).toLower().endsWith(";base64") ? QByteArray::fromBase64(payload) : payload;
}

// How the log names a picture the page carries in itself: by its kind ("data:image/png;base64"),
// not by its bytes, which can fill MBs.
QString dataName(const QUrl& name)
{
    const QByteArray text = name.toEncoded();
    const int comma = text.indexOf(',');
    return QString::fromLatin1(comma < 0 ? text.left(5) : text.left(comma));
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

} // namespace

VendorPage::VendorPage(QWidget* parent) : QTextBrowser(parent) {}

QVariant VendorPage::loadResource(int type, const QUrl& name)
{
    if (type == QTextDocument::ImageResource) {
        loadPicture(name);
        return noPicture();
    }
    const QString path = isData(name) ? QString() : pathOf(name);
    if (path.isEmpty() && !isData(name)) {
        logOutside(name, BrandingFile::Kind::Page);
    }
    // Within the page's own bound, as it is a part of the page.
    const QByteArray bytes =
        isData(name) ? dataOf(name) : path.isEmpty() ? QByteArray() : BrandingFile::read(path, BrandingFile::Kind::Page);
    // An empty text, not a null one, for a file the page cannot have: that too is an answer.
    return bytes.isEmpty() ? QStringLiteral("") : QString::fromUtf8(bytes);
}

void VendorPage::loadPicture(const QUrl& name)
{
    QString path;
    if (!isData(name)) {
        path = pathOf(name);
        if (path.isEmpty()) {
            logOutside(name, BrandingFile::Kind::Picture);
            return;
        }
    }
    auto* decoding = new QFutureWatcher<QImage>(this);
    connect(decoding, &QFutureWatcher<QImage>::finished, this, [this, decoding, name] {
        decoding->deleteLater();
        QImage image = decoding->result();
        if (!image.isNull()) {
            document()->addResource(QTextDocument::ImageResource, name, QPixmap::fromImage(std::move(image)));
            document()->markContentsDirty(0, document()->characterCount());
            viewport()->update();
        }
    });
    decoding->setFuture(QtConcurrent::run([name, path] {
        const bool data = isData(name);
        const QByteArray bytes = data ? dataOf(name) : BrandingFile::read(path, BrandingFile::Kind::Picture);
        const QImage image = ThemePicture::decode(bytes, data ? dataName(name) : path, ThemePicture::Use::Picture);
        // In the form the window draws, so that making it a pixmap there costs no conversion.
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                             : QImage::Format_RGB32);
    }));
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
