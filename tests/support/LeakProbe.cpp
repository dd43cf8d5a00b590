// Probe of the sanitizer build's leak suppressions: a Qt program on the offscreen platform that
// draws text (so fontconfig loads its caches), run as it is ("clean") and with an object of its own
// left allocated ("own-leak"). The first must end without a leak report, the second must not.
#include <QApplication>
#include <QLabel>

#include <cstring>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    {
        QLabel label(QStringLiteral("Leak probe"));
        label.show();
        label.grab();
        QApplication::processEvents();
    }
    if (argc > 1 && std::strcmp(argv[1], "own-leak") == 0) {
        static QObject* volatile lost = nullptr;
        lost = new QObject;
        lost = nullptr;
    }
    return 0;
}
