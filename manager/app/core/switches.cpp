#include "switches.h"
#include "unchecked.h"
#include "melvaris.h"
#include "settingstree.h"

namespace {

Command service(const char *action)
{
    return {QStringLiteral("service"), {QStringLiteral("firebird"), QString::fromLatin1(action)}};
}

Command melvarisInit(const char *action)
{
    return {melvaris::InitScript, {QString::fromLatin1(action)}};
}

Command nmcli(const char *state)
{
    return {QStringLiteral("nmcli"), {QStringLiteral("networking"), QString::fromLatin1(state)}};
}

Command watchdogMode(const char *mode)
{
    return {QStringLiteral("chmod"), {QString::fromLatin1(mode), melvaris::Watchdog}};
}

} // namespace

Command Switches::firebirdCommand(const char *action)
{
    return service(action);
}

Command Switches::melvarisCommand(const char *action)
{
    return melvarisInit(action);
}

void Switches::showProgress()
{
    runner_.startInBackground({tree::ProgressProgram, {}});
}

void Switches::endProgress()
{
    runner_.endByName(tree::ProgressName);
}

Outcome Switches::networkingOff()
{
    return runner_.run(nmcli("off"));
}

Outcome Switches::networkingOn()
{
    return runner_.run(nmcli("on"));
}

Outcome Switches::stopFirebird()
{
    return runner_.run(service("stop"));
}

Outcome Switches::startFirebird()
{
    return runner_.run(service("start"));
}

Outcome Switches::stopMelvaris()
{
    const Outcome stopped = runner_.run(melvarisInit("stop"));
    // Finding no process to kill is the usual case.
    notExamined(runner_.run({QStringLiteral("fuser"), {QStringLiteral("-k"), melvaris::Program}}));
    return stopped;
}

Outcome Switches::startMelvaris()
{
    return runner_.run(melvarisInit("start"));
}

Outcome Switches::suspendWatchdog()
{
    return runner_.run(watchdogMode("ugo-x"));
}

Outcome Switches::resumeWatchdog()
{
    return runner_.run(watchdogMode("ugo+x"));
}
