#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QModelIndex>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "token/FeaturesThread.h"
#include "token/QJavaCardManager.h"
#include "token/QPKCSManager.h"
#include "token/SlotEvent.h"
#include "token/TokenReading.h"
#include "ui/DigitalIdItem.h"

class DigitalIdIndex;
class EnrolmentVisit;
class TokenCall;
class QAction;
class QMenu;
class SelfEnrollment;
class SESoftware;
class TokenFlow;
class QShortcut;
class QSystemCertificate;
class QTreeWidgetItem;
class QWaitDialog;
class TokenLayer;
struct ListedObject;
struct MenuState;

namespace Ui {
class MainWindow;
}

// The program's only top-level window. It shows the token layer's readers and tokens and follows
// its slot events; it reads no token itself. Built once after start-up, shown, and destroyed after
// the event loop, when the configuration is already released: the destructor reads no
// configuration value.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Over a token layer that is loaded and started, and outlives the window.
    explicit MainWindow(TokenLayer& tokens, QWidget* parent = nullptr);
    ~MainWindow() override;

    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Handed to every dialog, worker and flow that talks to tokens.
    QPKCSManager* pkcsManager();
    QJavaCardManager* javaCardManager();
    // The worker object that runs token-changing operations on the worker thread.
    Features* worker() const { return m_workerThread ? m_workerThread->worker() : nullptr; }

    // Status text for the top band (and the tray balloon); it disappears after the status-line time
    // counted from the last message.
    void updateMainStatus(const QString& text);

    // How long a status message stays; shorter in tests.
    static constexpr int StatusLineMs = 4500;
    void setStatusLineInterval(int milliseconds) { m_statusInterval = milliseconds; }

    // The wait dialog the wait relays address. Commands that build their own wait dialog store it
    // here so that the worker's closeWaitDialog reaches it.
    QWaitDialog* currentWaitDialog() const;
    void setCurrentWaitDialog(QWaitDialog* dialog);

    // --- sections and menu list (MainWindowSections.cpp) ---------------------------------------
    // Lists one command of the current section unless its "Actions/" key is set and not "on".
    void addMenuItem(const QString& text, int id, const QString& key);
    // Deletes the shortcuts of the commands of the section built last.
    void resetShortcuts();
    // Enables the listed commands and their shortcuts by the state of the selected rows.
    void updateMenu();
    // Builds the Help section's menu.
    void showHelpSection();
    // What the enable rules see now.
    MenuState menuState();

    // --- token rows and slot events (MainWindowTokens.cpp) -------------------------------------
    // The session on the selected token's slot, 0 when none. Token commands run on it. The session
    // follows the selected row off the GUI thread; a change still under way is awaited first, with
    // the window handling events other than user input meanwhile.
    CK_SESSION_HANDLE currentSession();
    QTreeWidgetItem* selectedTokenItem() const { return m_selectedTokenItem; }

    // Token rows show what the token layer read this long after a token event.
    static constexpr int SlotsRefreshMs = 100;

    // --- token commands and log-in (MainWindowTokenCommands.cpp) -------------------------------
    // Makes sure the session is logged in as the user: true when it is, already or after the PIN
    // dialog. A refused or cancelled log-in changes nothing; for a token that is locked or cannot
    // be read the window goes back to the token list.
    bool doTokenLogin(CK_SESSION_HANDLE session);
    bool doTokenLogin();
    // True when the session finds the token's user-PIN credential; otherwise tells the user.
    bool getObjectPIN(CK_SESSION_HANDLE session);

    // --- digital IDs (MainWindowDigitalIds.cpp) --------------------------------------------------
    // Warns of the store's certificates with fewer than 30 days left; does nothing when false.
    void checkExpiration(bool check);

    // --- the self-enrolment and renewal pages' wiring (MainWindowPages.cpp) ----------------------
    // A visit with its worker on a thread of its own, the worker's messages shown by the window (a
    // failure with what the visit's flow adds to it). The window owns the visit, one of its children
    // until it has ended, and lets it go then.
    EnrolmentVisit* startVisit(std::unique_ptr<Features> worker);
    // A token flow's signals to the wait-dialog relays; `tokenPage` adds the ones only the
    // enrolment flows use (the token page at their end, the modal wait).
    void relayFlow(TokenFlow* flow, bool tokenPage);
    // The software-store enrolment's errors and its end.
    void relayFlow(SESoftware* flow);

