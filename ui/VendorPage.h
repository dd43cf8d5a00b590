#pragma once

#include <QTextBrowser>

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
// picture and lays itself out again.
class VendorPage : public QTextBrowser
{
    Q_OBJECT

public:
    explicit VendorPage(QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;

private:
    // Reads and decodes the picture of the name on Qt's pool, then shows it.
    void loadPicture(const QUrl& name);

    // The file a name of the page leads to within its search folders: a relative or absolute path
    // in the first search folder that holds it (else in the first that the name stays within), a
    // name of the program's resources as such; empty for any other (a remote one, one that leads
    // out of every search folder, or any without a search folder).
    QString pathOf(const QUrl& name) const;
};
