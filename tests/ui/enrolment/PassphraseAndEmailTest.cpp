#include "ui/enrolment/QDefineEmail.h"
#include "ui/enrolment/QDefinePassphrase.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/support/WaitUntil.h"
#include "tests/ui/token/TokenDialogFixture.h"

using KeysteadTest::balloonOf;
using KeysteadTest::okEnabled;
using KeysteadTest::showsThemePicture;

namespace {

const QString LengthMessage = QStringLiteral("Passphrase must have length between\n6 and 10 characters.");
const QString CharacterMessage = QStringLiteral("Passphrase must contains only letters and/or numbers.");
const QString MismatchMessage = QStringLiteral("Passphrase not equal to confirmed Passphrase.");
const QString EmailMessage = QStringLiteral("Please confirm if the email is correct.");

QLineEdit* field(QDialog& dialog, const char* name)
{
    return dialog.findChild<QLineEdit*>(QLatin1String(name));
}

void type(QDialog& dialog, const char* name, const QString& text)
{
    KeysteadTest::typeInto(field(dialog, name), text);
}

// The balloon's text, empty while it is hidden.
QString balloonText(QDialog& dialog)
{
    QKSUBalloonTip* balloon = balloonOf(dialog);
    return balloon != nullptr && balloon->isVisible() ? balloon->text() : QString();
}

class RenewalInputTest : public KeysteadTest::TokenDialogFixture
{
};

} // namespace

