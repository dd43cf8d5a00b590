// The Preferences and Help sections' commands: each opens its dialog.

#include "ui/MainWindow.h"

#include "firefox/QInstallFirefoxDialog.h"
#include "foundation/Logger.h"
#include "foundation/TraceScope.h"
#include "ui/ModalRunner.h"

namespace {

constexpr int Category = ModeBasic;

} // namespace

void MainWindow::onMenu_Preferences_ConfigureFirefox()
{
    TRACE_SCOPE(Category);
    QInstallFirefoxDialog dialog(this);
    ModalRunner::exec(dialog);
}
