#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/LoggedText.h"
#include "foundation/TraceScope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

using KeysteadTest::TempDir;

namespace {

const QString TimePattern = QStringLiteral(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})");

QStringList fileLines(const QString& path)
{
    QString text = QString::fromLatin1(TempDir::readFile(path));
    QStringList lines = text.split(QLatin1Char('\n'));
    // The last line ends with '\n', which leaves one empty piece behind it.
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// The text a statement left, or an empty text when the line does not have the logger's form.
QString textOfLine(const QString& line, const QString& levelName)
{
    const QRegularExpression form(
        QStringLiteral("^\\[%1\\] \\[ %2 \\] (.*)$").arg(QRegularExpression::escape(levelName), TimePattern));
    const QRegularExpressionMatch match = form.match(line);
    return match.hasMatch() ? match.captured(1) : QString();
}

class LoggerTest : public ::testing::Test
{
protected:
    // Every test leaves the logger as a fresh process has it: off, at INFO.
    void TearDown() override
    {
        closeLogger();
        initLogger(ModeBasic, LogOff, LogInfo, QString());
    }

    void openLog(int level) { ASSERT_EQ(initLogger(ModeBasic, LogToFile, level, m_path), 0u); }

    TempDir m_dir;
    const QString m_path = m_dir.filePath("keystead.log");
};

int g_formatted = 0;

int countFormatting()
{
    return ++g_formatted;
}

struct Widget
{
    int quiet()
    {
        TRACE_SCOPE(ModeExpert);
        return scope.result;
    }
    int withResult(int code)
    {
        TRACE_SCOPE(ModeExtensive);
        scope.result = code;
        return scope.result;
    }
};

} // namespace

TEST_F(LoggerTest, LineFormatKeepsQDebugSpacing)
{
    openLog(LogInfo);
    LOG_INFO << "Application Path: " << QString("C:/App");
    closeLogger();

    const QRegularExpression line(
        QStringLiteral(R"(^\[ INFO\] \[ %1 \] Application Path:  "C:/App" \n$)").arg(TimePattern));
    const QString text = QString::fromLatin1(TempDir::readFile(m_path));
    EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();
}

TEST_F(LoggerTest, LevelNamesAreRightAlignedInFiveCharacters)
{
    openLog(LogTrace);
    const std::vector<std::pair<int, QString>> cases = {
        {LogTrace, "TRACE"}, {LogDebug, "DEBUG"}, {LogInfo, " INFO"}, {LogWarn, " WARN"},
        {LogError, "ERROR"}, {LogFatal, "FATAL"}, {7, " INFO"},
    };
    for (const auto& [level, name] : cases) {
        KSU_LOG(level) << "level" << level;
    }
    const QStringList lines = fileLines(m_path);
    ASSERT_EQ(lines.size(), static_cast<int>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(textOfLine(lines[int(i)], cases[i].second), QStringLiteral("level %1 ").arg(cases[i].first))
            << lines[int(i)].toStdString();
    }
}

// A statement streams whatever it is given, a server's text among it; the line it leaves is bounded
// and says how much was left out.
TEST_F(LoggerTest, ALongStatementLeavesOneBoundedLine)
{
    openLog(LogInfo);
    const int limit = LogMessage::MaxTextLength;
    const QString full(limit, 'x');
    // QDebug puts a blank after the item.
    const struct
    {
        int length;
        QString expected;
    } cases[] = {
        {limit - 1, QString(limit - 1, 'x') + ' '},
        {limit, full + " [1 more characters left out]"},
        {5 * 1024 * 1024, full + QStringLiteral(" [%1 more characters left out]").arg(5 * 1024 * 1024 + 1 - limit)},
    };
    for (const auto& c : cases) {
        LOG_INFO << qPrintable(QString(c.length, 'x'));
    }
    const QStringList lines = fileLines(m_path);
    ASSERT_EQ(lines.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(textOfLine(lines[i], " INFO"), cases[i].expected) << i;
    }
    EXPECT_LT(QFileInfo(m_path).size(), 3 * (limit + 200));
}

