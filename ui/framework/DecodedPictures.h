#pragma once

#include <QByteArray>
#include <QImage>

// Pictures decoded once by the program and handed as they are to Qt code that opens a picture by
// its path whenever it needs it (the style sheet's url()s, opened for each widget and state that
// uses them as it is first drawn): such code would decode the file again, on the window's thread,
// each time. A picture kept here is published as a small resource of the suffix below (through
// ui/framework/PictureResources.h) that names it; the reader of that suffix
// (ui/framework/DecodedPicturePlugin.h) answers with the kept picture itself, which every pixmap
// made of it shares. Nothing is decoded there, and a file of that suffix from anywhere else names no
// picture. The pictures stay for the rest of the process.
class DecodedPictures
{
public:
    // The resources' suffix, by which Qt's picture reader picks the reader of these pictures.
    static QByteArray suffix();

    // Keeps the picture, in the form the window draws; returns the bytes of the resource that
    // names it. A picture handed over alone (moved in) is brought to that form in its own memory.
    static QByteArray add(QImage picture);
    // The kept picture the bytes name; null for any others.
    static QImage find(const QByteArray& bytes);
    // Whether the bytes begin as those of such a resource.
    static bool names(const QByteArray& head);
    // How many bytes such a resource has at most.
    static int maxSize();

    // The picture in the form the window draws (premultiplied with an alpha channel, else 32-bit
    // RGB), so that making a pixmap of it costs no conversion and shares its pixels. A picture
    // handed over alone (moved in) is converted in its own memory, not copied: at the most pixels a
    // picture may have that is 100 MB less.
    static QImage drawnForm(QImage picture);
};
