#include "exampleapp.h"
#include "commandrunner.h"

#include <QApplication>
#include <cstdlib>

int main(int argc, char *argv[])
{
    // The manager draws no OpenGL; Qt's GLX integration would only cost start-up time and memory.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    if (!gui::loadScreenSize())
        return 1;

    QApplication app(argc, argv);
    SystemRunner runner;
    try {
        ExampleApp window(runner);
        window.show();
        app.exec();
    } catch (const ProgramEnd &end) {
        return end.status;
    }
    return 0;
}