public slots:
    void on_tokensRadioButton_clicked();
    void on_preferencesRadioButton_clicked();
    void on_tasksRadioButton_clicked();
    void on_helpRadioButton_clicked();
    // The self-enrolment and renewal pages: each visit logs in to an order on the enrolment server
    // and starts the flow the order calls for; the window is back on the token page when they
    // return, while the flow goes on.
    void on_selfEnrollRadioButton_clicked();
    void on_renewalRadioButton_clicked();
    void on_menuListWidget_clicked(QModelIndex index);
    void on_tokensTreeWidget_currentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void on_objectsTreeWidget_currentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void on_digitalIDsTreeWidget_currentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void showTokens();
    void selectTokenItem(QTreeWidgetItem* pItem);
    void selectObjectItem(QTreeWidgetItem* pItem);
    void selectDigitalIDItem(QTreeWidgetItem* pItem);
    // One slot event, after every listener of QPKCSManager::slotsChanged has heard of it.
    void slotChanged(const SlotEvent& event);
    // What the token layer read of the tokens the slots refresh asked for.
    void showReadTokens(int request, const QVector<TokenReading>& readings);
    void on_tokensTreeWidget_itemDoubleClicked(QTreeWidgetItem* item, int column);
    void on_digitalIDsTreeWidget_itemDoubleClicked(QTreeWidgetItem* item, int column);

    // Token commands (MainWindowTokenCommands.cpp).
    void onMenu_Token_InitializeToken();
    void onMenu_Token_WipeToken();
    void onMenu_Token_RecycleToken();
    void onMenu_Token_DumpTokenContents();
    void onMenu_Token_ShowTokenInformation();
    void onMenu_Token_QueryUnknownToken();
    void onMenu_Token_ChangePINTimeoutAction();
    void onMenu_Token_ManagePINPUK();

    // The objects page and its commands (MainWindowObjects.cpp).
    void onMenu_Token_ListTokenObjects();
    // Lists the selected token's objects again, keeping the selected object when it is still there.
    void showObjects();
    void on_objectsTreeWidget_itemDoubleClicked(QTreeWidgetItem* item, int column);
    void onMenu_Object_ShowPrivateObjects();
    void onMenu_Object_DeleteObject();
    void onMenu_Object_EditLabel();
    void onMenu_Object_ImportDigitalID();
    void onMenu_Object_ImportCertificateOrCertificateChain();
    void onMenu_Object_ShowCertificateDetails();
    void onMenu_Object_SaveObject();
    void onMenu_Object_RegisterCertificateWin();

    // The Digital IDs section and its commands (MainWindowDigitalIds.cpp).
    void on_digitalIDsRadioButton_clicked();
    // Lists the personal stores' certificates again, keeping the selected one when it is still there.
    void showDigitalIDs();
    // How many certificates the personal stores hold now; the list shown is left as it is.
    int getNumberOfDigitalIDs();
    void onMenu_DigitalIDs_ShowDigitalIDDetails();
    void onMenu_DigitalIDs_TransferDigitalIDtoToken();
    void onMenu_DigitalIDs_DeleteDigitalID();
    void onMenu_DigitalIDs_CheckExpiration();
    void onMenu_DigitalIDs_ExportDigitalID();

    // The attribute certificates of a token and their commands (MainWindowAttrCerts.cpp).
    void onMenu_Token_ListTokenAttrCerts();
    // Lists the selected token's attribute certificates, or the first present token's when the
    // selected one cannot be used.
    void showAttributeCertificatesObjects();
    void firstTokenOperAcert();
    void onMenu_ACertificate_ImportAttributesCertificate();
    // Placeholders of commands no menu offers.
    void onMenu_ACertificate_Verify();
    void onMenu_ACertificate_Synchronize();
    // The outcome of an attribute certificate's revocation check; ends the current wait dialog.
    void isACRevoked(bool isRevoked, QString error);

    // Preferences and help commands (MainWindowPreferences.cpp).
    void onMenu_Preferences_ConfigureFirefox();
    void onMenu_Preferences_ProxyConfiguration();
    void onMenu_Help_VersionInfo();
    void onMenu_Help_AboutVendor();
    void onMenu_Help_AboutTarnwick();
    // The About pages (MainWindowAbout.cpp): the product's own and, with vendor branding, the
    // vendor's.
    void showAboutTarnwick();
    void showAboutVendor();

    void updateMainStatusSlot(QString status);
    // Error boxes. A text a visit's worker sends comes with what the visit's flow adds to it.
    void replyError(QString error);
    void showInformation(QString msg);
    // The code at the "%1" of the text in hexadecimal ("(0x%1)"), or the argument as it is.
    void messageDialogQuint32(QString msg, uint arg);
    void messageDialogString(QString msg, QString arg);
    void closeWaitDialog();
    void setMessageWithoutAppend(QString text);
    void setMessageAppend(QString text);
    void startShow();
    void starExec();
    void newWaitDialog(int id);
    void activate();
    void trayIconClicked(QSystemTrayIcon::ActivationReason reason);

