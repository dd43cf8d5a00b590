// The initialise and wipe wizard over the token module stand-in, with the real worker on its own
// thread; what reached the token is checked with pkcs11-tool.
#include "ui/token/QInitTokenDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "foundation/Configuration.h"
#include "foundation/Folders.h"
#include "foundation/Logger.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/Pkcs11Tool.h"
#include "tests/support/StandInControl.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstallation.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/token/TokenDialogFixture.h"
#include "token/FeaturesThread.h"
#include "token/PKCS11Features.h"
#include "token/QJavaCardManager.h"
#include "token/QPKCSManager.h"
#include "token/SlotEventStatus.h"
#include "ui/framework/QKSUBalloonTip.h"
#include "vendorabi/VendorP11.h"

using KeysteadTest::ModalDriver;
using KeysteadTest::Pkcs11Tool;
using KeysteadTest::TempDir;
using KeysteadTest::TestInstallation;
using KeysteadTest::waitUntil;

namespace {

const QString SoPin = QString::fromLatin1(SoftHsmFixture::soPin());
const QString UserPin = QString::fromLatin1(SoftHsmFixture::userPin());
// Long enough for a token initialisation on a loaded machine.
constexpr int RunTimeoutMs = 60000;

QLineEdit* edit(QDialog& dialog, const char* name)
{
    return dialog.findChild<QLineEdit*>(name);
}

QPushButton* button(QDialog& dialog, const char* name)
{
    return dialog.findChild<QPushButton*>(name);
}

int page(QDialog& dialog)
{
    return dialog.findChild<QStackedWidget*>("stackedWidget")->currentIndex();
}

// The whole text as one key stroke into the emptied field, as an input method would type it.
void type(QLineEdit* field, const QString& text)
{
    if (text.isEmpty()) {
        // Emptied by a key, so that the edit is seen.
        field->setText(QStringLiteral("x"));
        field->end(false);
        QTest::keyClick(field, Qt::Key_Backspace);
        return;
    }
    field->clear();
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, text, Qt::NoModifier);
}

// The value of the first "label:" line of pkcs11-tool's object listing.
QString firstLabel(const QString& listing)
{
    for (const QString& line : listing.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("label:"))) {
            return trimmed.mid(6).trimmed();
        }
    }
    return {};
}

// The balloon's text, or empty while it is hidden.
QString balloon(QDialog& dialog)
{
    QKSUBalloonTip* tip = KeysteadTest::balloonOf(dialog);
    return tip == nullptr || tip->isHidden() ? QString() : tip->text();
}

bool correct(QDialog& dialog, const char* statusLabel)
{
    return KeysteadTest::showsThemePicture(dialog, statusLabel, "icons/icon_correct.png");
}

QString demoFile(const char* name)
{
    return QFileInfo(qEnvironmentVariable("SIMP11_CONFIG")).dir().filePath(QString::fromLatin1(name));
}

QByteArray opensslDer(const QString& pemPath)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {"x509", "-in", pemPath, "-outform", "DER"});
    openssl.waitForFinished(30000);
    return openssl.readAllStandardOutput();
}

class InitTokenDialogTest : public KeysteadTest::TokenDialogFixture
{
protected:
    void SetUp() override
    {
        TokenDialogFixture::SetUp();
        m_thread = std::make_unique<FeaturesThread>(std::make_unique<PKCS11Features>(&m_manager, &m_javaCard));
        m_parent.resize(560, 620);
    }

    void TearDown() override
    {
        releaseModule();
        TokenDialogFixture::TearDown();
    }

    // As the program ends: the worker's thread first, then the module.
    void releaseModule()
    {
        if (m_thread) {
            m_thread->stop();
        }
        if (m_manager.isBound()) {
            m_manager.finalize();
        }
    }

    Features* worker() const { return m_thread->worker(); }

