#pragma once

#include <QByteArray>

// A JPEG file looked at before any decoder sees it. Its header tells the size the decoder
// allocates, but a progressive JPEG is decoded scan by scan, each over the whole picture, and a
// scan can be a few bytes: a file of a few MB may hold a hundred thousand of them and cost minutes
// of CPU. So its scans are counted first, by walking its markers.
class JpegStream
{
public:
    // The most scans a JPEG may have: a progressive one from the usual encoders has 10 or fewer
    // (a baseline one has 1); at 25 million pixels 32 scans cost about a second and a half.
    static constexpr int MaxScans = 32;

    // The number of scans (SOS markers) before the end of the picture; stops counting past
    // MaxScans. Damaged markers end the count: the decoder refuses them itself.
    static int scans(const QByteArray& bytes);
};
