#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <memory>

#include "token/FeaturesThread.h"
#include "token/QJavaCardManager.h"
#include "token/QPKCSManager.h"

class QAction;
class QMenu;
class QTreeWidgetItem;
class QWaitDialog;

namespace Ui {
class MainWindow;
}

// The program's only top-level window. It owns the token module and Java Card bindings for the
// whole run. Built once after start-up, shown, and destroyed after the event loop, when the
// configuration is already released: the destructor reads no configuration value.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Loads the token module and the Java Card library named by the configuration. When either
    // cannot be loaded it shows a "Critical Error" box and ends the process with
    // ExitComponentFailure: it never returns a half-built window.
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Handed to every dialog, worker and flow that talks to tokens.
    QPKCSManager* pkcsManager() { return &m_pkcsManager; }
    QJavaCardManager* javaCardManager() { return &m_javaCardManager; }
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

public slots:
    void updateMainStatusSlot(QString status);
    void replyError(QString error);
    void showInformation(QString msg);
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

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createTrayIcon();
    void startWorker();
    void setUpStatusLine();
    void loadTokenModule();
    void loadJavaCardLibrary();
    void logModuleInformation();
    void setUpTrees();
    [[noreturn]] void failToLoad(const QString& text, QWidget* parent);

    // Declared in the order of construction; destroyed in reverse, the Java Card binding last.
    QJavaCardManager m_javaCardManager;
    QTreeWidgetItem* m_selectedTokenItem = nullptr;
    CK_SESSION_HANDLE m_currentSession = 0;
    QTreeWidgetItem* m_selectedObjectItem = nullptr;
    QTreeWidgetItem* m_selectedDigitalIDItem = nullptr;
    QPKCSManager m_pkcsManager;
    int m_statusTimer = 0;
    int m_statusInterval = StatusLineMs;
    // Closed wait dialogs delete themselves; the pointer clears with them.
    QPointer<QWaitDialog> m_waitDialog;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_trayMenu = nullptr;
    QList<QAction*> m_trayActions;
    std::unique_ptr<FeaturesThread> m_workerThread;
    bool m_askAboutUnknownCards = true;
    bool m_showPrivateObjects = false;
    bool m_vendorLogo = false;
    std::unique_ptr<Ui::MainWindow> m_ui;
};
