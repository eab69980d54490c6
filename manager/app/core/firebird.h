#pragma once
#include "commandrunner.h"
#include "report.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

// The Firebird DBMS under /opt/firebird/, run as the system service "firebird".
namespace firebird {

inline const QString Server = QStringLiteral("/opt/firebird/bin/firebird");
inline const QString Gbak = QStringLiteral("/opt/firebird/bin/gbak");
inline const QString DistributionServer = QStringLiteral("/usr/sbin/firebird"); // a distribution Firebird 3
inline const QString BasesDir = QStringLiteral("/var/bases/qvt3/");             // the fixed default database folder

// The four databases, in the order every operation takes them.
inline const QStringList Databases {QStringLiteral("BASE"), QStringLiteral("BLOB"), QStringLiteral("BIN"), QStringLiteral("DOC")};

// The file of a database ("BASE" -> "BASE.FDB") and of its backup ("BASE.FBK").
inline QString databaseFileName(const QString &database)
{
    return database + QStringLiteral(".FDB");
}
inline QString backupFileName(const QString &database)
{
    return database + QStringLiteral(".FBK");
}

bool installed();
bool running(CommandRunner &runner);
// First line of `firebird -z`, at most 58 characters; empty when the query gives nothing.
QString version(CommandRunner &runner);

// gbak runs as the user firebird: the database folder is that account's, and a link or a
// hard link it leaves there must reach only what it could read or write itself.
Command asFirebird(const Command &command);

// The SYSDBA password never stands in a process's arguments: gbak reads it from a descriptor.
//
// A backup of `database` into `out`, a file the caller made and holds: gbak writes the backup
// to its standard output, so it lands in that file and nowhere else; its listing is appended
// to the operations log `log`.
Outcome backupInto(CommandRunner &runner, const QString &password, const QString &database, const Stream &out,
                   const QString &log);
// A restore of the backup read from `backup` (a descriptor the caller opened and checked)
// into the new file `database`. The listing is appended to the operations log `log`; the
// outcome's output holds what was appended.
Outcome restoreFrom(CommandRunner &runner, const QString &password, const Stream &backup, const QString &database,
                    const QString &log);
// What the operations log says of a gbak run that did not succeed: "gbak не запущен" or
// "gbak завершился с кодом N".
QString gbakFailure(const Outcome &gbak);


// The user and group firebird, to which the database files belong.
struct Account {
    uid_t uid;
    gid_t gid;
};
std::optional<Account> account();

// The database files of `folder` (*.FDB) become firebird's, as `chown firebird:firebird
// /var/bases/qvt3/*.FDB` would make them, but only regular files with one link that root or
// firebird owns, each changed over the folder's descriptor and never through a link: the
// account firebird owns that folder and could leave there a link, or a hard link to another
// account's file. False when the folder could not be read or a file not be changed.
bool giveBasesToFirebird(const QString &folder = BasesDir);

// `apt -y remove firebird3.0-*` in the background, the pattern handed to apt unexpanded.
void removeDistribution(CommandRunner &runner);

} // namespace firebird
