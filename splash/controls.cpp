/*
 * Builds the form's GTK widgets from component descriptions. A control takes ownership of its
 * widget, and sizes and places are scaled by the form's factor through ScaleBy. Pictures and fonts
 * are prepared before the widget is made. TTimer wraps a GLib timeout that calls OnTimer until it
 * is disabled; it is started by Loaded rather than by its constructor, so handlers can be bound
 * first. Cursors go on a control's own window only once it is realized, because before that the
 * widget has no window.
 */
#include "controls.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

// Rounds half away from zero rather than truncating: 175 at scale 1.25 is 218.75 and becomes 219.
// At scale 1 every value is unchanged.
int ScaleBy(int value, double scale)
{
    return static_cast<int>(std::lround(value * scale));
}

// Only the hourglass has a cursor of its own; any other value, crDefault included, gives the
// ordinary arrow.
GdkCursorType CursorType(TCursor cursor)
{
    return cursor == crHourGlass ? GDK_WATCH : GDK_LEFT_PTR;
}

void SetCursor(GtkWidget* widget, TCursor cursor)
{
    GdkCursor* c = gdk_cursor_new_for_display(gtk_widget_get_display(widget), CursorType(cursor));
    gdk_window_set_cursor(gtk_widget_get_window(widget), c);
    // The local reference is dropped once the window has been given the cursor.
    gdk_cursor_unref(c);
}

namespace {

// Realize handler. Widgets without a window of their own are skipped, as they show the form's
// cursor. The cursor value travels in the pointer argument.
void setOwnWindowCursor(GtkWidget* widget, gpointer cursor)
{
    if (gtk_widget_get_has_window(widget))
        SetCursor(widget, static_cast<TCursor>(GPOINTER_TO_INT(cursor)));
}

} // namespace

TComponent::TComponent(std::string name)
    : name_(std::move(name))
{
}

TComponent::~TComponent() = default;

// g_object_ref_sink takes over the widget's floating reference, so the control holds one reference
// for its whole life and the destructor releases it. Left and Top are scaled here; width and
// height are scaled by the builders.
TControl::TControl(const TComponentDescription& description, double scale, GtkWidget* widget)
    : TComponent(description.Name)
    , widget_(GTK_WIDGET(g_object_ref_sink(widget)))
    , left_(ScaleBy(description.Left, scale))
    , top_(ScaleBy(description.Top, scale))
    , centered_(description.CenterOnOwner)
    , cursor_(description.Cursor)
{
    gtk_widget_set_name(widget_, description.Name.c_str());
    // Pictures and labels draw on the form's own window and so show its cursor; a control with a window
    // of its own gets the cursor there.
    if (cursor_ != crDefault)
        g_signal_connect(widget_, "realize", G_CALLBACK(setOwnWindowCursor), GINT_TO_POINTER(cursor_));
    gtk_widget_show(widget_);
}

TControl::~TControl()
{
    g_object_unref(widget_);
}

