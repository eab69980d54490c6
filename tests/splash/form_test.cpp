// The splash form as its description makes it, its timer handler, and the application object around it.
// Runs under an X server of its own (with-xvfb.sh), which sets no density: the form's 96 applies.

#include "check.h"
#include "forms.h"
#include "unit1.h"

#include <set>
#include <vector>

namespace {

// Runs the main loop for the given time.
void runFor(unsigned milliseconds)
{
    // The loop runs on the default context, so the form's timers and pending redraws are also
    // dispatched while it waits.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_timeout_add(milliseconds, [](gpointer l) {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        // Returning FALSE removes the timeout source, so it quits the loop once and is not left
        // behind in the shared default context.
        return FALSE;
    }, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
}

// Shows the form and waits until it is on the screen and laid out.
void showAndSettle(TForm& form)
{
    form.Show();
    // The wait for mapping is capped at 200 rounds of 10 ms, about two seconds. The extra 50 ms
    // afterwards lets size allocation finish before any allocation is read.
    for (int i = 0; i < 200 && !gtk_widget_get_mapped(GTK_WIDGET(form.Handle())); ++i)
        runFor(10);
    runFor(50);
}

GtkAllocation allocationOf(TControl* control)
{
    GtkAllocation a;
    gtk_widget_get_allocation(control->Handle(), &a);
    return a;
}

bool isWhite(const GdkColor& c)
{
    return c.red == 0xFFFF && c.green == 0xFFFF && c.blue == 0xFFFF;
}

// The label's own font as the description gave it.
const PangoFontDescription* fontOf(TLabel* label)
{
    return gtk_widget_get_style(label->Handle())->font_desc;
}

int pixelSize(TLabel* label)
{
    const PangoFontDescription* f = fontOf(label);
    // Pango gives sizes in PANGO_SCALE units, so an absolute 16 px font reads 16 × PANGO_SCALE and
    // comes back as 16. A size in points yields -1, which matches no expected pixel size.
    return pango_font_description_get_size_is_absolute(f) ? pango_font_description_get_size(f) / PANGO_SCALE : -1;
}

// Expected geometry for one screen density. Every field except dpi is in pixels.
struct Layout {
    double dpi;
    int client;      // width; the height is 3/4 of it
    int image1;      // Image1's side, and its picture's
    int image1Top;
    int label1Top, label2Top;
    int label3Left, label3Top;
    int label1Px, label2Px;
};

