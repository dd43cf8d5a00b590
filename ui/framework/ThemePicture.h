#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

// The theme's and the vendor's pictures, read as foundation/BrandingFile.h reads a picture: a file
// that is no picture-sized regular file gives an empty picture (and a log line), never a window that
// waits on a FIFO or fills the memory with a device's or a huge file's bytes. The bytes are not the
// whole cost: a few MB of PNG of one colour decode to tens of GB. So a picture is decoded only when
// its header tells a size in pixels within the bound of its use; any other is left out, with a log
// line that names it, like a file that cannot be read.
class ThemePicture
{
public:
    enum class Use
    {
        // The window's and the tray's icon. The window icon goes to the X server in one request, which
        // a server takes up to 16 MiB: 1024 x 1024 pixels of 4 bytes fit, with room to spare.
        Icon,
        // Whatever else the window shows: the theme's pictures (its largest, the top background, is
        // 800 x 205), the vendor's logos and the pictures of the vendor's page, a photograph among
        // them. 4096 x 4096 takes a photograph of 12 or 16 megapixels and holds one decoded picture
        // to 64 MiB.
        Picture,
    };

    // The most pixels a picture of the use may have across, and down.
    static int bound(Use use);

    // The theme's picture `name`, as getThemePath names it ("common/logo.png", "icons/icon_wrong.png").
    static QPixmap pixmap(const QString& name);
    // The theme's picture `name` as the window's icon.
    static QIcon icon(const QString& name);
    // A picture by its path (the vendor's logos).
    static QPixmap fromFile(const QString& path);

    // The picture the bytes of `path` hold, decoded only when it fits the use; else a null image, and
    // the log says why (`path` names the picture there).
    static QImage decode(const QByteArray& bytes, const QString& path, Use use);

    // Whether fromFile() would take the picture at `path`, found from its header without decoding
    // it: for the pictures Qt opens by their paths itself (those the style sheet names). A picture
    // that would not be taken is logged.
    static bool usable(const QString& path);
};
