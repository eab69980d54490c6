// The stored description of TForm1, as it was laid out at 96 pixels per inch.

#include "formdescription.h"

namespace {

// Every picture shows the hourglass cursor; the picture path is set by the caller.
TComponentDescription image(const char* name, int left, int top, int width, int height)
{
    TComponentDescription c;
    c.Name = name;
    c.ClassName = "TImage";
    c.Left = left;
    c.Top = top;
    c.Width = width;
    c.Height = height;
    c.Cursor = crHourGlass;
    return c;
}

// Labels use their own white font rather than the form's, since ParentFont is off.
TComponentDescription label(const char* name, int left, int top, int width, int height, const char* caption)
{
    TComponentDescription c;
    c.Name = name;
    c.ClassName = "TLabel";
    c.Left = left;
    c.Top = top;
    c.Width = width;
    c.Height = height;
    c.Cursor = crHourGlass;
    c.Caption = caption;
    c.ParentFont = false;
    c.ParentColor = false;
    c.Font.Color = clWhite;
    return c;
}

TFormDescription describeTForm1()
{
    TFormDescription form;
    form.Name = "Form1";
    form.ClassName = "TForm1";
    form.Left = 715;
    form.Top = 221;
    form.Width = 320;
    form.Height = 240;
    form.ClientWidth = 320;
    form.ClientHeight = 240;
    form.BorderStyle = bsNone;
    // Desktop centring makes Left and Top unused by Show. Load sizes the form by ClientWidth and
    // ClientHeight, not Width and Height.
    form.Position = poDesktopCenter;
    form.Cursor = crHourGlass;
    form.Caption = "Менеджер баз данных Тавринел 3";
    form.Icon = "/kelsplash/form-icon.png";
    form.OnCreate = "FormCreate";
    form.LCLVersion = "2.0.0.4";
    // At 96, a screen of 120 pixels per inch scales everything by 1.25.
    form.DesignTimePPI = 96;

    // Pushed first, so the background is drawn at the bottom and everything else lies over it.
    TComponentDescription image2 = image("Image2", 0, 0, 320, 240);
    image2.Picture = "/kelsplash/background.png";
    image2.Proportional = true;
    form.Components.push_back(image2);

    TComponentDescription image1 = image("Image1", 73, 32, 175, 175);
    image1.Picture = "/kelsplash/emblem.png";
    image1.CenterOnOwner = true;
    form.Components.push_back(image1);

    TComponentDescription label1 = label("Label1", 60, 8, 201, 21, "Менеджер Баз Данных");
    label1.Font.Name = "PT Astra Fact";
    // Negative, so this is a character height of 16 pixels before scaling.
    label1.Font.Height = -16;
    label1.Font.Bold = true;
    label1.CenterOnOwner = true;
    form.Components.push_back(label1);

    TComponentDescription label2 = label("Label2", 100, 208, 121, 15, "Запуск приложения...");
    label2.Font.Name = "PT Astra Fact";
    label2.Font.Height = -11;
    label2.CenterOnOwner = true;
    form.Components.push_back(label2);

    // Not centred: the line of dashes starts under the left end of Label2 and grows to the right.
    form.Components.push_back(label("Label3", 100, 216, 7, 17, "-"));

    // A timer is not a control, so its Left and Top are never used. It ticks every 500 ms.
    TComponentDescription timer1;
    timer1.Name = "Timer1";
    timer1.ClassName = "TTimer";
    timer1.Left = 288;
    timer1.Top = 8;
    timer1.Interval = 500;
    timer1.OnTimer = "Timer1Timer";
    form.Components.push_back(timer1);

    return form;
}

// Registered under the upper-cased class name, which is the name initForm looks up.
const FormResource TFORM1("TFORM1", describeTForm1);

} // namespace
