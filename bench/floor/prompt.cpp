// keldorn-floor-prompt: the least a Qt 5 program does to put the manager's login prompt on
// the screen: the application, a hidden main window, the same input dialog, GLX off. The
// floor that the manager's launch -> prompt is measured against. Ends when the prompt does.
#include <QApplication>
#include <QInputDialog>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argc, argv);
    QMainWindow window;
    bool ok = false;
    QInputDialog::getText(&window, QStringLiteral("Пароль для входа"), QStringLiteral("Администратор:"),
                          QLineEdit::Password, QString(), &ok);
    return 0;
}
