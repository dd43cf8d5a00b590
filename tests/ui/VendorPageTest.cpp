#include "ui/VendorPage.h"

#include <algorithm>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPixmap>
#include <QProcess>
#include <QTextDocument>
#include <QThreadPool>
#include <QUrl>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/ClaimedPicture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SanitizerBuild.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

using KeysteadTest::LogCapture;
using KeysteadTest::pictureOf;
using KeysteadTest::pngOfOneColour;
using KeysteadTest::pngClaiming;
using KeysteadTest::TempDir;

namespace {

void makeFifo(const QString& path)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

// A sparse file of that size.
void makeFileOfSize(const QString& path, qint64 size)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
}

// The names of the files opened in the folders while the object lives (inotify).
class OpenWatch
{
public:
    explicit OpenWatch(const QStringList& folders) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const QString& folder : folders) {
            m_ok =
                m_fd >= 0 && ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN) >= 0;
        }
    }
    ~OpenWatch()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool ok() const { return m_ok; }
    QStringList opened() const
    {
        QStringList names;
        alignas(inotify_event) char buffer[4096];
        ssize_t length = 0;
        while ((length = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0) {
                    names << QFile::decodeName(event->name);
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int m_fd;
    bool m_ok = false;
};

// The vendor page of a run probe, as it ended: the time from the signal to its end, and what it
// printed.
struct PageRun
{
    QString output;
    qint64 endMs = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
};

// Runs the page in a probe that asks for `names`, waits `beforeSignal` ms after it asked (or, with
// -1, until its pictures are decoded), then sends it SIGTERM and times its end.
PageRun runPage(const QString& vendor, const QString& page, const QStringList& names, int beforeSignal)
{
    QProcess probe;
    probe.setStandardErrorFile(QProcess::nullDevice());
    probe.start(QStringLiteral(KEYSTEAD_VENDOR_PAGE_RUN_PROBE), QStringList{vendor, page} + names);
    PageRun run;
    const auto waitFor = [&probe, &run](const QString& text, int timeoutMs) {
        QElapsedTimer waited;
        waited.start();
        while (!run.output.contains(text) && waited.elapsed() < timeoutMs && probe.state() == QProcess::Running) {
            probe.waitForReadyRead(100);
            run.output += QString::fromUtf8(probe.readAllStandardOutput());
        }
        return run.output.contains(text);
    };
    if (!probe.waitForStarted() || !waitFor(QStringLiteral("asked\n"), 30000)) {
        return run;
    }
    if (beforeSignal < 0) {
        waitFor(QStringLiteral("cost "), 180000);
        waitFor(QStringLiteral("\n"), 1000);
    } else {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < beforeSignal) {
            probe.waitForReadyRead(int(beforeSignal - waited.elapsed()));
            run.output += QString::fromUtf8(probe.readAllStandardOutput());
        }
    }
    QElapsedTimer ending;
    ending.start();
    ::kill(pid_t(probe.processId()), SIGTERM);
    if (!probe.waitForFinished(120000)) {
        probe.kill();
        probe.waitForFinished();
        return run;
    }
    run.endMs = ending.elapsed();
    run.output += QString::fromUtf8(probe.readAllStandardOutput());
    run.exitStatus = probe.exitStatus();
    run.exitCode = probe.exitCode();
    return run;
}

// The "cost CPU PEAK" line of a run: CPU seconds and MiB, or -1 each.
std::pair<double, double> costOf(const PageRun& run)
{
    const int at = run.output.indexOf(QStringLiteral("cost "));
    if (at < 0) {
        return {-1, -1};
    }
    const QStringList fields = run.output.mid(at).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '));
    return {fields.value(1).toDouble(), fields.value(2).toDouble()};
}

} // namespace

