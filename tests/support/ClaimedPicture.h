#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

namespace KeysteadTest {

// A PNG whose header says it is `size` large (one colour, 8-bit grey) while its data holds only the
// first row: a picture of 60,000 x 60,000 pixels in under a KB. Qt's reader tells the size from the
// header as it would for the whole file, and decoding it ends at the missing rows, so a test can
// hand such a picture to code that must not decode it without the memory a whole one would take.
QByteArray pngClaiming(QSize size);

// A PNG of 8-bit grey whose header says it is `size` large and whose data inflate to `zeros` zero
// bytes (a row is its filter byte and a byte a pixel): with as many as `size`'s rows take, an honest
// black picture; with more, a stream that inflates far past its header. A few KB of work and of
// file for a MB of zeros, whatever `size` is.
QByteArray pngInflatingTo(QSize size, qint64 zeros, bool interlaced = false);
// A whole PNG of the kind (bit depth and colour type as its header has them, interlaced or not) whose
// data are all zero bytes: black, and transparent where it has alpha. A few KB at any size.
QByteArray pngOfZeros(QSize size, int bitDepth, int colourType, bool interlaced);
// pngOfZeros(size, 8-bit grey) with a colour profile (iCCP) and `texts` compressed text chunks
// (zTXt) after its header, each inflating to `bytesEach` spaces: a few KB a GB.
QByteArray pngWithInflatingChunks(QSize size, int texts, qint64 bytesEach);
// pngInflatingTo(size, the bytes of its rows): a whole black picture, 20,000 x 20,000 in 600 KB.
QByteArray pngOfOneColour(QSize size);
// The same picture interlaced (Adam7): its seven passes' rows counted pixel by pixel.
QByteArray interlacedPngOfOneColour(QSize size);

// A gzip stream that inflates to `head` followed by `spaces` spaces, made as cheaply; its check
// value is wrong, which a reader finds only at its end.
QByteArray gzipOfSpaces(const QByteArray& head, qint64 spaces);

// A progressive JPEG of `size` (one colour) with a stray zero byte before its first scan, as a
// damaged file may have and libjpeg passes over, and its last scan repeated until it has `scans`.
QByteArray jpegOfRepeatedScans(QSize size, int scans, bool strayByte);

// A picture whose header is not what it decodes to, and the reason the log gives for leaving it out.
struct HostilePicture
{
    const char* name;
    QByteArray bytes;
    QString reason;
};
// An ICO entry holding a 20,000 x 20,000 PNG, a GIF whose logical screen is 16,000 x 16,000
// behind a first frame of one pixel, an SVG holding a 20,000 x 20,000 PNG, an SVG naming the
// picture at `outside` and "pic.png", a gzip SVG that inflates to 4 GB, a PNG of 100 x 100 whose
// data inflate to 2 GB, a PNG whose data are damaged and one whose data end early, and a JPEG of
// 1024 x 1024 whose 10,000 scans follow a stray byte. Each under 2 MB.
QList<HostilePicture> hostilePictures(const QString& outside);

// A progressive JPEG photograph of `size` at quality 90 whose colour is not subsampled (4:4:4, as
// `cjpeg -progressive -sample 1x1` and ImageMagick at quality 90 and above write), in YCbCr or, as
// print work is kept, in Adobe's inverted CMYK: a gradient, a few hundred KB at 24 megapixels.
QByteArray progressiveFullColourJpeg(QSize size, bool cmyk);

// A PNG whose header says `size` (8-bit RGB) followed by `bytes` of empty ancillary chunks and no
// image data: every byte is read, no pixel is made.
QByteArray pngHeaderWithEmptyChunks(QSize size, qint64 bytes);

// A whole picture of one colour, `size` large, in the format ("PNG", "JPG").
QByteArray pictureOf(QSize size, const char* format);

} // namespace KeysteadTest
