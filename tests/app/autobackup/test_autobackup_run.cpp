// The generated script, run inside the sandbox host as cron runs it (a bare environment, the
// locale of /etc/default/locale, cron's PATH), against Debian's real gbak and the host's real
// databases; on disks that fill up or go missing; and in folders that the ordinary account
// `teacher` owns and attacks (the host runs with --account), with a database folder in which
// the account firebird plants links.
#include "autobackup.h"
#include "commandrunner.h"
#include "filemode.h"
#include "fileops.h"
#include "firebird.h"
#include "fixture.h"
#include "hosttest.h"
#include "otheraccounts.h"
#include "settingstree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Gbak = QStringLiteral("/opt/firebird/bin/gbak");
const QString GbakRecorded = QStringLiteral("/opt/firebird/bin/gbak.recorded");
const QString Scratch = QStringLiteral("/run/autobackup-test/");
const QString GbakInput = Scratch + QStringLiteral("gbak.stdin"); // one record per call
const QString GbakUser = Scratch + QStringLiteral("gbak.user");   // the account of each call, a line each
const QString Bases = QStringLiteral("/var/bases/qvt3/");
const QString Tar = QStringLiteral("/usr/bin/tar");
const QString TarReal = QStringLiteral("/usr/bin/tar.real");
const QString Log = tree::Logs;
const QString WorkForm = QStringLiteral("\\.keldorn-night\\.[A-Za-z0-9]{10}");
const QString StampForm = QStringLiteral("\\d{4}\\.\\d\\d\\.\\d\\d-\\d\\d\\.\\d\\d\\.\\d\\d");
const QString Decoy = QStringLiteral("/root/decoy");
// Only root may read this database; its row must never reach an archive.
const QString Private = QStringLiteral("/root/private/");
const QString SecretRow = QStringLiteral("СЕКРЕТ-ОЦЕНКИ-7731");
// Copies of the databases that gbak saves in the runs that the account attacks: gbak's attach
// writes a database's header, so the live ones, the links' target, stay byte for byte as they were.
const QString Copies = QStringLiteral("/var/bases/copies/");
const QStringList Four = {QStringLiteral("BASE"), QStringLiteral("BLOB"), QStringLiteral("BIN"), QStringLiteral("DOC")};

// 126 two-byte letters and three one-byte ones: the most a file name holds.
QString longName()
{
    return QString(126, QChar(0x042F)) + QStringLiteral("abc");
}

// bash with the arguments as $1...: for laying a case and looking at the result.
Outcome bash(const QString &script, const QStringList &args = {})
{
    SystemRunner r;
    return r.capture({QStringLiteral("bash"), QStringList{QStringLiteral("-c"), script, QStringLiteral("bash")} + args},
                     true);
}

// The environment cron gives a job of /etc/cron.d/: its own few variables and, through
// pam_env, those of /etc/default/locale.
QStringList cronEnvironment()
{
    QStringList env = {QStringLiteral("HOME=/root"), QStringLiteral("LOGNAME=root"), QStringLiteral("SHELL=/bin/sh"),
                       QStringLiteral("PATH=/usr/bin:/bin")};
    const QString locale = QString::fromUtf8(host::read(QStringLiteral("/etc/default/locale")));
    for (QString line : locale.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('#')) || !line.contains(QLatin1Char('=')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        QString value = line.mid(eq + 1);
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        env << line.left(eq) + QLatin1Char('=') + value;
    }
    return env;
}

