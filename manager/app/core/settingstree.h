#pragma once
#include <QString>
#include <sys/types.h>
// Every file of the manager's settings tree /root/keldorn/, by name. Handlers use these
// constants and never spell a path of the tree themselves.

namespace tree {

inline const QString Root = QStringLiteral("/root/keldorn/");

inline const QString AdminPassword = QStringLiteral("/root/keldorn/settings/admin_password");
inline const QString DbAddress = QStringLiteral("/root/keldorn/settings/db_address");
inline const QString DbPassword = QStringLiteral("/root/keldorn/settings/db_password");
inline const QString ZqRestartStatus = QStringLiteral("/root/keldorn/settings/zq_restart_status");
inline const QString Version = QStringLiteral("/root/keldorn/settings/version");
inline const QString Logs = QStringLiteral("/root/keldorn/settings/logs");
// Host name of the update server: used by the start-up probe and the self-update.
// One long operation at a time (the manager's and the night's), and what the one running has
// switched off.
inline const QString OperationLock = QStringLiteral("/root/keldorn/settings/operation_lock");
inline const QString SwitchedOff = QStringLiteral("/root/keldorn/settings/switched_off");
inline const QString UpdateHost = QStringLiteral("/root/keldorn/settings/update_host");

inline const QString AutoStatus = QStringLiteral("/root/keldorn/auto/status");
inline const QString AutoDir = QStringLiteral("/root/keldorn/auto/dir");
inline const QString AutoDay = QStringLiteral("/root/keldorn/auto/day");
inline const QString AutoTime = QStringLiteral("/root/keldorn/auto/time");
inline const QString AutoScript = QStringLiteral("/root/keldorn/auto/backup.sh");

inline const QString BackupDate = QStringLiteral("/root/keldorn/backup/date");
inline const QString BackupDir = QStringLiteral("/root/keldorn/backup/dir");

inline const QString UpdateQvt = QStringLiteral("/root/keldorn/update/qvt");
inline const QString UpdateZq = QStringLiteral("/root/keldorn/update/zq");
inline const QString UpdateScriptSelv = QStringLiteral("/root/keldorn/update/qvt3_selv_update.sh");
inline const QString UpdateScriptBrek = QStringLiteral("/root/keldorn/update/qvt3_brek_update.sh");
inline const QString UpdateScriptSuvan = QStringLiteral("/root/keldorn/update/qvt3_suvan_update.sh");
inline const QString UpdateScriptZq = QStringLiteral("/root/keldorn/update/zq_update.sh");

inline const QString JournalBackup = QStringLiteral("/root/keldorn/journal/backup");
inline const QString JournalRestore = QStringLiteral("/root/keldorn/journal/restore");
inline const QString JournalUpgrade = QStringLiteral("/root/keldorn/journal/upgrade");
inline const QString JournalQvtVersion = QStringLiteral("/root/keldorn/journal/qvt_version");
inline const QString JournalZqVersion = QStringLiteral("/root/keldorn/journal/zq_version");

inline const QString ImgDir = QStringLiteral("/root/keldorn/img/");
inline const QString Icon = QStringLiteral("/root/keldorn/img/icon.png");

// Cron files outside the tree, written with the same file operations. Debian's cron skips a
// file of /etc/cron.d that group or others may write: one the manager makes is root's, 0644.
inline constexpr mode_t CronFileMode = 0644;
inline const QString CronAutoBackup = QStringLiteral("/etc/cron.d/keldorn");
inline const QString CronWatchdog = QStringLiteral("/etc/cron.d/zq_restart");

// The other two programs of the suite, started by path and ended by name.
inline const QString SplashProgram = QStringLiteral("/usr/bin/kelsplash");
inline const QString SplashName = QStringLiteral("kelsplash");
inline const QString ProgressProgram = QStringLiteral("/usr/bin/kelbusy");
inline const QString ProgressName = QStringLiteral("kelbusy");

inline const QString AstraVersion = QStringLiteral("/etc/astra_version");

} // namespace tree
