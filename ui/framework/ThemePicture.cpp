#include "ui/framework/ThemePicture.h"

#include "foundation/BrandingFile.h"
#include "foundation/Folders.h"
#include "ui/framework/JpegStream.h"
#include "ui/framework/PngStream.h"

#include <QBuffer>
#include <QImageReader>
#include <QSize>

namespace {

void logLeftOut(const QString& path, const QString& reason)
{
    BrandingFile::logLeftOut(path, BrandingFile::Kind::Picture, reason);
}

// The format of the bytes when it is one the program takes, found from their first bytes.
QByteArray takenFormat(const QByteArray& bytes)
{
    if (PngStream::isPng(bytes)) {
        return QByteArrayLiteral("png");
    }
    if (bytes.startsWith("\xff\xd8\xff")) {
        return QByteArrayLiteral("jpeg");
    }
    if (bytes.startsWith("BM")) {
        return QByteArrayLiteral("bmp");
    }
    return {};
}

// How the log names a format that is not taken: as Qt's readers know it by the content, never
// reading more than its header.
QString refusedFormat(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray known = QImageReader::imageFormat(&buffer);
    if (known.isEmpty()) {
        return QStringLiteral("no picture of a known format");
    }
    return QStringLiteral("a picture in %1 format, which is not shown (only PNG, JPEG and BMP are)")
        .arg(QString::fromLatin1(known.toUpper()));
}

// Whether a picture of the size may be decoded for a use of the bound; logged when not.
bool fits(QSize size, const QString& path, qint64 bound)
{
    if (!size.isValid()) {
        logLeftOut(path, QStringLiteral("its size in pixels cannot be read"));
        return false;
    }
    if (qint64(size.width()) * size.height() > bound) {
        logLeftOut(path, QStringLiteral("%1 x %2 pixels, more than %3 in all")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(bound));
        return false;
    }
    return true;
}

// The picture of the bytes in the format, which the program has checked: Qt's reader for that
// format alone, never another one it would guess from the content.
QImage read(const QByteArray& bytes, const QByteArray& format, const QString& path, qint64 bound)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    if (!fits(reader.size(), path, bound)) {
        return {};
    }
    QImage picture = reader.read();
    if (picture.isNull()) {
        logLeftOut(path, reader.errorString());
    }
    return picture;
}

} // namespace

qint64 ThemePicture::bound(Use use)
{
    switch (use) {
    case Use::Icon:
        return 1024 * 1024;
    case Use::Picture:
        break;
    }
    return 25 * 1000 * 1000;
}

QPixmap ThemePicture::pixmap(const QString& name)
{
    return fromFile(getThemePath(name));
}

QIcon ThemePicture::icon(const QString& name)
{
    const QString path = getThemePath(name);
    const QImage picture = decode(BrandingFile::read(path, BrandingFile::Kind::Picture), path, Use::Icon);
    return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
}

QPixmap ThemePicture::fromFile(const QString& path)
{
    return QPixmap::fromImage(
        decode(BrandingFile::read(path, BrandingFile::Kind::Picture), path, Use::Picture));
}

ThemePicture::Taken ThemePicture::take(const QByteArray& bytes, const QString& path, Use use)
{
    // Empty bytes are an empty file or one BrandingFile did not take (and has logged).
    if (bytes.isEmpty()) {
        return {};
    }
    Taken taken;
    taken.format = takenFormat(bytes);
    if (taken.format.isEmpty()) {
        logLeftOut(path, refusedFormat(bytes));
        return {};
    }
    taken.bytes = bytes;
    if (taken.format == "png") {
        // Its rows are inflated to check them: only when there are not too many.
        if (!fits(PngStream::size(bytes), path, bound(use))) {
            return {};
        }
        QString reason;
        taken.bytes = PngStream::checked(bytes, &reason);
        if (taken.bytes.isEmpty()) {
            logLeftOut(path, reason);
            return {};
        }
    }
    if (taken.format == "jpeg" && JpegStream::scans(bytes) > JpegStream::MaxScans) {
        logLeftOut(path, QStringLiteral("a JPEG of more than %1 scans").arg(JpegStream::MaxScans));
        return {};
    }
    taken.image = read(taken.bytes, taken.format, path, bound(use));
    return taken.image.isNull() ? Taken() : taken;
}

QImage ThemePicture::decode(const QByteArray& bytes, const QString& path, Use use)
{
    return take(bytes, path, use).image;
}
