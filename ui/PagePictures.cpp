#include "ui/PagePictures.h"

#include "foundation/BrandingFile.h"
#include "ui/DataUrl.h"
#include "ui/framework/DecodedPictures.h"
#include "ui/framework/ThemePicture.h"

#include <QMutex>
#include <QMutexLocker>
#include <QQueue>
#include <QtConcurrent>
#include <atomic>

namespace {

struct Job
{
    QString key;
    QUrl name;
    QString path;
};

} // namespace

struct PagePictures::State
{
    QMutex mutex;
    // Guarded by the mutex: what is still to be decoded, whether a thread of the pool works through
    // it, and the object that hears the outcomes (null once it is gone).
    QQueue<Job> queue;
    bool working = false;
    PagePictures* owner = nullptr;
    // Set once: the page is gone.
    std::atomic<bool> ended{false};
    // What the page's pictures may still allocate; only the working thread uses it.
    qint64 left = PagePictures::budget();
};

qint64 PagePictures::budget()
{
    return 2 * ThemePicture::bound(ThemePicture::Use::Picture);
}

PagePictures::PagePictures(QObject* parent) : QObject(parent), m_state(std::make_shared<State>())
{
    m_state->owner = this;
}

PagePictures::~PagePictures()
{
    const QMutexLocker locker(&m_state->mutex);
    m_state->owner = nullptr;
    m_state->queue.clear();
    m_state->ended = true;
}

void PagePictures::decode(const QString& key, const QUrl& name, const QString& path)
{
    const QMutexLocker locker(&m_state->mutex);
    m_state->queue.enqueue({key, name, path});
    if (m_state->working) {
        return;
    }
    m_state->working = true;
    QtConcurrent::run([state = m_state] { work(state); });
}

void PagePictures::work(const std::shared_ptr<State>& state)
{
    for (;;) {
        Job job;
        {
            const QMutexLocker locker(&state->mutex);
            if (state->queue.isEmpty() || state->ended) {
                state->working = false;
                return;
            }
            job = state->queue.dequeue();
        }
        const bool data = DataUrl::isData(job.name);
        const QString logName = data ? DataUrl::logName(job.name) : job.path;
        QImage picture;
        if (state->left <= 0) {
            BrandingFile::logLeftOut(logName, BrandingFile::Kind::Picture,
                                     QStringLiteral("the page's pictures have taken all the %1 pixels a page may have")
                                         .arg(budget()));
        } else {
            const QByteArray bytes = data ? DataUrl::bytes(job.name) : BrandingFile::read(job.path, BrandingFile::Kind::Picture);
            ThemePicture::Budget spending;
            // Each picture within the bound of a picture, as anywhere else.
            spending.pixels = qMin(state->left, ThemePicture::bound(ThemePicture::Use::Picture));
            spending.ended = &state->ended;
            // In the form the window draws, so that making it a pixmap there costs no conversion.
            picture = DecodedPictures::drawnForm(ThemePicture::take(bytes, logName, spending).image);
            state->left -= spending.spent;
        }
        const QMutexLocker locker(&state->mutex);
        if (state->owner != nullptr) {
            PagePictures* owner = state->owner;
            QMetaObject::invokeMethod(
                owner, [owner, key = job.key, picture] { emit owner->decoded(key, picture); }, Qt::QueuedConnection);
        }
    }
}
