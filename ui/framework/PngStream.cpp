/*
 * Checks a PNG before any decoder reads it. size() reads the width and height from an IHDR that
 * must be the first chunk. rawSize() turns the header's kind of pixel into the byte count of its
 * filtered rows. checked() walks the chunks by their lengths and feeds each IDAT's data, in order,
 * to one BoundedInflate bounded by that count, which writes only into a fixed 64 KB scratch
 * buffer. The copy it returns holds the signature, the critical chunks and tRNS, each copied
 * whole; the walk stops at IEND, so anything after it is dropped.
 */
#include "ui/framework/PngStream.h"

#include <array>
#include <zlib.h>

namespace {

const QByteArray Signature = QByteArrayLiteral("\x89PNG\r\n\x1a\n");
constexpr int ChunkFrame = 12; // length, type and CRC around a chunk's data

quint32 bigEndian(const QByteArray& bytes, int at)
{
    const auto byte = [&bytes, at](int i) { return quint32(quint8(bytes[at + i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// The samples in a pixel of each colour type PNG defines; any other value gives 0, which makes
// rawSize() refuse the header.
int channels(int colourType)
{
    switch (colourType) {
    case 0: // grey
    case 3: // palette
        return 1;
    case 4: // grey and alpha
        return 2;
    case 2: // RGB
        return 3;
    case 6: // RGB and alpha
        return 4;
    default:
        return 0;
    }
}

// The depths allowed for each colour type: grey takes 1, 2, 4, 8 or 16, a palette at most 8, and
// the rest 8 or 16.
bool depthFits(int bitDepth, int colourType)
{
    switch (colourType) {
    case 0:
        return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case 3:
        return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    default:
        return bitDepth == 8 || bitDepth == 16;
    }
}

// The picture's data inflated into a scratch buffer, counting the bytes, never past `limit` + 1.
class BoundedInflate
{
public:
    explicit BoundedInflate(qint64 limit) : m_limit(limit) { m_ready = inflateInit(&m_stream) == Z_OK; }
    ~BoundedInflate() { inflateEnd(&m_stream); }
    BoundedInflate(const BoundedInflate&) = delete;
    BoundedInflate& operator=(const BoundedInflate&) = delete;

    // Feeds a piece of the stream; false once it is damaged or has given more than the limit.
    bool feed(const char* data, quint32 size)
    {
        // A stream that failed to initialise refuses every piece. One that has ended takes any
        // later IDAT bytes without inflating them.
        if (!m_ready || m_ended) {
            return m_ready; // bytes after the stream's end are never inflated
        }
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        m_stream.avail_in = size;
        while (m_stream.avail_in > 0 && !m_ended) {
            // At most one byte past the limit is ever asked for, which is enough to tell too much
            // from exactly enough. With a limit of 93 and 93 bytes produced, room is 1, and one
            // more byte makes 94 and ends the feed.
            const qint64 room = std::min<qint64>(qint64(m_scratch.size()), m_limit + 1 - m_produced);
            m_stream.next_out = m_scratch.data();
            m_stream.avail_out = uInt(room);
            const int result = inflate(&m_stream, Z_NO_FLUSH);
            m_produced += room - qint64(m_stream.avail_out);
            if (m_produced > m_limit) {
                m_tooMuch = true;
                return false;
            }
            if (result == Z_STREAM_END) {
                m_ended = true;
            } else if (result != Z_OK) {
                m_damaged = true;
                return false;
            }
        }
        return true;
    }

    bool tooMuch() const { return m_tooMuch; }
    bool damaged() const { return m_damaged || !m_ready; }
    // The header's byte count exactly, with a proper stream end; fewer bytes mean the rows stop
    // early.
    bool whole() const { return m_ended && m_produced == m_limit; }

private:
    z_stream m_stream{};
    std::array<Bytef, 64 * 1024> m_scratch{};
    qint64 m_limit;
    qint64 m_produced = 0;
    bool m_ready = false;
    bool m_ended = false;
    bool m_tooMuch = false;
    bool m_damaged = false;
};

} // namespace

bool PngStream::isPng(const QByteArray& bytes)
{
    return bytes.startsWith(Signature);
}

qint64 PngStream::rawSize(quint32 width, quint32 height, int bitDepth, int colourType, bool interlaced)
{
    const int bits = channels(colourType) * bitDepth;
    if (bits == 0 || !depthFits(bitDepth, colourType)) {
        return 0;
    }
    // Each row holds one filter byte, then its pixels packed to whole bytes. 10 pixels of 8-bit
    // RGB (24 bits) take 1 + (240 + 7) / 8 = 31 bytes, so 3 rows take 93. A pass with no columns
    // has no rows.
    const auto rows = [bits](qint64 w, qint64 h) { return w == 0 ? 0 : h * (1 + (w * bits + 7) / 8); };
    if (!interlaced) {
        return rows(width, height);
    }
    // Adam7: each pass takes every step-th pixel from its start, across and down.
    struct Pass
    {
        int x, y, stepX, stepY;
    };
    constexpr Pass passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    qint64 total = 0;
    for (const Pass& pass : passes) {
        // A pass has the pixels from its start onward at its step, rounded up. Width 5 in the
        // third pass (start 0, step 4) gives (5 + 3) / 4 = 2 columns; a width no greater than the
        // start gives none.
        const qint64 w = width > quint32(pass.x) ? (qint64(width) - pass.x + pass.stepX - 1) / pass.stepX : 0;
        const qint64 h = height > quint32(pass.y) ? (qint64(height) - pass.y + pass.stepY - 1) / pass.stepY : 0;
        total += rows(w, h);
    }
    return total;
}

QSize PngStream::size(const QByteArray& bytes)
{
    const int at = Signature.size();
    if (!isPng(bytes) || bytes.size() < at + ChunkFrame + 13 || bytes.mid(at + 4, 4) != "IHDR" ||
        bigEndian(bytes, at) != 13) {
        return {};
    }
    const quint32 width = bigEndian(bytes, at + 8);
    const quint32 height = bigEndian(bytes, at + 12);
    // Zero is refused, and so is anything that would not fit QSize's int.
    if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff) {
        return {};
    }
    return QSize(int(width), int(height));
}

QByteArray PngStream::checked(const QByteArray& bytes, QString* reason)
{
    const auto refuse = [reason](const QString& why) {
        *reason = why;
        return QByteArray();
    };
    const QSize header = size(bytes);
    if (!header.isValid()) {
        return refuse(QStringLiteral("its size in pixels cannot be read"));
    }
    int at = Signature.size();
    // IHDR's data follow its length and type: width, height, depth, colour type, compression,
    // filter, interlace. That puts these bytes at 24, 25 and 28 from the file's start; size() has
    // already proved they are there.
    const int bitDepth = quint8(bytes[at + 16]);
    const int colourType = quint8(bytes[at + 17]);
    const bool interlaced = quint8(bytes[at + 20]) != 0;
    const qint64 raw = rawSize(quint32(header.width()), quint32(header.height()), bitDepth, colourType, interlaced);
    if (raw == 0) {
        return refuse(QStringLiteral("its header tells no kind of PNG pixel"));
    }

    BoundedInflate data(raw);
    QByteArray kept = Signature;
    bool ended = false;
    while (!ended) {
        if (bytes.size() - at < ChunkFrame) {
            return refuse(QStringLiteral("it ends before its last chunk"));
        }
        const quint32 length = bigEndian(bytes, at);
        // A length over 2^31 - 1, or one running past the file's end, is refused before any of the
        // chunk is read.
        if (length > 0x7fffffff || quint32(bytes.size() - at - ChunkFrame) < length) {
            return refuse(QStringLiteral("it ends before its last chunk"));
        }
        const QByteArray type = bytes.mid(at + 4, 4);
        const int whole = ChunkFrame + int(length);
        // The data of every IDAT continue the one zlib stream, so the first failing piece ends the
        // walk.
        if (type == "IDAT" && !data.feed(bytes.constData() + at + 8, length)) {
            return refuse(data.tooMuch() ? QStringLiteral("its data inflate to more than the rows of its %1 x %2 pixels")
                                               .arg(header.width())
                                               .arg(header.height())
                                         : QStringLiteral("its data are damaged"));
        }
        // Bit 5 of a type's first byte is clear for a critical chunk (an upper-case letter).
        const bool critical = (quint8(type[0]) & 0x20) == 0;
        if (critical || type == "tRNS") {
            kept.append(bytes.constData() + at, whole);
        }
        ended = type == "IEND";
        at += whole;
    }
    // Reached also when there was no IDAT at all: an inflater that could not initialise is
    // reported here. A ready one that got no data fails the next check instead.
    if (data.damaged()) {
        return refuse(QStringLiteral("its data are damaged"));
    }
    if (!data.whole()) {
        return refuse(QStringLiteral("its data end before its last row"));
    }
    return kept;
}
