#include "ui/framework/WindowTranslucency.h"

#include <QGuiApplication>

#ifdef KEYSTEAD_HAVE_X11EXTRAS
#include <QX11Info>
#endif

namespace {

WindowTranslucency::Check& installedCheck()
{
    static WindowTranslucency::Check check;
    return check;
}

} // namespace

bool WindowTranslucency::shown()
{
    if (const Check& check = installedCheck()) {
        return check();
    }
#ifdef KEYSTEAD_HAVE_X11EXTRAS
    // Qt's X11 connection follows the compositing manager's selection as it comes and goes, so this
    // asks the server nothing.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        return QX11Info::isCompositingManagerRunning();
    }
#endif
    return true;
}

WindowTranslucency::Check WindowTranslucency::setCheck(Check check)
{
    Check previous = std::move(installedCheck());
    installedCheck() = std::move(check);
    return previous;
}
