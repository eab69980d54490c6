#pragma once

// The components a form is made of: pictures, labels and timers, each built from its description and
// scaled by the form's factor when it is created.

#include "formdescription.h"

#include <gtk/gtk.h>

#include <functional>
#include <string>

class TComponent {
public:
    explicit TComponent(std::string name);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const std::string& Name() const { return name_; }

    // Called once the whole form is read and its handlers are bound.
    virtual void Loaded() {}

private:
    std::string name_;
};

// A component with a widget of its own, placed on the form.
class TControl : public TComponent {
public:
    ~TControl() override;

    GtkWidget* Handle() const { return widget_; }
    int DesignLeft() const { return left_; }   // scaled, as placed unless centred
    int DesignTop() const { return top_; }
    bool CenteredOnOwner() const { return centered_; }
    TCursor Cursor() const { return cursor_; }

protected:
    TControl(const TComponentDescription& description, double scale, GtkWidget* widget);

private:
    GtkWidget* widget_;
    int left_;
    int top_;
    bool centered_;
    TCursor cursor_;
};

class TImage : public TControl {
public:
    TImage(const TComponentDescription& description, double scale);
    GdkPixbuf* Picture() const; // as drawn, after scaling
};

class TLabel : public TControl {
public:
    TLabel(const TComponentDescription& description, double scale);
    std::string Caption() const;
    void SetCaption(const std::string& caption);
};

class TTimer : public TComponent {
public:
    explicit TTimer(const TComponentDescription& description);
    ~TTimer() override;

    unsigned Interval() const { return interval_; }
    bool Enabled() const { return source_ != 0; }
    void SetEnabled(bool enabled);
    void Loaded() override;

    std::function<void()> OnTimer;

private:
    static gboolean fire(gpointer timer);

    unsigned interval_;
    bool enabledAtStart_;
    guint source_ = 0;
};

int ScaleBy(int value, double scale);
GdkCursorType CursorType(TCursor cursor);
// Sets the cursor of the widget's window, which must exist (the widget realized).
void SetCursor(GtkWidget* widget, TCursor cursor);
