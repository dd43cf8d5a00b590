/*
 * Exercises QMessageDialog through its public statics and direct construction: the title and
 * buttons of each kind, a box that sizes itself to its text within the covered window, answers,
 * ends caused by slot events, plain-text display, logging within the log's bounds, and saving the
 * text. Most tests queue answers on a ModalDriver, which hands each dialog run through it to the
 * next queued answer, in the order the dialogs open. A chooser opened by the Save button is a
 * nested dialog, so its answer is queued right after the answer that clicks Save. Each answer acts
 * on the dialog it is given and returns that dialog's result.
 */
#include "ui/framework/QMessageDialog.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>
#include <string>

#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TempDir.h"

using KeysteadTest::ModalDriver;
using KeysteadTest::TempDir;

// Stands in for the token manager: the only thing a message box needs of it is this signal.
class SlotSource : public QObject
{
    Q_OBJECT

signals:
    // Any emission ends a box that listens to this source with 0, whatever the slot and status.
    void slotsChanged(CK_ULONG slotID, int status);
};

namespace {

// Visibility is read through isHidden because the dialog in that test is never shown; isVisible
// would be false for every button.
struct Look
{
    QString title;
    QString okText;
    bool cancelShown;
    QString cancelText;
    bool saveShown;
};

// Each of the four named children must exist, since their pointers are used unchecked.
Look lookOf(QDialog& dialog)
{
    auto* cancel = dialog.findChild<QPushButton*>("cancelButton");
    return {dialog.findChild<QLabel*>("titleLabel")->text(),
            dialog.findChild<QPushButton*>("okButton")->text(), !cancel->isHidden(), cancel->text(),
            !dialog.findChild<QPushButton*>("saveButton")->isHidden()};
}

TEST(MessageDialog, EachKindHasItsTitleAndButtons)
{
    struct Row
    {
        int kind;
        Look look;
    };
    // Kind 7 matches no known kind, so the form's own texts stay and both Cancel and Save remain
    // shown.
    const Row rows[] = {
        {0, {"Information", "Close", false, "Cancel", false}},
        {1, {"Question", "Yes", true, "No", false}},
        {2, {"Error", "Close", false, "Cancel", true}},
        // An unknown kind keeps the form's defaults.
        {7, {"Information", "OK", true, "Cancel", true}},
    };
    QWidget parent;
    parent.resize(500, 400);
    for (const Row& row : rows) {
        QMessageDialog dialog("text", row.kind, nullptr, &parent);
        const Look look = lookOf(dialog);
        EXPECT_EQ(look.title, row.look.title) << row.kind;
        EXPECT_EQ(look.okText, row.look.okText) << row.kind;
        EXPECT_EQ(look.cancelShown, row.look.cancelShown) << row.kind;
        // A hidden Cancel's text is not part of what the user sees, so it is compared only when
        // the button is shown.
        if (row.look.cancelShown) {
            EXPECT_EQ(look.cancelText, row.look.cancelText) << row.kind;
        }
        EXPECT_EQ(look.saveShown, row.look.saveShown) << row.kind;
        // The size matches before any show, so the dialog must take its parent's size already at
        // construction.
        EXPECT_EQ(dialog.size(), parent.size());
    }
}

// The box is as tall as its text: a line, a few sentences and thirty lines are shown whole, in a
// box of the size of its content in the middle of the window it covers. A text taller than that
// window scrolls inside a box that stays within the window.
TEST(MessageDialog, TheBoxGrowsToItsTextWithinItsWindow)
{
    QWidget parent;
    parent.setGeometry(100, 80, 800, 600);
    parent.show();
    struct Row
    {
        const char* name;
        QString text;
        bool whole;
    };
    // The whole flag says whether the text must fit without vertical scrolling.
    const Row rows[] = {
        {"one line", QStringLiteral("Login failed. PIN Incorrect (0xa0)."), true},
        {"a renewal's refusal",
         QStringLiteral("Error in personalization. Please, contact your RA to more informations.\nError code "
                        "ERR00031: The renewal term is signed with a certificate that this server did not issue: "
                        "ERR00031\n\nThe password of your request is now the pass phrase you have just chosen."),
         true},
        {"a path without spaces",
         QStringLiteral("Failed to save (0x80001004).\n\n/home/user/") + QString(120, QLatin1Char('x')), true},
        {"thirty lines", QStringLiteral("A line of text\n").repeated(30), true},
        {"taller than the window", QStringLiteral("A line of text\n").repeated(200), false},
    };
    for (const Row& row : rows) {
        for (int kind : {0, 1, 2}) {
            SCOPED_TRACE(std::string(row.name) + ", kind " + std::to_string(kind));
            QMessageDialog dialog(row.text, kind, nullptr, &parent);
            dialog.show();
            const auto* frame = dialog.findChild<QFrame*>("dialogMainFrame");
            const auto* message = dialog.findChild<QTextEdit*>("message");
            EXPECT_EQ(dialog.geometry(), parent.geometry());
            // The width is fixed; only the height follows the content through sizeHint.
            EXPECT_EQ(frame->width(), 340);
            EXPECT_EQ(frame->height(), frame->sizeHint().height());
            EXPECT_TRUE(dialog.rect().contains(frame->geometry()));
            // A tolerance of two pixels allows for halving an odd leftover: with 600 high and a
            // 301-pixel frame, the gap of 299 cannot split evenly.
            EXPECT_LE((frame->geometry().center() - dialog.rect().center()).manhattanLength(), 2);
            const int textHeight = static_cast<int>(message->document()->size().height());
            if (row.whole) {
                EXPECT_LE(textHeight, message->viewport()->height());
                EXPECT_EQ(message->verticalScrollBar()->maximum(), 0);
            } else {
                EXPECT_GT(textHeight, message->viewport()->height());
                EXPECT_GT(message->verticalScrollBar()->maximum(), 0);
                // With a 600-pixel parent, a frame over 450 pixels shows that the box grew as far
                // as the window allows before scrolling.
                EXPECT_GT(frame->height(), parent.height() * 3 / 4);
            }
            // No row scrolls sideways, including the 120-character path without spaces, so such a
            // word is wrapped inside the box.
            EXPECT_EQ(message->horizontalScrollBar()->maximum(), 0);
        }
    }
}

TEST(MessageDialog, QuestionAnswersYesAndNo)
{
    QWidget parent;
    ModalDriver driver;
    // Answers are consumed in order: the first question gets Yes and returns 1, the second gets No
    // and returns 0.
    driver.clickButton("Yes");
    driver.clickButton("No");
    EXPECT_EQ(QMessageDialog::showQuestion("Delete it?", &parent, nullptr), 1);
    EXPECT_EQ(QMessageDialog::showQuestion("Delete it?", &parent, nullptr), 0);
    ASSERT_EQ(driver.captured().size(), 2);
    EXPECT_EQ(driver.captured()[0].className, "QMessageDialog");
}

// Any slot event ends a box with a slot source, whatever the slot, in the real modal loop.
TEST(MessageDialog, SlotEventEndsTheRunningBoxWithZero)
{
    QWidget parent;
    parent.resize(400, 300);
    SlotSource source;
    // Slots 0 and 5 give the same result, showing that the slot ID plays no part.
    for (const CK_ULONG slot : {CK_ULONG(0), CK_ULONG(5)}) {
        // A zero-delay timer fires only once the modal loop inside showQuestion runs, so the
        // signal reaches a running box.
        QTimer::singleShot(0, &source, [&source, slot] { emit source.slotsChanged(slot, 1); });
        EXPECT_EQ(QMessageDialog::showQuestion("Still there?", &parent, &source), 0);
    }
}

TEST(MessageDialog, WithoutSlotSourceEventsLeaveItOpen)
{
    QWidget parent;
    SlotSource source;
    // No source is given, so the emission leaves the default result of 0 untouched.
    QMessageDialog dialog("text", 1, nullptr, &parent);
    emit source.slotsChanged(1, 1);
    EXPECT_EQ(dialog.result(), 0);
    QMessageDialog listening("text", 1, &source, &parent);
    // A non-zero result makes the reset to 0 by the signal observable.
    listening.setResult(7);
    emit source.slotsChanged(1, 1);
    EXPECT_EQ(listening.result(), 0);
}

TEST(MessageDialog, WithoutParentItStillRuns)
{
    ModalDriver driver;
    driver.clickButton("Close");
    QMessageDialog::showInformation("no window yet", nullptr, nullptr);
    ASSERT_EQ(driver.captured().size(), 1);
    EXPECT_FALSE(driver.captured()[0].hasParent);
}

TEST(MessageDialog, TokenTextStaysPlain)
{
    QWidget parent;
    ModalDriver driver;
    QString shown;
    // Reads the text as shown, then accepts so that showError returns.
    driver.answerWith([&shown](QDialog& dialog) {
        shown = dialog.findChild<QTextEdit*>("message")->toPlainText();
        dialog.accept();
        return dialog.result();
    });
    QMessageDialog::showError("<b>Token</b> <img src=x>", &parent, nullptr);
    // Markup appears as literal characters and is not rendered as rich text.
    EXPECT_EQ(shown, "<b>Token</b> <img src=x>");
}

// Every box's text goes to the log, within the log's bounds: one line of bounded length, and nothing
// below a warning once the day's log is nearly full.
TEST(MessageDialog, TheLoggedTextKeepsTheLogsBounds)
{
    TempDir dir;
    const QString path = dir.filePath("keystead.log");
    // Three times the maximum length makes any truncation of the logged line visible.
    const QString longText = "A box " + QString(3 * LogMessage::MaxTextLength, 'L');
    // One run starts with an empty log, the other at the size where the log counts as nearly full.
    for (const qint64 startSize : {qint64(0), QuietLogFileSize}) {
        SCOPED_TRACE(startSize);
        QFile::remove(path);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.resize(startSize)); // sparse: no real disk space is used
        }
        // Logs Info and above to the file; a return of 0 means success.
        ASSERT_EQ(initLogger(ModeBasic, LogToFile, LogInfo, path), 0u);
        ModalDriver driver;
        driver.clickButton("Close");
        QMessageDialog::showError(longText, nullptr, nullptr);
        closeLogger();
        // Turns logging off so that later tests write nothing to a file that the temporary folder
        // removes.
        initLogger(ModeBasic, LogOff, LogInfo, QString());

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Skips the pre-sized part so that only what this run wrote is read.
        ASSERT_TRUE(file.seek(startSize));
        const QByteArray written = file.readAll();
        if (startSize == 0) {
            EXPECT_TRUE(written.contains("A box LLLL"));
            // The bound allows the line's prefix around a text cut to the maximum length.
            EXPECT_LT(written.size(), LogMessage::MaxTextLength + 200);
        } else {
            // Near the limit, the Info-level line for the box is dropped and only a notice is
            // written.
            EXPECT_FALSE(written.contains("A box")) << written.constData();
            EXPECT_TRUE(written.contains("The log file is nearly full")) << written.constData();
        }
    }
}

