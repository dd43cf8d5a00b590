#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

// The decoding of one vendor page's pictures, off the window's thread, under one budget for the
// whole page: a page that names a picture forty times, or forty pictures, costs what the budget
// allows and no more. The budget is counted in the pixels each decode allocates and the bytes it
// reads (ThemePicture::Budget), taken or not, and the decodes run one after another on a thread of
// Qt's pool, so that each is handed exactly what the others have left. A picture asked for once the
// budget is spent is left out with a line. Each picture is asked for once under its key: the page
// shares what one decode gave among every name of the same file.
//
// The decoding ends with this object (the page closed, the program ending): what is queued is
// dropped and the running decode stops at its next step, so that the end of the program, which waits
// for Qt's pool, never waits for the page's pictures.
class PagePictures : public QObject
{
    Q_OBJECT

public:
    // Twice the most pixels a picture may have: a photograph and a banner beside it fit, with their
    // logos and their files' bytes.
    static qint64 budget();

    explicit PagePictures(QObject* parent = nullptr);
    ~PagePictures() override;
    PagePictures(const PagePictures&) = delete;
    PagePictures& operator=(const PagePictures&) = delete;

    // Queues the picture of `name`: the bytes of the file at `path`, or those the "data:" name
    // carries in itself (`path` empty). `decoded` tells the outcome under `key`.
    void decode(const QString& key, const QUrl& name, const QString& path);

signals:
    // The picture for the key, in the form the window draws; null when it was left out.
    void decoded(const QString& key, const QImage& picture);

private:
    struct State;
    static void work(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
};
