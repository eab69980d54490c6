// kelsplash: the splash window that the manager shows while it starts. It takes no arguments and ends
// with the default termination signal, for which it installs no handler.

#include "forms.h"
#include "unit1.h"

int main(int argc, char** argv)
{
    StartWidgetSet(argc, argv);
    RequireDerivedFormResource = true;
    Application.Scaled = true;
    Application.Initialize();
    Application.CreateForm(Form1);
    Application.Run();
    return 0;
}