TEST(LoggedTextTest, OutsideDataIsLoggedBySizeAndDigestShortCodesAsTheyStand)
{
    const QByteArray term = "<name>Maria Exemplo</name>";
    EXPECT_EQ(LoggedText::size(term), "26 bytes");
    EXPECT_EQ(LoggedText::size(QString("Maria")), "5 characters");
    // The first eight bytes of SHA-256, as "openssl dgst -sha256" prints it.
    EXPECT_EQ(LoggedText::digest("abc"), "3 bytes, SHA-256 ba7816bf8f01cfea");
    const struct
    {
        QString text;
        QString logged;
    } codes[] = {
        {"ERR00023", "ERR00023"},
        {"ERR00999: Refused ERR00999", "ERR00999: Refused ERR00999"},
        {"", ""},
        {QString(32, '0'), QString(32, '0')},
        {QString(33, '0'), "33 characters"},
        {"Maria <maria@example.org>", "25 characters"},
        {"line\nbreak", "10 characters"},
    };
    for (const auto& c : codes) {
        EXPECT_EQ(LoggedText::code(c.text), c.logged) << c.text.toStdString();
    }
}

TEST_F(LoggerTest, LevelFilterSkipsStatementsWithoutFormattingThem)
{
    openLog(LogWarn);
    g_formatted = 0;
    LOG_TRACE << "trace" << countFormatting();
    LOG_DEBUG << "debug" << countFormatting();
    LOG_INFO << "info" << countFormatting();
    EXPECT_EQ(g_formatted, 0);
    LOG_WARN << "warn";
    LOG_ERROR << "error";
    LOG_FATAL << "fatal";
    EXPECT_EQ(logLevel(), LogWarn);

    const QStringList lines = fileLines(m_path);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(textOfLine(lines[0], " WARN"), "warn ");
    EXPECT_EQ(textOfLine(lines[1], "ERROR"), "error ");
    EXPECT_EQ(textOfLine(lines[2], "FATAL"), "fatal ");
}

TEST_F(LoggerTest, TraceScopesWriteEnterAndLeaveOnlyAtTrace)
{
    openLog(LogInfo);
    Widget widget;
    EXPECT_EQ(widget.quiet(), -1);
    EXPECT_EQ(widget.withResult(0), 0);
    EXPECT_TRUE(fileLines(m_path).isEmpty());
    closeLogger();

    openLog(LogTrace);
    EXPECT_EQ(widget.quiet(), -1);
    // A stored result, even 0, means the method reports for itself: no "Leave" line.
    EXPECT_EQ(widget.withResult(0), 0);
    const QStringList lines = fileLines(m_path);
    ASSERT_EQ(lines.size(), 3) << fileLines(m_path).join('\n').toStdString();
    EXPECT_EQ(textOfLine(lines[0], "TRACE"), R"("Enter Widget::quiet" )");
    EXPECT_EQ(textOfLine(lines[1], "TRACE"), R"("Leave Widget::quiet" )");
    EXPECT_EQ(textOfLine(lines[2], "TRACE"), R"("Enter Widget::withResult" )");
}