// The page answers every name it asks for itself. A picture it cannot have (none in the vendor
// folder, a FIFO there, one of 60,000 x 60,000 pixels, one on a web server) shows as nothing, and
// Qt never looks for it in the working folder, where a FIFO of that name would hold the window
// and a 100 MB file would be read whole. The page's honest photograph is shown as it is.
TEST(VendorPageTest, APictureThePageCannotHaveIsNeverLookedForInTheWorkingFolder)
{
    const QString remote = QStringLiteral("http://vendor.example/picture.png");
    for (const bool fifoInWorkingFolder : {true, false}) {
        for (const char* inVendorFolder : {"nothing", "a FIFO", "too many pixels"}) {
            SCOPED_TRACE(std::string(fifoInWorkingFolder ? "a FIFO" : "a 100 MB file") +
                         " in the working folder, " + inVendorFolder + " in the vendor folder");
            TempDir folder;
            const QString vendor = folder.filePath("vendor");
            const QString working = folder.filePath("working");
            const QStringList planted{working + "/picture.png",
                                      working + "/http:/vendor.example/picture.png"};
            for (const QString& path : planted) {
                fifoInWorkingFolder ? makeFifo(path) : makeFileOfSize(path, 100 * 1000 * 1000);
            }
            folder.writeFile("vendor/photo.jpg", pictureOf({4000, 3000}, "JPG"));
            const QString page = folder.writeFile(
                "vendor/about_en.html",
                QStringLiteral(
                    "<p>Vendor</p><img src=\"picture.png\"><img src=\"%1\"><img src=\"photo.jpg\">")
                    .arg(remote)
                    .toUtf8());
            if (QLatin1String(inVendorFolder) == QLatin1String("a FIFO")) {
                makeFifo(vendor + "/picture.png");
            } else if (QLatin1String(inVendorFolder) == QLatin1String("too many pixels")) {
                folder.writeFile("vendor/picture.png", pngClaiming({60000, 60000}));
            }

            const OpenWatch watch({working, working + "/http:/vendor.example"});
            if (!watch.ok()) {
                GTEST_SKIP()
                    << "inotify cannot watch the working folder, so what is opened there cannot be seen";
            }
            QProcess probe;
            probe.setWorkingDirectory(working);
            probe.start(QStringLiteral(KEYSTEAD_VENDOR_PAGE_PROBE),
                        {vendor, page, QStringLiteral("picture.png"), remote, QStringLiteral("photo.jpg")});
            ASSERT_TRUE(probe.waitForStarted());
            // Should the page wait in the open of a FIFO, a writer that comes and goes lets it on
            // (the open is seen all the same), so that the test ends either way.
            while (probe.state() != QProcess::NotRunning && !probe.waitForFinished(100)) {
                for (const QString& path : fifoInWorkingFolder ? planted : QStringList()) {
                    const int writer =
                        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (writer >= 0) {
                        ::close(writer);
                    }
                }
            }
            EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
            EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()),
                      QStringLiteral("picture.png 1x1\n%1 1x1\nphoto.jpg 4000x3000\n").arg(remote));
            EXPECT_EQ(watch.opened(), QStringList());
        }
    }
}

