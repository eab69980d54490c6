#pragma once
// The manager's form module: the main window's widgets, texts and looks come from gui.ui;
// this wrapper adds the one thing the form does before building them, placing the window.
#include "ui_gui.h"

#include <QPoint>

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
