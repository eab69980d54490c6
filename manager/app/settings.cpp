// Connection settings (database folder, SYSDBA password) and the admin password.
#include "adminpassword.h"
#include "connection.h"
#include "exampleapp.h"
#include "fileops.h"
#include "settingstree.h"
#include "unchecked.h"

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
    // Not verified: the box confirms in every case.
    notExamined(connection::save({EditBaseWay->text(), EditSysdbaPassword->text()}));
    dialogs_.information(QStringLiteral("Данные сохранены!"));
}

void ExampleApp::saveadminpassword()
{
    maskPassword(admin_show, BtnShowAdminPassword, EditAdminPassword);
    BtnSaveAdmin->setEnabled(false);
    // An empty hash would store the empty password in its clear form: write nothing then.
    const QString stored = adminpassword::hash(EditAdminPassword->text());
    if (stored.isEmpty() || !files::replace(tree::AdminPassword, stored)) {
        dialogs_.warning(QStringLiteral("Пароль не сохранен!"));
        return;
    }
    dialogs_.information(QStringLiteral("Данные\nсохранены!"));
}
