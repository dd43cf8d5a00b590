#include "ui/framework/PngDecoder.h"

#include <QtGlobal>
#include <array>
#include <csetjmp>
#include <cstring>
#include <png.h>

namespace {

const QByteArray Signature = QByteArrayLiteral("\x89PNG\r\n\x1a\n");

// What one decode has found; libpng's callbacks write it. It lives outside the frame that libpng
// jumps back to on an error, so a jump skips nothing that needs destroying.
struct PngRead
{
    const PngDecoder::SizeCheck* fits = nullptr;
    ThemePicture::Budget* budget = nullptr;
    QImage image;
    int lastPass = 0;
    bool headerRead = false;
    bool refusedBySize = false;
    bool noMemory = false;
    bool overWidth = false;
    bool tooMuchData = false;
    bool damaged = false;
    bool rowsComplete = false;
    bool ended = false;
    bool stopped = false; // the caller ended the decode
    QByteArray error; // libpng's message for the error that ended the decode
};

PngRead* readOf(png_structp png)
{
    return static_cast<PngRead*>(png_get_error_ptr(png));
}

bool endAsked(const PngRead& read)
{
    return read.budget->ended != nullptr && read.budget->ended->load();
}

void onError(png_structp png, png_const_charp message)
{
    readOf(png)->error = QByteArray(message);
    png_longjmp(png, 1);
}

// libpng says what it finds wrong with the data as warnings and goes on: data past the last row it
// stops inflating at once, damage after the rows it passes over. Neither is a picture to show.
void onWarning(png_structp png, png_const_charp message)
{
    PngRead* read = readOf(png);
    if (std::strstr(message, "Extra compressed data") != nullptr) {
        read->tooMuchData = true;
        png_error(png, message);
    }
    if (std::strstr(message, "exceeds user limit") != nullptr) {
        read->overWidth = true;
    } else if (std::strstr(message, "IDAT") != nullptr && std::strstr(message, "Extra compression data") == nullptr) {
        // A damaged stream or a wrong check value. Bytes after the stream's end are never inflated
        // and are no harm.
        read->damaged = true;
    }
}

// The last of Adam7's passes that has pixels in a picture of the size; 0 without interlacing.
int lastPassOf(png_uint_32 width, png_uint_32 height, bool interlaced)
{
    if (!interlaced) {
        return 0;
    }
    constexpr std::array<png_uint_32, 7> startX{0, 4, 0, 2, 0, 1, 0};
    constexpr std::array<png_uint_32, 7> startY{0, 0, 4, 0, 2, 0, 1};
    int last = 0;
    for (int pass = 0; pass < 7; ++pass) {
        if (width > startX[std::size_t(pass)] && height > startY[std::size_t(pass)]) {
            last = pass;
        }
    }
    return last;
}

// Every kind of pixel into four bytes in the order of QImage's 32-bit formats: palettes, grey and
// transparency expanded, 16 bits scaled to 8 as each row is made.
void setEightBitRows(png_structp png, png_infop info, int colourType, int bitDepth, bool alpha)
{
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
        png_set_tRNS_to_alpha(png);
    }
    if (bitDepth == 16) {
        png_set_scale_16(png);
    }
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);
    if (!alpha) {
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    }
#else
    if (alpha) {
        png_set_swap_alpha(png);
    } else {
        png_set_filler(png, 0xff, PNG_FILLER_BEFORE);
    }
#endif
}

// At the first image data: the header is read, the picture's size is asked about, and the image the
// rows go into is made.
void onInfo(png_structp png, png_infop info)
{
    PngRead* read = readOf(png);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    read->headerRead = true;
    if (!(*read->fits)(QSize(int(width), int(height)))) {
        read->refusedBySize = true;
        png_error(png, "refused by its size");
    }
    const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // From here the rows are inflated and the picture allocated, whatever becomes of it.
    read->budget->spent = qint64(width) * height;
    setEightBitRows(png, info, colourType, bitDepth, alpha);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != png_size_t(width) * 4) {
        png_error(png, "rows of another width than four bytes a pixel");
    }
    read->lastPass = lastPassOf(width, height, interlace != PNG_INTERLACE_NONE);
    read->image = QImage(int(width), int(height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (read->image.isNull()) {
        read->noMemory = true;
        png_error(png, "no memory for the picture");
    }
}

void onRow(png_structp png, png_bytep row, png_uint_32 number, int pass)
{
    PngRead* read = readOf(png);
    if (endAsked(*read)) {
        read->stopped = true;
        png_error(png, "ended");
    }
    if (number >= png_uint_32(read->image.height())) {
        return;
    }
    // An interlaced picture's rows come once a pass, each pass over what the one before drew.
    png_progressive_combine_row(png, read->image.scanLine(int(number)), row);
    if (pass == read->lastPass && number == png_uint_32(read->image.height()) - 1) {
        read->rowsComplete = true;
    }
}

void onEnd(png_structp png, png_infop)
{
    readOf(png)->ended = true;
}

// Feeds the whole file to libpng's reader. Only plain values live in this frame, which libpng jumps
// back to on an error: false then.
bool feed(png_structp png, png_infop info, const QByteArray& bytes, PngRead* read)
{
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    // libpng's own default bound on a row and a column, which Qt's reader had as well: a row of a
    // million pixels at most, so that its buffers stay a few MB whatever the bit depth.
    png_set_user_limits(png, PNG_USER_WIDTH_MAX, PNG_USER_HEIGHT_MAX);
    // No chunk but the pixels' is kept (text, profiles, unknown ones are passed over without being
    // inflated or stored), so none needs more than a palette's bytes; a few are cached at most.
    png_set_chunk_malloc_max(png, 64 * 1024);
    png_set_chunk_cache_max(png, 8);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_progressive_read_fn(png, read, onInfo, onRow, onEnd);
    // In pieces, so that an end asked for is seen between them as well as at each row: chunks that
    // are passed over make no rows.
    constexpr int Piece = 64 * 1024;
    for (int at = 0; at < bytes.size(); at += Piece) {
        if (endAsked(*read)) {
            read->stopped = true;
            return false;
        }
        png_process_data(png, info, reinterpret_cast<png_bytep>(const_cast<char*>(bytes.constData() + at)),
                         png_size_t(qMin(Piece, bytes.size() - at)));
    }
    return true;
}

// libpng's read and info structures, destroyed together.
class PngReadStruct
{
public:
    explicit PngReadStruct(PngRead* read)
        : m_png(png_create_read_struct(PNG_LIBPNG_VER_STRING, read, onError, onWarning)),
          m_info(m_png == nullptr ? nullptr : png_create_info_struct(m_png))
    {
    }
    ~PngReadStruct() { png_destroy_read_struct(&m_png, m_info == nullptr ? nullptr : &m_info, nullptr); }
    PngReadStruct(const PngReadStruct&) = delete;
    PngReadStruct& operator=(const PngReadStruct&) = delete;

    bool ready() const { return m_png != nullptr && m_info != nullptr; }
    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }

private:
    png_structp m_png;
    png_infop m_info;
};

