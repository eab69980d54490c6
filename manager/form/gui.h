#pragma once
// The manager's form module: the main window's widgets, texts and looks come from gui.ui;
// this wrapper adds the one thing the form does before building them, placing the window.
#include "ui_gui.h"

#include <QMainWindow>
#include <QPoint>
#include <QSize>

namespace gui {

// The display's whole screen area in pixels, read once at program start.
extern int width;
extern int height;

// Reads the screen size from the display before any Qt object exists; false without a display.
bool loadScreenSize();

// Where the window goes on a screen of w × h pixels (whole-number halves).
constexpr QPoint windowPosition(int w, int h)
{
    return QPoint(w / 2 - 550, h / 2 - 410 - 48);
}

// The window's first size, as gui.ui gives it.
constexpr QSize initialSize(1120, 843);

// The window's place and first size alone, without the form: what a dialog centred on the
// still hidden window needs before the form is built.
inline void placeWindow(QMainWindow *window)
{
    window->move(windowPosition(width, height));
    window->resize(initialSize);
}

// Qt 5.15 keeps a combo box's placeholder text but does not draw it: this draws it while no
// item is current.
void drawPlaceholder(QComboBox *box);

class Ui_MainWindow : public ::Ui_MainWindow {
public:
    void setupUi(QMainWindow *MainWindow)
    {
        MainWindow->move(windowPosition(width, height));
        ::Ui_MainWindow::setupUi(MainWindow);
        drawPlaceholder(ComboBoxTimeLimit);
    }
};

} // namespace gui
