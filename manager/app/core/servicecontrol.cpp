#include "servicecontrol.h"
#include "firebird.h"
#include "switches.h"
#include "unchecked.h"
#include "watchdog.h"

namespace servicecontrol {
namespace {

// Progress window, service firebird stop or start (after a failure, the running test), end of
// the progress window.
FirebirdReport switchFirebird(CommandRunner &runner, Action action)
{
    Switches switches(runner, Switches::Kind::Lasting);
    switches.showProgress();
    const bool stop = action == Action::Stop;
    const Outcome done = stop ? switches.stopFirebird() : switches.startFirebird();
    FirebirdReport report{action, failureOf(Switches::firebirdCommand(stop ? "stop" : "start"), done),
                          done.ok() ? !stop : firebird::running(runner)};
    switches.endProgress();
    return report;
}

} // namespace

MelvarisReport stopMelvaris(CommandRunner &runner, const Look &look)
{
    Switches switches(runner, Switches::Kind::Lasting);
    switches.showProgress();
    const Outcome stopped = switches.stopMelvaris();
    MelvarisReport report{Action::Stop, failureOf(Switches::melvarisCommand("stop"), stopped),
                          stopped.ok() ? melvaris::Seen{true, false, false, false} : look()};
    // A write that fails is not reported: the service's own state is what the box tells.
    notExamined(watchdog::switchOff());
    switches.endProgress();
    return report;
}

MelvarisReport startMelvaris(CommandRunner &runner, const Look &look)
{
    Switches switches(runner, Switches::Kind::Lasting);
    switches.showProgress();
    const Outcome started = switches.startMelvaris();
    // After a start that worked, the files are not looked at (start-up does that).
    MelvarisReport report{Action::Start, failureOf(Switches::melvarisCommand("start"), started),
                          started.ok() ? melvaris::Seen{true, true, true, true} : look()};
    switches.endProgress();
    return report;
}

FirebirdReport stopFirebird(CommandRunner &runner)
{
    return switchFirebird(runner, Action::Stop);
}

FirebirdReport startFirebird(CommandRunner &runner)
{
    return switchFirebird(runner, Action::Start);
}

SettingsEditReport editSettings(CommandRunner &runner, const TakeServer &takeServer, const Look &look)
{
    Switches switches(runner);
    SettingsEditReport report;
    // The watchdog must not start the service while it is being restarted. A missing
    // watchdog only leaves chmod's line on standard error, here and at its resumption.
    notExamined(switches.suspendWatchdog());
    // Whether the file was saved is not asked: only an editor that could not be run counts.
    const Command editor = melvaris::editor(melvaris::SettingsIni);
    const Outcome edited = runner.run(editor);
    if (!edited.started) {
        report.editorNotStarted = CommandFailure{editor.display(), edited};
        notExamined(switches.resumeWatchdog());
        return report;
    }
    report.refused = takeServer();
    if (report.refused) {
        notExamined(switches.resumeWatchdog());
        return report;
    }
    switches.showProgress();
    const Outcome stopped = switches.stopMelvaris();
    const Outcome started = switches.startMelvaris();
    for (const std::optional<CommandFailure> &f :
         {failureOf(Switches::melvarisCommand("stop"), stopped), failureOf(Switches::melvarisCommand("start"), started)}) {
        if (f)
            report.restartFailed << *f;
    }
    if (!report.restartFailed.isEmpty())
        report.seen = look();
    notExamined(switches.resumeWatchdog());
    switches.endProgress();
    return report;
}

QString melvarisStatus(bool running)
{
    return running ? QStringLiteral("Служба активна") : QStringLiteral("Служба остановлена");
}

MelvarisControls controlsFor(const melvaris::Seen &seen)
{
    const bool usable = seen.installed && seen.running;
    MelvarisControls c{melvarisStatus(seen.running),
                       usable,
                       seen.installed && !seen.running,
                       usable && seen.settingsIni,
                       usable && seen.logs,
                       {}, {}, {}, {}, {}};
    if (!seen.running) {
        c.interval = false;
        c.watchdogStart = false;
        c.watchdogStop = false;
    } else if (!seen.installed) {
        c.interval = false;
        c.watchdogStart = false;
    }
    return c;
}

MelvarisControls afterStop(const melvaris::Seen &seen)
{
    MelvarisControls c = controlsFor(seen);
    c.watchdogStatus = watchdog::LabelOff;
    c.watchdogLog = false; // only start-up enables it again, when the log has something in it
    if (seen.installed && seen.running) {
        c.interval = true;
        c.watchdogStart = true;
        c.watchdogStop = false;
    }
    return c;
}

MelvarisControls afterStart(const melvaris::Seen &seen)
{
    MelvarisControls c = controlsFor(seen);
    if (seen.installed && seen.running) {
        c.watchdogStatus = watchdog::LabelOff;
        c.interval = true;
        c.watchdogStart = true;
    }
    return c;
}

} // namespace servicecontrol
