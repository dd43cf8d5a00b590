#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>
#include <atomic>

#include "ui/framework/ThemePicture.h"

// The theme's pictures of one run of the window, the style sheet's and those named where they are
// used (ThemePicture::pixmap, ThemePicture::icon), held to one budget for them all, as the vendor
// page's are: each picture is decoded once, the first time it is asked for, within its use's bound
// and what the budget has left, and kept for the run; once the budget is spent, a picture shows as
// nothing, with a log line. So a theme whose every picture is at its bound costs the start one
// picture's decoding and memory, not one for each, and a click that opens a dialog costs no decoding
// of pictures already asked for.
//
// One object at a time, made by the start before the window's pictures are asked for and gone with
// it. The decoding ends, and every picture asked for from then on is nothing, once `ending` is set
// (from any thread, a signal handler included): the start's signal to end. Without an object (code
// that shows a dialog alone), each use decodes its own picture within its bound.
class ThemePictures
{
public:
    // What the theme's pictures may cost together: as much as one picture of the most pixels a
    // picture may have, counted as ThemePicture::Budget counts (the pixels each decode makes and the
    // bytes it reads, taken or not). The shipped theme takes less than half a million.
    static qint64 budget();

    explicit ThemePictures(const std::atomic<bool>* ending = nullptr);
    ~ThemePictures();
    ThemePictures(const ThemePictures&) = delete;
    ThemePictures& operator=(const ThemePictures&) = delete;

    // The picture of the file at `path` for the use, in the form the window draws
    // (DecodedPictures::drawnForm); null when it is left out (the log says why, once).
    static QImage picture(const QString& path, ThemePicture::Use use);

private:
    QImage kept(const QString& path, ThemePicture::Use use);

    const std::atomic<bool>* m_ending;
    QMutex m_mutex;
    // Guarded by the mutex: the pictures asked for, by use and path (null for those left out), and
    // what the budget has left.
    QHash<QString, QImage> m_pictures;
    qint64 m_left;
};
