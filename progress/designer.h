#pragma once

#include <QCoreApplication>
#include <QPoint>
#include <QString>

// The generated form would look its texts up under its class name; they belong
// to the window "MainWindow", so uic is told to call this instead (-tr).
inline QString designerTranslate(const char *text, const char *disambiguation)
{
    return QCoreApplication::translate("MainWindow", text, disambiguation);
}

#include "ui_designer.h"

namespace designer {

// Screen size in pixels, read once at program start, before the application
// object exists; setupUi places the window from it.
extern int width;
extern int height;

// Reads the default screen's size from the X display into width and height.
// False when there is no display.
bool readScreenSize();

// Where the window goes on a screen of the given size: its centre 48 pixels
// above the screen's centre.
QPoint windowPosition(int screenWidth, int screenHeight);

} // namespace designer

class Ui_MainWindow : public Ui_ProgressForm
{
public:
    void setupUi(QMainWindow *MainWindow);
};
