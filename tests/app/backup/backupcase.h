#pragma once
// Shared by the backup and restore tests in the sandbox host: the host's databases read back
// through isql, the host laid as it came, and what the spies of spies.sh saw. The window and
// the calls log's argv come from the tests' fixture.
#include "fixture.h"
#include "hosttest.h"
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
    host::sh(QStringLiteral("rm -f /run/kelhost/spy/stdin.* /run/kelhost/spy/argv-hits "
                            "/run/kelhost/spy/owners-at-start /run/kelhost/spy/exit-zero"));
    host::write(Spy + QStringLiteral("secret"), secret.toUtf8());
}

inline QByteArray argvHits()
{
    return QFileInfo::exists(Spy + QStringLiteral("argv-hits")) ? host::read(Spy + QStringLiteral("argv-hits"))
                                                                 : QByteArray();
}

// The calls of the switches and of gbak, in order; a gbak call shortened to its first
// switch and the file name of its source, e.g. "gbak -b BASE.FDB".
inline QStringList steps(int from)
{
    QStringList out;
    const QString gbak = QStringLiteral("/opt/firebird/bin/gbak");
    for (const QString &line : host::callsOf({QStringLiteral("nmcli"), QStringLiteral("service"), gbak}, from)) {
        if (!line.startsWith(gbak)) {
            out << line;
            continue;
        }
        const QStringList argv = fixture::argvOf(line);
        out << QStringLiteral("gbak ") + argv.value(1) + QLatin1Char(' ') + QFileInfo(argv.value(argv.size() - 2)).fileName();
    }
    return out;
}

// gbak writes into a staging folder that only root can reach, named `.keldorn-LABEL.*`, from
// which the result goes into its place: `path` is `file` in such a folder (in `folder` there
// for a backup), and nothing of the staging folder is left.
inline bool staged(const QString &path, const QString &label, const QString &file, const QString &folder = QString())
{
    const QFileInfo f(path);
    QString dir = f.path();
    if (!folder.isEmpty()) {
        if (QFileInfo(dir).fileName() != QFileInfo(folder).fileName())
            return false;
        dir = QFileInfo(dir).path();
    }
    return f.fileName() == file && QFileInfo(dir).fileName().startsWith(QStringLiteral(".keldorn-") + label + QLatin1Char('.'))
        && !QFileInfo::exists(dir);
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

// Neither any process's arguments nor gbak's own held the password; gbak got it on stdin.
inline void passwordStayedPrivate(const QString &password, int from, int gbakRuns)
{
    QCOMPARE(QString::fromUtf8(argvHits()), QString());
    const QList<QByteArray> inputs = fixture::gbakInputs(Spy);
    QCOMPARE(inputs.size(), gbakRuns);
    for (const QByteArray &in : inputs)
        QCOMPARE(in, password.toUtf8() + '\n');
    for (const QStringList &argv : gbakCalls(from)) {
        QVERIFY2(!argv.contains(QStringLiteral("-PASS")), qPrintable(argv.join(QLatin1Char(' '))));
        QCOMPARE(argv.mid(4, 4), QStringList({"-USER", "SYSDBA", "-FETCH_PASSWORD", "stdin"}));
        if (!password.isEmpty()) {
            for (const QString &a : argv)
                QVERIFY2(!a.contains(password), qPrintable(a));
        }
    }
}

} // namespace backupcase
