#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The theme's and the vendor's pictures, read as foundation/BrandingFile.h reads a picture: a file
// that is no picture-sized regular file gives an empty picture (and a log line), never a window that
// waits on a FIFO or fills the memory with a device's or a huge file's bytes.
class ThemePicture
{
public:
    // The theme's picture `name`, as getThemePath names it ("common/logo.png", "icons/icon_wrong.png").
    static QPixmap pixmap(const QString& name);
    // The same picture as an icon.
    static QIcon icon(const QString& name);
    // A picture by its path (the vendor's logos).
    static QPixmap fromFile(const QString& path);
};