    // The caller's part, then the wizard, shown once the worker has sent the token's values.
    std::unique_ptr<QInitTokenDialog> openWizard(CK_SLOT_ID slot, int kind, bool pukOnly = false)
    {
        worker()->setSlotID(slot);
        worker()->setType(kind);
        QSignalSpy answered(worker(), &Features::tokenModel);
        auto dialog = std::make_unique<QInitTokenDialog>(kind, worker(), pukOnly, &m_parent);
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        EXPECT_TRUE(waitUntil([&] { return answered.count() > 0; }));
        // The worker's values are queued to the dialog before its last signal.
        QCoreApplication::processEvents();
        return dialog;
    }

    // Label, PUK (twice unless wiping) and PIN (twice), moving on with Next.
    void fillIn(QDialog& dialog, const QString& label, const QString& puk, const QString& pin)
    {
        if (page(dialog) == 0) {
            type(edit(dialog, "labelEdit"), label);
            ASSERT_TRUE(button(dialog, "nextButton")->isEnabled()) << balloon(dialog).toStdString();
            button(dialog, "nextButton")->click();
        }
        ASSERT_EQ(page(dialog), 1);
        type(edit(dialog, "PUKEdit"), puk);
        if (edit(dialog, "confirmPUKEdit")->isVisible()) {
            type(edit(dialog, "confirmPUKEdit"), puk);
        }
        type(edit(dialog, "newPINEdit"), pin);
        type(edit(dialog, "confirmNewPINEdit"), pin);
    }

    // OK, then the wizard's result once the worker's run has ended.
    int runToEnd(QDialog& dialog)
    {
        QSignalSpy finished(&dialog, &QDialog::finished);
        EXPECT_TRUE(button(dialog, "okButton")->isEnabled());
        button(dialog, "okButton")->click();
        if (!waitUntil([&] { return finished.count() > 0; }, RunTimeoutMs)) {
            ADD_FAILURE() << "the wizard did not end";
            return -1;
        }
        return finished.at(0).at(0).toInt();
    }

    QString tokenLabel(CK_SLOT_ID slot)
    {
        CK_TOKEN_INFO info = {};
        EXPECT_EQ(m_manager.getTokenInfo(slot, &info), 0u);
        return QString::fromUtf8(reinterpret_cast<const char*>(info.label), sizeof info.label).trimmed();
    }

    std::unique_ptr<FeaturesThread> m_thread;
};

} // namespace