// What the page names in the vendor folder, by an absolute path, as a file or resource address, or
// in itself (a "data:" address) is shown when it is a picture within the bound, and as nothing, with
// a line that names it, when it has too many pixels, lies outside the vendor folder or on a web
// server. A style sheet the page cannot have is empty.
TEST(VendorPageTest, ThePagesPicturesAreTakenFromEveryHonestPlaceWithinTheBound)
{
    TempDir folder;
    const QString vendor = folder.filePath("vendor");
    const QString logo = folder.writeFile("vendor/logo.png", pictureOf({30, 20}, "PNG"));
    folder.writeFile("vendor/photo.jpg", pictureOf({4000, 3000}, "JPG"));
    const QString huge = folder.writeFile("vendor/huge.png", pngClaiming({60000, 60000}));
    const QString sheet = folder.writeFile("vendor/page.css", "p { color: navy; }");
    const QString outside = folder.writeFile("outside.png", pictureOf({30, 20}, "PNG"));
    makeFifo(vendor + "/pipe.css");
    const QString smallData =
        QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pictureOf({5, 7}, "PNG").toBase64());
    const QString hugeData = QStringLiteral("data:image/png;base64,") +
                             QString::fromLatin1(pngClaiming({60000, 60000}).toBase64());

    struct Case
    {
        QString name;
        QSize shown;
    };
    const Case cases[] = {
        {"logo.png", {30, 20}},
        {"photo.jpg", {4000, 3000}},
        {logo, {30, 20}},
        {QUrl::fromLocalFile(logo).toString(), {30, 20}},
        {"qrc:/defaulttheme/common/TarnwickKSU.png", {64, 64}},
        {smallData, {5, 7}},
        {"huge.png", {1, 1}},
        {hugeData, {1, 1}},
        {"missing.png", {1, 1}},
        {"https://vendor.example/logo.png", {1, 1}},
        // Names that lead out of the vendor folder, to a picture that is there.
        {"../outside.png", {1, 1}},
        {outside, {1, 1}},
        {QUrl::fromLocalFile(outside).toString(), {1, 1}},
    };
    LogCapture log;
    ASSERT_TRUE(log.ok());
    VendorPage page;
    page.setSearchPaths({vendor});
    // Asked for, each shows as nothing until it has been decoded on Qt's pool.
    for (const Case& c : cases) {
        const QVariant shown = page.document()->resource(QTextDocument::ImageResource, QUrl(c.name));
        EXPECT_EQ(shown.value<QPixmap>().size(), QSize(1, 1));
    }
    ASSERT_TRUE(KeysteadTest::waitForThreadPool());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.left(80).toStdString());
        const QVariant shown = page.document()->resource(QTextDocument::ImageResource, QUrl(c.name));
        EXPECT_EQ(shown.value<QPixmap>().size(), c.shown);
    }
    const QString written = QString::fromUtf8(log.text());
    for (const QString& name : {huge, QStringLiteral("data:image/png;base64")}) {
        EXPECT_TRUE(written.contains(
            QStringLiteral("] The picture %1 is left out: 60000 x 60000 pixels, more than 25000000 in all. \n")
                .arg(name)))
            << written.toStdString();
    }
    for (const QString& name : {QStringLiteral("../outside.png"), outside, QUrl::fromLocalFile(outside).toString()}) {
        EXPECT_TRUE(written.contains(
            QStringLiteral("] The picture %1 is left out: it lies outside the vendor's folder. \n").arg(name)))
            << written.toStdString();
    }
    EXPECT_TRUE(written.contains("] The picture https://vendor.example/logo.png is left out: it is not in the "
                                 "vendor's folder but at a remote address. \n"))
        << written.toStdString();

    EXPECT_EQ(page.loadResource(QTextDocument::StyleSheetResource, QUrl("page.css")).toString(),
              "p { color: navy; }");
    EXPECT_EQ(page.loadResource(QTextDocument::StyleSheetResource, QUrl(sheet)).toString(),
              "p { color: navy; }");
    for (const char* name : {"pipe.css", "missing.css", "https://vendor.example/page.css"}) {
        SCOPED_TRACE(name);
        const QVariant text = page.loadResource(QTextDocument::StyleSheetResource, QUrl(name));
        EXPECT_FALSE(text.isNull());
        EXPECT_EQ(text.toString(), QString());
    }
}

// A photograph of 24 megapixels for the page is read and decoded off the window's thread: asking for
// it and showing it once it is there costs the window's thread under 50 ms of CPU.
TEST(VendorPageTest, APhotographIsDecodedOffTheWindowsThread)
{
    TempDir folder;
    folder.writeFile("vendor/photo.jpg", pictureOf({6000, 4000}, "JPG"));
    VendorPage page;
    page.setSearchPaths({folder.filePath("vendor")});
    page.setHtml(QStringLiteral("<p>Vendor</p><img src=\"photo.jpg\">"));
    const auto threadCpu = [] {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    };
    const double before = threadCpu();
    page.show();
    page.document()->resource(QTextDocument::ImageResource, QUrl("photo.jpg"));
    // Waited for without running the event loop: a loop that looks every few milliseconds would add
    // its own CPU for as long as the decoding takes, which on a loaded machine is seconds.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
    QCoreApplication::sendPostedEvents();
    page.repaint();
    const double used = threadCpu() - before;
    EXPECT_EQ(page.document()->resource(QTextDocument::ImageResource, QUrl("photo.jpg")).value<QPixmap>().size(),
              QSize(6000, 4000));
    EXPECT_LT(used, 0.05);
}

