#pragma once

// The application object and the form: a form class is created from the stored description registered
// under its name, its components are put into its published fields and the handlers that the
// description names are bound to its published methods.

#include "controls.h"
#include "formdescription.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct PublishedField {
    std::string name;
    std::function<bool(TComponent*)> assign; // false when the component is of another class
};

template <class T>
PublishedField Published(const char* name, T*& field)
{
    return {name, [&field](TComponent* component) {
                field = dynamic_cast<T*>(component);
                return field != nullptr;
            }};
}

struct PublishedMethod {
    std::string name;
    std::function<void()> call;
};

// A form class that has no stored description, or a description that does not fit its class.
class EResNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TForm {
public:
    static constexpr const char* ClassName = "TForm";

    TForm();
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    GtkWindow* Handle() const { return GTK_WINDOW(window_); }
    GtkFixed* Client() const { return GTK_FIXED(fixed_); }
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    TPosition Position() const { return position_; }
    TCursor Cursor() const { return cursor_; }
    TComponent* FindComponent(const std::string& name) const;
    const std::vector<std::unique_ptr<TComponent>>& Components() const { return components_; }

    void Show();

protected:
    virtual std::vector<PublishedField> PublishedFields() { return {}; }
    virtual std::vector<PublishedMethod> PublishedMethods() { return {}; }

private:
    friend class TApplication;
    void Load(const TFormDescription& description, double scale);
    std::function<void()> method(const std::string& name);
    void place(TControl& control);
    static void realized(GtkWidget* window, TForm* self);
    static void destroyed(GtkWidget* window, TForm* self);
    static void centredControlAllocated(GtkWidget* widget, GtkAllocation* allocation, TForm* self);

    GtkWidget* window_;
    GtkWidget* fixed_;
    std::vector<std::unique_ptr<TComponent>> components_;
    int left_ = 0;
    int top_ = 0;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    TPosition position_ = poDesigned;
    TCursor cursor_ = crDefault;
    bool destroyed_ = false;
};

// When set, creating a form class without a stored description of its own fails instead of giving an
// empty form.
extern bool RequireDerivedFormResource;

class TApplication {
public:
    TApplication();
    ~TApplication();

    // Grow forms with the screen's density when they are created.
    bool Scaled = false;

    // Loads the application icon MAINICON as the icon of every window without one of its own.
    void Initialize();

    // Creates the form from its stored description, sets the reference before the form's OnCreate runs,
    // and makes the first form created the main form.
    template <class T>
    void CreateForm(T*& reference)
    {
        auto form = std::make_unique<T>();
        reference = form.get();
        TForm& created = *form;
        forms_.push_back(std::move(form));
        initForm(created, T::ClassName);
    }

    // Shows the main form and runs the main loop until the main form is closed.
    void Run();

    TForm* MainForm() const { return mainForm_; }

private:
    void initForm(TForm& form, const std::string& className);

    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
};

extern TApplication Application;

// Starts the toolkit. Without a display the program ends here, before any window exists.
void StartWidgetSet(int& argc, char**& argv);

// The screen's density: Xft.dpi as the desktop sets it (X resources or its settings manager), else 96.
double ScreenPixelsPerInch();