// A blank token gets its label, PUK and PIN, and the certificates of the chosen folder that the
// list still shows: each certificate once, files that hold none left out.
TEST_F(InitTokenDialogTest, InitialisesABlankTokenWithTheChosenCaCertificates)
{
    TempDir folder;
    const QByteArray caDer = opensslDer(demoFile("demo-ca.pem"));
    ASSERT_FALSE(caDer.isEmpty());
    folder.writeFile("ca.cer", TempDir::readFile(demoFile("demo-ca.pem")));
    folder.writeFile("ca.der", caDer);
    folder.writeFile("junk.crt", "no certificate in here");
    folder.writeFile("notes.txt", TempDir::readFile(demoFile("demo-user.pem")));
    folder.writeFile("user.crt", TempDir::readFile(demoFile("demo-user.pem")));

    auto dialog = openWizard(1, QInitTokenDialog::Initialize);
    EXPECT_EQ(dialog->findChild<QLabel*>("titleLabel")->text(), "Initialize Token");
    EXPECT_FALSE(dialog->findChild<QComboBox*>("profilesComboBox")->isEnabled());
    EXPECT_FALSE(button(*dialog, "nextButton")->isEnabled());
    EXPECT_FALSE(button(*dialog, "previousButton")->isEnabled());
    const QString label = QString::fromUtf8("Nova Ficha Jos\xC3\xA9");
    fillIn(*dialog, label, "87654321", "2468");
    ASSERT_TRUE(button(*dialog, "okButton")->isEnabled());
    button(*dialog, "nextButton")->click();
    ASSERT_EQ(page(*dialog), 2);
    EXPECT_FALSE(button(*dialog, "nextButton")->isEnabled());

    {
        ModalDriver driver;
        driver.answerWith(ModalDriver::chooseFile(QFileInfo(folder.path()).absolutePath(), folder.path()));
        button(*dialog, "fileButton")->click();
        ASSERT_EQ(driver.captured().size(), 1);
        EXPECT_EQ(driver.captured().first().title, "Select CA Certificates Folder (*.p7b, *.der, *.cer, *.crt)");
    }
    auto* files = dialog->findChild<QListWidget*>("filesListWidget");
    QStringList listed;
    for (int row = 0; row < files->count(); ++row) {
        listed << files->item(row)->text();
    }
    EXPECT_EQ(listed, (QStringList{"ca.cer", "user.crt"}));
    EXPECT_EQ(edit(*dialog, "fileEdit")->text(), folder.path());
    EXPECT_EQ(lastUsedFolder, folder.path());

    // Typing into the folder field changes nothing; Del takes the selected file off the list.
    QTest::keyClicks(edit(*dialog, "fileEdit"), "x");
    EXPECT_EQ(edit(*dialog, "fileEdit")->text(), folder.path());
    files->setFocus();
    files->setCurrentRow(1);
    QTest::keyClick(files, Qt::Key_Delete);
    ASSERT_EQ(files->count(), 1);
    EXPECT_EQ(files->item(0)->text(), "ca.cer");

    EXPECT_EQ(runToEnd(*dialog), 1);
    EXPECT_EQ(tokenLabel(1), label);
    EXPECT_TRUE(edit(*dialog, "PUKEdit")->text().isEmpty());
    EXPECT_FALSE(logText().contains("87654321")) << "the PUK reached the log";

    const QString why = Pkcs11Tool::unavailable();
    if (!why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    releaseModule();
    bool ok = false;
    const QString slotList = Pkcs11Tool::run({"--list-slots"}, &ok);
    ASSERT_TRUE(ok) << slotList.toStdString();
    EXPECT_TRUE(slotList.contains(QStringLiteral("token label        : ") + label)) << slotList.toStdString();
    const QString objects =
        Pkcs11Tool::run({"--slot", "1", "--login", "--pin", "2468", "--list-objects", "--type", "cert"}, &ok);
    ASSERT_TRUE(ok) << objects.toStdString();
    EXPECT_EQ(objects.count("Certificate Object"), 1) << objects.toStdString();
    EXPECT_TRUE(objects.contains("keystead Demo CA")) << objects.toStdString();
    TempDir read;
    const QString stored = Pkcs11Tool::run({"--slot", "1", "--read-object", "--type", "cert", "--label",
                                            firstLabel(objects), "--output-file", read.filePath("stored.der")},
                                           &ok);
    EXPECT_TRUE(ok) << stored.toStdString();
    EXPECT_EQ(TempDir::readFile(read.filePath("stored.der")), caDer);

    // The PUK is the security officer's PIN: it sets a new user PIN, a wrong one does not.
    Pkcs11Tool::run({"--slot", "1", "--login", "--login-type", "so", "--so-pin", "11112222", "--init-pin",
                     "--new-pin", "9999"},
                    &ok);
    EXPECT_FALSE(ok);
    const QString so = Pkcs11Tool::run(
        {"--slot", "1", "--login", "--login-type", "so", "--so-pin", "87654321", "--init-pin", "--new-pin", "1357"},
        &ok);
    EXPECT_TRUE(ok) << so.toStdString();
    Pkcs11Tool::run({"--slot", "1", "--login", "--pin", "1357", "--list-objects"}, &ok);
    EXPECT_TRUE(ok);
}

TEST_F(InitTokenDialogTest, WipesAUsedTokenProvenWithItsPuk)
{
    auto dialog = openWizard(0, QInitTokenDialog::Wipe);
    EXPECT_EQ(dialog->findChild<QLabel*>("titleLabel")->text(), "Wipe Token");
    EXPECT_EQ(dialog->findChild<QLabel*>("warningLabel")->text(),
              "Initializing a Token will delete all existing data stored on it. Wiping a Token will delete all "
              "existing data stored on it.");
    // The token's own label is proposed.
    EXPECT_EQ(edit(*dialog, "labelEdit")->text(), "Demo Token");
    EXPECT_TRUE(button(*dialog, "nextButton")->isEnabled());
    button(*dialog, "nextButton")->click();
    EXPECT_FALSE(edit(*dialog, "confirmPUKEdit")->isVisible());
    EXPECT_FALSE(dialog->findChild<QLabel*>("confirmLabel")->isVisible());

    // Return in the PUK field goes on to the PIN.
    edit(*dialog, "PUKEdit")->setFocus();
    type(edit(*dialog, "PUKEdit"), SoPin);
    QTest::keyClick(edit(*dialog, "PUKEdit"), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), edit(*dialog, "newPINEdit"));
    EXPECT_EQ(edit(*dialog, "confirmPUKEdit")->text(), SoPin);

    fillIn(*dialog, {}, SoPin, "654321");
    EXPECT_EQ(runToEnd(*dialog), 1);
    EXPECT_EQ(tokenLabel(0), "Demo Token");

    const QString why = Pkcs11Tool::unavailable();
    if (!why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    releaseModule();
    bool ok = false;
    const QString objects = Pkcs11Tool::run({"--slot", "0", "--login", "--pin", "654321", "--list-objects"}, &ok);
    EXPECT_TRUE(ok) << objects.toStdString();
    EXPECT_FALSE(objects.contains("Demo User")) << objects.toStdString();
    Pkcs11Tool::run({"--slot", "0", "--login", "--pin", UserPin, "--list-objects"}, &ok);
    EXPECT_FALSE(ok) << "the old PIN still logs in";
}

TEST_F(InitTokenDialogTest, AWrongPukLeavesTheTokenAsItWas)
{
    QSignalSpy messages(worker(), &Features::messageDialogQuint32);
    auto dialog = openWizard(0, QInitTokenDialog::Wipe);
    type(edit(*dialog, "labelEdit"), "Wiped");
    button(*dialog, "nextButton")->click();
    fillIn(*dialog, {}, "99999999", "654321");
    // The wizard stays for another PUK (below); the run has ended once the worker said why.
    button(*dialog, "okButton")->click();
    ASSERT_TRUE(waitUntil([&] { return messages.count() > 0; }, RunTimeoutMs));
    // The failure is the main window's to show.
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), "Failed to wipe the token. Puk incorrect (0x%1).");
    EXPECT_EQ(messages.at(0).at(1).toUInt(), static_cast<uint>(CKR_PIN_INCORRECT));
    EXPECT_EQ(tokenLabel(0), "Demo Token");
    CK_SESSION_HANDLE session = 0;
    ASSERT_EQ(m_manager.openSession(0, &session), 0u);
    EXPECT_EQ(m_manager.login(session, CKU_USER, UserPin), 0u);
    QVector<CK_OBJECT_HANDLE> certificates;
    EXPECT_EQ(m_manager.findObjectsByClass(session, CKO_CERTIFICATE, false, &certificates), 0u);
    EXPECT_EQ(certificates.size(), 2);
    m_manager.closeSession(session);
}