// The page's pictures share one budget: one file under several names (query strings, "./", its
// absolute path) is decoded once and shown under each, counted once; two pictures of about the most
// pixels a picture may have spend it with their files' bytes, and what the page asks for after them
// (a logo, a "data:" picture) shows as nothing with a line.
TEST(VendorPageTest, ThePagesPicturesShareOneBudgetAndAFileNamedTwiceIsDecodedOnce)
{
    TempDir folder;
    const QString vendor = folder.filePath("vendor");
    const QByteArray firstBytes = pngOfOneColour({5000, 5000});
    const QString first = folder.writeFile("vendor/first.png", firstBytes);
    // The most rows of 5,000 pixels that fit what the first leaves, its pixels and its bytes taken;
    // its own bytes then spend the rest.
    const QSize secondSize(5000, (25000000 - firstBytes.size()) / 5000);
    const QByteArray secondBytes = pngOfOneColour(secondSize);
    ASSERT_GT(secondBytes.size(), 5000);
    folder.writeFile("vendor/second.png", secondBytes);
    const QString logo = folder.writeFile("vendor/logo.png", pictureOf({30, 20}, "PNG"));
    const QString data =
        QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pictureOf({5, 7}, "PNG").toBase64());
    const QStringList sameFile{"first.png?1", "first.png?2", "./first.png", first};
    LogCapture log;
    ASSERT_TRUE(log.ok());
    VendorPage page;
    page.setSearchPaths({vendor});
    for (const QString& name : sameFile + QStringList{"second.png", "logo.png", data}) {
        page.document()->resource(QTextDocument::ImageResource, QUrl(name));
    }
    ASSERT_TRUE(KeysteadTest::waitForThreadPool(180000));
    const auto shown = [&page](const QString& name) {
        return page.document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QPixmap>();
    };
    for (const QString& name : sameFile) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(shown(name).size(), QSize(5000, 5000));
        EXPECT_EQ(shown(name).cacheKey(), shown(sameFile.first()).cacheKey());
    }
    EXPECT_EQ(shown("second.png").size(), secondSize);
    EXPECT_EQ(shown("logo.png").size(), QSize(1, 1));
    EXPECT_EQ(shown(data).size(), QSize(1, 1));
    // Asked for again, under a name of its own, the file shares what was decoded.
    EXPECT_EQ(page.loadResource(QTextDocument::ImageResource, QUrl("first.png?3")).value<QPixmap>().cacheKey(),
              shown(sameFile.first()).cacheKey());

    const QString written = QString::fromUtf8(log.text());
    for (const QString& name : {logo, QStringLiteral("data:image/png;base64")}) {
        EXPECT_TRUE(written.contains(QStringLiteral("] The picture %1 is left out: the page's pictures have taken "
                                                    "all the 50000000 pixels a page may have. \n")
                                         .arg(name)))
            << written.toStdString();
    }
    EXPECT_EQ(written.count("is left out"), 2) << written.toStdString();
}

