#include "watchdog.h"
#include "fileops.h"
#include "melvaris.h"
#include "settingstree.h"
#include "unchecked.h"

#include <array>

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

// False when a write failed.
bool switchOn(const QString &interval, const QString &line)
{
    const bool recorded = files::replace(tree::ZqRestartStatus, interval);
    return files::replaceLine(tree::CronWatchdog, line, tree::CronFileMode) && recorded;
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

StartReport start(const QString &interval)
{
    const QString line = cronLine(interval);
    if (line.isEmpty())
        return {StartReport::Result::NoInterval, interval};
    if (!switchOn(interval, line)) {
        // Nothing of it is left on; the warning already says that it did not start.
        notExamined(switchOff());
        return {StartReport::Result::NotWritten, interval};
    }
    return {StartReport::Result::On, interval};
}

StopReport stop()
{
    return {switchOff()};
}

bool switchOff()
{
    const bool cleared = files::empty(tree::ZqRestartStatus);
    // Written, not just emptied, so that a cron file this creates already has cron's mode
    // for the line a later switch-on puts into it.
    return files::replace(tree::CronWatchdog, QString(), tree::CronFileMode) && cleared;
}

void openLog(CommandRunner &runner)
{
    // No message follows: an editor that cannot be run leaves only its line on standard error.
    notExamined(runner.run(melvaris::editor(melvaris::WatchdogLog)));
}

} // namespace watchdog