// A wipe refused for its PUK keeps the wizard with the label and the CA files chosen; the PUK and
// the new PIN are gone from their fields as soon as the refusal is known, and the user types both
// again; the token's events still end it.
TEST_F(InitTokenDialogTest, AWrongPukIsAskedForAgainWithTheRestKept)
{
    TempDir folder;
    folder.writeFile("ca.cer", TempDir::readFile(demoFile("demo-ca.pem")));
    auto dialog = openWizard(0, QInitTokenDialog::Wipe);
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    type(edit(*dialog, "labelEdit"), "Wiped");
    button(*dialog, "nextButton")->click();
    fillIn(*dialog, {}, "99999999", "654321");
    button(*dialog, "nextButton")->click();
    {
        ModalDriver driver;
        driver.answerWith(ModalDriver::chooseFile(QFileInfo(folder.path()).absolutePath(), folder.path()));
        button(*dialog, "fileButton")->click();
    }
    ASSERT_EQ(dialog->findChild<QListWidget*>("filesListWidget")->count(), 1);
    // The refusal empties the PUK and PIN fields as soon as the worker reports it.
    QSignalSpy refused(worker(), &Features::pukRefused);
    bool emptiedAtTheRefusal = false;
    // Connected after the wizard: its own slot has run when this one runs, before the run's end.
    QObject::connect(worker(), &Features::pukRefused, dialog.get(), [&] {
        emptiedAtTheRefusal = true;
        for (const char* name : {"PUKEdit", "newPINEdit", "confirmNewPINEdit"}) {
            emptiedAtTheRefusal = emptiedAtTheRefusal && edit(*dialog, name)->text().isEmpty();
        }
    });
    button(*dialog, "okButton")->click();
    ASSERT_TRUE(waitUntil([&] { return edit(*dialog, "PUKEdit")->text().isEmpty(); }, RunTimeoutMs));
    // The run's end has reached the wizard too.
    ASSERT_TRUE(KeysteadTest::waitForQueueOf(worker()));
    QCoreApplication::processEvents();
    EXPECT_EQ(refused.count(), 1);
    EXPECT_TRUE(emptiedAtTheRefusal);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(page(*dialog), 1);
    EXPECT_EQ(edit(*dialog, "labelEdit")->text(), "Wiped");
    EXPECT_EQ(edit(*dialog, "newPINEdit")->text(), "");
    EXPECT_EQ(edit(*dialog, "confirmNewPINEdit")->text(), "");
    EXPECT_EQ(dialog->focusWidget(), edit(*dialog, "PUKEdit"));
    EXPECT_FALSE(button(*dialog, "okButton")->isEnabled());
    EXPECT_EQ(tokenLabel(0), "Demo Token");

    // The PUK alone is not enough: the new PIN is asked for again.
    type(edit(*dialog, "PUKEdit"), SoPin);
    EXPECT_FALSE(button(*dialog, "okButton")->isEnabled());
    fillIn(*dialog, {}, SoPin, "654321");
    EXPECT_EQ(runToEnd(*dialog), 1);
    EXPECT_EQ(tokenLabel(0), "Wiped");
    // The CA folder chosen before the refusal is still the run's: its certificate is on the token.
    {
        CK_SESSION_HANDLE session = 0;
        ASSERT_EQ(m_manager.openSession(0, &session), 0u);
        EXPECT_EQ(m_manager.login(session, CKU_USER, "654321"), 0u);
        QVector<CK_OBJECT_HANDLE> certificates;
        EXPECT_EQ(m_manager.findObjectsByClass(session, CKO_CERTIFICATE, false, &certificates), 0u);
        EXPECT_EQ(certificates.size(), 1);
        m_manager.closeSession(session);
    }

    // Refused again, then the token goes: the wizard ends with it.
    auto second = openWizard(0, QInitTokenDialog::Wipe);
    QSignalSpy secondFinished(second.get(), &QDialog::finished);
    button(*second, "nextButton")->click();
    fillIn(*second, {}, "99999999", "2468");
    button(*second, "okButton")->click();
    ASSERT_TRUE(waitUntil([&] { return edit(*second, "PUKEdit")->text().isEmpty(); }, RunTimeoutMs));
    EXPECT_EQ(secondFinished.count(), 0);
    m_manager.notifySlotsChanged(0, SlotTokenRemoved);
    ASSERT_TRUE(waitUntil([&] { return secondFinished.count() > 0; }));
    EXPECT_EQ(secondFinished.at(0).at(0).toInt(), 0);
}