// The cron line's command, as cron starts it: sh -c in root's home.
Outcome runAsCron()
{
    SystemRunner r;
    return r.capture({QStringLiteral("/usr/bin/env"),
                      QStringList{QStringLiteral("-i"), QStringLiteral("-C"), QStringLiteral("/root")} + cronEnvironment() +
                          QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"), tree::AutoScript}},
                     true);
}

// Each argv joined by " ¦ ", so that a difference shows in the comparison.
QString joined(const QStringList &argv)
{
    return argv.join(QStringLiteral(" ¦ "));
}

// The build tree the test runs from (the swapper's folder's parent).
const QString BuildTree = QFileInfo(QFileInfo(QStringLiteral(SWAPPER)).path()).path();

// Every path below the places where a night could leave something, but those that change
// without it: Firebird's lock files, the host's and this test's records, the operations log,
// and the lock that keeps the night and the manager's operations apart (made once, kept).
// Of root's home, which holds the real machine's, its top and the folders of this system.
QSet<QString> paths()
{
    const Outcome o = bash(QStringLiteral(
        "find /tmp /var/tmp /var/bases /home /run /opt/firebird /root/keldorn /root/decoy /root/private \\( "
        "-path /tmp/firebird -o -path /tmp/unpacked -o -path /run/kelhost -o -path /run/autobackup-test "
        "-o -path /root/keldorn/settings/logs -o -path /root/keldorn/settings/operation_lock -o -path \"$1\" \\) -prune -o -print0 2> /dev/null; find /root -maxdepth 1 -print0"),
        {BuildTree});
    QSet<QString> out;
    for (const QByteArray &p : o.output.split('\0'))
        out.insert(QString::fromUtf8(p));
    return out;
}

struct Case {
    QString folder;
    QString databases;
    QString password;
    QDateTime before;
    QDateTime after;
    Outcome outcome;
    QStringList logged;  // the lines the run added to the operations log
    QStringList outside; // what the run left outside the chosen folder
};

qint64 sizeOf(const QString &path)
{
    return QFileInfo(path).size();
}

// Writes the script for the case where the manager writes it and runs it as cron would.
// `makeFolder` false: the chosen folder may be missing, as a disk that is not there.
void runScript(Case &c, bool makeFolder = true)
{
    if (makeFolder)
        QVERIFY(QDir().mkpath(c.folder));
    QFile::remove(GbakInput);
    QFile::remove(GbakUser);
    QVERIFY(files::replace(tree::AutoScript, autobackup::script(c.folder, c.databases, c.password)));
    host::write(host::CallsLog, QByteArray());
    const qint64 logFrom = sizeOf(Log);
    const QSet<QString> before = paths();
    c.before = QDateTime::currentDateTime();
    c.outcome = runAsCron();
    c.after = QDateTime::currentDateTime();
    const QString inside = QDir::cleanPath(c.folder) + QLatin1Char('/');
    for (const QString &p : paths()) {
        if (!before.contains(p) && !p.startsWith(inside))
            c.outside << p;
    }
    c.outside.sort();
    QFile log(Log); // missing until the first line
    if (log.open(QIODevice::ReadOnly) && log.seek(logFrom))
        c.logged = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A failed run: non-zero, and each line it logged also on its standard error (cron mails it).
void verifyFailureSaid(const Case &c)
{
    QVERIFY2(c.outcome.status != 0, c.outcome.output.constData());
    QVERIFY2(!c.logged.isEmpty(), "nothing logged");
    for (const QString &line : c.logged)
        QVERIFY2(QString::fromUtf8(c.outcome.output).contains(line + QLatin1Char('\n')), qPrintable(line));
}

// Nothing of the run is left outside the chosen folder.
void verifyNothingOutside(const Case &c)
{
    QVERIFY2(c.outside.isEmpty(), qPrintable(c.outside.join(QLatin1Char('\n'))));
}

// The stamp S of the one run the folder holds, from the name of its archive.
QString stampIn(const QString &folder, const QString &suffix = QStringLiteral(".tar.gz"))
{
    const QStringList n = fixture::entries(folder);
    if (n.size() != 1)
        return QString();
    static const QRegularExpression form(QStringLiteral("^(\\d{4}\\.\\d\\d\\.\\d\\d-\\d\\d\\.\\d\\d\\.\\d\\d)") +
                                         QRegularExpression::escape(suffix) + QLatin1Char('$'));
    const QRegularExpressionMatch m = form.match(n.first());
    return m.hasMatch() ? m.captured(1) : QString();
}

void verifyStampWithin(const QString &stamp, const Case &c)
{
    const QDateTime t = QDateTime::fromString(stamp, QStringLiteral("yyyy.MM.dd-HH.mm.ss"));
    QVERIFY2(t.isValid(), qPrintable(stamp));
    const qint64 at = t.toSecsSinceEpoch();
    QVERIFY2(at >= c.before.toSecsSinceEpoch() && at <= c.after.toSecsSinceEpoch(), qPrintable(stamp));
}

// The calls of the run: networking and Firebird off, gbak for each of `called` under its own
// account with the group firebird alone, streaming to its standard output, then back on.
void verifyCalls(const QString &databases, const QStringList &called)
{
    QStringList expected = {QStringLiteral("nmcli ¦ networking ¦ off"), QStringLiteral("service ¦ firebird ¦ stop")};
    for (const QString &b : called)
        expected << joined({Gbak, QStringLiteral("-b"), QStringLiteral("-t"), QStringLiteral("-USER"), QStringLiteral("SYSDBA"),
                            QStringLiteral("-FETCH_PASSWORD"), QStringLiteral("stdin"), databases + b + QStringLiteral(".FDB"),
                            QStringLiteral("stdout")});
    expected << QStringLiteral("service ¦ firebird ¦ start") << QStringLiteral("nmcli ¦ networking ¦ on");
    QStringList got;
    for (const QString &line : host::calls())
        got << joined(fixture::argvOf(line));
    QCOMPARE(got, expected);
    const QStringList users = QString::fromUtf8(QFile::exists(GbakUser) ? host::read(GbakUser) : QByteArray())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList expectedUsers;
    for (int i = 0; i < called.size(); ++i)
        expectedUsers << QStringLiteral("kelgbak:firebird:firebird");
    QCOMPARE(users, expectedUsers);
    QVERIFY(QFile::exists(QStringLiteral("/run/kelhost/firebird.running")));
    QCOMPARE(host::read(QStringLiteral("/run/kelhost/networking")), QByteArray("on\n"));
}

// What gbak read on its standard input, call by call.
QStringList gbakInputs()
{
    if (!QFile::exists(GbakInput))
        return {};
    QStringList inputs = QString::fromUtf8(host::read(GbakInput)).split(QChar(0x1e));
    inputs.removeLast(); // after the last record's end
    return inputs;
}

QStringList fbks(const QStringList &bases)
{
    QStringList out;
    for (const QString &b : bases)
        out << b + QStringLiteral(".FBK");
    out.sort();
    return out;
}

QStringList members(const QString &archive)
{
    const Outcome list = bash(QStringLiteral("tar -tzf \"$1\""), {archive});
    if (!list.ok())
        return {QStringLiteral("<not an archive: ") + QString::fromUtf8(list.output) + QLatin1Char('>')};
    QStringList m = QString::fromUtf8(list.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    m.sort();
    return m;
}

// The archive holds the folder S with the backups of `saved`, nothing else.
void verifyMembers(const QString &archive, const QString &stamp, const QStringList &saved)
{
    QStringList expected = {stamp + QLatin1Char('/')};
    for (const QString &f : fbks(saved))
        expected << stamp + QLatin1Char('/') + f;
    expected.sort();
    QCOMPARE(members(archive), expected);
}

// The rows' SRC column of a database restored from `fbk`: the name of the database it was saved from.
QString restoredSource(const QString &fbk, const QString &scratch)
{
    const Outcome o = bash(QStringLiteral(
                               "rm -f \"$2\" && /usr/bin/gbak -c -USER SYSDBA -PASS x \"$1\" \"$2\" > /dev/null && "
                               "echo 'SELECT DISTINCT SRC FROM PUPILS;' | isql-fb -q -ch UTF8 -user SYSDBA -password x \"$2\" "
                               "| awk 'NF' | tail -n +3 | sed 's/ *$//'"),
                           {fbk, scratch});
    return o.ok() ? QString::fromUtf8(o.output).trimmed() : QStringLiteral("<restore failed: ") + QString::fromUtf8(o.output) + QLatin1Char('>');
}

// Unpacks the archive into a fresh /tmp/unpacked; each of `restored` restores to the database
// it was saved from.
void verifyRestores(const QString &archive, const QString &stamp, const QStringList &restored)
{
    const QString out = QStringLiteral("/tmp/unpacked");
    QVERIFY(QDir(out).removeRecursively());
    QVERIFY(QDir().mkpath(out));
    QVERIFY(bash(QStringLiteral("tar -xzpf \"$1\" -C \"$2\""), {archive, out}).ok());
    for (const QString &b : restored)
        QCOMPARE(restoredSource(out + QLatin1Char('/') + stamp + QLatin1Char('/') + b + QStringLiteral(".FBK"),
                                out + QStringLiteral("/restored.FDB")),
                 b);
}

// The work folder `path` that a failed night left: root's alone, holding `entries`.
void verifyWorkFolder(const QString &path, const QStringList &entries)
{
    struct stat st;
    QVERIFY2(::lstat(path.toUtf8().constData(), &st) == 0, qPrintable(path));
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(int(st.st_mode & 07777), 0700);
    QCOMPARE(st.st_uid, uid_t(0));
    QCOMPARE(fixture::entries(path), entries);
}

// The night's copy kept where the log line says: in the night's work folder in the chosen
// folder, the folder S with the backups, all mode 777.
void verifyKeptCopy(const QString &line, const QString &folder, const QString &stamp, const QStringList &saved)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("копия оставлена в ") + QRegularExpression::escape(folder) + QLatin1Char('(') + WorkForm +
                           QStringLiteral(")/") + QRegularExpression::escape(stamp) +
                           QStringLiteral(" до следующей автоматической архивации$"))
            .match(line);
    QVERIFY2(m.hasMatch(), qPrintable(line));
    const QString work = folder + m.captured(1);
    verifyWorkFolder(work, {stamp});
    QCOMPARE(fixture::entries(work + QLatin1Char('/') + stamp), fbks(saved));
    QCOMPARE(modeOf(work + QLatin1Char('/') + stamp), 0777);
}

// Nothing below the roots changed since `before`: mode, owner, content, links.
void verifyUnchanged(const QStringList &roots, const accounts::Snapshot &before)
{
    const QStringList changes = accounts::Snapshot(roots).changesSince(before);
    QVERIFY2(changes.isEmpty(), qPrintable(changes.join(QLatin1Char('\n'))));
}

// Runs `line` as the account; its status must be 0.
void asAccount(const QString &account, const QString &line)
{
    QVERIFY2(accounts::as(account, line) == 0, qPrintable(line));
}

void sh(const QString &line)
{
    QVERIFY2(host::sh(line) == 0, qPrintable(line));
}

// Copies of the live databases in `folder`, the account firebird's, as the live ones are.
void copyBases(const QString &folder)
{
    QVERIFY(QDir().mkpath(folder));
    const passwd *fb = ::getpwnam("firebird");
    QVERIFY(fb);
    for (const QString &b : firebird::Databases) {
        const QString name = folder + b + QStringLiteral(".FDB");
        if (!QFile::exists(name))
            QVERIFY(QFile::copy(Bases + b + QStringLiteral(".FDB"), name));
        QCOMPARE(::chown(name.toUtf8().constData(), fb->pw_uid, fb->pw_gid), 0);
    }
}

} // namespace

