#pragma once
#include "commandrunner.h"
#include "firebird.h"
#include "report.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace places {
class Folder;
}

// The restore of the databases whose backups a chosen folder holds: each is recreated beside
// the live database and replaces it only when gbak finished it with the database online.
namespace restore {

// A line of the rename table whose file is in the folder: lower-case and capitalised backup
// names get their upper-case form ("base.FBK" -> "BASE.FBK"), in the table's order.
struct Rename {
    enum class Result {
        Renamed,
        NotRenamed,     // the rename failed (a read-only medium): the backup is read under its own name
        UpperCaseThere, // renaming onto that file would destroy it: it is kept, and it is the one read
    };
    QString from;
    QString to;
    Result result;
};
QList<Rename> renameBackups(const places::Folder &folder);

// The name the backup of `database` ("BASE") is read under in `folder`, decided before the
// renames: its upper-case name, or else the first of the rename table's forms that the folder
// holds (the one the renames give the upper-case name); empty when there is none.
QString backupNameIn(const places::Folder &folder, const QString &database);

// Firebird may end a restore with exit status 0 and still leave the database shut down because
// an index could not be activated; gbak then says so in its verbose output.
bool leftOffline(const QByteArray &gbakOutput);

// A database whose backup was found and that was left as it was ("BASE.FDB").
struct NotRestored {
    enum class Reason {
        NotARegularFile,   // a link, a pipe, a device or a folder at the backup's name: `why`
        GbakFailed,        // `gbak` holds how it ended
        LeftOffline,       // gbak ended well but left the new database offline
        NotReplaced,       // the new file could not reach the disk or replace the live one: `why`
        FolderUnavailable, // the database folder could not be held, or no new name made there: `why`
    };
    QString database;
    Reason reason;
    Outcome gbak;
    QString why;
};

struct Report {
    enum class Ended {
        Done,               // each backup found was restored in turn
        FirebirdNotStopped, // nothing was read or changed
        SettingsUnreadable, // a connection setting could not be read: nothing was changed
        NoAccounts,         // gbak's account or firebird is missing (`unread` says which): nothing was stopped
    };
    Ended ended = Ended::Done;
    // FirebirdNotStopped: the stop command that failed; none when it succeeded and the service
    // was still active after it.
    std::optional<CommandFailure> stopFailed;
    QString unread; // SettingsUnreadable: the file and the system's reason; NoAccounts: which account
    QList<Rename> renames;
    QStringList restored;           // "BASE.FDB" ...
    QList<NotRestored> notRestored; // in the order they were tried
    std::optional<QString> journal; // journal/restore after its new line, to be shown
    NotBack notBack;

    // The restores started: at least one backup was found.
    int restores() const { return int(restored.size() + notRestored.size()); }
};

// How the accounts are found: firebird::accounts, or a test's own.
using AccountsOf = std::function<std::optional<firebird::Accounts>(QString *why)>;

Report run(CommandRunner &runner, const QString &source, const AccountsOf &accountsOf = firebird::accounts);

} // namespace restore
