#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

// A PNG file looked at before any decoder sees it. Its header (IHDR) tells its size, but its data
// (IDAT) may inflate to far more rows than that, which the decoder inflates to the end to find the
// stream's end, and its text and colour-profile chunks inflate besides: a few MB of one byte
// repeated cost minutes of CPU. So the stream is inflated here once, into a small scratch buffer,
// up to the bytes the header's rows take and no further; and the picture handed on keeps only the
// chunks that make its pixels (IHDR, PLTE, tRNS, IDAT, IEND, and any other critical chunk, which
// the decoder refuses), each as it was, its CRC included.
class PngStream
{
public:
    static bool isPng(const QByteArray& bytes);

    // The size its header (IHDR) tells; invalid when there is none.
    static QSize size(const QByteArray& bytes);

    // The picture's bytes as they are to be decoded: `bytes` without their ancillary chunks but
    // tRNS, when its data inflate to exactly the rows its header tells. Else empty, and `reason`
    // says why (for the log). Its size is to be checked first: its rows are inflated.
    static QByteArray checked(const QByteArray& bytes, QString* reason);

    // The bytes the rows of a picture of the header's kind take before compression, filter bytes
    // included (Adam7's seven passes for an interlaced one); 0 for a kind PNG does not have.
    static qint64 rawSize(quint32 width, quint32 height, int bitDepth, int colourType, bool interlaced);
};