void checkLayout(const Layout& l)
{
    TApplication app;
    app.Scaled = true;
    app.Initialize();
    // COUNT is set to a nonzero value first, so the zero checked after CreateForm proves that
    // FormCreate reset it.
    COUNT = 5;
    app.CreateForm(Form1);
    CHECK(Form1 != nullptr);
    CHECK(app.MainForm() == Form1);
    CHECK_EQ(int(COUNT), 0); // FormCreate ran
    CHECK_EQ(Form1->ClientWidth(), l.client);
    CHECK_EQ(Form1->ClientHeight(), l.client * 3 / 4);
    showAndSettle(*Form1);
    // Reading the density again after the form is on screen shows that the value set on the screen
    // survived the toolkit's own start-up.
    CHECK_EQ(ScreenPixelsPerInch(), l.dpi); // the toolkit did not put its own guess back meanwhile

    GtkWidget* window = GTK_WIDGET(Form1->Handle());
    GtkAllocation w;
    gtk_widget_get_allocation(window, &w);
    CHECK_EQ(w.width, l.client);
    CHECK_EQ(w.height, l.client * 3 / 4);

    // At 96 dpi the centre is 320 / 2 = 160, so Image1, 175 wide, must sit at x = 160 - 87 = 73.
    const int centre = l.client / 2;
    GtkAllocation a = allocationOf(Form1->Image2);
    CHECK_EQ(a.x, 0);
    CHECK_EQ(a.y, 0);
    CHECK_EQ(a.width, l.client);
    CHECK_EQ(a.height, l.client * 3 / 4);
    GdkPixbuf* background = Form1->Image2->Picture();
    CHECK_EQ(gdk_pixbuf_get_width(background), l.client); // 640 x 480, shrunk with its proportions
    CHECK_EQ(gdk_pixbuf_get_height(background), l.client * 3 / 4);
    CHECK(!gdk_pixbuf_get_has_alpha(background));

    a = allocationOf(Form1->Image1);
    CHECK_EQ(a.width, l.image1);
    CHECK_EQ(a.height, l.image1);
    CHECK_EQ(a.x, centre - l.image1 / 2);
    CHECK_EQ(a.y, l.image1Top);
    GdkPixbuf* emblem = Form1->Image1->Picture();
    CHECK_EQ(gdk_pixbuf_get_width(emblem), l.image1);
    CHECK(gdk_pixbuf_get_has_alpha(emblem));

    // Centred at whatever width the installed font gives them.
    a = allocationOf(Form1->Label1);
    // Both sides use integer division, as the centring does; a 151-pixel-wide label at centre 160
    // is expected at x 85.
    CHECK_MSG(a.x == centre - a.width / 2, "Label1 at " << a.x << ", " << a.width << " wide");
    CHECK_EQ(a.y, l.label1Top);
    a = allocationOf(Form1->Label2);
    CHECK_MSG(a.x == centre - a.width / 2, "Label2 at " << a.x << ", " << a.width << " wide");
    CHECK_EQ(a.y, l.label2Top);
    a = allocationOf(Form1->Label3);
    CHECK_EQ(a.x, l.label3Left);
    CHECK_EQ(a.y, l.label3Top);

    CHECK_EQ(Form1->Label1->Caption(), std::string("Менеджер Баз Данных"));
    CHECK_EQ(Form1->Label2->Caption(), std::string("Запуск приложения..."));
    CHECK_EQ(Form1->Label3->Caption(), std::string("-"));
    CHECK_EQ(std::string(pango_font_description_get_family(fontOf(Form1->Label1))), std::string("PT Astra Fact"));
    CHECK_EQ(std::string(pango_font_description_get_family(fontOf(Form1->Label2))), std::string("PT Astra Fact"));
    CHECK_EQ(pixelSize(Form1->Label1), l.label1Px);
    CHECK_EQ(pixelSize(Form1->Label2), l.label2Px);
    CHECK_EQ(int(pango_font_description_get_weight(fontOf(Form1->Label1))), int(PANGO_WEIGHT_BOLD));
    CHECK_EQ(int(pango_font_description_get_weight(fontOf(Form1->Label2))), int(PANGO_WEIGHT_NORMAL));
    // Label3 keeps the toolkit's font; only its colour is its own.
    GtkStyle* plain = gtk_widget_get_default_style();
    // Label3 matches the default style's font while also having its own white foreground. This
    // shows that only the colour was overridden.
    CHECK(pango_font_description_equal(fontOf(Form1->Label3), plain->font_desc));
    for (TLabel* label : {Form1->Label1, Form1->Label2, Form1->Label3})
        CHECK_MSG(isWhite(gtk_widget_get_style(label->Handle())->fg[GTK_STATE_NORMAL]), label->Name());

    // Drawn in the order given, the background first.
    GList* children = gtk_container_get_children(GTK_CONTAINER(Form1->Client()));
    std::vector<std::string> order;
    for (GList* c = children; c; c = c->next)
        order.push_back(gtk_widget_get_name(GTK_WIDGET(c->data)));
    g_list_free(children);
    // The container lists its children in the order they were added, which is also the order they
    // are drawn. Image2 first means the background is painted under everything else.
    CHECK(order == (std::vector<std::string>{"Image2", "Image1", "Label1", "Label2", "Label3"}));

    // The busy cursor over the whole window: the form's, and that of any component with a window.
    GdkCursor* cursor = gdk_window_get_cursor(gtk_widget_get_window(window));
    CHECK(cursor && gdk_cursor_get_cursor_type(cursor) == GDK_WATCH);
    for (TControl* c : std::vector<TControl*>{Form1->Image1, Form1->Image2, Form1->Label1, Form1->Label2, Form1->Label3}) {
        CHECK(c->Cursor() == crHourGlass);
        // Only widgets with a GdkWindow of their own can carry a cursor. A windowless label shows
        // the cursor of the window beneath it, which the check above already covers.
        if (gtk_widget_get_has_window(c->Handle())) {
            GdkCursor* own = gdk_window_get_cursor(gtk_widget_get_window(c->Handle()));
            CHECK_MSG(own && gdk_cursor_get_cursor_type(own) == GDK_WATCH, c->Name());
        }
    }

    CHECK_EQ(std::string(gtk_window_get_title(Form1->Handle())), std::string("Менеджер баз данных Тавринел 3"));
    CHECK(!gtk_window_get_decorated(Form1->Handle()));
    CHECK(!gtk_window_get_resizable(Form1->Handle()));
    gint x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(window), &x, &y);
    // The expected origin assumes a 1920 × 1080 screen. At 96 dpi this gives (1920 - 320) / 2 =
    // 800 and (1080 - 240) / 2 = 420.
    CHECK_EQ(x, (1920 - l.client) / 2);
    CHECK_EQ(y, (1080 - l.client * 3 / 4) / 2);
    CHECK_EQ(Form1->Timer1->Interval(), 500u);
    CHECK(Form1->Timer1->Enabled());
    // The global is cleared so the next case's CreateForm starts from null. The application and
    // its form end with this scope.
    Form1 = nullptr;
}

