#include <QApplication>
#include <QMainWindow>
#include <QTreeWidget>

#include "bench/ui/FirstPaintWatch.h"
#include "bench/ui/ProbeReport.h"

// The start-up benchmark's yardstick: a minimal Qt Widgets program, linked against Qt Widgets
// alone, with a main window holding a token tree of a few rows, watched until the tree's first
// paint. It reports the way bench_startup_probe does.
int main(int argc, char** argv)
{
    const ProbeReport report;
    report.stamp("main");
    int result = 0;
    {
        QApplication application(argc, argv);
        report.stamp("application");
        FirstPaintWatch paint(report, [] { QApplication::closeAllWindows(); });
        QMainWindow window;
        auto* tree = new QTreeWidget(&window);
        tree->setObjectName(QStringLiteral("tokensTreeWidget"));
        tree->setHeaderLabels({QStringLiteral("Token Name"), QStringLiteral("Status")});
        for (int row = 0; row < 3; ++row) {
            new QTreeWidgetItem(tree, {QStringLiteral("Reader %1").arg(row), QStringLiteral("operational")});
        }
        window.setCentralWidget(tree);
        window.resize(800, 600);
        window.show();
        result = application.exec();
    }
    report.write("peak-kib", ProbeReport::peakResidentKiB());
    return result;
}