class TestAutobackupRun : public QObject {
    Q_OBJECT

    // Shell lines that put the host back after a case, run last first whatever the case did.
    QStringList undo;

    void undoLater(const QString &line) { undo.prepend(line); }

    // Undoes it now.
    void undoNow(const QString &line)
    {
        QVERIFY(undo.removeOne(line));
        sh(line);
    }

    // tar fails as it does on a full disk: a cut archive and status 2. The line that undoes it.
    QString failTar()
    {
        const QString back = QStringLiteral("rm -f %1 && mv %2 %1").arg(Tar, TarReal);
        if (!QFile::rename(Tar, TarReal))
            return QString();
        undoLater(back);
        host::write(Tar, QByteArrayLiteral("#!/bin/bash\n"
                                           "printf 'cut' > \"$2\"\n"
                                           "echo \"tar: $2: Cannot write: No space left on device\" >&2\n"
                                           "exit 2\n"));
        QFile::setPermissions(Tar, QFile::permissions(TarReal));
        return back;
    }

    // A small tmpfs at `where`, the teacher's, as a disk or stick of theirs.
    void teachersDisk(const QString &where, const QString &size)
    {
        sh(QStringLiteral("mkdir -p '%1' && mount -t tmpfs -o size=%2,uid=1500,gid=1500,mode=0755 none '%1'").arg(where, size));
        undoLater(QStringLiteral("umount '%1'").arg(where));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(host::inside(), "runs only inside the sandbox host");
        QVERIFY2(QFileInfo(accounts::TeacherHome).isDir(), "the host runs with --account");
        // The overlaid /tmp and /var/tmp would show what the machine under the host does there:
        // fresh ones, so that all that appears in them is the host's. A build tree below them
        // stays in place, left out of what a night may not touch.
        QVERIFY2(host::sh(QStringLiteral("[ \"$(stat -f -c %T /tmp /var/tmp | sort -u)\" = tmpfs ]")) == 0,
                 "the host runs with --fresh-tmp");
        // gbak needs a UTF-8 locale for a Cyrillic path or password; a configured server has one.
        QVERIFY(cronEnvironment().contains(QStringLiteral("LANG=C.UTF-8")));
        QVERIFY(QFileInfo(tree::AutoScript).isExecutable());
        // Between the script and the recording stand-in, as the account gbak runs as: keeps
        // what gbak got on its input and who ran it, and writes a cut backup when the call
        // fails, as a gbak stopped half-way does.
        QVERIFY(QDir().mkpath(Scratch));
        QCOMPARE(::chmod(Scratch.toUtf8().constData(), 01777), 0);
        QVERIFY(QFile::rename(Gbak, GbakRecorded));
        host::write(Gbak, QByteArrayLiteral("#!/bin/bash\n"
                                            "input=$(cat; printf x)\ninput=${input%x}\n"
                                            "printf '%s\\036' \"$input\" >> /run/autobackup-test/gbak.stdin\n"
                                            "printf '%s:%s:%s\\n' \"$(id -un)\" \"$(id -gn)\" \"$(id -Gn)\" >> /run/autobackup-test/gbak.user\n"
                                            "printf '%s' \"$input\" | /opt/firebird/bin/gbak.recorded \"$@\"\n"
                                            "status=$?\n"
                                            "(( status == 0 )) || printf 'cut'\n"
                                            "exit $status\n"));
        QVERIFY(QFile::setPermissions(Gbak, QFile::permissions(GbakRecorded)));
        // A root-owned folder that no run may touch.
        QVERIFY(QDir().mkpath(Decoy));
        host::write(Decoy + QStringLiteral("/notes"), "root's own\n");
        QCOMPARE(::chmod(qPrintable(Decoy + QStringLiteral("/notes")), 0640), 0);
        QCOMPARE(::chmod(qPrintable(Decoy), 0750), 0);
        copyBases(Copies);
        // Root's own database with a row no account may see, and its backup made as root: the
        // row stands in the backup as it is, so a look for it in an archive finds it.
        sh(QStringLiteral("mkdir -m 700 %1 && echo \"CREATE DATABASE '%1GRADES.FDB' USER 'SYSDBA' PASSWORD 'x'; "
                          "CREATE TABLE PUPILS (ID INTEGER, SRC VARCHAR(8), NAME VARCHAR(100)); "
                          "INSERT INTO PUPILS VALUES (1, 'GRADES', '%2'); COMMIT;\" | isql-fb -q -ch UTF8 > /dev/null && "
                          "chmod 600 %1GRADES.FDB && /usr/bin/gbak -b -USER SYSDBA -PASS x %1GRADES.FDB stdout | grep -aq -- '%2'")
               .arg(Private, SecretRow));
    }

