#pragma once

#include "forms.h"

#include <cstdint>

// The splash window: two pictures, two captions and a line of dashes that the timer grows.
class TForm1 : public TForm {
public:
    static constexpr const char* ClassName = "TForm1";

    TImage* Image1 = nullptr;
    TImage* Image2 = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TTimer* Timer1 = nullptr;

    void FormCreate();
    void Timer1Timer();

protected:
    std::vector<PublishedField> PublishedFields() override;
    std::vector<PublishedMethod> PublishedMethods() override;
};

extern TForm1* Form1;
extern std::uint8_t COUNT; // timer ticks since the line was last a single dash
