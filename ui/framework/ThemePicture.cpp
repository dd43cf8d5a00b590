#include "ui/framework/ThemePicture.h"

#include "foundation/BrandingFile.h"
#include "foundation/Folders.h"

QPixmap ThemePicture::pixmap(const QString& name)
{
    return fromFile(getThemePath(name));
}

QIcon ThemePicture::icon(const QString& name)
{
    return QIcon(pixmap(name));
}

QPixmap ThemePicture::fromFile(const QString& path)
{
    QPixmap picture;
    const QByteArray bytes = BrandingFile::read(path, BrandingFile::Kind::Picture);
    if (!bytes.isEmpty()) {
        picture.loadFromData(bytes);
    }
    return picture;
}
