/*
 * Reads the default X screen's size into globals at start, and places the progress window from it
 * before its generated form is built.
 */
#include "designer.h"

#include <QMainWindow>

// Last: Xlib's macros (None, Status, CursorShape...) must not reach Qt headers.
#include <X11/Xlib.h>

namespace designer {

int width = 0;
int height = 0;

bool readScreenSize()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const int screen = DefaultScreen(display);
    width = DisplayWidth(display, screen);
    height = DisplayHeight(display, screen);
    XCloseDisplay(display);
    return true;
}

QPoint windowPosition(int screenWidth, int screenHeight)
{
    // A 1920 × 1080 screen gives (760, 437).
    return QPoint(screenWidth / 2 - 200, screenHeight / 2 - 55 - 48);
}

} // namespace designer

void Ui_MainWindow::setupUi(QMainWindow *MainWindow)
{
    MainWindow->move(designer::windowPosition(designer::width, designer::height));
    Ui_ProgressForm::setupUi(MainWindow);
}