// After each PUK the token refused, the wizard warns as a wizard opened then would: the next try may
// be the last. The try that locks the PUK ends the wizard, and its message says what the lock means.
TEST_F(InitTokenDialogTest, EachRefusedPukBringsTheTokensWarningAndTheLockingOneEndsTheWizard)
{
    KeysteadTest::setCredential(0, vendorp11::CKAID_SO_PIN, 3, 0, 0, 3);
    QSignalSpy messages(worker(), &Features::messageDialogQuint32);
    auto dialog = openWizard(0, QInitTokenDialog::Wipe);
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    auto* warning = dialog->findChild<QLabel*>("warningLabel");
    EXPECT_EQ(warning->text(), "Initializing a Token will delete all existing data stored on it. Wiping a Token will "
                               "delete all existing data stored on it.");
    button(*dialog, "nextButton")->click();
    fillIn(*dialog, {}, "99999999", "654321");

    const QString refused = QStringLiteral("Failed to wipe the token. Puk incorrect (0x%1).");
    const QStringList warnings{
        "The PUK has previously been entered incorrectly.\nWARNING: Repeated login failures may lock the token!",
        "The PUK has previously been entered incorrectly.\nWARNING: You have only 1 attempt left!",
    };
    for (int attempt = 1; attempt <= warnings.size(); ++attempt) {
        SCOPED_TRACE(attempt);
        button(*dialog, "okButton")->click();
        ASSERT_TRUE(waitUntil([&] { return messages.count() == attempt && edit(*dialog, "PUKEdit")->text().isEmpty(); },
                              RunTimeoutMs));
        QCoreApplication::processEvents();
        EXPECT_EQ(messages.constLast().at(0).toString(), refused);
        EXPECT_EQ(finished.count(), 0);
        EXPECT_EQ(warning->text(), warnings.at(attempt - 1));
        EXPECT_TRUE(warning->isVisible());
        fillIn(*dialog, {}, "99999999", "654321");
    }
    EXPECT_EQ(runToEnd(*dialog), 0);
    ASSERT_EQ(messages.count(), 3);
    EXPECT_EQ(messages.constLast().at(0).toString(),
              refused + "\n\nThe PUK is now locked: it can no longer unlock the PIN or wipe the token. If you have "
                        "any questions please, contact your RA.");
    EXPECT_EQ(messages.constLast().at(1).toUInt(), static_cast<uint>(CKR_PIN_INCORRECT));
    EXPECT_EQ(tokenLabel(0), "Demo Token");

    // The locked PUK is said to be so from the start of the next wipe, which the token refuses.
    auto next = openWizard(0, QInitTokenDialog::Wipe);
    button(*next, "nextButton")->click();
    fillIn(*next, {}, SoPin, "654321");
    EXPECT_EQ(runToEnd(*next), 0);
    ASSERT_EQ(messages.count(), 4);
    EXPECT_EQ(messages.constLast().at(0).toString(),
              "Failed to wipe the token. Pin blocked (0x%1).\n\nThe PUK is now locked: it can no longer unlock the "
              "PIN or wipe the token. If you have any questions please, contact your RA.");
}

