#include "ui/framework/JpegDecoder.h"

#include <QtGlobal>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <vector>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace {

// One decode: libjpeg's decompressor, its error and progress hooks, and what they found. libjpeg
// jumps back into run() on an error or past the scan limit; only plain values live in that frame,
// and everything that needs destroying is a member here.
class JpegRead
{
public:
    JpegRead(const JpegDecoder::SizeCheck& fits, qint64 memoryBound, ThemePicture::Budget& budget)
        : m_fits(fits), m_memoryBound(memoryBound), m_budget(budget)
    {
        m_info.err = jpeg_std_error(&m_errors);
        m_errors.error_exit = onError;
        m_errors.emit_message = onMessage;
        m_progress.progress_monitor = onProgress;
        m_info.client_data = this;
    }
    ~JpegRead()
    {
        if (m_created) {
            jpeg_destroy_decompress(&m_info);
        }
    }
    JpegRead(const JpegRead&) = delete;
    JpegRead& operator=(const JpegRead&) = delete;

    bool run(const QByteArray& bytes);

    QImage image;
    bool headerRead = false;
    bool refusedBySize = false;
    bool tooManyScans = false;
    bool noMemory = false;
    bool noImageData = false;
    bool stopped = false; // the caller ended the decode
    QSize headerSize() const { return {int(m_info.image_width), int(m_info.image_height)}; }

private:
    static JpegRead* of(j_common_ptr common) { return static_cast<JpegRead*>(common->client_data); }

    static void onError(j_common_ptr common)
    {
        JpegRead* read = of(common);
        const int code = common->err->msg_code;
        read->noMemory = code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY;
        // A frame header and then the end: the size is read, and there is nothing to decode.
        read->noImageData = code == JERR_SOF_NO_SOS;
        std::longjmp(read->m_jump, 1);
    }

    // libjpeg's warnings (a stray byte between markers, data that end early) are what it decodes
    // past itself; nothing is written for them.
    static void onMessage(j_common_ptr, int) {}

    // Called as libjpeg reads the file, at least once a scan after it has read the scan's header and
    // before it decodes the scan, and before each row of blocks it decodes: past the limit, or once
    // the caller has ended the decode, it ends there.
    static void onProgress(j_common_ptr common)
    {
        if (common->is_decompressor == 0) {
            return;
        }
        JpegRead* read = of(common);
        const std::atomic<bool>* ended = read->m_budget.ended;
        if (ended != nullptr && ended->load()) {
            read->stopped = true;
            std::longjmp(read->m_jump, 1);
        }
        if (reinterpret_cast<j_decompress_ptr>(common)->input_scan_number > JpegDecoder::MaxScans) {
            read->tooManyScans = true;
            std::longjmp(read->m_jump, 1);
        }
    }

    void readRows(bool cmyk);

    const JpegDecoder::SizeCheck& m_fits;
    qint64 m_memoryBound;
    ThemePicture::Budget& m_budget;
    jpeg_decompress_struct m_info{};
    jpeg_error_mgr m_errors{};
    jpeg_progress_mgr m_progress{};
    std::jmp_buf m_jump{};
    bool m_created = false;
    std::vector<JSAMPLE> m_cmykRow;
};

bool JpegRead::run(const QByteArray& bytes)
{
    if (setjmp(m_jump) != 0) {
        return false;
    }
    jpeg_create_decompress(&m_info);
    m_created = true;
    // Its whole-picture buffers (a progressive JPEG's coefficients) are counted against this; past it
    // libjpeg would want a file on disk, which it does not have, and ends the decode.
    m_info.mem->max_memory_to_use = long(m_memoryBound);
    m_info.progress = &m_progress;
    jpeg_mem_src(&m_info, reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)bytes.size());
    if (jpeg_read_header(&m_info, TRUE) != JPEG_HEADER_OK) {
        return false;
    }
    headerRead = true;
    if (!m_fits(QSize(int(m_info.image_width), int(m_info.image_height)))) {
        refusedBySize = true;
        return false;
    }
    const bool cmyk = m_info.jpeg_color_space == JCS_CMYK || m_info.jpeg_color_space == JCS_YCCK;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    m_info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
#else
    m_info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_XRGB;
#endif
    // From here libjpeg allocates for the picture's pixels and decodes them, whatever becomes of it.
    m_budget.spent = qint64(m_info.image_width) * m_info.image_height;
    // A progressive JPEG's scans are all read here, each counted by the progress monitor.
    jpeg_start_decompress(&m_info);
    image = QImage(int(m_info.output_width), int(m_info.output_height), QImage::Format_RGB32);
    if (image.isNull()) {
        noMemory = true;
        return false;
    }
    readRows(cmyk);
    return true;
}

void JpegRead::readRows(bool cmyk)
{
    if (cmyk) {
        m_cmykRow.resize(std::size_t(m_info.output_width) * 4);
    }
    while (m_info.output_scanline < m_info.output_height) {
        const int y = int(m_info.output_scanline);
        JSAMPROW row = cmyk ? m_cmykRow.data() : image.scanLine(y);
        if (jpeg_read_scanlines(&m_info, &row, 1) != 1) {
            continue;
        }
        if (!cmyk) {
            continue;
        }
        // As Adobe's programs write CMYK (inverted), which is how Qt's reader showed it.
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        const JSAMPLE* in = m_cmykRow.data();
        for (JDIMENSION x = 0; x < m_info.output_width; ++x, in += 4) {
            const int k = in[3];
            out[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
        }
    }
}

} // namespace

bool JpegDecoder::isJpeg(const QByteArray& bytes)
{
    // The start-of-image marker; libjpeg passes over stray bytes after it as it does between any two
    // markers.
    return bytes.startsWith("\xff\xd8");
}

QImage JpegDecoder::decode(const QByteArray& bytes, const SizeCheck& fits, qint64 memoryBound,
                           ThemePicture::Budget& budget, QString* reason)
{
    JpegRead read(fits, memoryBound, budget);
    if (read.run(bytes)) {
        return read.image;
    }
    if (read.refusedBySize || read.stopped) {
        return {};
    }
    if (read.tooManyScans) {
        *reason = QStringLiteral("a JPEG of more than %1 scans").arg(MaxScans);
    } else if (read.noImageData) {
        *reason = ThemePicture::holdsNoImageData(read.headerSize());
    } else if (read.noMemory) {
        *reason = QStringLiteral("decoding it takes more than %1 bytes").arg(memoryBound);
    } else if (!read.headerRead) {
        *reason = QStringLiteral("its header cannot be read");
    } else {
        *reason = QStringLiteral("its data are damaged");
    }
    return {};
}
