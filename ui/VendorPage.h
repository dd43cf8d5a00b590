#pragma once

#include <QTextBrowser>

// The vendor's page on the About pages. The pictures and style sheets the page names are read as
// the vendor's files are (foundation/BrandingFile.h): only when the page shows them, each as a
// regular file within its kind's bound, so that a FIFO or a device among them never holds the
// window and a huge one never fills the memory. A file that is not so is left out of the page with
// a log line. What the page merely links to (a manual, another page) is never read here.
class VendorPage : public QTextBrowser
{
    Q_OBJECT

public:
    explicit VendorPage(QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;

private:
    // The file a name of the page leads to: an absolute path as it is, a relative one in the first
    // search folder that holds it (else in the first search folder).
    QString pathOf(const QUrl& name) const;
};
