/*
 * Lists the installed browsers once, when the dialog is built, and has the helper install or
 * remove the token module in the one the user picks. A click on a row records it in m_selectedRow
 * and enables both buttons. Install and uninstall then turn that row into a display name and an
 * executable path through m_browsers. runHelper runs the request on a worker thread behind a wait
 * dialog, and showOutcome turns the answer and the helper's reason into one message box.
 */
#include "firefox/QInstallFirefoxDialog.h"

#include "firefox/InstallFireFox.h"
#include "foundation/AppResult.h"
#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/QWaitDialog.h"
#include "ui_QInstallFirefoxDialog.h"
#include "ui/framework/ThemePicture.h"
#include "ui/framework/WidgetHelpers.h"

#include <QEventLoop>
#include <QHeaderView>
#include <QPixmap>
#include <QPointer>
#include <QThread>
#include <QTreeWidgetItem>

namespace {

constexpr int Category = ModeBasic;

// Indices of the stacked widget's pages, as the form lays them out.
constexpr int NoBrowserPage = 0;
constexpr int BrowserListPage = 1;

} // namespace

QInstallFirefoxDialog::QInstallFirefoxDialog(QWidget* parent)
    : QBaseDialog(parent), ui(std::make_unique<Ui::QInstallFirefoxDialog>())
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    ui->treeWidget->header()->hide();
    ui->appIcon->setPixmap(ThemePicture::pixmap(QStringLiteral("common/firefox.png")));
    ui->msgInformation->show();

    // A fresh finder each time; it keeps nothing between uses.
    InstallFireFox browsers;
    if (browsers.FindBrowsers(m_browsers)) {
        LOG_DEBUG << "Browser Found.";
        for (auto browser = m_browsers.cbegin(); browser != m_browsers.cend(); ++browser) {
            // One row per map key, in the map's ascending key order; selectedBrowser later maps
            // the row's text back to its path.
            ui->treeWidget->addTopLevelItem(new QTreeWidgetItem(QStringList(browser.key())));
        }
    } else {
        LOG_DEBUG << "Not Found any browser.";
    }

    // Both buttons stay off until a row is clicked, so a valid m_selectedRow exists before either
    // can start a request.
    ui->installButton->setEnabled(false);
    ui->uninstallButton->setEnabled(false);
    const int count = ui->treeWidget->topLevelItemCount();
    LOG_DEBUG << "Number of browsers found = " << count;
    if (count > 0) {
        ui->stackedWidget->setCurrentIndex(BrowserListPage);
        return;
    }
    // With no browser, the information text is hidden and the page saying so is shown.
    ui->msgInformation->hide();
    ui->stackedWidget->setCurrentIndex(NoBrowserPage);
    ui->statusLabel->setEnabled(true);
}

QInstallFirefoxDialog::~QInstallFirefoxDialog() = default;

void QInstallFirefoxDialog::on_treeWidget_clicked(const QModelIndex& index)
{
    TRACE_SCOPE(Category);
    if (!index.isValid()) {
        return;
    }
    ui->installButton->setEnabled(true);
    ui->uninstallButton->setEnabled(true);
    // Recorded for selectedBrowser, which reads the row's text when a button is pressed.
    m_selectedRow = index.row();
}

void QInstallFirefoxDialog::on_treeWidget_doubleClicked(const QModelIndex& index)
{
    TRACE_SCOPE(Category);
    if (!index.isValid()) {
        LOG_DEBUG << "Index from Browser list is invalid.";
        return;
    }
    ui->installButton->setEnabled(true);
    ui->uninstallButton->setEnabled(true);
    m_selectedRow = index.row();
    LOG_DEBUG << "Index from Browser list = " << m_selectedRow;
    // A double click installs at once, with no button press needed.
    installSelected();
}

void QInstallFirefoxDialog::on_installButton_clicked()
{
    TRACE_SCOPE(Category);
    installSelected();
}

void QInstallFirefoxDialog::on_uninstallButton_clicked()
{
    TRACE_SCOPE(Category);
    uninstallSelected();
}

bool QInstallFirefoxDialog::selectedBrowser(QString* name, QString* path)
{
    // topLevelItem gives null for -1 or an out-of-range row; the name and then the path are empty,
    // and the error box below is shown.
    const QTreeWidgetItem* item = ui->treeWidget->topLevelItem(m_selectedRow);
    *name = item != nullptr ? item->text(0) : QString();
    *path = m_browsers.value(*name);
    LOG_DEBUG << "Install on Browser = " << *name;
    LOG_DEBUG << "Path of the browser = " << *path;
    if (path->isEmpty()) {
        QMessageDialog::showError(
            tr("Failure. Browser was not found. Try to install Mozilla Firefox 32bits."), this, nullptr);
        return false;
    }
    return true;
}

