#pragma once

#include <functional>

// Whether the screen shows a window's translucent pixels over what lies beneath it. An X11 screen
// does so only while a compositing manager runs (the owner of the _NET_WM_CM_S<n> selection);
// without one, a translucent window is drawn opaque, and a veil meant to let the window beneath show
// through hides it instead. Windows, macOS and Wayland always compose their windows, and so are
// taken to show translucency, as are the platforms without a screen of their own (offscreen).
// GUI thread only.
class WindowTranslucency
{
public:
    using Check = std::function<bool()>;

    static bool shown();

    // A check that replaces the platform's (a test's "no compositor"); an empty one restores it.
    // Returns the check that was installed.
    static Check setCheck(Check check);
};
