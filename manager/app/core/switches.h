#pragma once
#include "commandrunner.h"

// What the long operations switch off and on around their own steps. The service switches
// return the outcome of the service command so that a caller can report a failure.
class Switches {
public:
    explicit Switches(CommandRunner &runner) : runner_(runner) {}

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

private:
    CommandRunner &runner_;
};