void QInstallFirefoxDialog::installSelected()
{
    QString name;
    QString path;
    if (!selectedBrowser(&name, &path)) {
        return;
    }
    QString reason;
    // The path is copied into the request, while reason is captured by reference: the worker
    // writes it, and it is read only after runHelper has joined that thread.
    const FirefoxInstaller::Answer answer = runHelper(
        tr("Installing Tarnwick in %1...").arg(name),
        [path, &reason](InstallFireFox& browsers) { return browsers.installInBrowser(path, &reason); });
    // Only the install failure carries the hex code of FirefoxInstallFailed.
    showOutcome(answer, name, tr("Tarnwick has been sucessfully installed in %1").arg(name),
                tr("Tarnwick failed to install in %1 (0x%2)").arg(name, hexCode(FirefoxInstallFailed)), reason);
}

void QInstallFirefoxDialog::uninstallSelected()
{
    QString name;
    QString path;
    if (!selectedBrowser(&name, &path)) {
        return;
    }
    QString reason;
    const FirefoxInstaller::Answer answer = runHelper(
        tr("Removing Tarnwick from %1...").arg(name),
        [path, &reason](InstallFireFox& browsers) { return browsers.uninstallFromBrowser(path, &reason); });
    showOutcome(answer, name, tr("Tarnwick has been sucessfully uninstalled from %1").arg(name),
                tr("Tarnwick failed to uninstall from %1").arg(name), reason);
}

void QInstallFirefoxDialog::showOutcome(FirefoxInstaller::Answer answer, const QString& name,
                                        const QString& success, const QString& failure, const QString& reason)
{
    if (answer == FirefoxInstaller::Answer::Succeeded) {
        QMessageDialog::showInformation(tr("Success. %1").arg(success), this, nullptr);
        return;
    }
    QString text = tr("Failure. %1").arg(failure);
    // A missing profile gets advice the user can act on; there the reason is the folder searched,
    // not a system message.
    if (answer == FirefoxInstaller::Answer::NoProfile) {
        text += QStringLiteral("\n\n") +
                tr("%1 has no profile yet. Start it once, so that it makes one, then install again.").arg(name);
        // The reason is then where Firefox keeps its profiles for this user: a path, read left to
        // right in an Arabic sentence too.
        if (!reason.isEmpty()) {
            text += QStringLiteral("\n\n") + tr("Folder searched: %1").arg(leftToRightIsolated(reason));
        }
    } else if (!reason.isEmpty()) {
        // The system's own words (a full disk, a profile folder the user may not write), with the
        // path they name, read left to right as written.
        text += QStringLiteral("\n\n") + leftToRightIsolated(reason);
    }
    QMessageDialog::showError(text, this, nullptr);
}

FirefoxInstaller::Answer
QInstallFirefoxDialog::runHelper(const QString& waitText,
                                 const std::function<FirefoxInstaller::Answer(InstallFireFox&)>& request)
{
    // Written by the worker (the answer, and the reason the request keeps), read only after it has
    // been joined.
    FirefoxInstaller::Answer answer = FirefoxInstaller::Answer::Failed;
    // answer is captured by reference and the request by copy; both are used only on the worker
    // thread until it is joined below.
    const std::unique_ptr<QThread> worker(QThread::create([&answer, request] {
        InstallFireFox browsers;
        answer = request(browsers);
    }));
    QPointer<QWaitDialog> wait = QWaitDialog::create(waitText, this, 1.0);
    QEventLoop helperEnded;
    // Both reach the GUI thread queued, once the worker has ended.
    connect(worker.get(), &QThread::finished, &helperEnded, &QEventLoop::quit);
    connect(worker.get(), &QThread::finished, wait.data(), &QWaitDialog::close);
    // The worker builds its own InstallFireFox, so the finder object is not shared with the GUI
    // thread.
    worker->start();
    wait->startExec();
    // The wait normally ends with the helper. Should it have been closed some other way, the
    // helper's end is still awaited with the GUI thread handling events.
    if (!worker->isFinished()) {
        // Quit by the queued finished signal, which cannot arrive before this loop runs because it
        // is queued to this thread.
        helperEnded.exec();
    }
    // finished is emitted just before the thread's end, so the join is what makes answer and
    // reason fully written and ready to read.
    worker->wait();
    return answer;
}
