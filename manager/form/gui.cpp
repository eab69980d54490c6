#include "gui.h"

#include <X11/Xlib.h>

namespace gui {

int width = 0;
int height = 0;

bool loadScreenSize()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // The X screen spans every monitor of the desktop.
    const int screen = DefaultScreen(display);
    width = DisplayWidth(display, screen);
    height = DisplayHeight(display, screen);
    XCloseDisplay(display);
    return true;
}

} // namespace gui
