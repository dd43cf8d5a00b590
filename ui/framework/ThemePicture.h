#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <atomic>

// The theme's and the vendor's pictures, read as foundation/BrandingFile.h reads a picture: a file
// that is no picture-sized regular file gives an empty picture (and a log line), never a window that
// waits on a FIFO or fills the memory with a device's or a huge file's bytes. The bytes are not the
// whole cost: a few MB of PNG of one colour decode to tens of GB. So a picture is decoded only in a
// format whose real decoded size is known before decoding, and only when that size is within the
// bound of its use, counted in pixels, each decoded into four bytes a pixel at most; any other is
// left out, with a log line that names it, like a file that cannot be read.
//
// The formats taken, at every use, each known by its first bytes: PNG and JPEG, each decoded by its
// own library under that library's limits, where the work is done (ui/framework/PngDecoder.h,
// ui/framework/JpegDecoder.h), and BMP, whose header tells the size its decoder allocates.
// Left out: ICO (an entry's header says at most 256 x 256 whatever the PNG it holds), GIF (the
// size Qt reports is the first frame's, while it allocates the logical screen), SVG and SVGZ (a
// drawing that loads other files and pictures of its own, with no bound on what rasterising it
// costs), and any other format; the log names such a format by the bytes its files begin with.
class ThemePicture
{
public:
    enum class Use
    {
        // The window's and the tray's icon, and any picture the window draws at a few dozen pixels (the
        // icons of the lists and the dialogs, the section buttons, the steps of a dialog). The window
        // icon goes to the X server in one request, which a server takes up to 16 MiB: 1024 x 1024
        // pixels of 4 bytes fit, with room to spare.
        Icon,
        // What the window draws larger: the theme's backgrounds (its largest, the top background, is
        // 800 x 205) and logos, the vendor's logos and the pictures of the vendor's page, a
        // photograph among them. 25 million pixels take a photograph of 24 megapixels (6,000 x
        // 4,000) and any banner or panorama of that many, and hold one decoded picture to 100 MiB (at
        // 4 bytes a pixel).
        Picture,
    };

    // The most pixels a picture of the use may have, across times down.
    static qint64 bound(Use use);

    // The theme's picture `name`, as getThemePath names it ("common/logo.png", "icons/icon_wrong.png"),
    // for the use that draws it: an icon, or any picture drawn at a few dozen pixels, by default.
    // Decoded once for the run, under the budget of the theme's pictures (ui/framework/ThemePictures.h).
    static QPixmap pixmap(const QString& name, Use use = Use::Icon);
    // The theme's picture `name` as the window's icon, as pixmap() takes it.
    static QIcon icon(const QString& name);
    // A picture by its path (the vendor's logos).
    static QPixmap fromFile(const QString& path);

    // A picture as it was taken: the format of its bytes ("png", "jpeg", "bmp") and the picture.
    // Both empty when the picture was left out.
    struct Taken
    {
        QByteArray format;
        QImage image;
    };
    // The picture the bytes of `path` hold, decoded only when it fits the use; else an empty Taken,
    // and the log says why (`path` names the picture there).
    static Taken take(const QByteArray& bytes, const QString& path, Use use);

    // What one decode may spend, for a caller that holds several pictures to one bound and may end
    // their decoding (the vendor's page, the theme's pictures): at most `pixels` pixels; once
    // `*ended` is set, from any thread, the decoder stops at its next step and the picture is left
    // out without a line (nobody waits for it any more). `spent` comes back as the work done for the
    // picture, taken or not, for the caller to count: the pixels the decoder worked on (inflated,
    // allocated) and the bytes it was handed, a byte as a pixel. A file's bytes cost work whatever
    // they hold: a PNG header followed by 16 MiB of empty chunks makes no pixel, and a photograph's
    // file holds less than a byte a pixel.
    struct Budget
    {
        qint64 pixels = 0;
        const std::atomic<bool>* ended = nullptr;
        qint64 spent = 0;
    };
    // take() within the budget instead of the bound of a use.
    static Taken take(const QByteArray& bytes, const QString& path, Budget& budget);
    // take(...).image.
    static QImage decode(const QByteArray& bytes, const QString& path, Use use);

    // How the log says that a picture whose header tells its size holds no image data.
    static QString holdsNoImageData(QSize header);

private:
    // take() but for the bytes, which it counts.
    static Taken takeWithin(const QByteArray& bytes, const QString& path, Budget& budget);
};
