#include "qtdialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

namespace {
const QString StartFolder = QStringLiteral("/home/");
}

bool QtDialogs::question(const QString &text)
{
    // No, Escape and closing the box all count as No.
    return QMessageBox::question(parent_, attentionTitle(), text, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

void QtDialogs::information(const QString &text)
{
    QMessageBox::information(parent_, attentionTitle(), text);
}

void QtDialogs::warning(const QString &text, const QString &title)
{
    QMessageBox::warning(parent_, title, text);
}

QString QtDialogs::existingFolder(const QString &caption)
{
    return QFileDialog::getExistingDirectory(parent_, caption, StartFolder);
}

QString QtDialogs::openFile(const QString &caption, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent_, caption, StartFolder, filter);
}

std::optional<QString> QtDialogs::login(const std::function<void()> &meanwhile)
{
    // As QInputDialog::getText builds it, but shown first and answered after `meanwhile`:
    // keys typed in between wait in the queue and reach the field.
    QInputDialog dialog(parent_);
    dialog.setWindowTitle(QStringLiteral("Пароль для входа"));
    dialog.setLabelText(QStringLiteral("Администратор:"));
    dialog.setTextValue(QString());
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setInputMethodHints(Qt::ImhNone);
    dialog.setWindowModality(Qt::ApplicationModal); // as exec() would have made it
    // An answer given before exec() (Return typed while `meanwhile` ran) closes the dialog
    // already; exec() would then show it again.
    std::optional<int> answered;
    QObject::connect(&dialog, &QDialog::finished, [&answered](int result) { answered = result; });
    dialog.show();
    // Until it is drawn and has the keyboard: keys typed from then on wait in the queue for
    // the field, keys typed before the focus is set would go elsewhere.
    // A prompt that never gets the keyboard (a window manager that does not give it) waits
    // no longer than the deadline; an answer already given ends the wait as well.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(500);
    while (!answered && !(dialog.windowHandle()->isExposed() && dialog.isActiveWindow()) && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    meanwhile();
    QCoreApplication::processEvents(); // what was typed meanwhile
    if ((answered ? *answered : dialog.exec()) != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}
