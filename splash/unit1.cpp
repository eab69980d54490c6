#include "unit1.h"

#include "dashes.h"

TForm1* Form1 = nullptr;
std::uint8_t COUNT = 0;

std::vector<PublishedField> TForm1::PublishedFields()
{
    return {Published("Image1", Image1), Published("Image2", Image2), Published("Label1", Label1),
            Published("Label2", Label2), Published("Label3", Label3), Published("Timer1", Timer1)};
}

std::vector<PublishedMethod> TForm1::PublishedMethods()
{
    return {{"FormCreate", [this] { FormCreate(); }}, {"Timer1Timer", [this] { Timer1Timer(); }}};
}

void TForm1::FormCreate()
{
    COUNT = 0;
}

// The window is painted only after this returns, so the 19-dash caption of the 18th tick is never seen.
void TForm1::Timer1Timer()
{
    DashLine line = nextDashLine({Label3->Caption(), COUNT});
    Label3->SetCaption(line.caption);
    COUNT = line.count;
}
