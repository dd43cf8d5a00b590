/*
 * A process-wide table maps name bytes to kept pictures, and one mutex guards it. add converts a
 * picture, then stores it under a new name; find and names serve the reader.
 */
#include "ui/framework/DecodedPictures.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

const QByteArray Magic = QByteArrayLiteral("keystead decoded picture ");

QMutex g_keeping;
// Guarded by g_keeping.
QHash<QByteArray, QImage>& kept()
{
    static QHash<QByteArray, QImage> pictures;
    return pictures;
}

} // namespace

QByteArray DecodedPictures::suffix()
{
    return QByteArrayLiteral("ksdecoded");
}

QByteArray DecodedPictures::add(QImage picture)
{
    // The conversion runs before the lock is taken, so a large picture does not hold up find on
    // other threads.
    picture = drawnForm(std::move(picture));
    const QMutexLocker locker(&g_keeping);
    // The name is the prefix plus the current count, so the third picture added gets the prefix
    // and "2". Nothing is ever removed, so names never repeat.
    const QByteArray bytes = Magic + QByteArray::number(kept().size());
    kept().insert(bytes, picture);
    return bytes;
}

QImage DecodedPictures::find(const QByteArray& bytes)
{
    const QMutexLocker locker(&g_keeping);
    return kept().value(bytes);
}

bool DecodedPictures::names(const QByteArray& head)
{
    return head.startsWith(Magic);
}

int DecodedPictures::maxSize()
{
    // Twenty decimal digits are enough for any count, so peeking maxSize bytes takes in a whole
    // name.
    return Magic.size() + 20;
}

QImage DecodedPictures::drawnForm(QImage picture)
{
    if (picture.isNull()) {
        return picture;
    }
    const QImage::Format drawn = picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    return std::move(picture).convertToFormat(drawn);
}