void formAt96Dpi()
{
    checkCase() = "form at 96 dpi";
    CHECK_EQ(ScreenPixelsPerInch(), 96.0);
    // At 96 dpi the form keeps its designed sizes: a client 320 × 240 with 16 and 11 px label
    // fonts.
    checkLayout({96, 320, 175, 32, 8, 208, 100, 216, 16, 11});
}

void formAt144Dpi()
{
    checkCase() = "form at 144 dpi";
    GdkScreen* screen = gdk_screen_get_default();
    // 144 dpi is 1.5 times 96, so each size in the expected layout grows by that factor. Halves
    // round up: 175 becomes 263 and 11 becomes 17.
    gdk_screen_set_resolution(screen, 144);
    checkLayout({144, 480, 263, 48, 12, 312, 150, 324, 24, 17});

    checkCase() = "not scaled at 144 dpi";
    {
        TApplication app;
        // With scaling off, the form keeps its designed 320 width and 16 px font even though the
        // screen reports 144 dpi.
        app.Scaled = false;
        app.CreateForm(Form1);
        CHECK_EQ(Form1->ClientWidth(), 320);
        CHECK_EQ(pixelSize(Form1->Label1), 16);
        Form1 = nullptr;
    }
    // The resolution is put back so that later cases again see the 96 dpi of the X server.
    gdk_screen_set_resolution(screen, 96);
}

void icons()
{
    checkCase() = "icons";
    TApplication app;
    app.Initialize();
    GList* list = gtk_window_get_default_icon_list();
    std::vector<int> sizes;
    for (GList* i = list; i; i = i->next) {
        GdkPixbuf* icon = GDK_PIXBUF(i->data);
        CHECK_EQ(gdk_pixbuf_get_width(icon), gdk_pixbuf_get_height(icon));
        CHECK(gdk_pixbuf_get_has_alpha(icon));
        sizes.push_back(gdk_pixbuf_get_width(icon));
    }
    g_list_free(list);
    // Initialize installs the default icons from largest to smallest. Each one is square and has
    // alpha.
    CHECK(sizes == (std::vector<int>{256, 128, 64, 48, 32, 16}));

    app.CreateForm(Form1);
    GdkPixbuf* own = gtk_window_get_icon(Form1->Handle());
    CHECK(own && gdk_pixbuf_get_width(own) == 96 && gdk_pixbuf_get_height(own) == 96);
    CHECK(own && gdk_pixbuf_get_has_alpha(own));
    Form1 = nullptr;
}