// Lengths are counted in UTF-8 bytes, as the token gets them; the token's limits come from the
// worker (4 and 15 for a blank token).
TEST_F(InitTokenDialogTest, BadLabelsAndPinsAreRefusedWithTheirBalloons)
{
    // The worker proposes the enrolment's common name for a blank token, here one too long.
    worker()->setCN(QString(33, QLatin1Char('A')));
    auto dialog = openWizard(1, QInitTokenDialog::Initialize);
    EXPECT_EQ(edit(*dialog, "labelEdit")->text(), QString(32, QLatin1Char('A')));
    EXPECT_EQ(balloon(*dialog), "Lable length more than maximum (32 bytes).");
    EXPECT_FALSE(button(*dialog, "nextButton")->isEnabled());

    struct LabelRow
    {
        QString label;
        QString balloon; // empty: accepted
    };
    const QString tooLong = QStringLiteral("Lable length more than maximum (32 bytes).");
    const LabelRow labels[] = {
        {QStringLiteral("   "), QStringLiteral("Empty value, you must provide a label.")},
        {QString(32, QLatin1Char('b')), {}},
        // Sixteen characters of two bytes each fill the field; seventeen do not fit.
        {QString(16, QChar(0x0628)), {}},
        {QString(17, QChar(0x0628)), tooLong},
        {QStringLiteral("Ficha"), {}},
    };
    for (const LabelRow& row : labels) {
        SCOPED_TRACE(row.label.toStdString());
        type(edit(*dialog, "labelEdit"), row.label);
        EXPECT_EQ(balloon(*dialog), row.balloon);
        EXPECT_EQ(button(*dialog, "nextButton")->isEnabled(), row.balloon.isEmpty());
        EXPECT_EQ(correct(*dialog, "labelStatus"), row.balloon.isEmpty());
    }
    button(*dialog, "nextButton")->click();
    ASSERT_EQ(page(*dialog), 1);

    struct PinRow
    {
        QString pin;
        QString balloon;
    };
    const QString tooShort = QStringLiteral("PIN length less than\nminimum (4 bytes).");
    const QString pinTooLong = QStringLiteral("PIN length more than\nmaximum (15 bytes).");
    const PinRow pins[] = {
        {QStringLiteral("123"), tooShort},
        {QStringLiteral("1234"), {}},
        {QString(15, QLatin1Char('7')), {}},
        {QString(16, QLatin1Char('7')), pinTooLong},
        // Eight characters, sixteen bytes.
        {QString(8, QChar(0x00E9)), pinTooLong},
        // Two characters, four bytes.
        {QString(2, QChar(0x00E9)), {}},
    };
    type(edit(*dialog, "PUKEdit"), "87654321");
    type(edit(*dialog, "confirmPUKEdit"), "87654321");
    for (const PinRow& row : pins) {
        SCOPED_TRACE(row.pin.toStdString());
        type(edit(*dialog, "newPINEdit"), row.pin);
        EXPECT_EQ(balloon(*dialog), row.balloon);
        EXPECT_EQ(correct(*dialog, "newPINStatus"), row.balloon.isEmpty());
        type(edit(*dialog, "confirmNewPINEdit"), row.pin);
        EXPECT_EQ(button(*dialog, "okButton")->isEnabled(), row.balloon.isEmpty());
        EXPECT_EQ(button(*dialog, "nextButton")->isEnabled(), row.balloon.isEmpty());
    }

    type(edit(*dialog, "confirmNewPINEdit"), "12345");
    EXPECT_EQ(balloon(*dialog), "PIN not equal to confirmed PIN.");
    EXPECT_FALSE(correct(*dialog, "confirmNewPINStatus"));
    EXPECT_FALSE(button(*dialog, "okButton")->isEnabled());
    type(edit(*dialog, "confirmNewPINEdit"), QString(2, QChar(0x00E9)));
    type(edit(*dialog, "confirmPUKEdit"), "8765432");
    EXPECT_EQ(balloon(*dialog), "PUK not equal to confirmed PUK.");
    EXPECT_FALSE(button(*dialog, "okButton")->isEnabled());
    type(edit(*dialog, "PUKEdit"), "876");
    EXPECT_EQ(balloon(*dialog), "PUK length less than\nminimum (4 bytes).");
    EXPECT_FALSE(correct(*dialog, "PUKStatus"));
    type(edit(*dialog, "PUKEdit"), "8765432");
    EXPECT_TRUE(correct(*dialog, "confirmPUKStatus"));
    EXPECT_TRUE(button(*dialog, "okButton")->isEnabled());

    // Escape does not end the wizard.
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(dialog->isVisible());
    // Back on the label page, Next follows the label alone.
    type(edit(*dialog, "PUKEdit"), "8");
    button(*dialog, "previousButton")->click();
    EXPECT_EQ(page(*dialog), 0);
    EXPECT_TRUE(balloon(*dialog).isEmpty());
    EXPECT_TRUE(button(*dialog, "nextButton")->isEnabled());
}

