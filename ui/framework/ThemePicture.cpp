#include "ui/framework/ThemePicture.h"

#include "foundation/BrandingFile.h"
#include "foundation/Folders.h"

#include <QBuffer>
#include <QImageReader>
#include <QSize>

namespace {

// Whether the picture in `bytes` (the file at `path`) fits the use, found from its header; when it
// does and `decoded` is given, the picture decoded into it. A picture that is not taken is logged.
bool taken(const QByteArray& bytes, const QString& path, ThemePicture::Use use, QImage* decoded)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead()) {
        BrandingFile::logLeftOut(path, BrandingFile::Kind::Picture,
                                 QStringLiteral("no picture of a known format"));
        return false;
    }
    const QSize size = reader.size();
    if (!size.isValid()) {
        BrandingFile::logLeftOut(path, BrandingFile::Kind::Picture,
                                 QStringLiteral("its size in pixels cannot be read"));
        return false;
    }
    const int bound = ThemePicture::bound(use);
    if (size.width() > bound || size.height() > bound) {
        BrandingFile::logLeftOut(path, BrandingFile::Kind::Picture,
                                 QStringLiteral("%1 x %2 pixels, larger than %3 x %3")
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(bound));
        return false;
    }
    if (decoded == nullptr) {
        return true;
    }
    *decoded = reader.read();
    if (decoded->isNull()) {
        BrandingFile::logLeftOut(path, BrandingFile::Kind::Picture, reader.errorString());
        return false;
    }
    return true;
}

} // namespace

int ThemePicture::bound(Use use)
{
    switch (use) {
    case Use::Icon:
        return 1024;
    case Use::Picture:
        break;
    }
    return 4096;
}

QPixmap ThemePicture::pixmap(const QString& name)
{
    return fromFile(getThemePath(name));
}

QIcon ThemePicture::icon(const QString& name)
{
    const QString path = getThemePath(name);
    const QImage picture = decode(BrandingFile::read(path, BrandingFile::Kind::Picture), path, Use::Icon);
    return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
}

QPixmap ThemePicture::fromFile(const QString& path)
{
    return QPixmap::fromImage(
        decode(BrandingFile::read(path, BrandingFile::Kind::Picture), path, Use::Picture));
}

QImage ThemePicture::decode(const QByteArray& bytes, const QString& path, Use use)
{
    // Empty bytes are an empty file or one BrandingFile did not take (and has logged).
    QImage picture;
    if (bytes.isEmpty() || !taken(bytes, path, use, &picture)) {
        return {};
    }
    return picture;
}

bool ThemePicture::usable(const QString& path)
{
    const QByteArray bytes = BrandingFile::read(path, BrandingFile::Kind::Picture);
    return !bytes.isEmpty() && taken(bytes, path, Use::Picture, nullptr);
}
