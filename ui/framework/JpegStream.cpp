#include "ui/framework/JpegStream.h"

#include <cstring>

namespace {

constexpr unsigned char Marker = 0xFF;
constexpr unsigned char EndOfImage = 0xD9;
constexpr unsigned char StartOfScan = 0xDA;

bool isRestart(unsigned char code)
{
    return code >= 0xD0 && code <= 0xD7;
}

// The position of the marker that ends the entropy-coded data from `at`: the first 0xFF followed
// by neither a stuffed 0, a restart marker nor another 0xFF; the size when there is none.
int endOfScanData(const unsigned char* data, int size, int at)
{
    while (at < size) {
        const void* found = std::memchr(data + at, Marker, std::size_t(size - at));
        if (found == nullptr) {
            return size;
        }
        at = int(static_cast<const unsigned char*>(found) - data);
        if (at + 1 >= size) {
            return size;
        }
        const unsigned char next = data[at + 1];
        if (next != 0x00 && next != Marker && !isRestart(next)) {
            return at;
        }
        at += next == Marker ? 1 : 2;
    }
    return size;
}

} // namespace

int JpegStream::scans(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int size = bytes.size();
    int count = 0;
    int at = 2; // after the start of the image
    while (at + 1 < size && count <= MaxScans) {
        if (data[at] != Marker) {
            break;
        }
        const unsigned char code = data[at + 1];
        if (code == Marker) {
            ++at; // fill before a marker
            continue;
        }
        at += 2;
        if (code == EndOfImage) {
            break;
        }
        if (code == 0x01 || isRestart(code)) {
            continue; // markers without a segment
        }
        if (at + 1 >= size) {
            break;
        }
        const int length = data[at] << 8 | data[at + 1];
        if (length < 2) {
            break;
        }
        at += length;
        if (code == StartOfScan) {
            ++count;
            at = endOfScanData(data, size, at);
        }
    }
    return count;
}