// The names as GCC and Clang write them for the shapes of function the program has.
TEST(TraceScopeNamesTest, ClassAndMethodComeFromTheCompilersNameOfTheFunction)
{
    const struct
    {
        const char* function;
        const char* className;
        const char* method;
    } cases[] = {
        {"std::uint32_t QCertificate::open(const QByteArray&, int)", "QCertificate", "open"},
        {"QString QCertificate::issuerCommonName() const", "QCertificate", "issuerCommonName"},
        {"QCertificate::QCertificate()", "QCertificate", "QCertificate"},
        {"virtual QCertificate::~QCertificate()", "QCertificate", "~QCertificate"},
        {"static X509* QOpenSSL::copyX509(X509*)", "QOpenSSL", "copyX509"},
        {"QList<QByteArray> CertificateChain::getCertsCA_List() const", "CertificateChain",
         "getCertsCA_List"},
        {"std::uint32_t generatekeyPair(QList<QByteArray>&, unsigned int, QString)", "", "generatekeyPair"},
        {"int {anonymous}::Widget::quiet()", "Widget", "quiet"},
        {"int (anonymous namespace)::Widget::quiet()", "Widget", "quiet"},
        {"void {anonymous}::helper(int)", "", "helper"},
        {"void (anonymous namespace)::helper(int)", "", "helper"},
        {"bool wincrypt_compat::CertStore::add(const std::string&)", "CertStore", "add"},
        {"void Outer::Inner::run()", "Inner", "run"},
        {"T Box<T>::get() const [with T = int]", "Box", "get"},
        {"T Box<T>::get() const [T = int]", "Box", "get"},
        {"void Worker::post(F) [with F = std::function<void(int)>]", "Worker", "post"},
        {"std::function<void(int)> Factory::make(std::map<int, int>)", "Factory", "make"},
        {"bool Matcher::operator()(const QString&) const", "Matcher", "operator()"},
        {"void QPKCS::C_Login(CK_SESSION_HANDLE, CK_USER_TYPE, CK_UTF8CHAR_PTR, CK_ULONG)", "QPKCS",
         "C_Login"},
    };
    for (const auto& c : cases) {
        const TraceScope::Names names = TraceScope::namesOf(c.function);
        EXPECT_EQ(names.className, c.className) << c.function;
        EXPECT_EQ(names.method, c.method) << c.function;
    }
}

struct Gadget
{
    void derived() const { TRACE_SCOPE(ModeBasic); }
    void named() const { TRACE_NAMED_SCOPE(ModeBasic, "inner", ""); }
};

TEST_F(LoggerTest, TraceScopesTakeTheFunctionsOwnNamesOrTheNamesGiven)
{
    openLog(LogTrace);
    const Gadget gadget;
    gadget.derived();
    gadget.named();
    const QStringList lines = fileLines(m_path);
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    const char* expected[] = {"Enter Gadget::derived", "Leave Gadget::derived", "Enter ::inner", "Leave ::inner"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(textOfLine(lines[i], "TRACE"), QStringLiteral("\"%1\" ").arg(QLatin1String(expected[i])));
    }
}

TEST_F(LoggerTest, ResultStartsAtMinusOneWhileLoggingIsOff)
{
    ASSERT_FALSE(loggingOn());
    TRACE_NAMED_SCOPE(ModeBasic, "method", "Class");
    EXPECT_EQ(scope.result, -1);
}

TEST(LoggerStartTest, NothingIsWrittenBeforeInitLogger)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process is the only place where the logger has never been configured.
    EXPECT_EXIT(
        {
            g_formatted = 0;
            LOG_FATAL << "fatal" << countFormatting();
            TRACE_NAMED_SCOPE(ModeBasic, "method", "Class");
            writeLogLine(LogFatal, QStringLiteral("a finished line\n"));
            const bool untouched =
                !loggingOn() && logLevel() == LogInfo && g_formatted == 0 && scope.result == -1;
            std::fflush(stderr);
            _exit(untouched ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^$");
}

TEST_F(LoggerTest, FileOfOneHundredMillionBytesIsRefused)
{
    {
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(MaxLogFileSize + 1)); // sparse: no real disk space is used
    }
    EXPECT_EQ(initLogger(ModeBasic, LogToFile, LogInfo, m_path), static_cast<std::uint32_t>(LogFileTooBig));
    // The type stays "file", but nothing reaches the file that was not opened.
    EXPECT_TRUE(loggingOn());
    LOG_FATAL << "not written";
    EXPECT_EQ(QFileInfo(m_path).size(), MaxLogFileSize + 1);
    closeLogger();
    EXPECT_FALSE(loggingOn());
}

// A log of the day that a run leaves is always one that the next start takes: a file started at
// the limit itself is accepted and written no further.
TEST_F(LoggerTest, FileAtTheLimitIsAcceptedAndNotWrittenFurther)
{
    {
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(MaxLogFileSize)); // sparse: no real disk space is used
    }
    openLog(LogTrace);
    LOG_INFO << "not appended";
    LOG_FATAL << "not appended either";
    closeLogger();
    EXPECT_EQ(QFileInfo(m_path).size(), MaxLogFileSize);
    openLog(LogTrace);
}

