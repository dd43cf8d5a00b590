#pragma once

#include "ui/framework/QBaseDialog.h"

#include <QString>
#include <QVector>
#include <memory>
#include <p11-kit/pkcs11.h>

class DialogRead;
class QPKCSManager;

namespace Ui {
class QSelectTokenDialog;
}

// Lets the user pick one of the tokens present, by label, when an operation needs a token and
// several may be inserted. The list is read off the GUI thread when the dialog is built and again
// after every slot event; the dialog is shown, and the getters answer, once it is in. With loginOnOk, OK also opens a session on
// the chosen token and logs the user in. exec() gives 1 after OK (with loginOnOk only when the
// user is logged in), else 0. Callers may read nReadyTokens() and getSelectedSlotID() without
// showing the dialog at all.
class QSelectTokenDialog : public QBaseDialog
{
    Q_OBJECT

public:
    // listUninitialised: tokens that are not initialised are listed too.
    QSelectTokenDialog(QPKCSManager* manager, bool listUninitialised, bool loginOnOk, QWidget* parent);
    // Closes the session of its own log-in unless a caller's getSelectedHSession() replaced it.
    ~QSelectTokenDialog() override;

    // The slot of the current entry; 0 when the list is empty.
    CK_SLOT_ID getSelectedSlotID() const;
    // Opens a new read/write session on the current entry's slot and returns it; the caller owns
    // it. 0 when the list is empty or the session cannot be opened.
    CK_SESSION_HANDLE getSelectedHSession();
    int nReadyTokens() const;
    // Logs the user in on the last session getSelectedHSession() opened, unless it is logged in
    // already (a QLoginDialog over the dialog's parent); true when it is logged in.
    bool doTokenLogin();
    // Whether the token has its user PIN's object; a box explains when not.
    bool getObjectPIN(CK_SESSION_HANDLE session);

private slots:
    void on_okButton_clicked();
    void slotsChanged(CK_ULONG slotID, int status);

private:
    struct Entry
    {
        CK_SLOT_ID slot = 0;
        QString label;
        bool initialised = false;
    };
    // The present tokens the dialog lists; token input and output, off the GUI thread.
    static QVector<Entry> readTokens(QPKCSManager* manager, bool listUninitialised);
    void readList();
    void fillList(const QVector<Entry>& entries);
    void closeLoginSession();

    std::unique_ptr<Ui::QSelectTokenDialog> ui;
    QPKCSManager* m_manager;
    bool m_listUninitialised;
    bool m_loginOnOk;
    CK_SESSION_HANDLE m_selectedSession = 0;
    // The session OK opened for its log-in; the dialog's own until a caller's getSelectedHSession()
    // takes the token over with a session of its own.
    CK_SESSION_HANDLE m_loginSession = 0;
    // Last: destroyed first, so no read outlives what the dialog was given.
    std::unique_ptr<DialogRead> m_read;
};
