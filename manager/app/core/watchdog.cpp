#include "watchdog.h"
#include "fileops.h"
#include "melvaris.h"
#include "settingstree.h"
#include "unchecked.h"

#include <array>
#include <optional>

namespace watchdog {
namespace {

struct Choice {
    QString interval; // as the combo box shows it
    QString schedule; // cron's five time fields
};

// "60 минут" is minute 0 of every hour: a step of 60 is no valid step for the minute field.
const std::array<Choice, 6> &choices()
{
    static const std::array<Choice, 6> all{{
        {QStringLiteral("05 минут"), QStringLiteral("*/5 * * * *")},
        {QStringLiteral("10 минут"), QStringLiteral("*/10 * * * *")},
        {QStringLiteral("15 минут"), QStringLiteral("*/15 * * * *")},
        {QStringLiteral("30 минут"), QStringLiteral("*/30 * * * *")},
        {QStringLiteral("45 минут"), QStringLiteral("*/45 * * * *")},
        {QStringLiteral("60 минут"), QStringLiteral("0 * * * *")},
    }};
    return all;
}

// The whole file at once, so that neither cron nor start-up reads half of it; the failure, if any.
std::optional<FileFailure> writeFile(const QString &path, const QByteArray &bytes, mode_t newFileMode)
{
    QString why;
    if (files::writeWhole(path, bytes, newFileMode, &why))
        return std::nullopt;
    return FileFailure{path, why};
}

std::optional<FileFailure> switchOn(const QString &interval, const QString &line, const Paths &paths)
{
    if (auto failed = writeFile(paths.status, interval.toUtf8(), files::DefaultMode))
        return failed;
    return writeFile(paths.cron, line.toUtf8() + '\n', tree::CronFileMode);
}

} // namespace

QStringList intervals()
{
    QStringList out;
    for (const Choice &c : choices())
        out << c.interval;
    return out;
}

QString cronLine(const QString &interval)
{
    for (const Choice &c : choices()) {
        if (interval == c.interval)
            return c.schedule + QStringLiteral(" root ") + melvaris::Watchdog;
    }
    return QString();
}

QString labelOn(const QString &interval)
{
    return QStringLiteral("Контроль активен (") + interval + QLatin1Char(')');
}

StartReport start(const QString &interval, const Paths &paths)
{
    const QString line = cronLine(interval);
    if (line.isEmpty())
        return {StartReport::Result::NoInterval, interval, {}};
    if (const auto failed = switchOn(interval, line, paths)) {
        // Nothing of it is left on. A file that could not be written mostly cannot be emptied
        // either, and the warning already names it.
        notExamined(stop(paths).emptied());
        return {StartReport::Result::NotWritten, interval, *failed};
    }
    return {StartReport::Result::On, interval, {}};
}

StopReport stop(const Paths &paths)
{
    StopReport report;
    if (auto failed = writeFile(paths.status, QByteArray(), files::DefaultMode))
        report.notEmptied << *failed;
    // Written, not just emptied, so that a cron file this creates already has cron's mode for
    // the line a later switch-on puts into it.
    if (auto failed = writeFile(paths.cron, QByteArray(), tree::CronFileMode))
        report.notEmptied << *failed;
    return report;
}

bool switchOff()
{
    return stop().emptied();
}

void openLog(CommandRunner &runner)
{
    // No message follows: an editor that cannot be run leaves only its line on standard error.
    notExamined(runner.run(melvaris::editor(melvaris::WatchdogLog)));
}

} // namespace watchdog
