#pragma once

#include "firefox/FirefoxInstaller.h"
#include "ui/framework/QBaseDialog.h"

#include <QMap>
#include <QModelIndex>
#include <QString>
#include <functional>
#include <memory>

class InstallFireFox;

namespace Ui {
class QInstallFirefoxDialog;
}

// Lets the user pick one of the installed browsers and have the helper program register the token
// module in its profile, or remove it, with a box telling the outcome. The list is read once when
// the dialog is built. The helper runs on a worker thread behind a wait dialog, so the window keeps
// drawing while it works. Opened modally with the main window as parent; its result means nothing.
class QInstallFirefoxDialog : public QBaseDialog
{
    Q_OBJECT

public:
    explicit QInstallFirefoxDialog(QWidget* parent);
    ~QInstallFirefoxDialog() override;

private slots:
    void on_treeWidget_clicked(const QModelIndex& index);
    void on_treeWidget_doubleClicked(const QModelIndex& index);
    void on_installButton_clicked();
    void on_uninstallButton_clicked();

private:
    void installSelected();
    void uninstallSelected();
    // The display name of the selected entry and its executable; false, after telling the user,
    // when there is no executable to hand to the helper.
    bool selectedBrowser(QString* name, QString* path);
    // Runs one helper request on a worker thread while a wait dialog covers this one; returns the
    // request's answer once the helper has ended.
    FirefoxInstaller::Answer runHelper(const QString& waitText,
                                       const std::function<FirefoxInstaller::Answer(InstallFireFox&)>& request);
    // The information box with the success message, or the error box with the failure message (and,
    // for a browser without a profile, what the user can do about it and the folder searched; where
    // the helper gave one, the system's reason).
    void showOutcome(FirefoxInstaller::Answer answer, const QString& name, const QString& success,
                     const QString& failure, const QString& reason);

    std::unique_ptr<Ui::QInstallFirefoxDialog> ui;
    QMap<QString, QString> m_browsers;
    int m_selectedRow = -1;
};