TEST(MessageDialog, SavedBytesAreUtf16LittleEndianWithCrLf)
{
    // A byte order mark FF FE comes first, then two bytes per character: abc gives 2 + 6 = 8
    // bytes.
    EXPECT_EQ(QMessageDialog::savedBytes("abc"), QByteArray("\xFF\xFE"
                                                            "a\0b\0c\0",
                                                            8));
    // A lone newline becomes CR LF.
    EXPECT_EQ(QMessageDialog::savedBytes("a\nb"), QByteArray("\xFF\xFE"
                                                             "a\0\r\0\n\0b\0",
                                                             10));
    // An existing CR LF is not doubled, so both inputs give the same 10 bytes.
    EXPECT_EQ(QMessageDialog::savedBytes("a\r\nb"), QByteArray("\xFF\xFE"
                                                               "a\0\r\0\n\0b\0",
                                                               10));
    // U+00E9 is one UTF-16 code unit, written low byte first as E9 00.
    EXPECT_EQ(QMessageDialog::savedBytes(QString::fromUtf8("\xC3\xA9")), QByteArray("\xFF\xFE\xE9\x00", 4));
}

// Clicking Save runs the chooser nested inside the click and leaves the box open with result 0; OK
// then closes it.
ModalDriver::Answer clickSave()
{
    return [](QDialog& dialog) {
        dialog.findChild<QPushButton*>("saveButton")->click();
        const int stillOpen = dialog.result();
        EXPECT_EQ(stillOpen, 0);
        dialog.findChild<QPushButton*>("okButton")->click();
        return dialog.result();
    };
}

