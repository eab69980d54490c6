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

// ---- Service control and log export ----------------------------------------------------

namespace {

// Warn if anything failed, otherwise inform: the heading and each failed command on a line of
// its own, or the text of success.
Box warnIfFailed(const QList<CommandFailure> &failures, const QString &heading, const QString &done)
{
    if (failures.isEmpty())
        return Box::information(done);
    QString text = heading;
    for (const CommandFailure &f : failures)
        text += QLatin1Char('\n') + failed(f);
    return Box::warning(text);
}

QList<CommandFailure> listOf(const std::optional<CommandFailure> &failure)
{
    return failure ? QList<CommandFailure>{*failure} : QList<CommandFailure>{};
}

} // namespace

Box of(const servicecontrol::MelvarisReport &report)
{
    if (report.action == servicecontrol::Action::Stop)
        return warnIfFailed(listOf(report.failed), QStringLiteral("Ошибка при остановке службы Melvaris!"),
                            QStringLiteral("Служба Melvaris остановлена!"));
    return warnIfFailed(listOf(report.failed), QStringLiteral("Ошибка при запуске службы Melvaris!"),
                        QStringLiteral("Служба Melvaris запущена!"));
}

Box of(const servicecontrol::FirebirdReport &report)
{
    if (report.action == servicecontrol::Action::Stop)
        return warnIfFailed(listOf(report.failed), QStringLiteral("Ошибка при остановке СУБД FireBird!"),
                            QStringLiteral("СУБД FireBird остановлена!"));
    return warnIfFailed(listOf(report.failed), QStringLiteral("Ошибка при запуске СУБД FireBird!"),
                        QStringLiteral("СУБД FireBird запущена!"));
}

Box of(const servicecontrol::SettingsEditReport &report)
{
    if (report.editorNotStarted)
        return Box::warning(QStringLiteral("Файл настроек не открыт!\n") + failed(*report.editorNotStarted));
    return warnIfFailed(report.restartFailed, QStringLiteral("Ошибка при перезапуске службы Melvaris!"),
                        QStringLiteral("Внесенные изменения записаны!"));
}

Box of(const logexport::Report &report)
{
    if (!report.exported)
        return Box::warning(QStringLiteral("Логи работы не выгружены!\n") + report.why);
    return Box::information(QStringLiteral("Логи работы выгружены!"));
}

// ---- Watchdog --------------------------------------------------------------------------

Box of(const watchdog::StartReport &report)
{
    switch (report.result) {
    case watchdog::StartReport::Result::NoInterval:
        return Box::warning(QStringLiteral("Задайте временной интервал проверки!"));
    case watchdog::StartReport::Result::NotWritten:
        return Box::warning(QStringLiteral("Контроль работы Melvaris не запущен!\nНе удалось записать %1.")
                                .arg(tree::CronWatchdog));
    case watchdog::StartReport::Result::On:
        break;
    }
    return Box::information(QStringLiteral("Контроль работы Melvaris запущен!"));
}

Box of(const watchdog::StopReport &report)
{
    if (!report.emptied)
        return Box::warning(QStringLiteral("Контроль работы Melvaris не остановлен!\nНе удалось очистить %1.")
                                .arg(tree::CronWatchdog));
    return Box::information(QStringLiteral("Контроль работы Melvaris отсановлен!"));
}

// ---- Database and Melvaris updates -----------------------------------------------------

// ---- Manager self-update ---------------------------------------------------------------

} // namespace boxes
