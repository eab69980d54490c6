/*
 * Turns registered form descriptions into live GTK windows. Static FormResource objects register
 * describe functions, and each description is built once on first lookup. CreateForm hands a new
 * form to initForm, which picks the description by upper-cased class name, makes the first form
 * the main one and calls Load with the density scale. Load creates and places the components,
 * fills the published fields, binds handlers, then calls Loaded on every component before OnCreate
 * runs. StartWidgetSet must run first so the screen density is settled before forms are scaled.
 */
#include "forms.h"

#include <gdk/gdkx.h>

#include <X11/Xlib.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>

bool RequireDerivedFormResource = false;
TApplication Application;

namespace {

// Where the program keeps its pictures and icons (compiled in with glib-compile-resources).
const char* const ResourceRoot = "/kelsplash/";

std::map<std::string, TFormDescription (*)()>& formResources()
{
    // Held in a function-local static so that FormResource objects in other units can register
    // during static initialization, whatever the order in which units are initialized.
    static std::map<std::string, TFormDescription (*)()> resources;
    return resources;
}

std::string upperCase(std::string text)
{
    // The cast to unsigned char keeps toupper defined for bytes above 127. Example: "TForm1"
    // becomes "TFORM1".
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::unique_ptr<TComponent> newComponent(const TComponentDescription& d, double scale)
{
    if (d.ClassName == "TImage")
        return std::make_unique<TImage>(d, scale);
    if (d.ClassName == "TLabel")
        return std::make_unique<TLabel>(d, scale);
    if (d.ClassName == "TTimer")
        return std::make_unique<TTimer>(d);
    // An unknown class name aborts the whole Load with this exception.
    throw std::runtime_error("class " + d.ClassName + " of " + d.Name + " not known");
}

void quitWithMainForm(GtkWidget*, gpointer)
{
    // The main window can be destroyed outside the main loop, for instance by ~TForm after Run has
    // returned, and gtk_main_quit is only called while a loop runs.
    if (gtk_main_level() > 0)
        gtk_main_quit();
}

// Xft.dpi among the X resources, or a settings manager that hands out Xft/DPI.
bool densitySetByDesktop(GdkScreen* screen)
{
    Display* display = GDK_SCREEN_XDISPLAY(screen);
    if (XGetDefault(display, "Xft", "dpi"))
        return true;
    const std::string selection = "_XSETTINGS_S" + std::to_string(gdk_screen_get_number(screen));
    // Any owner of the per-screen XSETTINGS selection counts, for example "_XSETTINGS_S0" for
    // screen 0.
    return XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != None;
}

} // namespace

FormResource::FormResource(const char* resourceName, TFormDescription (*describe)())
{
    // A second registration under the same name replaces the first.
    formResources()[resourceName] = describe;
}

const TFormDescription* FindFormResource(const std::string& resourceName)
{
    // std::map nodes never move, so each returned pointer stays valid for the rest of the program,
    // and the describe function runs at most once per name.
    static std::map<std::string, TFormDescription> read;
    auto done = read.find(resourceName);
    if (done != read.end())
        return &done->second;
    auto found = formResources().find(resourceName);
    if (found == formResources().end())
        return nullptr;
    return &read.emplace(resourceName, found->second()).first->second;
}

TForm::TForm()
    : window_(GTK_WIDGET(g_object_ref(gtk_window_new(GTK_WINDOW_TOPLEVEL))))
    , fixed_(gtk_fixed_new())
{
    gtk_container_add(GTK_CONTAINER(window_), fixed_);
    gtk_widget_show(fixed_);
    g_signal_connect(window_, "realize", G_CALLBACK(&TForm::realized), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(&TForm::destroyed), this);
}

void TForm::realized(GtkWidget* window, TForm* self)
{
    // The cursor is applied here because the form's GdkWindow exists only from realization on.
    if (self->cursor_ != crDefault)
        SetCursor(window, self->cursor_);
}

// A closed form's timers must not reach its widgets any more.
void TForm::destroyed(GtkWidget*, TForm* self)
{
    // Marks the window as gone so ~TForm does not destroy it a second time.
    self->destroyed_ = true;
    for (auto& component : self->components_)
        if (auto* timer = dynamic_cast<TTimer*>(component.get()))
            timer->SetEnabled(false);
}

TForm::~TForm()
{
    // Destroying emits "destroy", which stops the timers before the components are freed.
    if (!destroyed_)
        gtk_widget_destroy(window_);
    components_.clear();
    g_object_unref(window_);
}

TComponent* TForm::FindComponent(const std::string& name) const
{
    // Linear search; the first component with that name wins.
    for (const auto& component : components_)
        if (component->Name() == name)
            return component.get();
    return nullptr;
}

std::function<void()> TForm::method(const std::string& name)
{
    for (auto& m : PublishedMethods())
        if (m.name == name)
            return m.call;
    throw std::runtime_error("handler " + name + " not found in the form class");
}

void TForm::Load(const TFormDescription& d, double scale)
{
    gtk_widget_set_name(window_, d.Name.c_str());
    gtk_window_set_title(Handle(), d.Caption.c_str());
    gtk_window_set_decorated(Handle(), d.BorderStyle != bsNone);
    gtk_window_set_resizable(Handle(), d.BorderStyle != bsNone);
    // Left and Top stay unscaled, as screen coordinates, while the client size is scaled.
    left_ = d.Left;
    top_ = d.Top;
    position_ = d.Position;
    cursor_ = d.Cursor;
    clientWidth_ = ScaleBy(d.ClientWidth, scale);
    clientHeight_ = ScaleBy(d.ClientHeight, scale);
    gtk_widget_set_size_request(fixed_, clientWidth_, clientHeight_);

    if (!d.Icon.empty()) {
        GError* error = nullptr;
        GdkPixbuf* icon = gdk_pixbuf_new_from_resource(d.Icon.c_str(), &error);
        if (!icon) {
            std::string message = "cannot load icon " + d.Icon + ": " + error->message;
            g_error_free(error);
            throw std::runtime_error(message);
        }
        gtk_window_set_icon(Handle(), icon);
        g_object_unref(icon);
    }

    for (const TComponentDescription& c : d.Components) {
        components_.push_back(newComponent(c, scale));
        if (auto* control = dynamic_cast<TControl*>(components_.back().get()))
            place(*control);
    }

    for (auto& field : PublishedFields()) {
        TComponent* component = FindComponent(field.name);
        if (!component || !field.assign(component))
            throw std::runtime_error("component " + field.name + " missing from the form's description");
    }
    // Component i matches description i because Load added exactly one component per description,
    // in order.
    for (size_t i = 0; i < d.Components.size(); ++i) {
        if (d.Components[i].OnTimer.empty())
            continue;
        if (auto* timer = dynamic_cast<TTimer*>(components_[i].get()))
            timer->OnTimer = method(d.Components[i].OnTimer);
    }
    // OnCreate is resolved before any Loaded call, so a missing handler throws before any timer
    // starts.
    std::function<void()> onCreate = d.OnCreate.empty() ? nullptr : method(d.OnCreate);

    for (auto& component : components_)
        component->Loaded();
    if (onCreate)
        onCreate();
}

// A centred control is put at the middle of the form for the width it has now, and moved again whenever
// its width changes (a caption or a substituted font).
void TForm::place(TControl& control)
{
    // Non-centred controls go at their scaled design place. A centred control sits at half the
    // client width minus half its requisition. At scale 1, Label1 (width 201) gives 160 − 100 =
    // 60, and Image1 (175) gives 160 − 87 = 73.
    GtkWidget* widget = control.Handle();
    if (!control.CenteredOnOwner()) {
        gtk_fixed_put(Client(), widget, control.DesignLeft(), control.DesignTop());
        return;
    }
    GtkRequisition size;
    gtk_widget_size_request(widget, &size);
    gtk_fixed_put(Client(), widget, clientWidth_ / 2 - size.width / 2, control.DesignTop());
    g_signal_connect(widget, "size-allocate", G_CALLBACK(&TForm::centredControlAllocated), this);
}

void TForm::centredControlAllocated(GtkWidget* widget, GtkAllocation* allocation, TForm* self)
{
    gint x = 0, y = 0;
    gtk_container_child_get(GTK_CONTAINER(self->fixed_), widget, "x", &x, "y", &y, nullptr);
    const int centred = self->clientWidth_ / 2 - allocation->width / 2;
    // Moving triggers a new allocation, which then finds the position correct, so this handler
    // does not loop.
    if (x != centred)
        gtk_fixed_move(self->Client(), widget, centred, y);
}

void TForm::Show()
{
    // Centring uses the client size, as the window may have no border. Example: a 1920×1080 screen
    // and a 320×240 form give (800, 420).
    if (position_ == poDesktopCenter) {
        GdkScreen* screen = gtk_window_get_screen(Handle());
        gtk_window_move(Handle(), (gdk_screen_get_width(screen) - clientWidth_) / 2,
                        (gdk_screen_get_height(screen) - clientHeight_) / 2);
    } else {
        gtk_window_move(Handle(), left_, top_);
    }
    gtk_widget_show(window_);
}

TApplication::TApplication() = default;

TApplication::~TApplication()
{
    // Forms are freed from the most recently created backwards, so the main form goes last.
    while (!forms_.empty())
        forms_.pop_back();
}

void TApplication::Initialize()
{
    std::string group = std::string(ResourceRoot) + "MAINICON/";
    // With no MAINICON group there is simply no default icon. Unloadable entries are skipped, and
    // the list is sorted by width, largest first.
    char** names = g_resources_enumerate_children(group.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!names)
        return;
    GList* icons = nullptr;
    for (char** name = names; *name; ++name) {
        GdkPixbuf* icon = gdk_pixbuf_new_from_resource((group + *name).c_str(), nullptr);
        if (icon)
            icons = g_list_insert_sorted(icons, icon, [](gconstpointer a, gconstpointer b) {
                return gdk_pixbuf_get_width(GDK_PIXBUF(const_cast<gpointer>(b)))
                    - gdk_pixbuf_get_width(GDK_PIXBUF(const_cast<gpointer>(a)));
            });
    }
    g_strfreev(names);
    gtk_window_set_default_icon_list(icons);
    // Releases this function's references and list once GTK has been handed the icons.
    g_list_free_full(icons, g_object_unref);
}

void TApplication::initForm(TForm& form, const std::string& className)
{
    const std::string resourceName = upperCase(className);
    const TFormDescription* description
        = className == TForm::ClassName ? nullptr : FindFormResource(resourceName);
    if (!description && className != TForm::ClassName && RequireDerivedFormResource)
        throw EResNotFound("form resource " + resourceName + " not found");

    if (!mainForm_) {
        mainForm_ = &form;
        g_signal_connect(form.Handle(), "destroy", G_CALLBACK(quitWithMainForm), nullptr);
    }
    if (description)
        form.Load(*description, Scaled ? ScreenPixelsPerInch() / description->DesignTimePPI : 1.0);
}

void TApplication::Run()
{
    // Without a main form there is nothing to show, and no loop runs.
    if (!mainForm_)
        return;
    mainForm_->Show();
    gtk_main();
}

void StartWidgetSet(int& argc, char**& argv)
{
    if (!gtk_init_check(&argc, &argv)) {
        const char* display = gdk_get_display_arg_name();
        // The --display argument wins; otherwise DISPLAY is shown, or an empty name if neither is
        // set.
        if (!display)
            display = g_getenv("DISPLAY");
        std::fprintf(stderr, "%s: cannot open display: %s\n", g_get_prgname(), display ? display : "");
        std::exit(1);
    }
    // Without a density set by the desktop, GTK 2 guesses one from the monitor's size in millimetres;
    // the form was laid out for the toolkit's default of 96 and keeps it then, and so does the text.
    GdkScreen* screen = gdk_screen_get_default();
    gtk_settings_get_for_screen(screen);
    if (!densitySetByDesktop(screen))
        gdk_screen_set_resolution(screen, 96);
}

double ScreenPixelsPerInch()
{
    double dpi = gdk_screen_get_resolution(gdk_screen_get_default());
    // Any non-positive value, which GDK reports when no resolution is set, falls back to 96.
    return dpi > 0 ? dpi : 96;
}
