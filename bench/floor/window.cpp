// keldorn-floor-window: the manager's own window shown right after a login, with nothing in
// between: the form and icon built first, the same prompt, then show. The floor that the
// manager's login -> main window is measured against; the difference is its status steps.
#include "gui.h"

#include <QApplication>
#include <QIcon>
#include <QInputDialog>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    if (!gui::loadScreenSize())
        return 1;
    QApplication app(argc, argv);
    QMainWindow window;
    gui::Ui_MainWindow form;
    form.setupUi(&window);
    window.setWindowIcon(QIcon(QStringLiteral("/root/keldorn/img/icon.png")));
    bool ok = false;
    QInputDialog::getText(&window, QStringLiteral("Пароль для входа"), QStringLiteral("Администратор:"),
                          QLineEdit::Password, QString(), &ok);
    if (!ok)
        return 0;
    window.show();
    return app.exec();
}
