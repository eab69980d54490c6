#include "qtdialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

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

std::optional<QString> QtDialogs::login()
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, QStringLiteral("Пароль для входа"),
                                               QStringLiteral("Администратор:"), QLineEdit::Password,
                                               QString(), &ok);
    if (!ok)
        return std::nullopt;
    return text;
}
