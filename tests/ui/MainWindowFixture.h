#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include <p11-kit/pkcs11.h>

#include "tests/support/StandInControl.h"
#include "tests/support/StartedTokenLayer.h"
#include "tests/support/TestInstallation.h"
#include "token/TokenLayer.h"
#include "ui/MainWindow.h"

class QDialog;
class QLabel;
class QListWidgetItem;
class QSignalSpy;
class QTreeWidget;
class QTreeWidgetItem;
class QTWMenuWidget;

namespace KeysteadTest {

class ModalDriver;

// A control function of the Java Card library stand-in, on the copy the program loaded.
void* javaCardControlSymbol(const char* name);
template <typename F>
F javaCardControl(const char* name)
{
    return reinterpret_cast<F>(javaCardControlSymbol(name));
}

// A main window over the demo tokens of a temporary installation: reader 0 holds "Demo Token",
// reader 1 a blank token, reader 2 has no token. Slot events are made through the token module
// stand-in's control functions, which act on the module the window loaded.
class MainWindowFixture : public ::testing::Test
{
protected:
    MainWindowFixture();
    ~MainWindowFixture() override;
    void SetUp() override;
    void TearDown() override;

    // Loads the configuration (the installation's defaults, every Token command on, and the extra
    // lines) and builds the window; the window is not shown.
    void buildWindow(const QString& extraConfiguration = QString());
    template <typename Window>
    void buildWindowOf(const QString& extraConfiguration = QString())
    {
        loadConfigurationWith(extraConfiguration);
        m_tokens = startedTokenLayer();
        ASSERT_TRUE(m_tokens);
        StandInControl::watchTheGuiThread();
        m_window = std::make_unique<Window>(*m_tokens);
        watchSlotEvents();
    }
    // The window closed and destroyed as the program's end does; the token layer stays. From the
    // window's making to its end no module call may run on the GUI thread (a call the test makes
    // itself is marked with StandInControl::OwnCalls): this checks it.
    void closeWindow();
    // closeWindow(), then the token layer stopped.
    void destroyWindow();

    QTreeWidget* tree() const;
    QTWMenuWidget* menu() const;
    QLabel* statusLabel() const;
    QTreeWidgetItem* rowOf(CK_SLOT_ID slot) const;
    // The row's status as the token tree's flags word: 0xFFFFFFFF for no token, 0 for a token still
    // to be read, else the token flags with bit 31 for a model ending in "C0".
    CK_ULONG flagsOf(CK_SLOT_ID slot) const;
    // "text0|text1" of the slot's row, or "" when there is none.
    QString rowText(CK_SLOT_ID slot) const;
    // Slot ids of the rows, top to bottom.
    QList<CK_SLOT_ID> rowSlots() const;
    CK_SLOT_ID selectedSlot() const;
    // Every row's token read (none left at flags 0).
    bool treeFilled() const;
    void waitFilled();
    // Whether the window's refresh of the rows is still to run.
    bool rowsRefreshPending() const;
    // Until every row is read and no refresh of the rows is pending: until the next slot event or
    // page rebuild nothing changes the rows or tells of a card any more.
    void waitRowsSettled();
    // The menu's (id, enabled) pairs in list order.
    QList<QPair<int, bool>> menuItems() const;
    QListWidgetItem* menuItem(int id) const;
    // The page of the main area shown (mainStackedWidget's index).
    int page() const;
    // The log file's text so far.
    QString log() const;
    // The class names of the dialogs the driver answered, in the order they ended.
    static QStringList capturedClasses(const ModalDriver& driver);
    // A mouse click on the listed command; a command that is not listed fails the test.
    void click(int id);
    // The key, as the user presses it in the shown and active window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers);
    // The text a message box or wait dialog shows.
    static QString dialogText(QDialog& dialog);
    // The answer that notes the dialog's text in `texts`, then clicks the button with this text or,
    // with none given, dismisses the dialog.
    static std::function<int(QDialog&)> noteText(QStringList* texts, const QString& button = QString());

    // The slot of the window's session as the module tells it, asked by the test itself; false when
    // the module knows no such session.
    bool windowSessionSlot(CK_SLOT_ID* slot);
    // The test's own calls on the window's session, which are not the window's: the log-in with the
    // demo token's user PIN, the log-out, and whether the user is logged in (QPKCSManager's codes).
    quint32 logInOnTheWindowsSession();
    quint32 logOutOfTheWindowsSession();
    quint32 loggedInOnTheWindowsSession();

    // Slot events published by the window so far, as (slot, status).
    QList<QPair<CK_SLOT_ID, int>> slotEvents() const;
    // Waits for the window to publish one more event than `before`.
    bool waitForEvent(int before);

    // Stand-in controls; each fails the test when the module refuses.
    void insertToken(CK_SLOT_ID slot, const char* token);
    void removeToken(CK_SLOT_ID slot);
    void setReaderPresent(CK_SLOT_ID slot, bool present);
    void postEvent(CK_SLOT_ID slot);
    void setPinState(CK_SLOT_ID slot, CK_ULONG authId, CK_ULONG tries, bool locked);
    void setModel(CK_SLOT_ID slot, const char* model);

    TestInstallation m_installation;
    QString m_logPath = m_installation.scratchFolder() + QStringLiteral("/keystead.log");
    std::unique_ptr<TokenLayer> m_tokens;
    std::unique_ptr<MainWindow> m_window;

private:
    void loadConfigurationWith(const QString& extraConfiguration);
    void watchSlotEvents();
    std::unique_ptr<QSignalSpy> m_events;
};

} // namespace KeysteadTest
