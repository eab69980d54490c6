#pragma once
#include "commandrunner.h"
#include "serverhold.h"

// What the long operations switch off and on around their own steps. The service switches
// return the outcome of the service command so that a caller can report a failure.
//
// Switches around an operation's steps are written down while the operation holds the
// server (serverhold), so that what a killed operation left off can be put back. A service
// button's stop or start is the administrator's lasting choice: it is never put back.
class Switches {
public:
    enum class Kind { Around, Lasting };
    explicit Switches(CommandRunner &runner, Kind kind = Kind::Around) : runner_(runner), kind_(kind) {}

    void showProgress(); // /usr/bin/kelbusy in the background
    void endProgress();  // pkill kelbusy

    [[nodiscard]] Outcome networkingOff();
    [[nodiscard]] Outcome networkingOn();

    Outcome stopFirebird();
    Outcome startFirebird();

    Outcome stopMelvaris(); // the init script's stop, then fuser -k on the program
    Outcome startMelvaris();

    [[nodiscard]] Outcome suspendWatchdog(); // chmod ugo-x: cron can no longer run it
    [[nodiscard]] Outcome resumeWatchdog();

    // The service commands above, by which a report names the one that failed.
    static Command firebirdCommand(const char *action); // service firebird ACTION
    static Command melvarisCommand(const char *action); // the init script with ACTION
    // The command that switches the thing back on, and the switch itself: networkingOn,
    // startFirebird, startMelvaris or resumeWatchdog by what they switch.
    static Command onCommand(serverhold::Thing thing);
    Outcome switchOn(serverhold::Thing thing);

private:
    void off(serverhold::Thing thing);
    Outcome on(serverhold::Thing thing, const Outcome &outcome);

    CommandRunner &runner_;
    Kind kind_;
};