TEST(MessageDialog, SaveWritesTheTextUnderItsName)
{
    TempDir dir;
    QWidget parent;
    struct Row
    {
        QString chosen;
        QString written;
    };
    // A bare name gets .txt added, while names that already end in a suffix, in any case or order,
    // are kept as chosen.
    const Row rows[] = {{"report", "report.txt"}, {"Report.TXT", "Report.TXT"}, {"a.txt.bak", "a.txt.bak"}};
    for (const Row& row : rows) {
        ModalDriver driver;
        driver.answerWith(clickSave());
        driver.answerWith(ModalDriver::chooseFile(dir.path(), row.chosen));
        QMessageDialog::showError(QString::fromUtf8("line one\nK\xC3\xA4rtchen"), &parent, nullptr);
        EXPECT_EQ(TempDir::readFile(dir.filePath(row.written)),
                  QMessageDialog::savedBytes(QString::fromUtf8("line one\nK\xC3\xA4rtchen")))
            << qPrintable(row.chosen);
    }

    // An independent reading of what was written.
    const QString iconv = QStandardPaths::findExecutable("iconv");
    if (iconv.isEmpty()) {
        GTEST_SKIP() << "iconv is not installed";
    }
    QProcess process;
    // With plain UTF-16 as the source, iconv takes the byte order from the mark.
    process.start(iconv, {"-f", "UTF-16", "-t", "UTF-8", dir.filePath("report.txt")});
    ASSERT_TRUE(process.waitForFinished());
    // The CR LF inserted on saving comes back in the decoded text.
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray("line one\r\nK\xC3\xA4rtchen"));
}

