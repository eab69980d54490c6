#pragma once
#include "commandrunner.h"

#include <QString>
#include <QStringList>

// The Melvaris watchdog's switch: the chosen interval in settings/zq_restart_status and one
// cron line in /etc/cron.d/zq_restart while it is on; both files empty while it is off. Cron
// notices a changed file by itself and is never restarted.
namespace watchdog {

// The interval choices, in the order the Melvaris tab offers them.
QStringList intervals();

// The cron line, without its line end, for an interval choice; empty for any other text.
QString cronLine(const QString &interval);

// What the watchdog's label on the Melvaris tab says.
QString labelOn(const QString &interval); // "Контроль активен (" interval ")"
inline const QString LabelOff = QStringLiteral("Контроль остановлен");

// Switching on with the interval picked (empty while none is).
struct StartReport {
    enum class Result {
        NoInterval, // nothing picked: nothing written
        NotWritten, // a file could not be written: both emptied again, the watchdog stays off
        On,
    };
    Result result;
    QString interval;
};
// Records the interval, then writes its line as the whole cron file.
StartReport start(const QString &interval);

struct StopReport {
    bool emptied; // both files are empty now
};
StopReport stop();

// Empties the status, then the cron file; both stay as files of length zero. False when a
// write failed.
[[nodiscard]] bool switchOff();

// Opens the watchdog's log in the editor and waits until the administrator has closed it.
void openLog(CommandRunner &runner);

} // namespace watchdog
