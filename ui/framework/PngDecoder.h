#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

#include "ui/framework/ThemePicture.h"

// A PNG decoded by libpng itself, under its own limits, into the image that is shown: nothing reads
// the file beside it. Its header (IHDR) tells its size, but its data (IDAT) may inflate to far more
// rows than that, and its text and colour-profile chunks inflate besides: a few MB of one byte
// repeated cost minutes of CPU. So the data are inflated as the rows are made and no further (libpng
// reads them as they come and says so at the first byte past the last row), every chunk but the ones
// that make the pixels is passed over unread, and a row is never wider than libpng's own default
// allows. Every kind of PNG comes out in 8 bits a channel, four bytes a pixel whatever its depth, so
// the memory of a picture is bounded by its pixels.
class PngDecoder
{
public:
    // Asked once the header is read, before anything is allocated for the pixels: false leaves the
    // picture out (the check says why itself).
    using SizeCheck = std::function<bool(QSize)>;

    static bool isPng(const QByteArray& bytes);

    // The picture of the bytes, as QImage::Format_ARGB32 (Format_RGB32 when it has no transparency),
    // when `fits` takes its size and its data make exactly its rows. Else a null image; `reason` then
    // says why, unless `fits` refused it or the decode was ended. Of `budget`, `ended` is looked at
    // between every few KB of the file and every row (the decode then ends there), and `spent` is set
    // to the pixels allocated and inflated, once the size is taken; its `pixels` are `fits`' business.
    static QImage decode(const QByteArray& bytes, const SizeCheck& fits, ThemePicture::Budget& budget,
                         QString* reason);

};
