#pragma once

// The stored description of a form: what the form and each of its components look like at design time
// (at DesignTimePPI pixels per inch), and the names of the handlers that its events call. The form class
// is built from it when it is created; nothing here refers to the toolkit.

#include <cstdint>
#include <string>
#include <vector>

enum TFormBorderStyle { bsSizeable, bsNone };
enum TPosition { poDesigned, poDesktopCenter };
enum TCursor { crDefault, crHourGlass };

using TColor = std::uint32_t; // 0xBBGGRR
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clDefault = 0x20000000;

struct TFontDescription {
    std::string Name;      // empty: the toolkit's default family
    int Height = 0;        // negative: the character height in pixels; 0: the toolkit's default size
    bool Bold = false;
    TColor Color = clDefault;
};

struct TComponentDescription {
    std::string Name;
    std::string ClassName; // TImage, TLabel, TTimer
    int Left = 0, Top = 0, Width = 0, Height = 0;
    TCursor Cursor = crDefault;
    bool CenterOnOwner = false; // AnchorSideLeft: the horizontal centre tied to the form's

    // TImage
    std::string Picture;        // resource path of a PNG
    bool Proportional = false;  // shrink a larger picture to fit, keeping its proportions

    // TLabel
    std::string Caption;
    TFontDescription Font;
    bool ParentFont = true;
    bool ParentColor = true;

    // TTimer
    unsigned Interval = 1000;   // milliseconds
    bool Enabled = true;
    std::string OnTimer;
};

struct TFormDescription {
    std::string Name;
    std::string ClassName;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int ClientWidth = 0, ClientHeight = 0;
    TFormBorderStyle BorderStyle = bsSizeable;
    TPosition Position = poDesigned;
    TCursor Cursor = crDefault;
    std::string Caption;
    std::string Icon;           // resource path of the form's own icon
    std::string OnCreate;
    std::string LCLVersion;
    int DesignTimePPI = 96;
    std::vector<TComponentDescription> Components; // in the order of drawing, the first at the bottom
};

// Form descriptions are found by the upper-cased name of their form class ("TFORM1"), as resources are.
// A unit registers its form's description with a static FormResource.
struct FormResource {
    FormResource(const char* resourceName, TFormDescription (*describe)());
};

// nullptr when no description is registered under that name.
const TFormDescription* FindFormResource(const std::string& resourceName);
