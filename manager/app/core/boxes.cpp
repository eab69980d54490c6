#include "boxes.h"
#include "settingstree.h"

namespace boxes {
namespace {

// "Команда «LINE» завершилась с кодом N." or "Команду «LINE» не удалось запустить.".
[[maybe_unused]] QString failed(const CommandFailure &f)
{
    if (!f.outcome.started)
        return QStringLiteral("Команду «%1» не удалось запустить.").arg(f.line);
    return QStringLiteral("Команда «%1» завершилась с кодом %2.").arg(f.line).arg(f.outcome.status);
}

// One line for each service that did not come back, each line break before it; empty when
// both did.
[[maybe_unused]] QString notBack(const NotBack &n)
{
    QString out;
    if (n.firebird)
        out += QStringLiteral("\nСУБД FireBird не запущена!\n") + failed(*n.firebird);
    if (n.melvaris)
        out += QStringLiteral("\nСлужба Melvaris не запущена!\n") + failed(*n.melvaris);
    return out;
}

// Every warning of the operations that write the operations log sends the administrator there.
[[maybe_unused]] QString seeLog()
{
    return QStringLiteral("Подробности в журнале операций ") + tree::Logs;
}

} // namespace

// ---- Connection settings and admin password --------------------------------------------

// ---- Manual backup ---------------------------------------------------------------------

// ---- Restore ---------------------------------------------------------------------------

// ---- Automatic backup ------------------------------------------------------------------

Box of(const autobackup::Report &r)
{
    using Result = autobackup::Report::Result;
    switch (r.result) {
    case Result::On:
        return Box::information(QStringLiteral("Служба авто архивации успешно запущена!"));
    case Result::Off:
        return Box::information(QStringLiteral("Служба авто архивации успешно остановлена!"));
    case Result::NotRead:
        return Box::warning(QStringLiteral("Служба авто архивации не запущена!\nНе удалось прочитать ") + r.file +
                            QStringLiteral(": ") + r.why);
    case Result::NotWritten:
        return Box::warning(QStringLiteral("Служба авто архивации не запущена!\nНе удалось записать ") + r.file +
                            QStringLiteral(": ") + r.why);
    }
    return Box::warning(QString());
}

// ---- Service control and log export ----------------------------------------------------

// ---- Watchdog --------------------------------------------------------------------------

// ---- Database and Melvaris updates -----------------------------------------------------

// ---- Manager self-update ---------------------------------------------------------------

Box of(const selfupdate::Unreachable &r)
{
    return Box::warning(QStringLiteral("Отсутствует подключение к ") + r.host + QLatin1Char('!'), Dialogs::errorTitle());
}

Box of(const selfupdate::CheckReport &r)
{
    using Result = selfupdate::CheckReport::Result;
    switch (r.result) {
    case Result::NoFolder:
        return Box::warning(QStringLiteral("Не удалось проверить обновление!\nНе создана папка для загрузки в /tmp."));
    case Result::NoVersionFile:
        return Box::warning(QStringLiteral("Не удалось проверить обновление!\nФайл версии не получен с ") + r.host +
                            QLatin1Char('!'));
    case Result::Latest:
        return Box::information(QStringLiteral("Обновление отсутствует!"));
    case Result::Found:
        break;
    }
    return Box::information(QString());
}

Box of(const selfupdate::InstallReport &r)
{
    using Result = selfupdate::InstallReport::Result;
    switch (r.result) {
    case Result::Installed:
        return Box::information(QStringLiteral("Обновление установлено!\nПерезапустите приложение!"));
    case Result::Missing:
        return Box::information(QStringLiteral("Файл обновления отсутствует!"));
    case Result::NotAPackage:
        return Box::warning(QStringLiteral(
            "Обновление не установлено!\nФайл обновления не является пакетом Debian (dpkg-deb не прочитал его)."));
    case Result::NotOffered:
        return Box::warning(
            QStringLiteral("Обновление не установлено!\nФайл обновления содержит пакет «%1» версии «%2» вместо keldorn версии «%3».")
                .arg(r.fields.name, r.fields.version, selfupdate::packageVersionOf(r.offered)));
    case Result::NotInstalled:
        return Box::warning(QStringLiteral("Обновление не установлено!\nОшибка установки пакета обновления (dpkg)."));
    }
    return Box::warning(QString());
}

} // namespace boxes