// Near the limit a run keeps its warnings and errors and drops the rest, saying so once; the lines
// that would take the file past the limit are not written, which is said once too while it fits.
// Whatever a run logs, the next start takes the file.
TEST_F(LoggerTest, ANearlyFullFileKeepsWarningsAndNeverPassesTheLimit)
{
    // A line by its level and the start of its text.
    const auto cut = [](const char* level, const QString& text) { return level + QString(' ') + text.left(33); };
    const QString quiet = cut(" WARN", "The log file is nearly full: only warnings and errors are written from now on.");
    const QString full = cut(" WARN", "The log file is full: nothing more is written to it.");
    const QString info = cut(" INFO", "details ");
    const QString debug = cut("DEBUG", "more details ");
    const QString warning = cut(" WARN", "a warning ");
    const QString longWarning = cut(" WARN", "a warning \"" + QString(200, 'W'));
    const QString error = cut("ERROR", "\"" + QString(LogMessage::MaxTextLength, 'E'));
    const struct
    {
        const char* name;
        qint64 startSize;
        QStringList expected; // the lines written, each by its level and the start of its text
    } cases[] = {
        {"below the quiet size", QuietLogFileSize - 1000,
         QStringList{info, debug, warning, longWarning} + QVector<QString>(100, error).toList()},
        {"at the quiet size", QuietLogFileSize,
         QStringList{quiet, warning, longWarning} + QVector<QString>(100, error).toList()},
        {"a few hundred bytes below the limit", MaxLogFileSize - 300, {quiet, warning, full}},
        {"at the limit", MaxLogFileSize, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_path);
        {
            QFile file(m_path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.resize(c.startSize)); // sparse: no real disk space is used
        }
        openLog(LogTrace);
        LOG_INFO << "details";
        LOG_DEBUG << "more details";
        LOG_WARN << "a warning";
        LOG_WARN << "a warning" << QString(200, 'W');
        // A flood of errors as long as a line may be.
        for (int i = 0; i < 100; ++i) {
            LOG_ERROR << QString(LogMessage::MaxTextLength, 'E');
        }
        closeLogger();

        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_LE(file.size(), MaxLogFileSize);
        ASSERT_TRUE(file.seek(c.startSize));
        const QRegularExpression form(QStringLiteral("^\\[(.{5})\\] \\[ %1 \\] (.*)$").arg(TimePattern));
        QStringList written;
        for (const QString& line : QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch match = form.match(line);
            written << (match.hasMatch() ? match.captured(1) + ' ' + match.captured(2).left(33) : line.left(40));
        }
        EXPECT_EQ(written, c.expected);
        // The next start takes the file.
        openLog(LogTrace);
        closeLogger();
    }
}

TEST_F(LoggerTest, FileIsOpenedForAppending)
{
    m_dir.writeFile("keystead.log", "earlier run\n");
    openLog(LogInfo);
    LOG_INFO << "this run";
    const QStringList lines = fileLines(m_path);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "earlier run");
    EXPECT_EQ(textOfLine(lines[1], " INFO"), "this run ");
}

TEST_F(LoggerTest, FileThatCannotBeOpenedIsReported)
{
    const QString path = m_dir.filePath("missing-folder/keystead.log");
    EXPECT_EQ(initLogger(ModeBasic, LogToFile, LogInfo, path), static_cast<std::uint32_t>(FileAccess));
    LOG_FATAL << "not written";
    EXPECT_FALSE(QFileInfo::exists(path));
}