TEST_F(InitTokenDialogTest, ATokenRemovedMidWizardEndsItAndIsLeftAlone)
{
    auto dialog = openWizard(1, QInitTokenDialog::Initialize);
    fillIn(*dialog, "Ficha", "87654321", "2468");
    QSignalSpy finished(dialog.get(), &QDialog::finished);

    // Another token's event changes nothing here.
    m_manager.notifySlotsChanged(0, SlotTokenPresent);
    // The worker has taken the event, and what it answered has reached the wizard.
    ASSERT_TRUE(KeysteadTest::waitForQueueOf(worker()));
    EXPECT_EQ(finished.count(), 0);

    StandInControl::clearLog();
    ASSERT_EQ(StandInControl::function<int (*)(CK_SLOT_ID)>("simp11_remove_token")(1), 0);
    m_manager.notifySlotsChanged(1, SlotTokenRemoved);
    ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }));
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    EXPECT_EQ(StandInControl::callCount("C_InitToken"), 0);
    // A caller that runs it only now gets 0 at once.
    EXPECT_EQ(dialog->exec(), 0);
    EXPECT_FALSE(dialog->isVisible());

    // Taken out before its event reached the worker: the run fails and says so.
    ASSERT_EQ(StandInControl::function<int (*)(CK_SLOT_ID, const char*)>("simp11_insert_token")(1, "free"), 0);
    QSignalSpy messages(worker(), &Features::messageDialogQuint32);
    auto second = openWizard(1, QInitTokenDialog::Initialize);
    fillIn(*second, "Ficha", "87654321", "2468");
    ASSERT_EQ(StandInControl::function<int (*)(CK_SLOT_ID)>("simp11_remove_token")(1), 0);
    EXPECT_EQ(runToEnd(*second), 0);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.at(0).at(0).toString().startsWith("Failed to initialize the token."));
}

