#pragma once
#include "commandrunner.h"

#include <QString>

// The product's service Melvaris and its watchdog, which live outside the manager.
namespace melvaris {

inline const QString Program = QStringLiteral("/home/melvaris/melvaris/melvaris");
inline const QString ProcessId = QStringLiteral("/home/melvaris/melvaris-default/process.id");
inline const QString SettingsIni = QStringLiteral("/home/melvaris/melvaris-default/settings.ini");
inline const QString LogsDir = QStringLiteral("/home/melvaris/melvaris-default/logs");
inline const QString InitScript = QStringLiteral("/etc/init.d/rc-melvaris-default");

inline const QString Watchdog = QStringLiteral("/usr/bin/zq_restart");
inline const QString WatchdogLog = QStringLiteral("/var/log/zq_restart.log");

bool installed(); // the program exists
bool running();   // process.id exists; nothing else is asked
// The watchdog script is there but someone may not run it (its execute permission taken).
bool watchdogSuspended();

// The service as the system shows it now: what start-up's status and the service handlers
// decide the Melvaris tab by.
struct Seen {
    bool installed;   // the program exists
    bool running;     // process.id exists
    bool settingsIni; // settings.ini exists
    bool logs;        // the log folder exists
    bool operator==(const Seen &o) const
    {
        return installed == o.installed && running == o.running && settingsIni == o.settingsIni && logs == o.logs;
    }
};
Seen see();

// The system's text editor on one file; run and waited for, it returns once the
// administrator has closed it.
Command editor(const QString &file);

} // namespace melvaris
