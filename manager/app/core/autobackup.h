#pragma once
#include "commandrunner.h"
#include "settingstree.h"

#include <QString>

// The automatic backup: switching it on and off, and what it leaves for cron, the cron line
// of /etc/cron.d/keldorn and the script auto/backup.sh that it runs. Days and hours are the
// numbers of the schedule tab's buttons (RadioDay1..8, RadioTime1..9); a number outside them
// gives an empty text.
namespace autobackup {

// Where the automatic backup keeps its state and finds the settings its script needs: the
// settings tree and the cron file, unless a test lays them in a folder of its own.
struct Paths {
    QString dir = tree::AutoDir;
    QString status = tree::AutoStatus;
    QString day = tree::AutoDay;
    QString time = tree::AutoTime;
    QString script = tree::AutoScript;
    QString cron = tree::CronAutoBackup;
    QString dbPassword = tree::DbPassword;
    QString dbAddress = tree::DbAddress;
};

// How a switch ended. A start that failed has left the service off, as a stop leaves it.
struct Report {
    enum class Result {
        On,         // the schedule, the script and the cron line are written; cron restarted
        Off,        // the state emptied, auto/status "0"; cron restarted
        NotRead,    // a setting the script needs could not be read
        NotWritten, // the script or the cron line could not be written
    };
    Result result = Result::Off;
    QString file; // NotRead, NotWritten: which file
    QString why;  // and the system's reason
};

// Switching on, for the chosen folder (with its final "/") and the selected buttons: the
// folder and "1", the day and hour codes, then the script from the SYSDBA password and the
// database folder, then the cron line, each of the two written whole and checked; then cron's
// restart.
Report switchOn(CommandRunner &runner, const QString &folder, int dayButton, int timeButton,
                const Paths &paths = Paths());

// Switching off: auto/dir emptied, "0" in auto/status, the script, the day, the hour and the
// cron file emptied, in this order; then cron's restart. It reports Off whatever they did. The
// script is emptied by a new empty file put in its place, so that a night running meanwhile
// reads its own script to its end.
Report switchOff(CommandRunner &runner, const Paths &paths = Paths());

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
