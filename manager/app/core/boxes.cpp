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