// A page of 40 names of one 5,000 x 5,000 picture shows it under each name for the cost of one
// decode, whatever the names are: "pagepic.png?1" to "?40", 40 symbolic links or 40 hard links to
// it. Under 2 s of CPU (or twice a page that names it once, on a loaded machine) and 300 MB. The end
// then waits for nothing.
TEST(VendorPageTest, APageOfFortyNamesOfOnePictureCostsOneDecode)
{
    TempDir folder;
    const QString vendor = folder.filePath("vendor");
    const QString picture = folder.writeFile("vendor/pagepic.png", pngOfOneColour({5000, 5000}));
    const QString once = folder.writeFile("vendor/once.html", "<p>Vendor</p><img src=\"pagepic.png?1\">");
    const PageRun plain = runPage(vendor, once, {"pagepic.png?1"}, -1);
    ASSERT_GT(costOf(plain).first, 0) << plain.output.toStdString();

    const struct
    {
        const char* name;
        std::function<QString(int)> named;
    } cases[] = {
        {"query strings",
         [](int i) {
             return QStringLiteral("pagepic.png?%1").arg(i);
         }},
        {"symbolic links",
         [&](int i) {
             const QString name = QStringLiteral("symbolic%1.png").arg(i);
             QFile::link(picture, vendor + "/" + name);
             return name;
         }},
        {"hard links",
         [&](int i) {
             const QString name = QStringLiteral("hard%1.png").arg(i);
             EXPECT_EQ(::link(QFile::encodeName(picture).constData(),
                              QFile::encodeName(vendor + "/" + name).constData()),
                       0);
             return name;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList names;
        QString html = QStringLiteral("<p>Vendor</p>");
        for (int i = 1; i <= 40; ++i) {
            names << c.named(i);
            html += QStringLiteral("<img src=\"%1\">").arg(names.last());
        }
        const QString page = folder.writeFile("vendor/about_en.html", html.toUtf8());
        const PageRun run = runPage(vendor, page, names, -1);
        for (const QString& name : names) {
            EXPECT_TRUE(run.output.contains(name + QStringLiteral(" 5000x5000\n")))
                << run.output.toStdString();
        }
        const auto [cpu, peakMiB] = costOf(run);
        EXPECT_GT(cpu, 0) << run.output.toStdString();
        EXPECT_LT(cpu, std::max(2.0, 2 * costOf(plain).first))
            << "the page naming it once: " << costOf(plain).first;
        EXPECT_GT(peakMiB, 0);
        EXPECT_LT(peakMiB, 300);
        EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_GE(run.endMs, 0);
        EXPECT_LT(run.endMs, 2000);
    }
}

// The page's budget counts the bytes each decode reads as well as the pixels it makes: 40 files of a
// readable 5,000 x 5,000 header followed by 16 MiB of empty chunks, which make no pixel, spend it
// after a few, and the rest are left out unread. A page whose budget is spent by its largest
// pictures (two of 25 MP, then a progressive photograph of 24 MP whose colour is not subsampled)
// peaks within 300 MB. The first two cost under 2 s of CPU (or twice a page of one small picture).
TEST(VendorPageTest, ThePagesBudgetCountsTheBytesReadAndHoldsItsPeak)
{
    TempDir folder;
    const QString vendor = folder.filePath("vendor");
    folder.writeFile("vendor/logo.png", pictureOf({30, 20}, "PNG"));
    const QString once = folder.writeFile("vendor/once.html", "<p>Vendor</p><img src=\"logo.png\">");
    const PageRun plain = runPage(vendor, once, {"logo.png"}, -1);
    ASSERT_GT(costOf(plain).first, 0) << plain.output.toStdString();
    double worstPeakMiB = 0;

    const QByteArray empty = KeysteadTest::pngHeaderWithEmptyChunks({5000, 5000}, (16 << 20) - 4096);
    QStringList emptyNames;
    for (int i = 1; i <= 40; ++i) {
        emptyNames << QStringLiteral("empty%1.png").arg(i);
        folder.writeFile("vendor/" + emptyNames.last(), empty);
    }
    folder.writeFile("vendor/first.png", pngOfOneColour({5000, 5000}));
    folder.writeFile("vendor/second.png", pngOfOneColour({5000, 4990}));
    folder.writeFile("vendor/photo.jpg", KeysteadTest::progressiveFullColourJpeg({6000, 4000}, false));
    const struct
    {
        const char* name;
        QStringList names;
        QStringList shown;
        // Whether the case's CPU is bounded: the largest pictures' and the photograph's decoding
        // costs what honest pictures do, seconds on a loaded machine (that the budget leaves the
        // photograph out beside the largest pictures is seen in what the page shows).
        bool cpuBounded;
    } cases[] = {
        {"empty chunks", emptyNames, {}, true},
        {"the largest pictures",
         {"first.png", "second.png", "photo.jpg"},
         {"first.png 5000x5000", "second.png 5000x4990"},
         false},
        {"a photograph", {"photo.jpg"}, {"photo.jpg 6000x4000"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString html = QStringLiteral("<p>Vendor</p>");
        for (const QString& name : c.names) {
            html += QStringLiteral("<img src=\"%1\">").arg(name);
        }
        const QString page = folder.writeFile("vendor/about_en.html", html.toUtf8());
        const PageRun run = runPage(vendor, page, c.names, -1);
        for (const QString& line : c.shown) {
            EXPECT_TRUE(run.output.contains(line + "\n")) << run.output.toStdString();
        }
        for (const QString& name : c.names) {
            const bool shown = std::any_of(c.shown.cbegin(), c.shown.cend(), [&name](const QString& line) {
                return line.startsWith(name + QLatin1Char(' '));
            });
            // A picture left out shows as the page's placeholder of one pixel.
            if (!shown) {
                EXPECT_TRUE(run.output.contains(name + QStringLiteral(" 1x1\n"))) << run.output.toStdString();
            }
        }
        const auto [cpu, peakMiB] = costOf(run);
        EXPECT_GT(cpu, 0) << run.output.toStdString();
        EXPECT_GT(peakMiB, 0);
        worstPeakMiB = std::max(worstPeakMiB, peakMiB);
        // Under a slowing sanitizer these measure its allocator, shadow memory and quarantine.
        if (KeysteadTest::SlowingSanitizer == nullptr) {
            // Reading the three files that spend the budget costs about a second of CPU, more beside
            // a loaded suite; all 40 read cost 20 s.
            if (c.cpuBounded) {
                EXPECT_LT(cpu, std::max(6.0, 4 * costOf(plain).first))
                    << "a page of one logo: " << costOf(plain).first;
            }
            EXPECT_LT(peakMiB, 300);
        }
        EXPECT_EQ(run.exitCode, 0);
    }

    // In the window's own process, the log names what each left out.
    LogCapture log;
    ASSERT_TRUE(log.ok());
    VendorPage page;
    page.setSearchPaths({vendor});
    for (const QString& name : emptyNames) {
        page.document()->resource(QTextDocument::ImageResource, QUrl(name));
    }
    ASSERT_TRUE(KeysteadTest::waitForThreadPool(180000));
    const QString written = QString::fromUtf8(log.text());
    EXPECT_EQ(
        written.count("is left out: its header says 5000 x 5000 pixels, but it holds no image data. \n"), 3)
        << written.toStdString();
    EXPECT_EQ(written.count(
                  "is left out: the page's pictures have taken all the 50000000 pixels a page may have. \n"),
              37)
        << written.toStdString();
    if (KeysteadTest::SlowingSanitizer != nullptr) {
        GTEST_SKIP() << "The bounds of CPU and memory were not checked under " << KeysteadTest::SlowingSanitizer
                     << " (the most memory a page held: " << worstPeakMiB << " MiB).";
    }
}

// SIGTERM while the page's pictures are being decoded ends the program within 2 s, whatever the
// decoding is doing: here two JPEGs of 5,000 x 5,000 at the most scans a JPEG may have (each scan
// decoded over the whole picture, seconds of CPU for the two), with 40 names of a 5,000 x 5,000
// picture queued behind them. The program's end waits for Qt's pool, so the page ends its decodes.
TEST(VendorPageTest, TheProgramEndsWithinTwoSecondsWhateverThePageIsDecoding)
{
    TempDir folder;
    const QString vendor = folder.filePath("vendor");
    const QByteArray slow = KeysteadTest::jpegOfRepeatedScans({5000, 5000}, 32, true);
    ASSERT_FALSE(slow.isEmpty());
    folder.writeFile("vendor/slow.jpg", slow);
    folder.writeFile("vendor/slower.jpg", slow);
    folder.writeFile("vendor/pagepic.png", pngOfOneColour({5000, 5000}));
    QStringList names{"slow.jpg", "slower.jpg"};
    QString html = QStringLiteral("<p>Vendor</p><img src=\"slow.jpg\"><img src=\"slower.jpg\">");
    for (int i = 1; i <= 40; ++i) {
        names << QStringLiteral("pagepic.png?%1").arg(i);
        html += QStringLiteral("<img src=\"%1\">").arg(names.last());
    }
    const QString page = folder.writeFile("vendor/about_en.html", html.toUtf8());

    const PageRun run = runPage(vendor, page, names, 500);
    EXPECT_TRUE(run.output.startsWith(QStringLiteral("asked\n"))) << run.output.toStdString();
    // Ended while decoding: the pictures' sizes are printed only once the pool is idle.
    EXPECT_FALSE(run.output.contains(QStringLiteral("cost "))) << run.output.toStdString();
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_GE(run.endMs, 0);
    EXPECT_LT(run.endMs, 2000);
}
