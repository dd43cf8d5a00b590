// Runs the vendor's page (second argument) with the vendor folder (first argument) as its search
// folder, as the About page does, until SIGTERM or SIGINT ends it the way they end keystead: the
// event loop quits, the page goes, then the application, which waits for Qt's pool. It asks for the
// picture of each further argument and prints "asked" at once; once the pool has nothing left to
// do, the size each shows ("pagepic.png?1 5000x5000") and what the process has cost so far
// ("cost CPU-SECONDS PEAK-MIB").
#include "app/TerminationSignals.h"
#include "ui/VendorPage.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <sys/resource.h>

namespace {

void printCost()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("cost %.3f %ld\n", cpu, usage.ru_maxrss / 1024);
}

} // namespace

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
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, &QCoreApplication::quit);
    VendorPage vendorPage;
    vendorPage.setSearchPaths({arguments.at(1)});
    vendorPage.setHtml(QString::fromUtf8(page.readAll()));
    vendorPage.show();
    const QStringList names = arguments.mid(3);
    for (const QString& name : names) {
        vendorPage.document()->resource(QTextDocument::ImageResource, QUrl(name));
    }
    std::printf("asked\n");
    std::fflush(stdout);
    QTimer idle;
    QObject::connect(&idle, &QTimer::timeout, [&] {
        if (QThreadPool::globalInstance()->activeThreadCount() > 0) {
            return;
        }
        idle.stop();
        QApplication::sendPostedEvents();
        for (const QString& name : names) {
            const QSize size =
                vendorPage.document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QPixmap>().size();
            std::printf("%s %dx%d\n", qPrintable(name), size.width(), size.height());
        }
        printCost();
        std::fflush(stdout);
    });
    idle.start(20);
    return app.exec();
}