TEST(MessageDialog, CancelledChooserWritesNothing)
{
    TempDir dir;
    QWidget parent;
    ModalDriver driver;
    driver.answerWith(clickSave());
    // The chooser is cancelled, so no file is written and no error box opens: only two dialogs are
    // captured and every queued answer is used.
    driver.dismiss();
    QMessageDialog::showError("text", &parent, nullptr);
    EXPECT_EQ(driver.captured().size(), 2);
    EXPECT_EQ(driver.pendingAnswers(), 0);
}

// A file that cannot be written gets a second box naming the file error and the path; the first
// box stays open with its text.
TEST(MessageDialog, FailedSaveShowsTheFileError)
{
    TempDir dir;
    QWidget parent;
    // The folders do not exist, so opening the file fails.
    const QString target = dir.filePath("missing/folder/report.txt");
    ModalDriver driver;
    QString secondText;
    QString firstTextAfter;
    // Records the box's text after the failed save to show that the box keeps it.
    driver.answerWith([&firstTextAfter](QDialog& dialog) {
        dialog.findChild<QPushButton*>("saveButton")->click();
        EXPECT_EQ(dialog.result(), 0);
        firstTextAfter = dialog.findChild<QTextEdit*>("message")->toPlainText();
        dialog.findChild<QPushButton*>("okButton")->click();
        return dialog.result();
    });
    driver.answerWith(ModalDriver::chooseFile(dir.path(), "missing/folder/report.txt"));
    // Answers the error box that reports the failure.
    driver.answerWith([&secondText](QDialog& dialog) {
        secondText = dialog.findChild<QTextEdit*>("message")->toPlainText();
        EXPECT_EQ(dialog.findChild<QLabel*>("titleLabel")->text(), "Error");
        dialog.accept();
        return dialog.result();
    });
    QMessageDialog::showError("the details", &parent, nullptr);

    EXPECT_EQ(firstTextAfter, "the details");
    // The file and the system's reason for the failure.
    const QString expected =
        QString("Failed to save error. Cannot access file (0x80001004).\n\n%1\nNo such file or directory").arg(target);
    // Carriage returns are removed so the comparison does not depend on the line endings in the
    // box.
    EXPECT_EQ(secondText.remove('\r').toStdString(), expected.toStdString());
    EXPECT_FALSE(QFile::exists(target));
    // The message box, the chooser and the error box make three dialogs.
    EXPECT_EQ(driver.captured().size(), 3);
}

// On a full disk the text is not saved: a file of that name keeps its old content, nothing else is
// left, and the second box says why.
TEST(MessageDialog, ASaveOnAFullDiskKeepsTheOldFileAndSaysWhy)
{
    // A small file system that the test can fill; the test is skipped where none can be made.
    KeysteadTest::SmallFileSystem disk;
    if (!disk.available()) {
        GTEST_SKIP() << KeysteadTest::SmallFileSystem::unavailableReason();
    }
    const QString folder = QString::fromStdString(disk.path());
    const QString target = QString::fromStdString(disk.filePath("report.txt"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the report saved before");
    old.close();
    // Fills the disk after the old file is written, so the old content survives and later writes
    // fail for lack of space.
    ASSERT_TRUE(disk.fill());
    QWidget parent;
    ModalDriver driver;
    QString failure;
    driver.answerWith(clickSave());
    driver.answerWith(ModalDriver::chooseFile(folder, "report.txt"));
    driver.answerWith([&failure](QDialog& dialog) {
        failure = dialog.findChild<QTextEdit*>("message")->toPlainText();
        dialog.accept();
        return dialog.result();
    });
    // Twenty thousand characters need over 40000 bytes, far more than a full disk can take.
    QMessageDialog::showError(QString(20000, QLatin1Char('x')), &parent, nullptr);
    EXPECT_EQ(failure.remove('\r'),
              "Failed to save error. Cannot access file (0x80001004).\n\n" + target + "\nNo space left on device");
    EXPECT_EQ(TempDir::readFile(target), QByteArray("the report saved before"));
    // Hidden files are listed too, so a leftover hidden file from the failed save would show up
    // here.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"filler", "report.txt"}));
}

} // namespace

#include "MessageDialogTest.moc"
