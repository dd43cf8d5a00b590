#pragma once

#include <QByteArray>
#include <QSize>

namespace KeysteadTest {

// A PNG whose header says it is `size` large (one colour, 8-bit grey) while its data holds only the
// first row: a picture of 60,000 x 60,000 pixels in under a KB. Qt's reader tells the size from the
// header as it would for the whole file, and decoding it ends at the missing rows, so a test can
// hand such a picture to code that must not decode it without the memory a whole one would take.
QByteArray pngClaiming(QSize size);

// A whole picture of one colour, `size` large, in the format ("PNG", "JPG").
QByteArray pictureOf(QSize size, const char* format);

} // namespace KeysteadTest