quint32 bigEndian32(const QByteArray& bytes, int at)
{
    return quint32(quint8(bytes[at])) << 24 | quint32(quint8(bytes[at + 1])) << 16 |
           quint32(quint8(bytes[at + 2])) << 8 | quint32(quint8(bytes[at + 3]));
}

// Whether the file's chunks, walked by their lengths from the first, hold image data (IDAT).
bool hasImageData(const QByteArray& bytes)
{
    constexpr qint64 ChunkFrame = 4 + 4 + 4; // length, type, check value
    for (qint64 at = Signature.size(); at + ChunkFrame <= bytes.size();
         at += ChunkFrame + bigEndian32(bytes, int(at))) {
        if (bytes.mid(int(at) + 4, 4) == "IDAT") {
            return true;
        }
    }
    return false;
}

// Why libpng never reached the first image data, where it tells the size: the file may hold a
// header and no image data at all (its chunks end, or it ends, before any), which the log says with
// the size the header gives.
QString noImageData(const QByteArray& bytes, const QByteArray& error)
{
    constexpr int HeaderChunkEnd = 8 + 4 + 4 + 13 + 4;
    // libpng names the header in what it finds wrong with it (its values, its check value).
    if (bytes.size() < HeaderChunkEnd || bytes.mid(12, 4) != "IHDR" || error.contains("IHDR") ||
        hasImageData(bytes)) {
        return QStringLiteral("its size in pixels cannot be read");
    }
    return ThemePicture::holdsNoImageData(QSize(int(bigEndian32(bytes, 16)), int(bigEndian32(bytes, 20))));
}

// Why a decode that libpng ended or that ran out of data gave no picture.
QString reasonOf(const PngRead& read, const QByteArray& bytes, bool fedWhole)
{
    if (read.noMemory) {
        return QStringLiteral("there is not the memory for its pixels");
    }
    if (read.overWidth) {
        return QStringLiteral("it is more than %1 pixels wide or high").arg(PNG_USER_WIDTH_MAX);
    }
    if (!read.headerRead) {
        return noImageData(bytes, read.error);
    }
    if (read.tooMuchData) {
        return QStringLiteral("its data inflate to more than the rows of its %1 x %2 pixels")
            .arg(read.image.width())
            .arg(read.image.height());
    }
    if (read.damaged || (!fedWhole && !read.error.startsWith("Not enough"))) {
        return QStringLiteral("its data are damaged");
    }
    if (!read.rowsComplete) {
        return QStringLiteral("its data end before its last row");
    }
    return QStringLiteral("it ends before its last chunk");
}

} // namespace

bool PngDecoder::isPng(const QByteArray& bytes)
{
    return bytes.startsWith(Signature);
}

QImage PngDecoder::decode(const QByteArray& bytes, const SizeCheck& fits, ThemePicture::Budget& budget,
                          QString* reason)
{
    PngRead read;
    read.fits = &fits;
    read.budget = &budget;
    const PngReadStruct png(&read);
    if (!png.ready()) {
        read.noMemory = true;
        *reason = reasonOf(read, bytes, false);
        return {};
    }
    const bool fedWhole = feed(png.png(), png.info(), bytes, &read);
    if (read.refusedBySize || read.stopped) {
        return {};
    }
    if (!fedWhole || read.damaged || !read.rowsComplete || !read.ended) {
        *reason = reasonOf(read, bytes, fedWhole);
        return {};
    }
    return read.image;
}