namespace {

using KeysteadTest::Unprivileged;

// One start's log as the user (Unprivileged) opens it: its result, with the debug output in
// `debugOutput`. 0 when the log went to `expected` and took the line "written <run>"; else 1.
int startLogAs(const QString& path, const QString& expected, const QString& debugOutput, int run)
{
    return Unprivileged::run([&] {
        // The child of a test run as root must not use the test framework: the debug output is
        // caught in a file by hand.
        std::fflush(stderr);
        const int saved = ::dup(STDERR_FILENO);
        const int caught = ::open(QFile::encodeName(debugOutput).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(caught, STDERR_FILENO);
        const bool opened = initLogger(ModeBasic, LogToFile, LogInfo, path) == 0 && logFilePath() == expected;
        LOG_INFO << "written" << run;
        closeLogger();
        initLogger(ModeBasic, LogOff, LogInfo, QString());
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        ::close(caught);
        return opened ? 0 : 1;
    });
}

mode_t modeOf(const QString& path)
{
    struct stat info{};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

// The bytes of a regular file, read without following a link; empty for anything else (a pipe would
// hold the read).
QByteArray regularContent(const QString& path)
{
    return S_ISREG(modeOf(path)) ? TempDir::readFile(path) : QByteArray();
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

// The log may lie in a folder other users can write to. What another user could have put at its
// name or can change is left as it is, never takes the log elsewhere and never stops the start: the
// log goes to the user's own file beside it, which says so first, as does the debug output; a later
// start finds that file again. Every shape of the user's own log is written where it is, each start
// into the same file, leaving no other. (Another user's files and links take root to make, as the
// suite has in CI: the log then runs as an unprivileged user; without root those rows are left out.)
TEST_F(LoggerTest, OnlyWhatAnotherUserCouldHavePutOrCanChangeIsLeftAndTheLogGoesBesideIt)
{
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    // The user's own folders, one others may read and one they may not, and a shared sticky folder
    // that anyone may write, as /tmp is.
    const auto folder = [this](const char* name, mode_t mode) {
        const QString made = m_dir.filePath(QLatin1String(name));
        const bool ok = QDir().mkpath(made) && ::chmod(QFile::encodeName(made).constData(), mode) == 0 &&
                        (mode & S_ISVTX ? true : Unprivileged::own(QFile::encodeName(made).constData()));
        EXPECT_TRUE(ok) << name;
        return made;
    };
    const QString own = folder("own", 0755);
    const QString closed = folder("closed", 0700);
    const QString shared = folder("shared", 01777);
    const QString kept = folder("kept", 0755);
    // A file made as the test runs, then the user's own unless `foreign` (the test's, root's).
    const auto plantFile = [](const QString& path, mode_t mode, bool foreign = false) {
        QFile file(path);
        const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write("planted\n") == 8;
        file.close();
        return written && ::chmod(QFile::encodeName(path).constData(), mode) == 0 &&
               (foreign || Unprivileged::own(QFile::encodeName(path).constData()));
    };
    const auto plantLink = [](const QString& target, const QString& path, bool foreign = false) {
        return QFile::link(target, path) && (foreign || Unprivileged::own(QFile::encodeName(path).constData()));
    };
    const auto plantName = [](const QString& existing, const QString& path) {
        return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(path).constData()) == 0;
    };

    struct Case
    {
        const char* name;
        QString path;
        std::function<bool()> plant;
        // Empty when the log is the user's own; else why it is left.
        QString reason;
        // For the user's own log: the file that takes its lines (a link's target, a second name).
        QString written;
        bool needsRoot = false;
    };
    const QString victim = kept + "/victim.txt";
    const QString foreignFile = kept + "/foreign.txt";
    const QString target = kept + "/target.log";
    const QString secondName = kept + "/second.log";
    const QString later = kept + "/later.log";
    const auto log = [](const QString& folder) { return folder + "/keystead.log"; };
    const QString anyone = QStringLiteral("writable by anyone in a folder anyone may write");
    const Case cases[] = {
        // The user's own.
        {"a log made under a umask of 002", log(own), [&] { return plantFile(log(own), 0664); }, {}, log(own)},
        {"a log every user may write in the user's own folder (a share's rights)", log(own),
         [&] { return plantFile(log(own), 0777); }, {}, log(own)},
        {"the same in the user's closed folder", log(closed), [&] { return plantFile(log(closed), 0777); }, {},
         log(closed)},
        {"a log only the user may write in a shared folder", log(shared), [&] { return plantFile(log(shared), 0600); },
         {}, log(shared)},
        {"a log the group may write in a shared folder", log(shared), [&] { return plantFile(log(shared), 0664); },
         {}, log(shared)},
        {"a second name the user made", log(own),
         [&] { return plantFile(secondName, 0600) && plantName(secondName, log(own)); }, {}, secondName},
        {"the user's own link to a file of the user's", log(shared),
         [&] { return plantFile(target, 0644) && plantLink(target, log(shared)); }, {}, target},
        {"the user's own link to a file yet to be made", log(own), [&] { return plantLink(later, log(own)); }, {},
         later},
        // Left as it is.
        {"a pipe", log(own), [&] { return ::mkfifo(QFile::encodeName(log(own)).constData(), 0666) == 0; },
         "no regular file", {}},
        {"a folder", log(own), [&] { return QDir().mkdir(log(own)); }, "no regular file", {}},
        {"a file anyone may write in a shared folder", log(shared), [&] { return plantFile(log(shared), 0666); },
         anyone, {}},
        {"another name, in a shared folder, of a file of the user's that anyone may write", log(shared),
         [&] { return plantFile(victim, 0666) && plantName(victim, log(shared)); }, anyone, {}},
        {"another user's file", log(shared), [&] { return plantFile(log(shared), 0666, true); },
         QStringLiteral("owned by user %1").arg(::geteuid()), {}, true},
        {"another user's link to a file of the user's", log(shared),
         [&] { return plantFile(victim, 0644) && plantLink(victim, log(shared), true); }, "a link of another user",
         {}, true},
        {"another user's link in the user's own folder", log(own),
         [&] { return plantFile(victim, 0600) && plantLink(victim, log(own), true); }, "a link of another user", {},
         true},
        {"the user's own link to another user's file", log(own),
         [&] { return plantFile(foreignFile, 0666, true) && plantLink(foreignFile, log(own)); },
         QStringLiteral("owned by user %1").arg(::geteuid()), {}, true},
    };
    int runRows = 0;
    for (const Case& c : cases) {
        if (c.needsRoot && !root) {
            continue;
        }
        ++runRows;
        SCOPED_TRACE(c.name);
        const QString where = QFileInfo(c.path).path();
        const QString mine = where + QStringLiteral("/keystead-user%1.log").arg(Unprivileged::user());
        const QString debugOutput = kept + "/debug-output.txt";
        ASSERT_TRUE(c.plant());
        const QByteArray before = regularContent(c.written.isEmpty() ? c.path : c.written);
        const QStringList entries = entriesOf(where);
        for (int run = 1; run <= 2; ++run) {
            EXPECT_EQ(startLogAs(c.path, c.reason.isEmpty() ? c.path : mine, debugOutput, run), 0);
            const QString notice = QStringLiteral("The log file %1 is not the user's own (%2): it is left as "
                                                  "it is, and the log is written to %3.")
                                       .arg(c.path, c.reason, mine);
            const QByteArray debug = TempDir::readFile(debugOutput);
            if (c.reason.isEmpty()) {
                EXPECT_FALSE(debug.contains("is not the user's own")) << debug.toStdString();
                const QStringList lines = fileLines(c.written);
                ASSERT_EQ(lines.size(), before.count('\n') + run);
                EXPECT_EQ(textOfLine(lines.last(), " INFO"), QStringLiteral("written %1 ").arg(run));
                continue;
            }
            EXPECT_TRUE(debug.contains(notice.toUtf8())) << debug.toStdString();
            const QStringList lines = fileLines(mine);
            ASSERT_EQ(lines.size(), 2 * run);
            EXPECT_EQ(textOfLine(lines[2 * run - 2], " WARN"), notice);
            EXPECT_EQ(textOfLine(lines[2 * run - 1], " INFO"), QStringLiteral("written %1 ").arg(run));
        }
        if (c.reason.isEmpty()) {
            // Each start wrote into the same file and left nothing beside it.
            EXPECT_EQ(entriesOf(where), entries);
            EXPECT_FALSE(QFileInfo::exists(mine));
            if (c.written == later) {
                EXPECT_EQ(modeOf(later) & 07777, 0600u);
            }
        } else {
            EXPECT_EQ(modeOf(mine) & 07777, 0600u);
            EXPECT_EQ(regularContent(c.path), before);
        }
        for (const QString& untouched : {victim, foreignFile}) {
            EXPECT_EQ(regularContent(untouched), QFileInfo::exists(untouched) ? QByteArray("planted\n") : QByteArray());
        }
        for (const QString& made : {c.path, mine, victim, foreignFile, target, secondName, later}) {
            QFile::remove(made);
            QDir().rmdir(made);
        }
    }
    EXPECT_EQ(runRows, root ? 16 : 12);
}

// Another user's file at the log's name is neither written nor, however large, a reason to refuse
// the start; nor is another user's file at the name beside it, the log then taking a new name of
// its own. (Making a file of another user takes root, as the suite has in CI.)
TEST_F(LoggerTest, AnotherUsersLogIsNeverWrittenWhateverItsSize)
{
    constexpr uid_t another = 65534;
    if (::geteuid() == another) {
        GTEST_SKIP() << "the test runs as the user it would give the file to";
    }
    const QByteArray name = QFile::encodeName(m_path);
    m_dir.writeFile("keystead.log", "planted\n");
    if (::chown(name.constData(), another, another) != 0) {
        GTEST_SKIP() << "a file cannot be given to another user here (" << std::strerror(errno)
                     << "): run the suite as root, as CI does";
    }
    ASSERT_EQ(::chmod(name.constData(), 0644), 0);
    const QString mine = m_dir.filePath(QStringLiteral("keystead-user%1.log").arg(::geteuid()));
    const QString reason = QStringLiteral("owned by user %1").arg(another);

    // A few bytes, then more than a log may have.
    for (const qint64 size : {qint64(8), MaxLogFileSize + 1}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(::truncate(name.constData(), size), 0); // sparse: no real disk space is used
        ASSERT_EQ(initLogger(ModeBasic, LogToFile, LogInfo, m_path), 0u);
        EXPECT_EQ(logFilePath(), mine);
        LOG_INFO << "written";
        closeLogger();
        EXPECT_EQ(QFileInfo(m_path).size(), size);
        const QByteArray text = TempDir::readFile(mine);
        EXPECT_TRUE(text.contains(reason.toLatin1())) << text.toStdString();
        EXPECT_EQ(textOfLine(fileLines(mine).last(), " INFO"), "written ");
    }
    EXPECT_EQ(TempDir::readFile(m_path).left(8), "planted\n");

    // The name beside it taken by another user too: a new file of the user's own.
    ASSERT_TRUE(QFile::remove(mine));
    m_dir.writeFile(QFileInfo(mine).fileName(), "planted too\n");
    ASSERT_EQ(::chown(QFile::encodeName(mine).constData(), another, another), 0);
    ASSERT_EQ(initLogger(ModeBasic, LogToFile, LogInfo, m_path), 0u);
    const QString made = logFilePath();
    LOG_INFO << "written";
    closeLogger();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^keystead-[A-Za-z0-9]{6}\\.log$"))
                    .match(QFileInfo(made).fileName())
                    .hasMatch())
        << made.toStdString();
    EXPECT_EQ(QFileInfo(made).dir(), QFileInfo(m_path).dir());
    EXPECT_EQ(TempDir::readFile(mine), "planted too\n");
    const QStringList lines = fileLines(made);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(textOfLine(lines[0], " WARN"),
              QStringLiteral("The log file %1 is not the user's own (%2): it is left as it is, and the log "
                             "is written to %3.")
                  .arg(m_path, reason, made));
    EXPECT_EQ(textOfLine(lines[1], " INFO"), "written ");
    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// The user's own log beside one that is not is held to the same limit as any own log: above it
// the start is refused, naming that file.
TEST_F(LoggerTest, TheUsersOwnLogBesideIsRefusedAboveTheLimit)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(m_path).constData(), 0666), 0);
    const QString mine = m_dir.filePath(QStringLiteral("keystead-user%1.log").arg(::geteuid()));
    {
        QFile file(mine);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        ASSERT_TRUE(file.resize(MaxLogFileSize + 1)); // sparse: no real disk space is used
    }
    EXPECT_EQ(initLogger(ModeBasic, LogToFile, LogInfo, m_path), static_cast<std::uint32_t>(LogFileTooBig));
    EXPECT_EQ(logFilePath(), mine);
    LOG_FATAL << "not written";
    closeLogger();
    EXPECT_EQ(QFileInfo(mine).size(), MaxLogFileSize + 1);
}

