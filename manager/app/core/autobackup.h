#pragma once
#include <QString>

// What the automatic backup leaves for cron: the cron line of /etc/cron.d/keldorn and the
// script auto/backup.sh that it runs. Days and hours are the numbers of the schedule tab's
// buttons (RadioDay1..8, RadioTime1..9); a number outside them gives an empty text.
namespace autobackup {

constexpr int DayButtons = 8;
constexpr int TimeButtons = 9;

// The day code kept in auto/day: "1" to "8".
QString dayCode(int dayButton);
// The day-of-week field of the cron line: "1-5", "6,7" (cron reads 7 as Sunday), "*", "1"..."5".
QString weekdayField(int dayButton);
// The hour code kept in auto/time and used as the cron hour: "23", "0" ... "7", no leading zero.
QString hourCode(int timeButton);

// "0 HOUR * * DAYS root /root/keldorn/auto/backup.sh", without its line end.
QString cronLine(int dayButton, int timeButton);

// The whole script. `folder` (the chosen folder) and `databaseFolder` end in "/"; both and
// the SYSDBA password go into the script in the shell's single-quote form. The night's copy is
// made in a root-only staging folder and only the finished archive goes into `folder`, as a
// new file; every failure is logged, and the script then ends non-zero.
QString script(const QString &folder, const QString &databaseFolder, const QString &password);

} // namespace autobackup
