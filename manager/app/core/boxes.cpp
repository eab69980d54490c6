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

} // namespace boxes
