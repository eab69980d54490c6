#include "watchdog.h"
#include "fileops.h"
#include "melvaris.h"
#include "settingstree.h"

namespace watchdog {
namespace {

struct Choice {
    const char *interval; // UTF-8, as the combo box shows it
    const char *schedule; // cron's five time fields
};

// "60 минут" is minute 0 of every hour: a step of 60 is no valid step for the minute field.
constexpr Choice Choices[] = {
    {"05 минут", "*/5 * * * *"},  {"10 минут", "*/10 * * * *"}, {"15 минут", "*/15 * * * *"},
    {"30 минут", "*/30 * * * *"}, {"45 минут", "*/45 * * * *"}, {"60 минут", "0 * * * *"},
};

QString latin(const char *p)
{
    return QString::fromLatin1(p);
}

} // namespace

QStringList intervals()
{
    QStringList out;
    for (const Choice &c : Choices)
        out << QString::fromUtf8(c.interval);
    return out;
}

QString cronLine(const QString &interval)
{
    for (const Choice &c : Choices) {
        if (interval == QString::fromUtf8(c.interval))
            return latin(c.schedule) + QStringLiteral(" root ") + melvaris::Watchdog;
    }
    return QString();
}

bool switchOn(const QString &interval)
{
    const QString line = cronLine(interval);
    if (line.isEmpty())
        return false;
    const bool recorded = files::replace(tree::ZqRestartStatus, interval);
    return files::replaceLine(tree::CronWatchdog, line, tree::CronFileMode) && recorded;
}

bool switchOff()
{
    const bool cleared = files::empty(tree::ZqRestartStatus);
    // Written, not just emptied, so that a cron file this creates already has cron's mode
    // for the line a later switch-on puts into it.
    return files::replace(tree::CronWatchdog, QString(), tree::CronFileMode) && cleared;
}

} // namespace watchdog