// Timer1Timer called by hand: the caption after n ticks.
void dashesByTicks()
{
    checkCase() = "Timer1Timer";
    TApplication app;
    app.CreateForm(Form1);
    // The real timer is disabled, so only the hand-made calls below advance the caption and COUNT.
    Form1->Timer1->SetEnabled(false);
    struct Row {
        int ticks;
        std::size_t dashes;
    };
    const Row rows[] = {{1, 2}, {2, 3}, {17, 18}, {18, 1}, {19, 2}, {35, 18}, {36, 1}, {37, 2}};
    int done = 0;
    for (const Row& row : rows) {
        // done carries over between rows, so the ticks accumulate: reaching the row for 18 takes a
        // single call after the row for 17.
        for (; done < row.ticks; ++done)
            Form1->Timer1Timer();
        CHECK_MSG(Form1->Label3->Caption() == std::string(row.dashes, '-'),
                  "after " << row.ticks << " ticks: \"" << Form1->Label3->Caption() << "\"");
        // COUNT wraps every 18 ticks: after 36 it is 0, and after 37 it is 1.
        CHECK_EQ(int(COUNT), row.ticks % 18);
    }
    Form1 = nullptr;
}

// The real timer: it starts with the form and fires every 500 ms on the main loop.
void dashesInTime()
{
    checkCase() = "timer";
    TApplication app;
    app.CreateForm(Form1);
    // 750 ms covers the tick at 500 ms only. The next 500 ms reaches 1000 ms, which is the second
    // tick, giving three dashes and COUNT 2.
    runFor(750);
    CHECK_EQ(Form1->Label3->Caption(), std::string("--"));
    runFor(500);
    CHECK_EQ(Form1->Label3->Caption(), std::string("---"));
    CHECK_EQ(int(COUNT), 2);
    Form1 = nullptr;
}

// Has a class name of its own. With RequireDerivedFormResource set, CreateForm throws EResNotFound
// for it; with it cleared, the form comes out with no components.
class TFormWithout : public TForm {
public:
    static constexpr const char* ClassName = "TFormWithout";
};

void requireDerivedFormResource()
{
    checkCase() = "RequireDerivedFormResource";
    TApplication app;
    TFormWithout* form = nullptr;
    RequireDerivedFormResource = true;
    bool failed = false;
    try {
        app.CreateForm(form);
    } catch (const EResNotFound&) {
        failed = true;
    }
    CHECK(failed);

    RequireDerivedFormResource = false;
    failed = false;
    try {
        app.CreateForm(form);
    } catch (const EResNotFound&) {
        failed = true;
    }
    CHECK(!failed);
    CHECK(form && form->Components().empty());
    // The flag goes back to the value main set, so the cases that follow create forms under the
    // same rule.
    RequireDerivedFormResource = true;
}

// A close request that reaches the borderless window closes the main form and so ends Run.
void closeEndsRun()
{
    checkCase() = "close request";
    TApplication app;
    app.CreateForm(Form1);
    bool timedOut = false;
    g_timeout_add(300, [](gpointer) {
        GdkEvent* event = gdk_event_new(GDK_DELETE);
        // gdk_event_free releases the event's window, so a reference is taken first. Without it,
        // freeing the event would drop the form's own reference.
        event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(Form1->Handle()))));
        gtk_main_do_event(event);
        gdk_event_free(event);
        return FALSE;
    }, nullptr);
    // A guard quits the main loop after 5 s and raises the flag. If the close request fails to end
    // Run, the case fails instead of hanging.
    guint guard = g_timeout_add(5000, [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        gtk_main_quit();
        return FALSE;
    }, &timedOut);
    app.Run();
    CHECK(!timedOut);
    // A guard that already fired removed itself by returning FALSE. It is only removed here while
    // still pending, since removing it a second time would draw a warning.
    if (!timedOut)
        g_source_remove(guard);
    Form1 = nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    // The widget set is started before any form or screen call. The resource requirement is turned
    // on for every case, and requireDerivedFormResource restores it after changing it.
    StartWidgetSet(argc, argv);
    RequireDerivedFormResource = true;
    formAt96Dpi();
    // This case runs after the 96 dpi one and sets the resolution back to 96 when it ends.
    formAt144Dpi();
    icons();
    dashesByTicks();
    dashesInTime();
    requireDerivedFormResource();
    closeEndsRun();
    return checkSummary();
}
