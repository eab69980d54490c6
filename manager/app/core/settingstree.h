#pragma once
// Every file of the manager's settings tree /root/keldorn/, by name. Handlers use these
// constants and never spell a path of the tree themselves.

namespace tree {

constexpr const char *Root = "/root/keldorn/";

constexpr const char *AdminPassword = "/root/keldorn/settings/admin_password";
constexpr const char *DbAddress = "/root/keldorn/settings/db_address";
constexpr const char *DbPassword = "/root/keldorn/settings/db_password";
constexpr const char *ZqRestartStatus = "/root/keldorn/settings/zq_restart_status";
constexpr const char *Version = "/root/keldorn/settings/version";
constexpr const char *Logs = "/root/keldorn/settings/logs";
// Host name of the update server: used by the start-up probe and the self-update.
constexpr const char *UpdateHost = "/root/keldorn/settings/update_host";

constexpr const char *AutoStatus = "/root/keldorn/auto/status";
constexpr const char *AutoDir = "/root/keldorn/auto/dir";
constexpr const char *AutoDay = "/root/keldorn/auto/day";
constexpr const char *AutoTime = "/root/keldorn/auto/time";
constexpr const char *AutoScript = "/root/keldorn/auto/backup.sh";

constexpr const char *BackupDate = "/root/keldorn/backup/date";
constexpr const char *BackupDir = "/root/keldorn/backup/dir";

constexpr const char *UpdateQvt = "/root/keldorn/update/qvt";
constexpr const char *UpdateZq = "/root/keldorn/update/zq";
constexpr const char *UpdateScriptSelv = "/root/keldorn/update/qvt3_selv_update.sh";
constexpr const char *UpdateScriptBrek = "/root/keldorn/update/qvt3_brek_update.sh";
constexpr const char *UpdateScriptSuvan = "/root/keldorn/update/qvt3_suvan_update.sh";
constexpr const char *UpdateScriptZq = "/root/keldorn/update/zq_update.sh";

constexpr const char *JournalBackup = "/root/keldorn/journal/backup";
constexpr const char *JournalRestore = "/root/keldorn/journal/restore";
constexpr const char *JournalUpgrade = "/root/keldorn/journal/upgrade";
constexpr const char *JournalQvtVersion = "/root/keldorn/journal/qvt_version";
constexpr const char *JournalZqVersion = "/root/keldorn/journal/zq_version";

constexpr const char *ImgDir = "/root/keldorn/img/";
constexpr const char *Icon = "/root/keldorn/img/icon.png";

// Cron files outside the tree, written with the same file operations.
constexpr const char *CronAutoBackup = "/etc/cron.d/keldorn";
constexpr const char *CronWatchdog = "/etc/cron.d/zq_restart";

// The other two programs of the suite, started by path and ended by name.
constexpr const char *SplashProgram = "/usr/bin/kelsplash";
constexpr const char *SplashName = "kelsplash";
constexpr const char *ProgressProgram = "/usr/bin/kelbusy";
constexpr const char *ProgressName = "kelbusy";

constexpr const char *AstraVersion = "/etc/astra_version";

} // namespace tree