namespace {

// Throws with GLib's message on failure; on success the caller owns the returned reference.
GdkPixbuf* loadPicture(const std::string& path)
{
    GError* error = nullptr;
    GdkPixbuf* picture = gdk_pixbuf_new_from_resource(path.c_str(), &error);
    if (!picture) {
        std::string message = "cannot load picture " + path + ": " + error->message;
        g_error_free(error);
        throw std::runtime_error(message);
    }
    return picture;
}

// The picture as the component shows it: grown with the form, then, if proportional and still larger
// than the component, shrunk to fit with its proportions kept.
GdkPixbuf* picturePixbuf(const TComponentDescription& d, double scale)
{
    GdkPixbuf* original = loadPicture(d.Picture);
    int w = ScaleBy(gdk_pixbuf_get_width(original), scale);
    int h = ScaleBy(gdk_pixbuf_get_height(original), scale);
    int boxW = ScaleBy(d.Width, scale);
    int boxH = ScaleBy(d.Height, scale);
    if (d.Proportional && (w > boxW || h > boxH)) {
        // Compares the aspect ratios by cross-multiplying in long, and the relatively wider side
        // binds. Example at scale 1: a 640×400 picture in a 320×240 box gives 153600 > 128000, so
        // the width binds and the result is 320×200. max(1, …) keeps an extreme ratio from giving
        // a zero side.
        if (static_cast<long>(w) * boxH > static_cast<long>(h) * boxW) {
            h = std::max(1, static_cast<int>(static_cast<long>(h) * boxW / w));
            w = boxW;
        } else {
            w = std::max(1, static_cast<int>(static_cast<long>(w) * boxH / h));
            h = boxH;
        }
    }
    // An unchanged size returns the loaded picture itself without resampling. Either way the
    // caller receives exactly one reference to release.
    if (w == gdk_pixbuf_get_width(original) && h == gdk_pixbuf_get_height(original))
        return original;
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(original, w, h, GDK_INTERP_HYPER);
    g_object_unref(original);
    return scaled;
}

GtkWidget* newImage(const TComponentDescription& d, double scale)
{
    GdkPixbuf* picture = picturePixbuf(d, scale);
    GtkWidget* image = gtk_image_new_from_pixbuf(picture);
    g_object_unref(picture);
    gtk_misc_set_alignment(GTK_MISC(image), 0, 0);
    // The picture sits at the top left of a widget requested at the scaled box size. This
    // requisition is what TForm::place centres by.
    gtk_widget_set_size_request(image, ScaleBy(d.Width, scale), ScaleBy(d.Height, scale));
    return image;
}

GtkWidget* newLabel(const TComponentDescription& d, double scale)
{
    GtkWidget* label = gtk_label_new(d.Caption.c_str());
    gtk_misc_set_alignment(GTK_MISC(label), 0, 0);
    const TFontDescription& f = d.Font;
    // The inherited font stays unless ParentFont is off and a family, a pixel height or bold is
    // given. A height of -16 at scale 1.25 becomes 20 pixels, multiplied by PANGO_SCALE for Pango
    // units.
    if (!d.ParentFont && (!f.Name.empty() || f.Height < 0 || f.Bold)) {
        PangoFontDescription* font = pango_font_description_new();
        if (!f.Name.empty())
            pango_font_description_set_family(font, f.Name.c_str());
        if (f.Height < 0)
            pango_font_description_set_absolute_size(font, ScaleBy(-f.Height, scale) * PANGO_SCALE);
        if (f.Bold)
            pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
        gtk_widget_modify_font(label, font);
        pango_font_description_free(font);
    }
    if (!d.ParentFont && f.Color != clDefault) {
        GdkColor colour;
        colour.pixel = 0;
        // TColor is 0xBBGGRR. Each 8-bit channel is multiplied by 0x101 to fill GDK's 16-bit
        // range, so 0xFF becomes 0xFFFF.
        colour.red = static_cast<guint16>((f.Color & 0xFF) * 0x101);
        colour.green = static_cast<guint16>(((f.Color >> 8) & 0xFF) * 0x101);
        colour.blue = static_cast<guint16>(((f.Color >> 16) & 0xFF) * 0x101);
        gtk_widget_modify_fg(label, GTK_STATE_NORMAL, &colour);
    }
    return label;
}

} // namespace

TImage::TImage(const TComponentDescription& description, double scale)
    : TControl(description, scale, newImage(description, scale))
{
}

GdkPixbuf* TImage::Picture() const
{
    return gtk_image_get_pixbuf(GTK_IMAGE(Handle()));
}

TLabel::TLabel(const TComponentDescription& description, double scale)
    : TControl(description, scale, newLabel(description, scale))
{
}

std::string TLabel::Caption() const
{
    return gtk_label_get_text(GTK_LABEL(Handle()));
}

void TLabel::SetCaption(const std::string& caption)
{
    gtk_label_set_text(GTK_LABEL(Handle()), caption.c_str());
}

TTimer::TTimer(const TComponentDescription& description)
    : TComponent(description.Name)
    , interval_(description.Interval)
    , enabledAtStart_(description.Enabled)
{
}

TTimer::~TTimer()
{
    // Removes the timeout so the GLib source can no longer call fire with a destroyed object.
    SetEnabled(false);
}

void TTimer::Loaded()
{
    // Starting waits for Loaded, which the form calls only after the handlers are bound.
    SetEnabled(enabledAtStart_);
}

void TTimer::SetEnabled(bool enabled)
{
    // Enabling a running timer or disabling a stopped one does nothing, and an interval of 0 never
    // starts. source_ is also what Enabled reports.
    if (enabled && source_ == 0 && interval_ > 0)
        source_ = g_timeout_add(interval_, &TTimer::fire, this);
    else if (!enabled && source_ != 0) {
        g_source_remove(source_);
        source_ = 0;
    }
}

gboolean TTimer::fire(gpointer timer)
{
    auto* self = static_cast<TTimer*>(timer);
    if (self->OnTimer)
        self->OnTimer();
    // Returning TRUE keeps the timeout repeating until SetEnabled(false). When OnTimer is unset, a
    // tick does nothing.
    return TRUE;
}
