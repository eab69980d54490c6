#pragma once
#include "commandrunner.h"
#include "report.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The manual backup of the chosen databases into a new folder qvt_backup_<moment> of the
// chosen folder, and the record of it as the last manual backup.
namespace manualbackup {

// A chosen database that gbak did not save ("BLOB.FDB"), and how gbak ended.
struct NotSaved {
    QString database;
    Outcome gbak;
    QString why; // the backup's file could not be made or flushed to its disk, or the database not read: why
    // The database file that gbak's account may not read and write (or whose folder it may
    // not enter): the administrator opens it to the group firebird.
    QString closedToGbak;
};

struct Report {
    enum class Ended {
        Done,               // each chosen database was taken in turn
        SettingsUnreadable, // a connection setting could not be read: nothing was made
        FolderNotMade,      // no new folder for the copies: nothing was saved
        NoGbakAccount,      // gbak's account or its group is missing (`unread` says which): nothing was stopped
    };
    Ended ended = Ended::Done;
    QString notMade;                  // FolderNotMade: why
    QString unread;                   // SettingsUnreadable: the file and the system's reason; NoGbakAccount: which
    QString databaseFolder;           // the stored database folder, as read
    QString folder;                   // the backup's folder in the chosen one, with its final "/"
    QStringList saved;                // "BASE.FDB" ..., saved by gbak
    QStringList notFound;             // the paths of chosen databases that are not there
    QList<NotSaved> notSaved;         // chosen databases that gbak did not save
    std::optional<QString> notPlaced; // the copies did not reach the chosen disk: why
    std::optional<QString> unreached; // the databases' folder could not be reached without a link: why
    QString when;                     // the time of the backup as it is recorded (%Y.%m.%d %H:%M)
    std::optional<QString> journal;   // journal/backup after its new line, to be shown
    NotBack notBack;

    // The folder holds what was saved and stands recorded as the last manual backup. A backup
    // that saved nothing leaves no folder behind and no record.
    bool recorded() const { return ended == Ended::Done && !saved.isEmpty() && !notPlaced; }
};

// `chosen`: the databases of firebird::Databases to save. The progress window, networking and
// Firebird are switched around the work; the connection settings are read once Firebird is down.
Report run(CommandRunner &runner, const QString &target, const QStringList &chosen);

} // namespace manualbackup
