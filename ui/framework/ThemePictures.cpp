/*
 * Keeps one process-wide pointer to the live ThemePictures object. picture() sends each request
 * through it to a mutex-guarded cache keyed by use and path, and charges each decode's spent cost
 * to one shared remaining budget. With no object, each request decodes alone within its use's
 * bound. Every image is turned into its drawn form before it is returned or cached.
 */
#include "ui/framework/ThemePictures.h"

#include "foundation/BrandingFile.h"
#include "ui/framework/DecodedPictures.h"

#include <QMutexLocker>

namespace {

// The newest constructor sets this; a destructor clears it only while it still points to that same
// object.
std::atomic<ThemePictures*> g_current{nullptr};

QImage decoded(const QString& path, ThemePicture::Budget& budget)
{
    return DecodedPictures::drawnForm(
        ThemePicture::take(BrandingFile::read(path, BrandingFile::Kind::Picture), path, budget).image);
}

} // namespace

qint64 ThemePictures::budget()
{
    return ThemePicture::bound(ThemePicture::Use::Picture);
}

ThemePictures::ThemePictures(const std::atomic<bool>* ending) : m_ending(ending), m_left(budget())
{
    g_current.store(this);
}

ThemePictures::~ThemePictures()
{
    ThemePictures* self = this;
    g_current.compare_exchange_strong(self, nullptr);
}

QImage ThemePictures::picture(const QString& path, ThemePicture::Use use)
{
    ThemePictures* run = g_current.load();
    if (run != nullptr) {
        return run->kept(path, use);
    }
    ThemePicture::Budget alone;
    alone.pixels = ThemePicture::bound(use);
    return decoded(path, alone);
}

QImage ThemePictures::kept(const QString& path, ThemePicture::Use use)
{
    const QMutexLocker locker(&m_mutex);
    // The use leads the key, so one file asked for as Icon and as Picture is decoded and kept
    // twice, as "0 icons/x.png" and "1 icons/x.png".
    const QString key = QString::number(int(use)) + QLatin1Char(' ') + path;
    const auto found = m_pictures.constFind(key);
    if (found != m_pictures.cend()) {
        return *found;
    }
    QImage picture;
    // Spent counts bytes as well as pixels, so m_left can drop below zero; any value at or under
    // zero stops all further decoding.
    if (m_left <= 0) {
        BrandingFile::logLeftOut(
            path, BrandingFile::Kind::Picture,
            QStringLiteral("the theme's pictures have taken all the %1 pixels they may have").arg(budget()));
    } else {
        ThemePicture::Budget spending;
        // With 300,000 left, an icon may take 300,000 pixels rather than its 1,048,576 bound.
        spending.pixels = qMin(m_left, ThemePicture::bound(use));
        spending.ended = m_ending;
        picture = decoded(path, spending);
        m_left -= spending.spent;
    }
    // A null result is kept too, so the picture is not tried again and logged only once.
    m_pictures.insert(key, picture);
    return picture;
}
