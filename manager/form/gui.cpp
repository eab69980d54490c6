/*
 * Reads the X display's screen size into two globals that window placement uses, and gives a combo
 * box an event filter that paints its placeholder text, greyed, while no item is current.
 */
#include "gui.h"

#include <QComboBox>
#include <QEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <X11/Xlib.h>

namespace gui {

// Stay zero until loadScreenSize succeeds.
int width = 0;
int height = 0;

bool loadScreenSize()
{
    // With nullptr, Xlib opens the display named by the DISPLAY environment variable.
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // The X screen spans every monitor of the desktop.
    const int screen = DefaultScreen(display);
    width = DisplayWidth(display, screen);
    height = DisplayHeight(display, screen);
    // The connection is closed at once; only the two numbers are kept.
    XCloseDisplay(display);
    return true;
}

namespace {

class PlaceholderPainter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = static_cast<QComboBox *>(watched);
        // False lets the box paint itself: any event but a paint, a current item, or no
        // placeholder.
        if (event->type() != QEvent::Paint || box->currentIndex() >= 0 || box->placeholderText().isEmpty())
            return false;
        QStylePainter painter(box);
        QStyleOptionComboBox opt;
        opt.initFrom(box);
        opt.subControls = QStyle::SC_All;
        opt.frame = box->hasFrame();
        opt.editable = box->isEditable();
        opt.currentText = box->placeholderText();
        // Greyed like the placeholder of a line edit.
        QColor grey = opt.palette.color(QPalette::ButtonText);
        grey.setAlpha(128);
        opt.palette.setColor(QPalette::ButtonText, grey);
        // Frame and arrow first, then the label with the placeholder as its text; returning true
        // keeps the box's own paint from drawing over it.
        painter.drawComplexControl(QStyle::CC_ComboBox, opt);
        painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
        return true;
    }
};

} // namespace

void drawPlaceholder(QComboBox *box)
{
    // Parented to the box, so it is deleted with it.
    box->installEventFilter(new PlaceholderPainter(box));
}

} // namespace gui
