#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

#include "ui/framework/ThemePicture.h"

// A JPEG decoded by libjpeg itself, under its own limits, into the image that is shown: nothing reads
// the file beside it. Its header tells the size the decoder allocates, but a progressive JPEG is
// decoded scan by scan, each over the whole picture, and a scan can be a few bytes: a file of a few
// MB may hold a hundred thousand of them and cost minutes of CPU. So libjpeg's progress monitor ends
// the decode when libjpeg starts the scan past the limit, counting the scans libjpeg itself reads
// (stray bytes between markers, which it passes over, hide none); and libjpeg's memory manager
// holds what it allocates for the whole picture's coefficients to a bound in bytes.
class JpegDecoder
{
public:
    // Asked once the header is read, before anything is allocated for the pixels: false leaves the
    // picture out (the check says why itself).
    using SizeCheck = std::function<bool(QSize)>;

    // The most scans a JPEG may have: a progressive one from the usual encoders has 10 or fewer
    // (a baseline one has 1); at 25 million pixels 32 scans cost about a second and a half.
    static constexpr int MaxScans = 32;

    static bool isJpeg(const QByteArray& bytes);

    // The picture of the bytes as QImage::Format_RGB32, when `fits` takes its size, it has at most
    // MaxScans scans and libjpeg decodes it within `memoryBound` bytes of its own. Else a null image;
    // `reason` then says why, unless `fits` refused it or the decode was ended. Of `budget`, `ended`
    // is looked at by libjpeg's progress monitor (every row of blocks it reads or decodes: the decode
    // then ends there), and `spent` is set to the picture's pixels once its size is taken and libjpeg
    // starts to allocate for them; its `pixels` are `fits`' business.
    static QImage decode(const QByteArray& bytes, const SizeCheck& fits, qint64 memoryBound,
                         ThemePicture::Budget& budget, QString* reason);
};