// Each kind of refused pass phrase shows its message beside the field being typed in, the wrong
// mark, and keeps Confirm disabled; only a valid pass phrase typed twice enables it.
TEST_F(RenewalInputTest, PassphraseRules)
{
    struct Row
    {
        const char* name;
        QString first;
        QString second;
        QString firstMessage;  // beside newPassword after the first field
        QString secondMessage; // beside confirmPassword after the second field
        bool ok;
    };
    const Row rows[] = {
        {"five letters", "abcde", "abcde", LengthMessage, LengthMessage, false},
        {"eleven digits", "12345678901", "12345678901", LengthMessage, LengthMessage, false},
        {"a hyphen", "abcd-efg", "abcd-efg", CharacterMessage, CharacterMessage, false},
        {"a blank", "abcdefg ", "abcdefg ", CharacterMessage, CharacterMessage, false},
        {"an accented letter", QStringLiteral("abcdef\u00e4"), QStringLiteral("abcdef\u00e4"),
         CharacterMessage, CharacterMessage, false},
        {"too short with a hyphen", "ab-c", "ab-c", LengthMessage + "\n" + CharacterMessage,
         LengthMessage + "\n" + CharacterMessage, false},
        {"two valid ones that differ", "Abc12345", "Abc12346", QString(), MismatchMessage, false},
        {"six characters", "Abc123", "Abc123", QString(), QString(), true},
        {"ten characters", "Abc1234567", "Abc1234567", QString(), QString(), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QDefinePassphrase dialog(QStringLiteral("e-CPF A3"), &m_parent);
        dialog.show();
        EXPECT_FALSE(okEnabled(dialog));
        EXPECT_TRUE(showsThemePicture(dialog, "newPasswordStatus", "icons/icon_wrong.png"));

        type(dialog, "newPassword", row.first);
        EXPECT_EQ(balloonText(dialog), row.firstMessage);
        EXPECT_TRUE(showsThemePicture(dialog, "newPasswordStatus",
                                      row.firstMessage.isEmpty() ? "icons/icon_correct.png"
                                                                 : "icons/icon_wrong.png"));
        type(dialog, "confirmPassword", row.second);
        EXPECT_EQ(balloonText(dialog), row.secondMessage);
        EXPECT_TRUE(showsThemePicture(dialog, "confirmPasswordStatus",
                                      row.secondMessage.isEmpty() ? "icons/icon_correct.png"
                                                                  : "icons/icon_wrong.png"));
        EXPECT_EQ(okEnabled(dialog), row.ok);
        EXPECT_EQ(dialog.findChild<QLineEdit*>("productName")->text(), QStringLiteral("e-CPF A3"));
    }
}

// Moving the focus checks the field that gets it again, and the balloon follows; Confirm ends the
// dialog with 1 and the pass phrase, Escape with 0 and empty fields; the pass phrase never reaches
// the log.
TEST_F(RenewalInputTest, PassphraseFocusConfirmAndEscape)
{
    m_parent.show();
    QDefinePassphrase dialog(QString(), &m_parent);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    type(dialog, "newPassword", "Secret42");
    type(dialog, "confirmPassword", "Secret4");
    EXPECT_EQ(balloonText(dialog), MismatchMessage);

    field(dialog, "newPassword")->setFocus();
    ASSERT_TRUE(KeysteadTest::waitUntil([&] { return balloonText(dialog).isEmpty(); }));
    field(dialog, "confirmPassword")->setFocus();
    ASSERT_TRUE(KeysteadTest::waitUntil([&] { return balloonText(dialog) == MismatchMessage; }));

    type(dialog, "confirmPassword", "Secret42");
    ASSERT_TRUE(okEnabled(dialog));
    dialog.findChild<QPushButton*>("okButton")->click();
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_TRUE(dialog.isHidden());
    EXPECT_EQ(dialog.getPassphrase(), QStringLiteral("Secret42"));
    EXPECT_FALSE(logText().contains(QStringLiteral("Secret4")));

    QDefinePassphrase escaped(QString(), &m_parent);
    escaped.show();
    type(escaped, "newPassword", "Secret42");
    QTest::keyClick(&escaped, Qt::Key_Escape);
    EXPECT_EQ(escaped.result(), 0);
    EXPECT_TRUE(escaped.isHidden());
    EXPECT_EQ(field(escaped, "newPassword")->text(), QString());
}

// The new address: empty keeps the current one, a text with fewer than three characters after the
// at sign is refused, no dot is needed, blanks are kept; the status mark appears only once a valid
// address was typed.
TEST_F(RenewalInputTest, AmendmentEmail)
{
    QDefineEmail dialog(QStringLiteral("old@example.org"), QStringLiteral("e-CPF A1"), &m_parent);
    dialog.show();
    QLabel* status = dialog.findChild<QLabel*>("newEmailStatus");
    EXPECT_EQ(field(dialog, "currentEmail")->text(), QStringLiteral("old@example.org"));
    EXPECT_TRUE(field(dialog, "currentEmail")->isReadOnly());
    EXPECT_EQ(field(dialog, "productName")->text(), QStringLiteral("e-CPF A1"));
    EXPECT_TRUE(okEnabled(dialog));
    EXPECT_FALSE(status->isVisible());
    EXPECT_EQ(dialog.getNewEmail(), QString());

    struct Step
    {
        const char* name;
        QString text;
        bool ok;
        QString balloon;
        bool statusVisible;
        const char* icon; // null: not checked
    };
    const Step steps[] = {
        {"too short after the at sign, never valid before", "a@bc", false, EmailMessage, false, nullptr},
        {"three after the at sign, no dot", "a@bcd", true, QString(), true, "icons/icon_correct.png"},
        {"refused after a valid one", "a@bc", false, EmailMessage, true, "icons/icon_wrong.png"},
        {"nothing before the at sign", "@bcde", false, EmailMessage, true, "icons/icon_wrong.png"},
        {"emptied", "", true, QString(), false, nullptr},
        {"blanks around an address", " new@example.org ", true, QString(), true, "icons/icon_correct.png"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        type(dialog, "newEmail", step.text);
        EXPECT_EQ(okEnabled(dialog), step.ok);
        EXPECT_EQ(balloonText(dialog), step.balloon);
        EXPECT_EQ(status->isVisible(), step.statusVisible);
        if (step.icon != nullptr) {
            EXPECT_TRUE(showsThemePicture(dialog, "newEmailStatus", step.icon));
        }
    }
    EXPECT_EQ(dialog.getNewEmail(), QStringLiteral(" new@example.org "));
    dialog.findChild<QPushButton*>("okButton")->click();
    EXPECT_EQ(dialog.result(), 1);

    QDefineEmail escaped(QString(), QString(), &m_parent);
    escaped.show();
    QTest::keyClick(&escaped, Qt::Key_Escape);
    EXPECT_EQ(escaped.result(), 0);
    EXPECT_EQ(escaped.findChildren<QPushButton*>().size(), 1) << "Confirm is the only button";
}

// The order's address and product name are the server's text: shown as what they hold, a direction
// override or a line separator escaped instead of reordering or breaking the field, a direction mark,
// a zero-width non-joiner or a soft hyphen as itself.
TEST_F(RenewalInputTest, TheServersTextsShowAsTheyAre)
{
    // "e-CPF A3" in Persian, its Latin name between left-to-right marks, with a soft hyphen.
    const QString honest = QString::fromUtf8("\xDA\xAF\xD9\x88\xD8\xA7\xD9\x87\xDB\x8C\xE2\x80\x8C"
                                             "\xD9\x86\xD8\xA7\xD9\x85\xD9\x87 \xE2\x80\x8E" "e-CPF A3\xE2\x80\x8E "
                                             "Zertifizierungs\xC2\xADstelle");
    QDefineEmail honestEmail(QString::fromUtf8("m\xE2\x80\x8F@example.org"), honest, &m_parent);
    EXPECT_EQ(field(honestEmail, "currentEmail")->text(), QString::fromUtf8("m\xE2\x80\x8F@example.org"));
    EXPECT_EQ(field(honestEmail, "productName")->text(), honest);
    QDefinePassphrase honestPassphrase(honest, &m_parent);
    EXPECT_EQ(field(honestPassphrase, "productName")->text(), honest);

    const QString address = QString::fromUtf8("gro.elpmaxe@\xE2\x80\xAEmaria");
    const QString product = QString::fromUtf8("e-CPF A3\xE2\x80\xA8" "e-CPF A1");
    QDefineEmail email(address, product, &m_parent);
    EXPECT_EQ(field(email, "currentEmail")->text(), "gro.elpmaxe@\\u202Emaria");
    EXPECT_EQ(field(email, "productName")->text(), "e-CPF A3\\u2028e-CPF A1");
    QDefinePassphrase passphrase(product, &m_parent);
    EXPECT_EQ(field(passphrase, "productName")->text(), "e-CPF A3\\u2028e-CPF A1");
}
