/*
 * Tests press Save on a QViewCertificateDialog while a ModalDriver answers the file chooser and
 * records the message boxes that follow. SetUp points lastUsedFolder at a temporary folder so
 * every written file lands there, and TearDown puts the previous folder back. The tests check that
 * the written file matches the fixture PEM, how the .cer suffix is added, what cancel and a
 * failing write show, and that an existing file is replaced only after the chooser's question.
 */
#include "ui/certificates/QViewCertificateDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "foundation/Folders.h"
#include "tests/support/TempDir.h"
#include "tests/ui/certificates/ViewerTestSupport.h"

using KeysteadTest::ModalDriver;
using KeysteadTest::TempDir;
using namespace viewertest;

namespace {

class SaveCertificateTest : public ViewerTest
{
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        // The base SetUp runs first; the old folder is kept so TearDown can restore it before the
        // base tears down, leaving other tests unaffected.
        m_savedFolder = lastUsedFolder;
        lastUsedFolder = m_dir.path();
    }

    void TearDown() override
    {
        lastUsedFolder = m_savedFolder;
        ViewerTest::TearDown();
    }

    // Presses Save on a viewer of the certificate file; `answer` answers the file chooser and the
    // boxes that follow are recorded.
    QList<Box> save(const QString& certificatePath, const ModalDriver::Answer& answer)
    {
        const QCertificate certificate = loadCertificate(certificatePath);
        QViewCertificateDialog dialog(nullptr, certificate, &m_parent);
        ModalDriver driver;
        driver.answerWith(answer);
        QList<Box> boxes;
        recordBox(driver, &boxes);
        dialog.findChild<QPushButton*>("saveButton")->click();
        // value(0) gives an empty entry when nothing was captured, so a missing chooser fails the
        // check instead of crashing.
        EXPECT_EQ(driver.captured().value(0).className, "QFileDialog");
        return boxes;
    }

    // Types `name` into the chooser and accepts it, as the user's Save does.
    ModalDriver::Answer choose(const QString& name)
    {
        // Besides answering, it stores the chooser's folder, title and filters; these keep the
        // values of the last call for checks made after a loop. A dialog that is not a chooser is
        // reported and rejected.
        return [this, name](QDialog& dialog) {
            auto* chooser = qobject_cast<QFileDialog*>(&dialog);
            if (chooser == nullptr) {
                ADD_FAILURE() << "no file chooser";
                dialog.reject();
                return dialog.result();
            }
            m_chooserFolder = chooser->directory().absolutePath();
            m_chooserTitle = chooser->windowTitle();
            m_chooserFilters = chooser->nameFilters();
            chooser->selectFile(name);
            dialog.accept();
            return dialog.result();
        };
    }

    // Owns the temporary folder that every save writes into.
    TempDir m_dir;
    QString m_savedFolder;
    QString m_chooserFolder;
    QString m_chooserTitle;
    QStringList m_chooserFilters;
};

} // namespace

// The file holds the certificate alone, as PEM, byte for byte what openssl writes for it.
TEST_F(SaveCertificateTest, SavedFileIsThePemOpensslWrites)
{
    for (const char* name : {"rsa-full", "ec-plain", "bmp"}) {
        SCOPED_TRACE(name);
        const QString written = m_dir.filePath(QString::fromLatin1(name) + ".cer");
        const QList<Box> boxes = save(fixture(QString::fromLatin1(name) + ".der"), choose(written));
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes.at(0).kind, "Information");
        EXPECT_EQ(boxes.at(0).text, "Object is saved successfully.");
        // The saved bytes must equal the fixture's PEM copy exactly.
        EXPECT_EQ(TempDir::readFile(written),
                  TempDir::readFile(fixture(QString::fromLatin1(name) + ".x509.pem")));
    }
    EXPECT_EQ(m_chooserTitle, "Save Certificate");
    EXPECT_EQ(m_chooserFilters, QStringList{"Certificate File (*.cer)"});
    // Compared through absolutePath because the chooser reports its folder that way.
    EXPECT_EQ(m_chooserFolder, QDir(m_dir.path()).absolutePath());
    EXPECT_EQ(lastUsedFolder, m_dir.path());
}

TEST_F(SaveCertificateTest, NameGetsCerUnlessItHoldsItAlready)
{
    // A name that already holds ".cer" in any case keeps its name; "my.CERT" holds ".CER".
    // Otherwise ".cer" is appended, so "notes.txt" becomes "notes.txt.cer".
    const struct
    {
        const char* typed;
        const char* written;
    } rows[] = {
        {"mycert", "mycert.cer"},
        {"my.CERT", "my.CERT"},
        {"Chain.Cer", "Chain.Cer"},
        {"notes.txt", "notes.txt.cer"},
    };
    const QByteArray pem = TempDir::readFile(fixture("rsa-full.x509.pem"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        save(fixture("rsa-full.der"), choose(m_dir.filePath(QString::fromLatin1(row.typed))));
        EXPECT_EQ(TempDir::readFile(m_dir.filePath(QString::fromLatin1(row.written))), pem);
    }
    // Four cases leave four distinct files, so none overwrote another.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 4);
}

TEST_F(SaveCertificateTest, CancelWritesNothingAndFailureIsShown)
{
    const QList<Box> cancelled = save(fixture("rsa-full.der"), [](QDialog& dialog) {
        dialog.reject();
        return dialog.result();
    });
    EXPECT_TRUE(cancelled.isEmpty());
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());

    // The subfolder does not exist, so the write fails and an error box shows the path and the
    // system's reason.
    const QList<Box> failed =
        save(fixture("rsa-full.der"), choose(m_dir.filePath("missing/folder/cert.cer")));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).kind, "Error");
    // Carriage returns are dropped so the check does not depend on line-ending style.
    EXPECT_EQ(QString(failed.at(0).text).remove(QLatin1Char('\r')),
              "Failed to save (0x80001004).\n\n" + m_dir.filePath("missing/folder/cert.cer") + "\nNo such file or directory");
}

// A bare name becomes "name.cer" before the chooser accepts it, so an existing "name.cer" is not
// replaced without the chooser's question.
TEST_F(SaveCertificateTest, ExistingCerFileIsReplacedOnlyAfterTheQuestion)
{
    const QString existing = m_dir.writeFile("mycert.cer", "keep me");
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "keep");
        QString question;
        save(fixture("rsa-full.der"), [&](QDialog& dialog) {
            // The chooser asks in a box of its own, inside accept().
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (box == nullptr) {
                    return;
                }
                question = box->text();
                box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
            });
            auto* chooser = qobject_cast<QFileDialog*>(&dialog);
            chooser->selectFile(m_dir.filePath("mycert"));
            dialog.accept();
            // After No, accept() leaves the chooser open, so it is rejected to end the modal loop.
            if (dialog.result() != QDialog::Accepted) {
                dialog.reject();
            }
            return dialog.result();
        });
        EXPECT_TRUE(question.contains("already exists")) << qPrintable(question);
        // The old contents survive only when the answer was No.
        EXPECT_EQ(TempDir::readFile(existing) == "keep me", !replace);
    }
}
