#pragma once

// The product's service Melvaris and its watchdog, which live outside the manager.
namespace melvaris {

constexpr const char *Program = "/home/melvaris/melvaris/melvaris";
constexpr const char *ProcessId = "/home/melvaris/melvaris-default/process.id";
constexpr const char *SettingsIni = "/home/melvaris/melvaris-default/settings.ini";
constexpr const char *LogsDir = "/home/melvaris/melvaris-default/logs";
constexpr const char *InitScript = "/etc/init.d/rc-melvaris-default";

constexpr const char *Watchdog = "/usr/bin/zq_restart";
constexpr const char *WatchdogLog = "/var/log/zq_restart.log";

bool installed(); // the program exists
bool running();   // process.id exists; nothing else is asked
// The watchdog script is there but someone may not run it (its execute permission taken).
bool watchdogSuspended();

} // namespace melvaris
