#pragma once
// Shared by the backup and restore tests in the sandbox host: the host's databases read back
// through isql, the host laid as it came, and what the spies of spies.sh saw. The window and
// the calls log's argv come from the tests' fixture.
#include "fixture.h"
#include "hosttest.h"
#include "printed.h"
#include "settingstree.h"
#include "shellquote.h"

#include <QFileInfo>

namespace backupcase {

inline const QString Bases = QStringLiteral("/var/bases/qvt3/");
inline const QString Spy = QStringLiteral("/run/kelhost/spy/");

// Standard output of a shell line that lays or inspects a case.
inline QString out(const QString &line)
{
    SystemRunner r;
    return QString::fromUtf8(r.capture(Command::shellLine(line)).output).trimmed();
}

// The rows of PUPILS as isql shows them, one "ID SRC NAME" a line.
inline QString rows(const QString &database)
{
    return out(QStringLiteral("echo 'SELECT ID, SRC, NAME FROM PUPILS ORDER BY ID;' | "
                              "isql-fb -q -ch UTF8 -user SYSDBA -password x ")
               + singleQuoted(database)
               + QStringLiteral(" | awk 'NF' | tail -n +3 | sed 's/ *$//; s/  */ /g'"));
}

inline QString text(const QString &path)
{
    return QString::fromUtf8(host::read(path));
}

// Restarts the spies' records; `secret` is what no process's arguments may hold.
inline void resetSpy(const QString &secret)
{
    host::sh(QStringLiteral("rm -f /run/kelhost/spy/stdin.* /run/kelhost/spy/source.* /run/kelhost/spy/user.* /run/kelhost/spy/argv-hits "
                            "/run/kelhost/spy/owners-at-start /run/kelhost/spy/exit-zero /run/kelhost/spy/cut-short"));
    host::write(Spy + QStringLiteral("secret"), secret.toUtf8());
}

inline QByteArray argvHits()
{
    return QFileInfo::exists(Spy + QStringLiteral("argv-hits")) ? host::read(Spy + QStringLiteral("argv-hits"))
                                                                 : QByteArray();
}

// gbak's private folder in the database folder, where it makes a restored database.
inline const QString RestoreFolder = QStringLiteral(".keldorn-restore.");

// The calls of the switches and of gbak, in order; a gbak call shortened to its first switch
// and the file name of the database it backs up ("gbak -b BASE.FDB") or of the backup it
// restores from, which it reads on its standard input ("gbak -c BASE.FBK", as the spy saw it;
// the spy is reset before the operation).
inline QStringList steps(int from)
{
    QStringList out;
    const QString gbak = QStringLiteral("/opt/firebird/bin/gbak");
    int restores = 0;
    for (const QString &line : host::callsOf({QStringLiteral("nmcli"), QStringLiteral("service"), gbak}, from)) {
        if (!line.startsWith(gbak)) {
            out << line;
            continue;
        }
        const QStringList argv = fixture::argvOf(line);
        QString file = argv.value(argv.size() - 2);
        if (argv.value(1) == QStringLiteral("-c")) {
            const QString source = Spy + QStringLiteral("source.%1").arg(++restores);
            file = QFileInfo::exists(source) ? QString::fromUtf8(host::read(source)).trimmed() : QStringLiteral("stdin");
        }
        out << QStringLiteral("gbak ") + argv.value(1) + QLatin1Char(' ') + QFileInfo(file).fileName();
    }
    return out;
}

// The accounts the gbak calls since the spy's reset ran as, in order ("user:group:groups").
inline QStringList gbakUsers()
{
    QStringList users;
    for (int n = 1; QFileInfo::exists(Spy + QStringLiteral("user.%1").arg(n)); ++n)
        users << QString::fromUtf8(host::read(Spy + QStringLiteral("user.%1").arg(n))).trimmed();
    return users;
}

// The backup went to gbak's standard output: the manager made its file itself.
inline bool streamed(const QStringList &argv)
{
    return argv.value(argv.size() - 1) == QStringLiteral("stdout");
}

// A restore wrote its new database `file` in a private folder of gbak's in `folder` (the
// database folder), which no longer exists afterwards: the file replaced the live one.
inline bool writtenBeside(const QString &path, const QString &file, const QString &folder)
{
    const QFileInfo made(path);
    const QFileInfo work(made.path());
    return work.path() == folder && work.fileName().startsWith(RestoreFolder) && made.fileName() == file
        && !work.exists();
}

inline QList<QStringList> gbakCalls(int from)
{
    QList<QStringList> out;
    for (const QString &line : host::callsOf({QStringLiteral("/opt/firebird/bin/gbak")}, from))
        out << fixture::argvOf(line);
    return out;
}

inline const QString Pristine = QStringLiteral("/tmp/pristine-bases");

// The host as it came: the databases as provisioned, the package's connection settings, the
// records of backups and restores empty, no operations log, no fail lines, the spies reset.
inline void layHost()
{
    QCOMPARE(host::sh(QStringLiteral("[ -d /tmp/pristine-bases ] || cp -a /var/bases/qvt3 /tmp/pristine-bases")), 0);
    QCOMPARE(host::sh(QStringLiteral("rm -rf /var/bases/qvt3 /var/bases/other && cp -a /tmp/pristine-bases /var/bases/qvt3")), 0);
    QCOMPARE(host::sh(QStringLiteral("rm -rf /root/keldorn/settings/db_address /root/keldorn/settings/logs")), 0);
    host::write(tree::DbAddress, "/var/bases/qvt3/");
    host::write(tree::DbPassword, "plumbrock");
    for (const QString &f : {tree::BackupDate, tree::BackupDir, tree::JournalBackup, tree::JournalRestore})
        host::write(f, QByteArray());
    host::clearFails();
    resetSpy(QStringLiteral("plumbrock"));
}

inline void setPassword(const QString &password)
{
    host::write(tree::DbPassword, password.toUtf8());
    host::write(Spy + QStringLiteral("secret"), password.toUtf8());
}

// Neither any process's arguments nor gbak's own held the password; gbak got it on a descriptor.
inline void passwordStayedPrivate(const QString &password, int from, int gbakRuns)
{
    QCOMPARE(QString::fromUtf8(argvHits()), QString());
    const QList<QByteArray> inputs = fixture::gbakInputs(Spy);
    QCOMPARE(inputs.size(), gbakRuns);
    for (const QByteArray &in : inputs)
        QCOMPARE(in, password.toUtf8() + '\n');
    for (const QStringList &argv : gbakCalls(from)) {
        QVERIFY2(!argv.contains(QStringLiteral("-PASS")), qPrintable(argv.join(QLatin1Char(' '))));
        // A backup fetches it from its standard input, a restore (which reads the backup there)
        // from descriptor 3.
        const QString source = argv.value(1) == QStringLiteral("-c") ? QStringLiteral("/dev/fd/3") : QStringLiteral("stdin");
        QCOMPARE(argv.mid(4, 4), QStringList({"-USER", "SYSDBA", "-FETCH_PASSWORD", source}));
        if (!password.isEmpty()) {
            for (const QString &a : argv)
                QVERIFY2(!a.contains(password), qPrintable(a));
        }
    }
}

} // namespace backupcase