TEST_F(LoggerTest, ANewFileIsTheUsersAloneWhateverTheUmask)
{
    for (const mode_t mask : {mode_t(0), mode_t(0022), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        QFile::remove(m_path);
        const mode_t previous = ::umask(mask);
        const std::uint32_t result = initLogger(ModeBasic, LogToFile, LogInfo, m_path);
        ::umask(previous);
        ASSERT_EQ(result, 0u);
        LOG_INFO << "written";
        closeLogger();
        struct stat info{};
        ASSERT_EQ(::stat(QFile::encodeName(m_path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(textOfLine(fileLines(m_path).value(0), " INFO"), "written ");
    }
}

TEST_F(LoggerTest, FileGetsLatin1WithQuestionMarksDebuggerGetsTheWholeText)
{
    const QString text = QStringLiteral("caf\u00e9 \u0628");
    openLog(LogInfo);
    LOG_INFO << text;
    closeLogger();
    const QByteArray bytes = TempDir::readFile(m_path);
    EXPECT_TRUE(bytes.endsWith(QByteArray("] \"caf\xe9 ?\" \n"))) << bytes.toHex().toStdString();

    ASSERT_EQ(initLogger(ModeBasic, LogToDebugger, LogInfo, QString()), 0u);
    ::testing::internal::CaptureStderr();
    LOG_INFO << text;
    const std::string debuggerOutput = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(debuggerOutput.find("] \"caf\xc3\xa9 \xd8\xa8\" \n"), std::string::npos) << debuggerOutput;
}

TEST_F(LoggerTest, LinesOfManyThreadsNeverInterleave)
{
    constexpr int threadCount = 8;
    constexpr int linesPerThread = 2000;
    openLog(LogInfo);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < linesPerThread; ++i) {
                LOG_INFO << "thread" << t << "line" << i << QStringLiteral("padding").repeated(4);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    closeLogger();

    const QStringList lines = fileLines(m_path);
    ASSERT_EQ(lines.size(), threadCount * linesPerThread);
    const QRegularExpression form(
        QStringLiteral(R"(^\[ INFO\] \[ %1 \] thread (\d) line (\d+) "(?:padding){4}" $)").arg(TimePattern));
    QSet<QString> seen;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = form.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        seen.insert(match.captured(1) + '/' + match.captured(2));
    }
    EXPECT_EQ(seen.size(), threadCount * linesPerThread);
}

TEST_F(LoggerTest, ClosingAFileLogTurnsItOffAndKeepsTheFile)
{
    openLog(LogInfo);
    LOG_INFO << "kept";
    closeLogger();
    EXPECT_FALSE(loggingOn());
    LOG_FATAL << "after close";
    const QStringList lines = fileLines(m_path);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(textOfLine(lines[0], " INFO"), "kept ");
}

TEST_F(LoggerTest, ClosingADebuggerLogLeavesItOn)
{
    ASSERT_EQ(initLogger(ModeBasic, LogToDebugger, LogInfo, QString()), 0u);
    closeLogger();
    EXPECT_TRUE(loggingOn());
    ::testing::internal::CaptureStderr();
    LOG_WARN << "still on";
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("[ WARN] [ "), std::string::npos) << output;
    EXPECT_NE(output.find("] still on \n"), std::string::npos) << output;
}

TEST(ResultCodeTest, HexCodeIsLowerCaseWithoutPadding)
{
    EXPECT_EQ(hexCode(FileAccess), "80001004");
    EXPECT_EQ(hexCode(MissingConfigurationFile), "8000100b");
    EXPECT_EQ(hexCode(0x31), "31");
    EXPECT_EQ(hexCode(0), "0");
}
