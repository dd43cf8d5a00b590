/*
 * Drives QSelectTokenDialog over the fixture's token module and checks its combo box
 * "tokensComboBox", whose items hold the slot ID under Qt::UserRole and the label as their text.
 * The helpers turn that list into "slot label" strings and read session handles back out of
 * StandInControl's call log. The second constructor argument decides whether uninitialised tokens
 * are listed, and the third decides whether OK logs in. Every test calls ready() on a dialog
 * before it inspects it. Listings are cross-checked with pkcs11-tool when that tool is usable.
 */
#include "ui/token/QSelectTokenDialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <string>

#include "tests/support/ModalDriver.h"
#include "tests/support/Pkcs11Tool.h"
#include "tests/support/StandInControl.h"
#include "tests/ui/token/TokenDialogFixture.h"
#include "token/SlotEventStatus.h"
#include "ui/token/QLoginDialog.h"

using namespace KeysteadTest;

namespace {

// The user PIN that logInWith types into the log-in prompt, and that initTokenWithUserPIN sets
// when a token is re-initialised.
const QString UserPin = QStringLiteral("123456");

// One entry of the list: its text and its slot.
QStringList entries(QSelectTokenDialog& dialog)
{
    auto* list = dialog.findChild<QComboBox*>("tokensComboBox");
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) {
        // The slot comes first, then the text: slot 2 labelled "Spare Token" becomes "2 Spare
        // Token", so the tests can split the slot off at the first space.
        shown << QStringLiteral("%1 %2")
                     .arg(list->itemData(i, Qt::UserRole).toULongLong())
                     .arg(list->itemText(i));
    }
    return shown;
}

int currentIndex(QSelectTokenDialog& dialog)
{
    // Qt gives -1 here when the list is empty.
    return dialog.findChild<QComboBox*>("tokensComboBox")->currentIndex();
}

// The session of the last call of this function in the module's call log; 0 when none.
CK_SESSION_HANDLE lastSessionOf(const std::string& function)
{
    const QString log = QString::fromStdString(StandInControl::callLog());
    // MultilineOption makes ^ match at every line start, so only lines that begin with the
    // function name count. For example, "C_Login session=7" yields 7, while the name appearing
    // later inside another line is ignored.
    const QRegularExpression line(QStringLiteral("^%1 session=(\\d+)").arg(QString::fromStdString(function)),
                                  QRegularExpression::MultilineOption);
    CK_SESSION_HANDLE session = 0;
    // Each match overwrites the one before, so the last call in the log wins.
    for (auto match = line.globalMatch(log); match.hasNext();) {
        session = match.next().captured(1).toULong();
    }
    return session;
}

using SelectTokenSessionFixture = TokenSessionFixture;

TEST_F(SelectTokenSessionFixture, ListsExactlyThePresentTokensAsTheModuleReportsThem)
{
    // The spare token back in reader 2: two initialised tokens around the blank one of reader 1.
    insertToken(2);
    QStringList initialised;
    QStringList all;
    {
        // Both dialogs live in this block, so they are destroyed before m_manager.finalize()
        // below. The second argument true adds uninitialised tokens such as the blank one in slot
        // 1.
        QSelectTokenDialog onlyInitialised(&m_manager, false, false, &m_parent);
        ready(onlyInitialised);
        QSelectTokenDialog withBlank(&m_manager, true, false, &m_parent);
        ready(withBlank);
        initialised = entries(onlyInitialised);
        all = entries(withBlank);
        // nReadyTokens counts the entries the dialog lists, here the two initialised tokens.
        EXPECT_EQ(onlyInitialised.nReadyTokens(), initialised.size());
        // Nothing has been chosen yet, so the selection is the first entry, the demo token in slot
        // 0.
        EXPECT_EQ(onlyInitialised.getSelectedSlotID(), 0u);
        EXPECT_EQ(currentIndex(withBlank), 0);
    }
    EXPECT_EQ(initialised, (QStringList{"0 Demo Token", "2 Spare Token"}));
    EXPECT_EQ(all, (QStringList{"0 Demo Token", "1 Blank Token", "2 Spare Token"}));

    // The module is finalised before pkcs11-tool, a separate process, reads the same tokens.
    m_manager.finalize();
    const QString unusable = Pkcs11Tool::unavailable();
    // Without a usable pkcs11-tool the test stops here, after the dialog's own expectations have
    // already run.
    if (!unusable.isEmpty()) {
        GTEST_SKIP() << unusable.toStdString();
    }
    bool ok = false;
    const QString output = Pkcs11Tool::run({QStringLiteral("--list-token-slots")}, &ok);
    ASSERT_TRUE(ok) << output.toStdString();
    // Every slot with a token, and the label and flags of each initialised one.
    QStringList toolAll;
    QStringList toolInitialised;
    const QRegularExpression slotLine(QStringLiteral("^Slot \\d+ \\(0x([0-9a-f]+)\\)"));
    QString slot;
    QString label;
    // Slot and label carry over from line to line. A slot header sets the slot, a label line sets
    // the label, and a flags line mentioning "token initialized" records the latest pair. This
    // relies on the tool printing the label before the flags within each slot block.
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const auto match = slotLine.match(line);
        if (match.hasMatch()) {
            // The header gives the slot in hex, so converting it to decimal (for example 0x2 to
            // "2") matches the dialog's decimal slot IDs.
            slot = QString::number(match.captured(1).toULong(nullptr, 16));
            toolAll << slot;
        } else if (line.trimmed().startsWith(QStringLiteral("token label"))) {
            label = line.section(QLatin1Char(':'), 1).trimmed();
        } else if (line.trimmed().startsWith(QStringLiteral("token flags")) &&
                   line.contains(QStringLiteral("token initialized"))) {
            toolInitialised << slot + QLatin1Char(' ') + label;
        }
    }
    EXPECT_EQ(initialised, toolInitialised) << output.toStdString();
    // The text before the first space of each entry is its slot, compared in order with every slot
    // the tool lists.
    QStringList slotsListed;
    for (const QString& entry : all) {
        slotsListed << entry.section(QLatin1Char(' '), 0, 0);
    }
    EXPECT_EQ(slotsListed, toolAll) << output.toStdString();
}

