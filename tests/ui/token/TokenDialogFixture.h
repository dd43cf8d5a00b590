#pragma once

#include "tests/support/QtPrinters.h"

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

#include "foundation/Configuration.h"
#include "foundation/Folders.h"
#include "foundation/Logger.h"
#include "tests/support/StandInControl.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstallation.h"
#include "token/QJavaCardManager.h"
#include "token/QPKCSManager.h"
#include "ui/framework/QKSUBalloonTip.h"

class QLineEdit;

namespace KeysteadTest {

class ModalDriver;

// The dialog's balloon tip, or null when it has none.
inline QKSUBalloonTip* balloonOf(QDialog& dialog)
{
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
        if (auto* balloon = dynamic_cast<QKSUBalloonTip*>(child)) {
            return balloon;
        }
    }
    return nullptr;
}

// True when the dialog's status label shows that picture of the theme.
inline bool showsThemePicture(QDialog& dialog, const char* statusLabel, const char* picture)
{
    const QImage shown = dialog.findChild<QLabel*>(QLatin1String(statusLabel))
                             ->pixmap(Qt::ReturnByValue)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    const QImage expected =
        QImage(getThemePath(QString::fromLatin1(picture))).convertToFormat(QImage::Format_ARGB32);
    return !shown.isNull() && shown == expected;
}

// Answers the next modal dialogs: a message box is closed and its text kept; a wait dialog is
// left to its operation, which closes it.
void recordBoxes(ModalDriver& driver, QStringList* texts, int count = 4);
// Answers the next modal dialog, a wait dialog, by letting its operation close it.
void awaitWait(ModalDriver& driver);
// The answer to a wait dialog: returns once its operation has ended it.
int waitOut(QDialog& wait);
// Answers the next modal dialog, a log-in dialog, with the PIN, and the wait while the PIN is checked.
void logInWith(ModalDriver& driver, const QString& pin);

// The warning frame's text; empty while the frame is hidden.
QString warning(QWidget& dialog);
bool okEnabled(QWidget& dialog);
// Whether the label, as laid out, is tall enough for all its wrapped lines.
bool showsWholeText(QWidget& dialog, const char* label);
// Replaces the field's text as one key stroke, as an input method would (an empty text as a
// deletion); the field's textEdited signal fires as for typing.
void typeInto(QLineEdit* field, const QString& text);

// Waits until what the dialog reads before it is shown is back (or the dialog ended), as exec()
// does before it shows the dialog; also the read after a slot event.
void ready(QDialog& dialog);

// Runs the dialog's exec(); as soon as the dialog runs, notes whether it is on screen and ends it
// with 5. What exec() returned, and whether the dialog was shown at all.
struct BriefRun
{
    int result = -1;
    bool shown = false;
};
BriefRun execBriefly(QDialog& dialog);

// Test control of the stand-in's credentials and readers.
// The credential's tries left of maxTries, locked, still the transport value.
void setCredential(CK_SLOT_ID slot, CK_ULONG authId, CK_ULONG tries, int locked = 0, int toBeChanged = 0,
                   CK_ULONG maxTries = 3);
// The user PIN of the demo token in reader 0.
void setUserPin(CK_ULONG tries, int locked = 0, int toBeChanged = 0);
void removeToken(CK_SLOT_ID slot);
// Puts the reader's own token back.
void insertToken(CK_SLOT_ID slot);
void removeDemoToken();
// Tells the Java Card library stand-in what card the named reader holds.
void setJavaCard(const char* reader, bool javaCard);

// A token dialog's world: a test installation with the demo tokens, its configuration, a log at
// level TRACE, the token manager bound to the module stand-in (with its test controls reset), the
// Java Card library stand-in, and a window for the dialog to cover.
class TokenDialogFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_installation.ok());
        QString text;
        ASSERT_EQ(loadConfiguration(text), 0u) << text.toStdString();
        ASSERT_EQ(initLogger(ModeExtensive, LogToFile, LogTrace, m_logPath), 0u);
        StandInControl::reset();
        startManager();
        ASSERT_EQ(m_javaCard.initialize(TestInstallation::standInJavaCardLibrary()), 0u);
        m_parent.resize(500, 400);
    }

    void TearDown() override
    {
        StandInControl::reset();
        if (m_manager.isBound()) {
            m_manager.finalize();
        }
        closeLogger();
        initLogger(ModeBasic, LogOff, LogInfo, QString());
        freeConfiguration();
    }

    // Binds the manager to the module stand-in again, after a test has let go of it.
    void startManager() { ASSERT_EQ(m_manager.initialize(TestInstallation::standInModule()), 0u); }

    QString logText() const { return QString::fromUtf8(TempDir::readFile(m_logPath)); }

    TestInstallation m_installation;
    QString m_logPath = m_installation.scratchFolder() + QStringLiteral("/keystead.log");
    QPKCSManager m_manager;
    QJavaCardManager m_javaCard;
    QWidget m_parent;
};

// The same world with a session open on the demo token in reader 0 (slot 0), as the main window
// keeps one on its selected token.
class TokenSessionFixture : public TokenDialogFixture
{
protected:
    void SetUp() override;

    void openSession();
    // The configuration's default lines and these, loaded anew.
    void loadConfigurationWith(const QString& extraLines);
    // The module's PIN length limits, as a token reports them (the manager starts again).
    void setPinLimits(int minimum, int maximum);

    // The rule of a dialog on the demo token's session: an event of the session's slot (0) ends it
    // with 0, and so does any event once the session went with its token; events of other slots
    // leave it open. `open` makes a fresh dialog on m_session.
    void expectSessionSlotEventsEndIt(const std::function<std::unique_ptr<QDialog>()>& open);

    CK_STATE sessionState();
    CK_STATE sessionState(CK_SESSION_HANDLE session);

    CK_SESSION_HANDLE m_session = CK_INVALID_HANDLE;
};

} // namespace KeysteadTest
