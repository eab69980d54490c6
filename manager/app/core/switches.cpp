/*
 * Builds and runs the commands that switch networking, Firebird, Melvaris and the watchdog through
 * the CommandRunner. In Around mode, off() notes a thing in the serverhold record before its off
 * command runs, and on() strikes it off after its on command returns. In Lasting mode the same
 * commands run and the record is left alone. Every switch-on goes through switchOn, so onCommand
 * is the one source of the on commands that both the operations and bringBack use.
 */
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
    // "ugo-x" removes the watchdog's execute bits and "ugo+x" restores them.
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

Command Switches::onCommand(serverhold::Thing thing)
{
    switch (thing) {
    case serverhold::Thing::Networking:
        return nmcli("on");
    case serverhold::Thing::Firebird:
        return service("start");
    case serverhold::Thing::Melvaris:
        return melvarisInit("start");
    case serverhold::Thing::Watchdog:
        return watchdogMode("ugo+x");
    }
    // Only reached for a value outside the enum; it gives an empty Command.
    return {};
}

Outcome Switches::switchOn(serverhold::Thing thing)
{
    // The command runs first, and on() then gets its outcome unchanged.
    return on(thing, runner_.run(onCommand(thing)));
}

// Written down before the switch: a kill during it leaves the record behind.
void Switches::off(serverhold::Thing thing)
{
    if (kind_ == Kind::Around)
        serverhold::noteOff(thing);
}

// Struck off once the switch back has been tried: the operation reports a failed one itself.
Outcome Switches::on(serverhold::Thing thing, const Outcome &outcome)
{
    if (kind_ == Kind::Around)
        serverhold::noteOn(thing);
    return outcome;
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
    off(serverhold::Thing::Networking);
    // Noted before nmcli runs, so a kill during the command still leaves the word in the record.
    return runner_.run(nmcli("off"));
}

Outcome Switches::networkingOn()
{
    return switchOn(serverhold::Thing::Networking);
}

Outcome Switches::stopFirebird()
{
    off(serverhold::Thing::Firebird);
    return runner_.run(service("stop"));
}

Outcome Switches::startFirebird()
{
    return switchOn(serverhold::Thing::Firebird);
}

Outcome Switches::stopMelvaris()
{
    off(serverhold::Thing::Melvaris);
    // Only the init script's outcome is returned; the outcome of fuser -k is not used.
    const Outcome stopped = runner_.run(melvarisInit("stop"));
    // Finding no process to kill is the usual case.
    notExamined(runner_.run({QStringLiteral("fuser"), {QStringLiteral("-k"), melvaris::Program}}));
    return stopped;
}

Outcome Switches::startMelvaris()
{
    return switchOn(serverhold::Thing::Melvaris);
}

Outcome Switches::suspendWatchdog()
{
    off(serverhold::Thing::Watchdog);
    return runner_.run(watchdogMode("ugo-x"));
}

Outcome Switches::resumeWatchdog()
{
    return switchOn(serverhold::Thing::Watchdog);
}
