#pragma once
#include "commandrunner.h"
#include "melvaris.h"
#include "report.h"
#include "serverhold.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// Stopping and starting Melvaris and Firebird, and the edit of Melvaris's settings file with
// the restart that follows it. Each job runs its switches in order and reports the service
// command that failed; after a failure it asks the system afresh, so that the widgets show
// the service as it is, not as it was asked to be.
namespace servicecontrol {

enum class Action { Stop, Start };

// How a job looks at the service's files after a failed command: melvaris::see, or a test's own.
using Look = std::function<melvaris::Seen()>;

struct MelvarisReport {
    Action action;
    std::optional<CommandFailure> failed; // the init script's stop or start
    melvaris::Seen seen;                  // what the Melvaris tab shows now
};

// Progress window, the service's stop, the watchdog switched off (both its files emptied,
// whatever the stop did: the administrator wants the service down, and the watchdog would
// start it again), end of the progress window.
MelvarisReport stopMelvaris(CommandRunner &runner, const Look &look = melvaris::see);
// Progress window, the service's start, end of the progress window. The watchdog's files are
// neither read nor changed.
MelvarisReport startMelvaris(CommandRunner &runner, const Look &look = melvaris::see);

struct FirebirdReport {
    Action action;
    std::optional<CommandFailure> failed; // service firebird stop or start
    bool running;                         // what the product tab shows now
};

FirebirdReport stopFirebird(CommandRunner &runner);
FirebirdReport startFirebird(CommandRunner &runner);

struct SettingsEditReport {
    std::optional<CommandFailure> editorNotStarted; // nothing edited: no restart either
    QList<CommandFailure> restartFailed;            // of the stop and the start, those that failed
    std::optional<melvaris::Seen> seen;             // after a failed restart: the service as it is
    std::optional<serverhold::Refusal> refused;     // edited, but the server was not had for the restart
};

// Takes the server for the operation: nothing when taken, else why not.
using TakeServer = std::function<std::optional<serverhold::Refusal>()>;

// Watchdog suspended; the editor on settings.ini, waited for; the server taken; progress
// window; the service stopped and started; watchdog resumed; end of the progress window. The
// editor may stay open all night: only the restart holds the server.
SettingsEditReport editSettings(CommandRunner &runner, const TakeServer &takeServer, const Look &look = melvaris::see);

// What the Melvaris tab's widgets show for a state of the service. A watchdog control
// without a value keeps what it shows.
struct MelvarisControls {
    QString status;     // LabelZQStatus
    bool stop;          // BtnStopMelvaris
    bool start;         // BtnStartMelvaris
    bool editSettings;  // BtnEditZQ
    bool exportLogs;    // BtnLogZQ
    std::optional<QString> watchdogStatus; // LabelZQrestartStatus
    std::optional<bool> interval;          // ComboBoxTimeLimit
    std::optional<bool> watchdogStart;     // BtnStartZQrestart
    std::optional<bool> watchdogStop;      // BtnStopZQrestart
    std::optional<bool> watchdogLog;       // BtnLookZQrestartLog
};

QString melvarisStatus(bool running); // "Служба активна" / "Служба остановлена"

// As start-up shows it: stop and start need the program; the settings and log buttons need
// the service running; the watchdog cannot be switched while the service is down.
MelvarisControls controlsFor(const melvaris::Seen &seen);
// After a stop: the watchdog is off, and can be switched on again while the service still runs.
MelvarisControls afterStop(const melvaris::Seen &seen);
// After a start: the watchdog shows off and can be switched on, once the service runs.
MelvarisControls afterStart(const melvaris::Seen &seen);

} // namespace servicecontrol
