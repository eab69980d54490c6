#pragma once
#include "commandrunner.h"
#include "settingstree.h"

#include <QList>
#include <QString>
#include <QStringList>

// The Melvaris watchdog's switch: the chosen interval in settings/zq_restart_status and one
// cron line in /etc/cron.d/zq_restart while it is on; both files empty while it is off. Cron
// notices a changed file by itself and is never restarted.
namespace watchdog {

// The switch's two files: those of the settings tree and of cron, unless a test lays them in a
// folder of its own.
struct Paths {
    QString status = tree::ZqRestartStatus;
    QString cron = tree::CronWatchdog;
};

// A file that could not be written, and the system's reason.
struct FileFailure {
    QString file;
    QString why;
};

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
    FileFailure notWritten; // NotWritten: the write that failed
};
// Records the interval, then writes its line as the whole cron file; the line is not written
// when the interval could not be recorded.
StartReport start(const QString &interval, const Paths &paths = Paths());

struct StopReport {
    QList<FileFailure> notEmptied; // in the order they are emptied; none once both are empty
    bool emptied() const { return notEmptied.isEmpty(); }
};
// Empties the status, then the cron file, the second also when the first failed: the empty
// cron file is what stops the watchdog. Both stay as files of length zero.
StopReport stop(const Paths &paths = Paths());

// stop() for those that only need to know whether both files are empty now.
[[nodiscard]] bool switchOff();

// Opens the watchdog's log in the editor and waits until the administrator has closed it.
void openLog(CommandRunner &runner);

} // namespace watchdog
