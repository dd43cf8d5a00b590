// Shows the vendor's page (second argument) with the vendor folder (first argument) as its search
// folder, as the About page does, and prints for each further argument the size of the picture of
// that name as the page shows it ("photo.jpg 4000x3000"). Started by tests in a working folder of
// their choosing, which a test process cannot change for itself while its threads run.
#include "ui/VendorPage.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: %s VENDOR-FOLDER PAGE [PICTURE...]\n", argv[0]);
        return 2;
    }
    QFile page(arguments.at(2));
    if (!page.open(QIODevice::ReadOnly)) {
        return 2;
    }
    VendorPage vendorPage;
    vendorPage.setSearchPaths({arguments.at(1)});
    vendorPage.setHtml(QString::fromUtf8(page.readAll()));
    vendorPage.show();
    QApplication::processEvents();
    // The page decodes its pictures on Qt's pool: each is asked for, then read once that is done.
    for (const QString& name : arguments.mid(3)) {
        vendorPage.document()->resource(QTextDocument::ImageResource, QUrl(name));
    }
    while (QThreadPool::globalInstance()->activeThreadCount() > 0) {
        QThread::msleep(5);
    }
    QApplication::sendPostedEvents();
    for (const QString& name : arguments.mid(3)) {
        const QSize size =
            vendorPage.document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QPixmap>().size();
        std::printf("%s %dx%d\n", qPrintable(name), size.width(), size.height());
    }
    return 0;
}
