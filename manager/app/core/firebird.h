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

// gbak runs get the SYSDBA password on their standard input (-FETCH_PASSWORD stdin), so
// that it never stands in a process's arguments. Standard output goes to the operations log.
Outcome backup(CommandRunner &runner, const QString &password, const QString &database,
               const QString &backupFile, const QString &log);
Outcome restore(CommandRunner &runner, const QString &password, const QString &backupFile,
                const QString &database, const QString &log);
// What the operations log says of a gbak run that did not succeed: "gbak не запущен" or
// "gbak завершился с кодом N".
QString gbakFailure(const Outcome &gbak);


// The user and group firebird, to which the database files belong.
struct Account {
    uid_t uid;
    gid_t gid;
};
std::optional<Account> account();

// `chown -R firebird:firebird /var/bases/qvt3/*.FDB` through the shell, which expands the pattern.
Outcome giveBasesToFirebird(CommandRunner &runner);

// After a database update: `chown -h firebird:firebird /var/bases/qvt3/*.FDB` through the
// shell. -h: the account firebird owns that folder and could leave a link named *.FDB there;
// its target must not become firebird's.
Outcome giveUpdatedBasesToFirebird(CommandRunner &runner);

// `apt -y remove firebird3.0-*` in the background, the pattern handed to apt unexpanded.
void removeDistribution(CommandRunner &runner);

} // namespace firebird
