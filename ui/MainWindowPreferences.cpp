// The Preferences and Help sections' commands: each opens its dialog or page.

#include "ui/MainWindow.h"

#include "firefox/QInstallFirefoxDialog.h"
#include "foundation/Logger.h"
#include "foundation/TraceScope.h"
#include "ui/enrolment/ConfigureProxyDialog.h"
#include "ui/framework/ModalRunner.h"
#include "ui/token/QVersionInfoDialog.h"

namespace {

constexpr int Category = ModeBasic;

} // namespace

void MainWindow::onMenu_Preferences_ConfigureFirefox()
{
    TRACE_SCOPE(Category);
    QInstallFirefoxDialog dialog(this);
    ModalRunner::exec(dialog);
}

void MainWindow::onMenu_Preferences_ProxyConfiguration()
{
    TRACE_SCOPE(Category);
    ConfigureProxyDialog dialog(this);
    if (ModalRunner::exec(dialog) == QDialog::Accepted) {
        updateMainStatus(tr("The configurations was saved sucessfully"));
    }
}

void MainWindow::onMenu_Help_VersionInfo()
{
    TRACE_SCOPE(Category);
    QVersionInfoDialog dialog(this);
    if (ModalRunner::exec(dialog) == QDialog::Accepted) {
        updateMainStatus(tr("Information about tarnwick were dumped successfully."));
    }
}

// The About pages plug in here: their slots are found by name, so these commands run them as soon as
// the window has them.
void MainWindow::onMenu_Help_AboutVendor()
{
    TRACE_SCOPE(Category);
    runSlot("showAboutVendor");
}

void MainWindow::onMenu_Help_AboutTarnwick()
{
    TRACE_SCOPE(Category);
    runSlot("showAboutTarnwick");
}
