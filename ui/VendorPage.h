#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QTextBrowser>
#include <QUrl>

class PagePictures;

// The vendor's page on the About pages. The pictures and style sheets the page names are read as
// the vendor's files are (foundation/BrandingFile.h): only when the page shows them, each as a
// regular file within its kind's bound, so that a FIFO or a device among them never holds the
// window and a huge one never fills the memory; a picture is decoded only when it has no more pixels
// than a picture may have (ui/framework/ThemePicture.h). A file that is not so is left out of the
// page with a log line. What the page merely links to (a manual, another page) is never read here.
//
// Every name the page asks for is answered here, if only with an empty picture or text: Qt's text
// document opens a name left unanswered itself, in the process's working folder, without bound and
// under every picture suffix. A name that leads out of the page's folder is left out with a line
// that names it, as a remote one is.
//
// A picture is read and decoded on a thread of Qt's pool, not on the window's: a photograph takes
// tens of ms to decode. Until it is done the page shows nothing in its place; then it shows the
// picture and lays itself out again. The page's pictures share one budget, and one file named
// several times ("pagepic.png?1", "pagepic.png?2", links to it) is decoded once and shown under each name
// (ui/PagePictures.h); their decoding ends with the page.
class VendorPage : public QTextBrowser
{
    Q_OBJECT

public:
    explicit VendorPage(QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;

private:
    // The picture of the name when one of its file was decoded already; else nothing for now, while
    // the picture is decoded, once for all the names of its file, then shown.
    QPixmap loadPicture(const QUrl& name);
    // Shows the decoded picture under every name that asked for it.
    void showDecoded(const QString& key, const QImage& picture);

    // The file a name of the page leads to within its search folders: a relative or absolute path
    // in the first search folder that holds it (else in the first that the name stays within), a
    // name of the program's resources as such; empty for any other (a remote one, one that leads
    // out of every search folder, or any without a search folder).
    QString pathOf(const QUrl& name) const;

    PagePictures* m_pictures;
    // By the picture's key (its file, or the "data:" name itself): what was decoded, and the names
    // that wait for a decoding under way.
    QHash<QString, QPixmap> m_shown;
    QHash<QString, QList<QUrl>> m_waiting;
};