    void init()
    {
        host::clearFails();
    }

    void cleanup()
    {
        for (const QString &line : undo)
            QVERIFY2(host::sh(line) == 0, qPrintable(line));
        undo.clear();
        host::clearFails();
    }

    // One run leaves one archive named after its start, holding the folder of that name with
    // one backup per database, all mode 777, each restorable; nothing else is left, in the
    // chosen folder or anywhere else, nothing logged, and gbak, run as the databases' owner,
    // got the password with its line end.
    void archive_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("databases");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("docAtDefault");
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<bool>("restore"); // each restore costs seconds: the contents once
        const QStringList three = Four.mid(0, 3);
        const QString other = QStringLiteral("/var/bases/копия 'D' $x `y`/");
        QTest::newRow("plain") << "/home/backups/" << Bases << "plumbrock" << true << Four << true;
        QTest::newRow("hostile folder and password")
            << "/home/Архив 'копий' $HOME `id` \"№5\" a\\b; c/" << Bases << "p a's\"s$w`o\\r;d Пароль" << true << Four << false;
        QTest::newRow("line ends") << "/home/line\nend/" << "/var/bases/new\nline/" << "pass\nword" << true << Four << false;
        QTest::newRow("255 bytes") << QStringLiteral("/home/") + longName() + QLatin1Char('/')
                                   << QStringLiteral("/var/bases/") + longName() + QLatin1Char('/') << longName() << true << Four << false;
        // gbak refuses a password file without a line end when the password is empty.
        QTest::newRow("empty password") << "/home/empty/" << Bases << "" << true << Four << false;
        QTest::newRow("other database folder, DOC at the default") << "/home/other1/" << other << "plumbrock" << true << Four << false;
        QTest::newRow("other database folder, no DOC at the default") << "/home/other2/" << other << "plumbrock" << false << three << false;
        QTest::newRow("no DOC") << "/home/nodoc/" << Bases << "plumbrock" << false << three << false;
    }
    void archive()
    {
        QFETCH(QString, folder);
        QFETCH(QString, databases);
        QFETCH(QString, password);
        QFETCH(bool, docAtDefault);
        QFETCH(QStringList, saved);
        QFETCH(bool, restore);

        if (databases != Bases)
            copyBases(databases);
        if (!docAtDefault) {
            sh(QStringLiteral("mv %1DOC.FDB /var/bases/DOC.FDB.aside").arg(Bases));
            undoLater(QStringLiteral("mv /var/bases/DOC.FDB.aside %1DOC.FDB").arg(Bases));
        }

        Case c {folder, databases, password, {}, {}, {}, {}, {}};
        runScript(c);
        QStringList inputs;
        for (int i = 0; i < saved.size(); ++i)
            inputs << password + QLatin1Char('\n');
        QCOMPARE(gbakInputs(), inputs);
        QVERIFY2(c.outcome.ok(), c.outcome.output.constData());
        QCOMPARE(c.logged, QStringList());
        verifyNothingOutside(c);
        verifyCalls(databases, saved);

        const QString stamp = stampIn(folder);
        QVERIFY2(!stamp.isEmpty(), qPrintable(fixture::entries(folder).join(QLatin1Char('|'))));
        verifyStampWithin(stamp, c);
        const QString archive = folder + stamp + QStringLiteral(".tar.gz");
        verifyMembers(archive, stamp, saved);

        const QString out = QStringLiteral("/tmp/unpacked");
        QVERIFY(QDir(out).removeRecursively());
        QVERIFY(QDir().mkpath(out));
        QVERIFY(bash(QStringLiteral("tar -xzpf \"$1\" -C \"$2\""), {archive, out}).ok());
        const QString unpacked = out + QLatin1Char('/') + stamp;
        QCOMPARE(modeOf(unpacked), 0777);
        for (const QString &b : saved) {
            const QString fbk = unpacked + QLatin1Char('/') + b + QStringLiteral(".FBK");
            QCOMPARE(modeOf(fbk), 0777);
            if (restore)
                QCOMPARE(restoredSource(fbk, out + QStringLiteral("/restored.FDB")), b);
        }
    }

    // /var/tmp full, the chosen disk with room: the night does not need the one and succeeds.
    void varTmpFull()
    {
        sh(QStringLiteral("mount -t tmpfs -o size=64k,mode=1777 none /var/tmp && "
                          "(dd if=/dev/zero of=/var/tmp/filler bs=4k 2> /dev/null; true)"));
        undoLater(QStringLiteral("umount /var/tmp"));
        Case c {QStringLiteral("/home/var tmp full/"), Bases, QStringLiteral("plumbrock"), {}, {}, {}, {}, {}};
        runScript(c);
        QVERIFY2(c.outcome.ok(), c.outcome.output.constData());
        QCOMPARE(c.logged, QStringList());
        verifyNothingOutside(c);
        QCOMPARE(fixture::entries(QStringLiteral("/var/tmp")), QStringList{QStringLiteral("filler")});
        const QString stamp = stampIn(c.folder);
        QVERIFY2(!stamp.isEmpty(), qPrintable(fixture::entries(c.folder).join(QLatin1Char('|'))));
        verifyMembers(c.folder + stamp + QStringLiteral(".tar.gz"), stamp, Four);
        verifyRestores(c.folder + stamp + QStringLiteral(".tar.gz"), stamp, Four);
    }

    // The chosen disk itself full: each database fails as dd cannot write it, no archive, the
    // night's folder gone again, nothing anywhere else, and cron hears of it.
    void chosenDiskFull()
    {
        const QString folder = accounts::TeacherHome + QStringLiteral("/full");
        teachersDisk(folder, QStringLiteral("256k"));
        asAccount(accounts::Teacher, QStringLiteral("dd if=/dev/zero of='%1/filler' bs=4k 2> /dev/null; true").arg(folder));
        Case c {folder + QLatin1Char('/'), Bases, QStringLiteral("plumbrock"), {}, {}, {}, {}, {}};
        runScript(c);
        verifyFailureSaid(c);
        verifyNothingOutside(c);
        QCOMPARE(fixture::entries(folder), QStringList{QStringLiteral("filler")});
        verifyCalls(Bases, Four);
        QCOMPARE(c.logged.size(), 5);
        for (int i = 0; i < 4; ++i) {
            const QString form = QStringLiteral("^Автоматическая архивация ") + StampForm + QStringLiteral(": база ") + Four.at(i) +
                QStringLiteral("\\.FDB не сохранена: копия не записана \\(dd завершился с кодом 1, gbak с кодом \\d+\\)$");
            QVERIFY2(QRegularExpression(form).match(c.logged.at(i)).hasMatch(), qPrintable(c.logged.at(i)));
        }
        QVERIFY2(c.logged.last().endsWith(QStringLiteral(": ни одна база не сохранена, архив не создан")), qPrintable(c.logged.last()));
    }

    // A failed archive must not cost the night's backups: they stay in the night's work folder
    // in the chosen folder, which the log line names, no archive is placed, nothing is left
    // elsewhere, and networking and Firebird come back all the same.
    void tarFails()
    {
        QVERIFY(!failTar().isEmpty());
        Case c {QStringLiteral("/home/full disk/"), Bases, QStringLiteral("plumbrock"), {}, {}, {}, {}, {}};
        runScript(c);
        verifyFailureSaid(c);
        QVERIFY(c.outcome.output.contains("No space left on device"));
        verifyNothingOutside(c);
        verifyCalls(Bases, Four);

        QCOMPARE(c.logged.size(), 1);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^Автоматическая архивация (") + StampForm + QStringLiteral("): архив не упакован, ")).match(c.logged.first());
        QVERIFY2(m.hasMatch(), qPrintable(c.logged.first()));
        verifyStampWithin(m.captured(1), c);
        verifyKeptCopy(c.logged.first(), c.folder, m.captured(1), Four); // not the cut archive
        QCOMPARE(fixture::entries(c.folder).size(), 1);
    }

    // gbak fails for one database after it wrote part of its backup: that copy goes, the
    // others are packed whole, the log says which one and how gbak ended, and cron hears of it.
    void gbakFailsForOne()
    {
        host::failCall(QStringLiteral("/opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin /var/bases/qvt3/BIN.FDB\t1"));
        Case c {QStringLiteral("/home/gbak fails/"), Bases, QStringLiteral("plumbrock"), {}, {}, {}, {}, {}};
        runScript(c);
        verifyFailureSaid(c);
        QVERIFY2(c.outcome.started && c.outcome.status == 1,
                 qPrintable(QStringLiteral("a night that lost BIN must end with status 1, not %1").arg(c.outcome.status)));
        verifyNothingOutside(c);
        verifyCalls(Bases, Four);

        const QString stamp = stampIn(c.folder);
        QVERIFY2(!stamp.isEmpty(), qPrintable(fixture::entries(c.folder).join(QLatin1Char('|'))));
        verifyStampWithin(stamp, c);
        QCOMPARE(c.logged, QStringList{QStringLiteral("Автоматическая архивация ") + stamp +
                                       QStringLiteral(": база BIN.FDB не сохранена: gbak завершился с кодом 1")});
        const QStringList others = {QStringLiteral("BASE"), QStringLiteral("BLOB"), QStringLiteral("DOC")};
        verifyMembers(c.folder + stamp + QStringLiteral(".tar.gz"), stamp, others);
        verifyRestores(c.folder + stamp + QStringLiteral(".tar.gz"), stamp, others);
    }

    // The chosen disk is a stick of the teacher's. A night fails on it and leaves its work
    // folder; the stick is then missing for three nights, each of which fails and says so
    // without leaving anything anywhere; back again, the next night removes the old work
    // folder and leaves its archive and nothing else.
    void missingDisk()
    {
        const QString stick = Scratch + QStringLiteral("stick"); // what the stick holds while it is out
        const QString mountPoint = accounts::TeacherHome + QStringLiteral("/STICK");
        const QString folder = mountPoint + QLatin1Char('/');
        teachersDisk(stick, QStringLiteral("4m"));
        const QString plug = QStringLiteral("mkdir '%1' && mount --bind '%2' '%1'").arg(mountPoint, stick);
        const QString pull = QStringLiteral("umount '%1' && rmdir '%1'").arg(mountPoint);
        sh(plug);
        undoLater(QStringLiteral("! mountpoint -q '%1' || { %2; }").arg(mountPoint, pull));

        const QString tarBack = failTar();
        QVERIFY(!tarBack.isEmpty());
        Case failed {folder, Bases, QStringLiteral("plumbrock"), {}, {}, {}, {}, {}};
        runScript(failed, false);
        verifyFailureSaid(failed);
        verifyNothingOutside(failed);
        QCOMPARE(failed.logged.size(), 1);
        const QStringList left = fixture::entries(folder);
        QCOMPARE(left.size(), 1);
        QVERIFY2(QRegularExpression(QLatin1Char('^') + WorkForm + QLatin1Char('$')).match(left.first()).hasMatch(), qPrintable(left.first()));
        QVERIFY2(failed.logged.first().contains(folder + left.first()), qPrintable(failed.logged.first()));
        undoNow(tarBack);

        sh(pull);
        for (int night = 0; night < 3; ++night) {
            Case c {folder, Bases, QStringLiteral("plumbrock"), {}, {}, {}, {}, {}};
            runScript(c, false);
            verifyFailureSaid(c);
            QCOMPARE(c.logged.size(), 1);
            QVERIFY2(QRegularExpression(QStringLiteral("^Автоматическая архивация ") + StampForm +
                                        QStringLiteral(": нет доступа к каталогу для архивов, базы не сохранены$"))
                         .match(c.logged.first())
                         .hasMatch(),
                     qPrintable(c.logged.first()));
            verifyNothingOutside(c);
            verifyCalls(Bases, {});
            QVERIFY(!QFileInfo::exists(mountPoint));
        }

        sh(plug);
        Case back {folder, Bases, QStringLiteral("plumbrock"), {}, {}, {}, {}, {}};
        runScript(back, false);
        QVERIFY2(back.outcome.ok(), back.outcome.output.constData());
        QCOMPARE(back.logged, QStringList());
        verifyNothingOutside(back);
        const QString stamp = stampIn(folder); // the old work folder is gone
        QVERIFY2(!stamp.isEmpty(), qPrintable(fixture::entries(folder).join(QLatin1Char('|'))));
        verifyStampWithin(stamp, back);
        verifyMembers(folder + stamp + QStringLiteral(".tar.gz"), stamp, Four);
        verifyRestores(folder + stamp + QStringLiteral(".tar.gz"), stamp, {QStringLiteral("BASE")});
    }

    // The account firebird puts a link to root's own database in place of BASE.FDB. gbak, with
    // no more than the group firebird, cannot read it: BASE fails, the line says the file is
    // closed to that group, and no byte of root's row gets into the archive; the others are saved.
    void linkToRootsDatabase()
    {
        const QString aside = QStringLiteral("/var/bases/BASE.FDB.aside");
        sh(QStringLiteral("cp -a %1BASE.FDB %2").arg(Bases, aside));
        undoLater(QStringLiteral("rm -f %1BASE.FDB && mv %2 %1BASE.FDB").arg(Bases, aside));
        asAccount(accounts::Firebird, QStringLiteral("ln -sfn %1GRADES.FDB %2BASE.FDB").arg(Private, Bases));
        const QByteArray grades = host::read(Private + QStringLiteral("GRADES.FDB"));

        Case c {QStringLiteral("/home/secret link/"), Bases, QStringLiteral("plumbrock"), {}, {}, {}, {}, {}};
        runScript(c);
        verifyFailureSaid(c);
        verifyNothingOutside(c);
        QCOMPARE(host::read(Private + QStringLiteral("GRADES.FDB")), grades);
        verifyCalls(Bases, Four);
        const QString stamp = stampIn(c.folder);
        QVERIFY2(!stamp.isEmpty(), qPrintable(fixture::entries(c.folder).join(QLatin1Char('|'))));
        QCOMPARE(c.logged.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^Автоматическая архивация ") + QRegularExpression::escape(stamp) +
                                    QStringLiteral(": база BASE\\.FDB не сохранена: файл /var/bases/qvt3/BASE\\.FDB закрыт для "
                                                   "чтения и записи группе firebird \\(выполните chown firebird:firebird и "
                                                   "chmod 660 для него\\)$"))
                     .match(c.logged.first())
                     .hasMatch(),
                 qPrintable(c.logged.first()));
        const QString archive = c.folder + stamp + QStringLiteral(".tar.gz");
        verifyMembers(archive, stamp, {QStringLiteral("BLOB"), QStringLiteral("BIN"), QStringLiteral("DOC")});
        const Outcome all = bash(QStringLiteral("tar -xzOf \"$1\""), {archive});
        QVERIFY(all.ok());
        QVERIFY(!all.output.contains(SecretRow.toUtf8()));
        QVERIFY(!all.output.contains("GRADES"));
    }

    // The account plants links under the names of the next seconds' runs, the night's folder
    // and the archive, to the live databases, to a folder or to a file of root's. The run that
    // meets them writes nothing through them, keeps its archive in its work folder, fails and
    // says why; the next run, with the names free, removes that work folder and places its own.
    void plantedLinks_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("folder");
        QTest::newRow("to the databases") << Bases.chopped(1) << accounts::TeacherHome + QStringLiteral("/planted-bases");
        QTest::newRow("to a folder of root's") << Decoy << accounts::TeacherHome + QStringLiteral("/planted-decoy");
        QTest::newRow("to a file of root's") << Decoy + QStringLiteral("/notes") << accounts::TeacherHome + QStringLiteral("/planted-file");
    }
    void plantedLinks()
    {
        QFETCH(QString, target);
        QFETCH(QString, folder);
        asAccount(accounts::Teacher, QStringLiteral("rm -rf \"%1\" && mkdir \"%1\"").arg(folder));
        // Seconds planted, from now on: a run takes one or two, many more on a loaded machine.
        const int window = 40;
        const QDateTime from = QDateTime::currentDateTime();
        QStringList stamps;
        QString plant = QStringLiteral("set -e");
        for (int i = 0; i <= window; ++i) {
            const QString s = from.addSecs(i).toString(QStringLiteral("yyyy.MM.dd-HH.mm.ss"));
            stamps << s;
            for (const QString &name : {s, s + QStringLiteral(".tar.gz")})
                plant += QStringLiteral("; ln -s \"%1\" \"%2/%3\"").arg(target, folder, name);
        }
        asAccount(accounts::Teacher, plant);
        const QStringList roots = {Bases.chopped(1), Decoy};
        const accounts::Snapshot before(roots);
        const accounts::Snapshot planted({folder});

        Case c {folder + QLatin1Char('/'), Copies, QStringLiteral("plumbrock"), {}, {}, {}, {}, {}};
        runScript(c);
        QVERIFY2(c.after < from.addSecs(window), "the run did not start in the planted seconds");
        verifyUnchanged(roots, before);
        verifyFailureSaid(c);
        verifyNothingOutside(c);
        QCOMPARE(c.logged.size(), 1);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^Автоматическая архивация (") + StampForm +
                               QStringLiteral("): имя \\1\\.tar\\.gz в каталоге для архивов уже занято, архив оставлен в ") +
                               QRegularExpression::escape(folder + QLatin1Char('/')) + QLatin1Char('(') + WorkForm +
                               QStringLiteral(") до следующей автоматической архивации$"))
                .match(c.logged.first());
        QVERIFY2(m.hasMatch(), qPrintable(c.logged.first()));
        const QString stamp = m.captured(1);
        QVERIFY2(stamps.contains(stamp), qPrintable(stamp));
        const QString work = folder + QLatin1Char('/') + m.captured(2);
        verifyWorkFolder(work, {stamp + QStringLiteral(".tar.gz")});
        verifyMembers(work + QLatin1Char('/') + stamp + QStringLiteral(".tar.gz"), stamp, Four);
        // The links are as planted; the work folder is all that is new.
        for (const QString &change : accounts::Snapshot({folder}).changesSince(planted))
            QVERIFY2(change.startsWith(work + QStringLiteral(": new ")) || change.startsWith(work + QStringLiteral("/")), qPrintable(change));

        // The account takes its links away again; the next run finds the names free.
        asAccount(accounts::Teacher, QStringLiteral("find \"%1\" -maxdepth 1 -type l -delete").arg(folder));
        const accounts::Snapshot cleared({folder});
        Case next {folder + QLatin1Char('/'), Copies, QStringLiteral("plumbrock"), {}, {}, {}, {}, {}};
        runScript(next);
        verifyUnchanged(roots, before);
        QVERIFY2(next.outcome.ok(), next.outcome.output.constData());
        QCOMPARE(next.logged, QStringList());
        verifyNothingOutside(next);
        QVERIFY(!QFileInfo::exists(work));
        const QString placed = stampIn(folder);
        QVERIFY2(!placed.isEmpty(), qPrintable(fixture::entries(folder).join(QLatin1Char('|'))));
        verifyStampWithin(placed, next);
        verifyMembers(folder + QLatin1Char('/') + placed + QStringLiteral(".tar.gz"), placed, Four);
        for (const QString &change : accounts::Snapshot({folder}).changesSince(cleared)) {
            QVERIFY2(change.startsWith(folder + QLatin1Char('/') + placed + QStringLiteral(".tar.gz: new 100")) ||
                         (change.startsWith(work) && change.endsWith(QStringLiteral(" -> <gone>"))),
                     qPrintable(change));
        }
    }

    // Another account's folder is not root's: it holds links and folders of the account's
    // own named as work folders. A night removes only root's own leftovers and follows no link.
    void accountsLeftovers()
    {
        const QString folder = accounts::TeacherHome + QStringLiteral("/leftovers");
        asAccount(accounts::Teacher, QStringLiteral("rm -rf '%1' && mkdir '%1' && cd '%1' && mkdir .keldorn-night.teacher0001 && "
                                                    "touch .keldorn-night.teacher0001/mine && ln -s %2 .keldorn-night.teacher0002")
                                         .arg(folder, Decoy));
        // What a night that was cut off (a power cut) leaves: its work folder, root's.
        sh(QStringLiteral("mkdir -m 700 '%1/.keldorn-night.aBcDeFgHiJ' && mkdir '%1/.keldorn-night.aBcDeFgHiJ/2025.01.14-02.00.01' && "
                          "echo half > '%1/.keldorn-night.aBcDeFgHiJ/2025.01.14-02.00.01/BASE.FBK'")
               .arg(folder));
        const QStringList roots = {Bases.chopped(1), Decoy};
        const accounts::Snapshot before(roots);

        Case c {folder + QLatin1Char('/'), Copies, QStringLiteral("plumbrock"), {}, {}, {}, {}, {}};
        runScript(c);
        QVERIFY2(c.outcome.ok(), c.outcome.output.constData());
        QCOMPARE(c.logged, QStringList());
        verifyUnchanged(roots, before);
        QStringList left = fixture::entries(folder);
        QCOMPARE(left.size(), 3);
        QVERIFY2(left.last().endsWith(QStringLiteral(".tar.gz")), qPrintable(left.join(QLatin1Char('|'))));
        left.removeLast();
        QCOMPARE(left, QStringList({QStringLiteral(".keldorn-night.teacher0001"), QStringLiteral(".keldorn-night.teacher0002")}));
        QCOMPARE(fixture::entries(folder + QStringLiteral("/.keldorn-night.teacher0001")), QStringList{QStringLiteral("mine")});
        QCOMPARE(QFile::symLinkTarget(folder + QStringLiteral("/.keldorn-night.teacher0002")), Decoy);
    }

    // The account's swapper replaces whatever appears in its folder under a name of the night
    // (the archive's, from today's date on, or the work folder's) by a link to a place of
    // root's, while a run goes on. Nothing is written through a link, nothing is left
    // elsewhere, and the run either leaves a right archive or fails and says so.
    void racingSwapper_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("target");
        QTest::newRow("archive") << QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd")) << Bases.chopped(1);
        QTest::newRow("work folder") << QStringLiteral(".keldorn-night.") << Decoy;
    }
    void racingSwapper()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, target);
        const QString folder = accounts::TeacherHome + QStringLiteral("/race");
        asAccount(accounts::Teacher, QStringLiteral("rm -rf \"%1\" && mkdir \"%1\"").arg(folder));
        const QStringList roots = {Bases.chopped(1), Decoy};
        const accounts::Snapshot before(roots);
        accounts::Racer racer(QStringLiteral(SWAPPER), accounts::Teacher, folder, prefix, target);
        QVERIFY(racer.started());

        Case c {folder + QLatin1Char('/'), Copies, QStringLiteral("plumbrock"), {}, {}, {}, {}, {}};
        runScript(c);
        const QStringList swapped = racer.stop();
        qInfo() << "swapped:" << swapped << "logged:" << c.logged;
        verifyUnchanged(roots, before);
        verifyNothingOutside(c);
        // Whatever archive there is in the folder, under its name or moved aside, is whole.
        QStringList archives;
        for (const QString &e : fixture::entries(folder)) {
            struct stat st;
            const QString path = folder + QLatin1Char('/') + e;
            if (e.contains(QStringLiteral(".tar.gz")) && ::lstat(path.toUtf8().constData(), &st) == 0 && S_ISREG(st.st_mode)) {
                archives << e;
                verifyMembers(path, e.left(19), Four);
            }
        }
        if (c.outcome.ok()) {
            QCOMPARE(c.logged, QStringList());
            QCOMPARE(archives.size(), 1);
            return;
        }
        verifyFailureSaid(c);
        const QRegularExpression said(QStringLiteral("^Автоматическая архивация ") + StampForm + QStringLiteral(": рабочий каталог ") +
                                      QRegularExpression::escape(folder + QLatin1Char('/')) + WorkForm +
                                      QStringLiteral(" (подменен, базы не сохранены|не удален)$"));
        for (const QString &line : c.logged)
            QVERIFY2(said.match(line).hasMatch(), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestAutobackupRun)
#include "test_autobackup_run.moc"
