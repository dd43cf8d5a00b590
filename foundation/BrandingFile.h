#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>

// A file of the theme or the vendor folder that the window shows: a font, a picture, a page of the
// vendor's. Each is read when the program uses it, and taken only as what a file of its kind can
// be: a regular file (a link to one is fine) of at most its kind's bound, never waited on (a FIFO)
// nor read without end (a device). A file that is none of that is left out with a log line that
// names it and why, and the window goes on without it. Nothing else in those folders is looked at:
// a manual the vendor's page links to, or a font of another program beside the theme's, is no
// business of the start.
class BrandingFile
{
public:
    enum class Kind
    {
        // A TrueType or OpenType font: tens of MB for a font with the CJK ideographs (Noto Sans CJK
        // is about 20 MB).
        Font,
        // A picture of the theme or the vendor (a logo, an icon, a background).
        Picture,
        // The vendor's page and what it names besides its pictures (a style sheet).
        Page,
    };

    // The most bytes a file of the kind may hold.
    static std::size_t bound(Kind kind);

    // The file's bytes; empty, with a log line, when it cannot be used (missing included). Files
    // built into the program (":/" paths: the embedded default theme) are read as they are.
    static QByteArray read(const QString& path, Kind kind);

    // Says in the log that the file is left out and why, as read() says it of the files it refuses:
    // for what a reader of the kind finds wrong with the bytes.
    static void logLeftOut(const QString& path, Kind kind, const QString& reason);
};
