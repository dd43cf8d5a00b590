#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// The files keystead writes for the user (dumps, reports, saved texts, exports), written whole or
// not at all through the shared temporary-file helper: every write and the final sync to disk are
// checked, an existing file is replaced only by a complete new one (a failure leaves it as it
// was), and no copy of the content stays behind. A file the user may write in a folder that takes
// no new file from them is written in place instead, every step still checked, and the log says so.
// A name that is a link has the file it leads to written, made there when it is missing; in a
// shared sticky folder only a link of the user's own or of the folder's owner is followed, as the
// kernel follows links there (another's gives EACCES). Each call gives 0 or the system's error
// number of the step that failed, which cause() turns into the text the user reads.
class FileWriter
{
public:
    // The file with exactly these bytes and this mode, in place of any file of that name.
    static int replace(const QString& path, const QByteArray& bytes, mode_t mode);
    // The same, keeping the rights of the file it replaces; a new file gets the rights the umask
    // leaves.
    static int replaceKeepingMode(const QString& path, const QByteArray& bytes);
    // A new file with these bytes and this mode; EEXIST, with the existing file untouched, when the
    // name is taken.
    static int create(const QString& path, const QByteArray& bytes, mode_t mode);

    // The system's text for an error number ("No space left on device").
    static QString cause(int error);
    // What a failure message adds after its own text: the file on a line of its own after an empty
    // one, then the cause.
    static QString failureDetails(const QString& path, int error);
};
