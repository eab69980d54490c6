#include "designer.h"
#include "exampleapp.h"

#include <QApplication>
#include <QtGlobal>

#include <cstdio>
#include <sys/resource.h>

int main(int argc, char *argv[])
{
    // The window is placed from the screen size, so without a display there is
    // nothing to do.
    if (!designer::readScreenSize()) {
        std::fputs("kelbusy: cannot open display\n", stderr);
        return 1;
    }

    // Nothing here draws OpenGL; skipping GLX keeps start-up fast and small.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");

    // The window only tells that the manager is busy: when the processors are scarce, the
    // backup or restore it stands for goes first and the animation waits.
    setpriority(PRIO_PROCESS, 0, 10);

    QApplication app(argc, argv);
    ExampleApp window;
    window.show();
    app.exec();
    return 0;
}
