// The picture reader, fed any bytes as a theme's or a vendor's picture file, at each use: whatever
// they hold, what comes out is a picture within the use's bound in pixels, at four bytes a pixel at
// most, taken with the bytes and the format it was decoded from; or nothing at all.
#include "ui/framework/ThemePicture.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1u << 20)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    for (const ThemePicture::Use use : {ThemePicture::Use::Icon, ThemePicture::Use::Picture}) {
        const ThemePicture::Taken taken = ThemePicture::take(bytes, QStringLiteral("fuzz.png"), use);
        if (taken.image.isNull()) {
            check(taken.format.isEmpty());
            continue;
        }
        check(qint64(taken.image.width()) * taken.image.height() <= ThemePicture::bound(use));
        check(taken.image.depth() <= 32);
        check(taken.format == "png" || taken.format == "jpeg" || taken.format == "bmp");
    }
    return 0;
}
