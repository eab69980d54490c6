// Connection settings (database folder, SYSDBA password) and the admin password.
#include "boxes.h"
#include "connection.h"
#include "exampleapp.h"

namespace {

// Shows or masks a password field; the flag, not the field, decides.
void toggle(bool &shown, QPushButton *button, QLineEdit *field)
{
    button->setText(shown ? QStringLiteral("Показать") : QStringLiteral("Скрыть"));
    field->setEchoMode(shown ? QLineEdit::Password : QLineEdit::Normal);
    shown = !shown;
}

void maskPassword(bool &shown, QPushButton *button, QLineEdit *field)
{
    shown = true;
    toggle(shown, button, field);
}

} // namespace

void ExampleApp::showsysdbapassword()
{
    toggle(sysdba_show, BtnShowSysdba, EditSysdbaPassword);
}

void ExampleApp::showadminpassword()
{
    toggle(admin_show, BtnShowAdminPassword, EditAdminPassword);
}

void ExampleApp::editbasechange()
{
    BtnSaveData->setEnabled(true);
}

void ExampleApp::editbasepassword()
{
    BtnSaveData->setEnabled(true);
}

void ExampleApp::editadminchange()
{
    BtnSaveAdmin->setEnabled(true);
}

void ExampleApp::savebaseadata()
{
    maskPassword(sysdba_show, BtnShowSysdba, EditSysdbaPassword);
    BtnSaveData->setEnabled(false);
    // No long operation: the box comes without the operation's frame.
    ::show(dialogs_, boxes::of(connection::save({EditBaseWay->text(), EditSysdbaPassword->text()})));
}

void ExampleApp::saveadminpassword()
{
    maskPassword(admin_show, BtnShowAdminPassword, EditAdminPassword);
    BtnSaveAdmin->setEnabled(false);
    ::show(dialogs_, boxes::of(connection::saveAdminPassword(EditAdminPassword->text())));
}
