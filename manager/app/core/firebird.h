#pragma once
#include "commandrunner.h"
#include "report.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

namespace places {
class Folder;
}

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

// The accounts around the databases: firebird owns them and runs the server; gbak runs as an
// account of its own, kelgbak, with the group firebird. A process of the account firebird may
// signal, trace and read the descriptors of every process of its own uid: gbak, which holds the
// SYSDBA password, root's new backup file and root's operations log, must run under another
// one. Through the group it reads and writes the databases (0660 firebird:firebird), and a link
// that firebird leaves in the database folder reaches only what that group may reach.
inline const QString GbakUser = QStringLiteral("kelgbak");
inline const QString Group = QStringLiteral("firebird");

struct Account {
    uid_t uid;
    gid_t gid;
};
// The user and group firebird, to which the database files belong.
std::optional<Account> owner();
// kelgbak with the group firebird; nothing, and `why` says which is missing, when either is.
std::optional<Account> gbakAccount(QString *why = nullptr);

// Both accounts a restore needs: gbak's, which makes the new database, and firebird, to which
// it goes. Nothing, and `why` says which is missing, when either is.
struct Accounts {
    Account gbak;
    Account firebird;
};
std::optional<Accounts> accounts(QString *why = nullptr);

// gbak may read and write a file with these attributes (its owner, group and mode).
bool gbakMayUse(const struct stat &st, const Account &gbak);
// gbak may enter a folder with these attributes.
bool gbakMayEnter(const struct stat &st, const Account &gbak);

// The SYSDBA password never stands in a process's arguments: gbak reads it from a descriptor.
// gbak's listing reaches the operations log through a pipe that the manager empties into it,
// so that gbak holds no descriptor of root's log.
//
// A backup of `database` into `out`, a file the caller made and holds: gbak writes the backup
// to its standard output, so it lands in that file and nowhere else; its listing is appended
// to the operations log `log`.
Outcome backupInto(CommandRunner &runner, const Account &gbak, const QString &password, const QString &database,
                   const Stream &out, const QString &log);
// A restore of the backup read from `backup` (a descriptor the caller opened and checked)
// into the new file `database`. The listing is appended to the operations log `log`; the
// outcome's output holds it too.
Outcome restoreFrom(CommandRunner &runner, const Account &gbak, const QString &password, const Stream &backup,
                    const QString &database, const QString &log);
// What the operations log says of a gbak run that did not succeed: "gbak не запущен" or
// "gbak завершился с кодом N".
QString gbakFailure(const Outcome &gbak);

// The database files (*.FDB) of a folder as they are now, by device and inode, so that what
// an update makes afterwards can be told from what was there.
struct Present {
    QList<QPair<dev_t, ino_t>> files;
    bool contains(const struct stat &st) const { return files.contains({st.st_dev, st.st_ino}); }
};
Present databasesIn(const places::Folder &folder);

// The database files of `folder` that appeared since `before` and that root made (an update
// script runs as root) become firebird's, as `chown firebird:firebird /var/bases/qvt3/*.FDB`
// would make them; only regular files with one link, each changed through the descriptor it
// was checked by, never through a link. What was there before, root's own files among it,
// stays as it is. False, and `why` says so, when a file could not be changed.
bool giveNewToFirebird(const places::Folder &folder, const Present &before, QString *why = nullptr);

// `apt -y remove firebird3.0-*` in the background, the pattern handed to apt unexpanded.
void removeDistribution(CommandRunner &runner);

} // namespace firebird