TEST_F(SelectTokenSessionFixture, TheListFollowsSlotEvents)
{
    QSelectTokenDialog dialog(&m_manager, true, false, &m_parent);
    ready(dialog);
    dialog.show();
    // Index 1 is the blank token in slot 1, as the ASSERT confirms.
    dialog.findChild<QComboBox*>("tokensComboBox")->setCurrentIndex(1);
    ASSERT_EQ(dialog.getSelectedSlotID(), 1u);

    // Each change is made in the module first and then announced through notifySlotsChanged.
    // Removing the demo token leaves the blank one alone at index 0, and OK stays enabled.
    removeDemoToken();
    m_manager.notifySlotsChanged(0, SlotTokenRemoved);
    ready(dialog);
    EXPECT_EQ(entries(dialog), QStringList{"1 Blank Token"});
    EXPECT_EQ(currentIndex(dialog), 0);
    EXPECT_TRUE(okEnabled(dialog));

    removeToken(1);
    m_manager.notifySlotsChanged(1, SlotTokenRemoved);
    ready(dialog);
    // With no token left, OK is disabled, and the selected slot, the session and the ready count
    // all fall to 0.
    EXPECT_EQ(entries(dialog), QStringList());
    EXPECT_FALSE(okEnabled(dialog));
    EXPECT_EQ(dialog.nReadyTokens(), 0);
    EXPECT_EQ(dialog.getSelectedSlotID(), 0u);
    EXPECT_EQ(dialog.getSelectedHSession(), 0u);

    // An insertion into the empty list is listed and selected, and the dialog has stayed open
    // through all three events.
    insertToken(2);
    m_manager.notifySlotsChanged(2, SlotTokenInserted);
    ready(dialog);
    EXPECT_EQ(entries(dialog), QStringList{"2 Spare Token"});
    EXPECT_EQ(currentIndex(dialog), 0);
    EXPECT_TRUE(okEnabled(dialog));
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(SelectTokenSessionFixture, LongLabelsAreShortenedToTwentySixCharacters)
{
    struct Row
    {
        QString label;
        QString shown;
    };
    // Labels of up to 26 characters are shown whole; a 30-character label keeps its first 26
    // characters and gains "...". The third row counts characters, so a multi-byte first character
    // still leaves 26 characters shown.
    const Row rows[] = {
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "ABCDEFGHIJKLMNOPQRSTUVWXYZ..."},
        // Characters, not bytes: 27 characters of 28 bytes.
        {QString::fromUtf8("\xC3\x84") + "BCDEFGHIJKLMNOPQRSTUVWXYZ1",
         QString::fromUtf8("\xC3\x84") + "BCDEFGHIJKLMNOPQRSTUVWXYZ..."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label.toStdString());
        // Slot 1 is re-initialised with the row's label each time, and 0 is CKR_OK. Once
        // initialised, the token appears even in a list that leaves out blank tokens.
        ASSERT_EQ(m_manager.initTokenWithUserPIN(1, QStringLiteral("12345678"), row.label, UserPin), 0u);
        QSelectTokenDialog dialog(&m_manager, false, false, &m_parent);
        ready(dialog);
        EXPECT_EQ(entries(dialog), (QStringList{"0 Demo Token", "1 " + row.shown}));
    }
}

TEST_F(SelectTokenSessionFixture, OkWithoutLogInJustChooses)
{
    ModalDriver driver;
    QSelectTokenDialog dialog(&m_manager, false, false, &m_parent);
    ready(dialog);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    dialog.findChild<QPushButton*>("okButton")->click();
    ASSERT_FALSE(finished.isEmpty());
    // 1 is QDialog::Accepted.
    EXPECT_EQ(finished.constLast().at(0).toInt(), 1);
    EXPECT_TRUE(driver.captured().isEmpty());
}

