/*
 * Builds the translated sentences that follow a refused file's path in the start's boxes, looked
 * up through QObject::tr on each call.
 */
#include "foundation/FileRefusal.h"

#include "common/RegularFile.h"

#include <QObject>
#include <sys/stat.h>

QString FileRefusal::folder()
{
    return QObject::tr("It is a folder, not a file.");
}

QString FileRefusal::notRegular(mode_t mode)
{
    // A FIFO is tested first; character and block devices share one wording, and anything else
    // gets the general one.
    if (S_ISFIFO(mode)) {
        return QObject::tr("It is a FIFO, not a regular file.");
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return QObject::tr("It is a device, not a regular file.");
    }
    return QObject::tr("It is not a regular file.");
}

QString FileRefusal::tooLarge(std::size_t bound)
{
    return QObject::tr("The file is larger than %1.").arg(QString::fromStdString(sizeText(bound)));
}
