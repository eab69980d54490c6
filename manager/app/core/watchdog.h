#pragma once
#include <QString>
#include <QStringList>
#include <sys/types.h>

// The Melvaris watchdog's switch: the chosen interval in settings/zq_restart_status and one
// cron line in /etc/cron.d/zq_restart while it is on; both files empty while it is off.
namespace watchdog {


// The interval choices, in the order the Melvaris tab offers them.
QStringList intervals();

// The cron line, without its line end, for an interval choice; empty for any other text.
QString cronLine(const QString &interval);

// Records the interval, then writes its line as the whole cron file. An interval that is
// not one of the choices writes nothing. False when a write failed.
bool switchOn(const QString &interval);

// Empties the status, then the cron file; both stay as files of length zero.
bool switchOff();

} // namespace watchdog