// The session of its own log-in keeps the token logged in until the caller's session takes over.
TEST_F(SelectTokenSessionFixture, LogsInWhenAskedAndHandsTheTokenToTheCallersSession)
{
    ModalDriver driver;
    // The driver is primed to answer the dialog's log-in prompt with UserPin before OK is clicked.
    logInWith(driver, UserPin);
    QSelectTokenDialog dialog(&m_manager, false, true, &m_parent);
    ready(dialog);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    // Clearing the log now means lastSessionOf below sees only the calls made by this click.
    StandInControl::clearLog();
    dialog.findChild<QPushButton*>("okButton")->click();
    ASSERT_FALSE(finished.isEmpty());
    EXPECT_EQ(finished.constLast().at(0).toInt(), 1);
    const CK_SESSION_HANDLE ownSession = lastSessionOf("C_Login");
    ASSERT_NE(ownSession, 0u);
    // The dialog's own session, the one C_Login ran on, is logged in as the user.
    EXPECT_EQ(sessionState(ownSession), static_cast<CK_STATE>(CKS_RW_USER_FUNCTIONS));

    // getSelectedHSession opens a further session, which shares the token's log-in and so is in
    // the user state too. The caller owns it and closes it at the end.
    const CK_SESSION_HANDLE callers = dialog.getSelectedHSession();
    ASSERT_NE(callers, 0u);
    EXPECT_NE(callers, ownSession);
    EXPECT_EQ(sessionState(callers), static_cast<CK_STATE>(CKS_RW_USER_FUNCTIONS));
    CK_SESSION_INFO info = {};
    // By now the dialog has closed its own session, so asking about it gives
    // CKR_SESSION_HANDLE_INVALID.
    EXPECT_EQ(m_manager.getSessionInfo(ownSession, &info), static_cast<quint32>(CKR_SESSION_HANDLE_INVALID));
    m_manager.closeSession(callers);
}

TEST_F(SelectTokenSessionFixture, RefusedOrCancelledLogInEndsWithZeroAndClosesItsSession)
{
    struct Row
    {
        const char* name;
        std::function<void(ModalDriver&)> answer;
        QStringList boxes;
    };
    // The second row makes C_FindObjects fail with CKR_DEVICE_ERROR, whose code 0x30 is quoted in
    // the expected box.
    const Row rows[] = {
        {"cancelled", [](ModalDriver& driver) { driver.dismiss(); }, {}},
        {"no PIN object",
         [](ModalDriver&) { StandInControl::inject("C_FindObjects", CKR_DEVICE_ERROR, 1); },
         {QStringLiteral(
             "Error querying the pin object (0x30). See in information of the token the state of the PIN. "
             "If you have any questions please, contact your RA.")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModalDriver driver;
        QStringList boxes;
        QSelectTokenDialog dialog(&m_manager, false, true, &m_parent);
        ready(dialog);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        row.answer(driver);
        recordBoxes(driver, &boxes);
        StandInControl::clearLog();
        dialog.findChild<QPushButton*>("okButton")->click();
        ASSERT_FALSE(finished.isEmpty());
        // 0 is QDialog::Rejected, for a cancelled prompt and for a failed PIN lookup alike.
        EXPECT_EQ(finished.constLast().at(0).toInt(), 0);
        EXPECT_EQ(boxes, row.boxes);
        // No C_Login ran, so the dialog's own session is found from its last C_GetSessionInfo
        // call, and it must be closed by the time the dialog finishes.
        const CK_SESSION_HANDLE ownSession = lastSessionOf("C_GetSessionInfo");
        ASSERT_NE(ownSession, 0u);
        CK_SESSION_INFO info = {};
        EXPECT_EQ(m_manager.getSessionInfo(ownSession, &info),
                  static_cast<quint32>(CKR_SESSION_HANDLE_INVALID));
    }
}

TEST_F(SelectTokenSessionFixture, EachSessionAskedForIsANewOneOfTheCallers)
{
    CK_SESSION_HANDLE first = 0;
    CK_SESSION_HANDLE second = 0;
    {
        QSelectTokenDialog dialog(&m_manager, false, false, &m_parent);
        ready(dialog);
        // Each call opens a new session rather than handing back a stored one, and both handles
        // outlive the dialog.
        first = dialog.getSelectedHSession();
        second = dialog.getSelectedHSession();
    }
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);
    // No log-in was asked for, so both are public read-write sessions.
    EXPECT_EQ(sessionState(first), static_cast<CK_STATE>(CKS_RW_PUBLIC_SESSION));
    EXPECT_EQ(sessionState(second), static_cast<CK_STATE>(CKS_RW_PUBLIC_SESSION));
    m_manager.closeSession(first);
    m_manager.closeSession(second);
}

} // namespace