signals:
    // The window's session follows the selected row again: a change off the GUI thread has ended.
    void sessionFollowed();

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // A press on the top-band logo opens the About page of whoever's logo it shows.
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The key provider of the certificates the token module serves.
    static constexpr const char* CryptographicProvider = "Tarnwick Standard Cryptographic Service Provider";

    void createTrayIcon();
    void startWorker();
    // The worker's messages, its end and its digital-ID changes, shown by the window.
    void relayWorker(Features* features);
    // A text as the window shows it, by whose signal runs the slot now (sender()): a visit's
    // worker's with what the visit adds to it (EnrolmentVisit::workerMessage); the window's own
    // worker's, anything else's and a direct call's as it is.
    QString workerMessage(const QString& text) const;
    void setUpStatusLine();
    void setUpTrees();
    // The top-band logo and the About pages' logos and vendor text, from the vendor folder when
    // the installation carries vendor branding.
    void setUpBranding();
    void alignAboutArea();

    // Sections and menu list.
    void setUpSections();
    void mirrorTopBand();
    // After resetShortcuts: one shortcut per command of the section being built; `key`, when given,
    // in place of the command's own (a command some menu reaches by another key).
    void addCommandShortcut(int id, const char* key = nullptr);
    // addMenuItem with the command's own text and key.
    void addCommand(int id);
    // Runs a parameterless slot of this window by name; false when the window has none of that
    // name (a command this build does not offer).
    bool runSlot(const char* name);
    void runMenuCommand(int id);
    void fitMenuHeight();

    // Token rows and slot events.
    void updateTokenItem(QTreeWidgetItem* item, CK_SLOT_ID slot, const CK_SLOT_INFO& info);
    void updateSlotsTimer();
    // Shows what was read of the tokens of rows still to be read; lists the rows with nothing read
    // yet in `unread` when given.
    void showReadings(QVector<CK_SLOT_ID>* unread);
    // The row's label and state from what was read of its token.
    void showTokenReading(const TokenReading& reading);
    // Notes a card whose ATR no registered card matches, once after the card came into its reader,
    // for showCardNotices.
    void noticeUnknownCard(const TokenReading& reading);
    // Tells the user about the cards noted (modal), once the window shows the rows read with them.
    void showCardNotices();
    void startSlotsRefresh(int delayMs = SlotsRefreshMs);
    void removeTokenRow(QTreeWidgetItem* item);
    // Brings the window's session to the selected row's token on a thread of its own: kept when it
    // is on the row's slot, else closed and one opened on the row's token. Until the change ends the
    // window has no session; a selection meanwhile is followed once it has ended.
    void followSelectedToken();
    void sessionChanged(CK_SESSION_HANDLE session);
    // A theme icon with its own picture for a selected row.
    static QIcon rowIcon(const QString& name);

    // Token commands.
    // The slot of the selected token row; false when no row is selected.
    bool selectedTokenSlot(CK_SLOT_ID* slot) const;
    // Runs one worker operation the one way every command does: a wait dialog covers the window
    // while the operation is queued to the worker with the arguments, and this returns once the
    // worker has ended it (its closeWaitDialog). The caller has set the worker's state before. The
    // results reach the user through the worker's signals. False, after telling the user, when the
    // operation could not be queued.
    bool runWorkerOperation(const QString& waitText, const char* operation,
                            QGenericArgument a0 = QGenericArgument(), QGenericArgument a1 = QGenericArgument(),
                            QGenericArgument a2 = QGenericArgument(), QGenericArgument a3 = QGenericArgument());
    // The same with the operation as a call of the worker's, queued to it.
    bool runWorkerOperation(const QString& waitText, std::function<void()> call);
    // The two above: `queue` queues the operation to the worker, false when it could not.
    bool runQueuedWorkerOperation(const QString& waitText, const char* operation,
                                  const std::function<bool(Features*)>& queue);
    // The initialise (0) or wipe (1) wizard for the selected token.
    void runTokenWizard(int kind);

    // The objects page.
    bool objectsPageShown() const;
    // showObjects() unless a slot event has taken the window away from the objects page.
    void refreshObjectsPage();
    QTreeWidgetItem* objectRow(const ListedObject& object) const;
    // Tells the user that a listing of the token's objects failed, with the module's code; nothing
    // for 0.
    void reportListingFailure(quint32 code);
    // One attribute of an object on the current session, read off the GUI thread; a failure is
    // logged under the attribute's name.
    quint32 readObjectAttribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, const char* name,
                                QVariant* value);
    // The viewer of the certificate (type 0) or attribute certificate (type 1) in the value.
    void showCertificateValue(CK_CERTIFICATE_TYPE type, const QByteArray& value);
    // Before an import: the user logged in on the window's session, which is still the objects
    // page's.
    bool loggedInOnObjectsPage();
    // After an import dialog: the status line on success, and the objects page read again.
    void finishImport(int result, const QString& done);

    // The digital IDs.
    // What the selected digital-ID row shows, a copy of the command's own: a slot event or a new
    // listing during the command's dialogs changes the rows, not what the command started from.
    std::optional<StoreCertificateSummary> selectedDigitalID() const;
    // The icons of the digital-ID rows in the current theme.
    DigitalIdItem::Icons digitalIdIcons();
    // The rows of the token in the slot take the place the token-certificate cache gives their
    // certificates now: at once, or once the listing under way is shown.
    void placeDigitalIds(CK_SLOT_ID slot);
    // Places the rows of every slot waiting for it, a few milliseconds at a time, the window's events
    // (not the user's input) handled in between; a placing under way takes the slots that come.
    void placeWaitingDigitalIds();
    // The records of the personal stores, read off the GUI thread behind a wait dialog: the list,
    // the renewal's count and the expiry check all read them this way.
    QVector<QSharedPointer<QSystemCertificate>> readDigitalIDs();
    // A session of its own on the slot for a digital-ID command, opened off the GUI thread; 0 with
    // the module's code in `rv` when none opens.
    CK_SESSION_HANDLE openCommandSession(CK_SLOT_ID slot, quint32* rv);
    void closeCommandSession(CK_SESSION_HANDLE session);

    // The attribute certificates: of the selected token, or of the first present one only.
    void listAttributeCertificates(bool firstTokenOnly);

    // The self-enrolment and renewal pages.
    // Forgets the visits whose threads have been joined.
    void pruneVisits();
    // After the order log-in: the flow the order calls for, started; null when none is.
    QObject* startEnrolment(EnrolmentVisit* visit, SelfEnrollment& login);
    QObject* startRenewal(EnrolmentVisit* visit, SelfEnrollment& login);
    using StartFlow = QObject* (MainWindow::*)(EnrolmentVisit* visit, SelfEnrollment& login);
    // One visit of a page: the order log-in, then the start of the flow. True when a flow started;
    // otherwise the visit has ended, its thread joined, and the exit text is logged.
    bool runVisit(std::unique_ptr<Features> worker, StartFlow start, const char* exitText);
    // Back on the token page.
    void returnToTokens();

    TokenLayer& m_tokens;
    QTreeWidgetItem* m_selectedTokenItem = nullptr;
    CK_SESSION_HANDLE m_currentSession = 0;
    // The change of the session that runs now; handed over when the window goes, closing on its
    // thread a session it opens then.
    std::unique_ptr<TokenCall> m_sessionChange;
    bool m_sessionChanging = false;
    bool m_sessionChangeAgain = false;
    QTreeWidgetItem* m_selectedObjectItem = nullptr;
    QTreeWidgetItem* m_selectedDigitalIDItem = nullptr;
    // Counts the listings of the digital IDs: one started while another read the stores is the one
    // shown.
    int m_digitalIDListings = 0;
    // Set while a listing reads the stores and fills the list.
    bool m_digitalIDListing = false;
    // Which row shows which certificate, replaced together with the rows; freed with them.
    std::shared_ptr<DigitalIdIndex> m_digitalIdIndex;
    // What listings that another overtook made (rows not put into the tree, their index): freed by
    // the next listing's thread.
    std::vector<std::shared_ptr<void>> m_digitalIdLeftovers;
    // The slots whose rows wait to take their place, and whether they are being placed.
    QSet<CK_SLOT_ID> m_digitalIdSlotsToPlace;
    bool m_placingDigitalIds = false;
    // Counts the objects page's listings: one that a later one overtook stops.
    int m_objectListings = 0;
    int m_statusTimer = 0;
    int m_statusInterval = StatusLineMs;
    int m_slotsRefreshTimer = 0;
    // Set while read tokens are shown: the card notice is modal, and a refresh due meanwhile waits.
    bool m_refreshing = false;
    // What the token layer read of tokens whose rows do not show it yet, by slot.
    QHash<CK_SLOT_ID, TokenReading> m_readings;
    // The slots whose card came into its reader (or was there at start) and has not been checked
    // against the registered cards since: the card notice is about the card that changed, once.
    QSet<CK_SLOT_ID> m_cardsToCheck;
    // The unknown cards to tell the user about, as (slot, ATR in hex), in the order they were read.
    QVector<QPair<CK_SLOT_ID, QString>> m_cardNotices;
    QList<QShortcut*> m_sectionShortcuts;
    QMap<int, QShortcut*> m_menuShortcuts;
    // Closed wait dialogs delete themselves; the pointer clears with them.
    QPointer<QWaitDialog> m_waitDialog;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_trayMenu = nullptr;
    QList<QAction*> m_trayActions;
    std::unique_ptr<FeaturesThread> m_workerThread;
    // The visits of the self-enrolment and renewal pages whose threads still run. Each is a child of
    // the window too, found among what runs over it, and goes here before the window's children.
    std::vector<std::unique_ptr<EnrolmentVisit>> m_visits;
    bool m_showPrivateObjects = false;
    bool m_vendorLogo = false;
    std::unique_ptr<Ui::MainWindow> m_ui;
};