TEST_F(InitTokenDialogTest, CancelEndsAtOnceAndTheWorkerServesTheNextWizard)
{
    auto dialog = openWizard(1, QInitTokenDialog::Initialize);
    fillIn(*dialog, "Ficha", "87654321", "2468");
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    StandInControl::clearLog();
    button(*dialog, "cancelButton")->click();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    EXPECT_TRUE(edit(*dialog, "newPINEdit")->text().isEmpty());
    dialog.reset();

    auto next = openWizard(1, QInitTokenDialog::Initialize);
    fillIn(*next, "Segunda", "87654321", "2468");
    EXPECT_EQ(runToEnd(*next), 1);
    EXPECT_EQ(StandInControl::callCount("C_InitToken"), 1);
    EXPECT_EQ(tokenLabel(1), "Segunda");
}

// For a token that enrolment finds uninitialised: the PUK and PIN page alone, with the proposed
// label beside them, which the user can correct.
TEST_F(InitTokenDialogTest, PukOnlyModeShowsTheProposedLabelWithThePins)
{
    worker()->setCN(QStringLiteral("Ana Lima"));
    auto dialog = openWizard(1, QInitTokenDialog::Initialize, true);
    EXPECT_EQ(page(*dialog), 1);
    for (const char* hidden : {"previousButton", "nextButton"}) {
        EXPECT_FALSE(button(*dialog, hidden)->isVisible()) << hidden;
    }
    EXPECT_FALSE(dialog->findChild<QWidget*>("dialogAlarmFrame")->isVisible());
    EXPECT_FALSE(dialog->findChild<QLabel*>("progressLabel")->isVisible());
    EXPECT_TRUE(edit(*dialog, "labelEdit")->isVisible());
    EXPECT_EQ(edit(*dialog, "labelEdit")->text(), "Ana_Lima");

    fillIn(*dialog, {}, "87654321", "2468");
    EXPECT_TRUE(button(*dialog, "okButton")->isEnabled());
    type(edit(*dialog, "labelEdit"), "");
    EXPECT_EQ(balloon(*dialog), "Empty value, you must provide a label.");
    EXPECT_FALSE(button(*dialog, "okButton")->isEnabled());
    // Sixteen characters of two bytes each fill the token's label field; seventeen do not fit.
    type(edit(*dialog, "labelEdit"), QString(17, QChar(0x0628)));
    EXPECT_EQ(balloon(*dialog), "Lable length more than maximum (32 bytes).");
    EXPECT_FALSE(button(*dialog, "okButton")->isEnabled());
    type(edit(*dialog, "labelEdit"), "Ana");
    // Return in the last field has no page to go to.
    QTest::keyClick(edit(*dialog, "confirmNewPINEdit"), Qt::Key_Return);
    EXPECT_EQ(page(*dialog), 1);
    EXPECT_EQ(runToEnd(*dialog), 1);
    EXPECT_EQ(tokenLabel(1), "Ana");
}
