#pragma once

#include <QMainWindow>
#include <QString>
#include <memory>

#include "token/QJavaCardManager.h"
#include "token/QPKCSManager.h"

class QTreeWidgetItem;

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

private:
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
    bool m_askAboutUnknownCards = true;
    bool m_showPrivateObjects = false;
    bool m_vendorLogo = false;
    std::unique_ptr<Ui::MainWindow> m_ui;
};
