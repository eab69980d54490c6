// The generated script, run inside the sandbox host as cron runs it (a bare environment, the
// locale of /etc/default/locale, cron's PATH), against Debian's real gbak and the host's real
// databases; and in a folder that the ordinary account `teacher` owns and attacks (the host
// runs with --account).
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
#include <QtTest>
#include <sys/stat.h>

namespace {

const QString Gbak = QStringLiteral("/opt/firebird/bin/gbak");
const QString GbakRecorded = QStringLiteral("/opt/firebird/bin/gbak.recorded");
const QString GbakInput = QStringLiteral("/run/autobackup-test/gbak.stdin"); // one record per call
const QString Bases = QStringLiteral("/var/bases/qvt3/");
const QString Tar = QStringLiteral("/usr/bin/tar");
const QString TarReal = QStringLiteral("/usr/bin/tar.real");
const QString Log = tree::Logs;
// The night's copy is made below here, in a folder only root can enter.
const QString StagingParent = QStringLiteral("/var/tmp");
const QString StagingForm = QStringLiteral("/var/tmp/keldorn-backup\\.[A-Za-z0-9]{10}");
const QString StampForm = QStringLiteral("\\d{4}\\.\\d\\d\\.\\d\\d-\\d\\d\\.\\d\\d\\.\\d\\d");
const QString Decoy = QStringLiteral("/root/decoy");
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

QList<QStringList> callsAsArgv()
{
    QList<QStringList> out;
    for (const QString &line : host::calls())
        out << fixture::argvOf(line);
    return out;
}

QStringList gbakBackup(const QString &database, const QString &backup)
{
    return {Gbak, QStringLiteral("-b"), QStringLiteral("-t"), QStringLiteral("-USER"), QStringLiteral("SYSDBA"),
            QStringLiteral("-FETCH_PASSWORD"), QStringLiteral("stdin"), database, backup};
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

struct Case {
    QString folder;
    QString databases;
    QString password;
    QDateTime before;
    QDateTime after;
    Outcome outcome;
    QStringList logged; // the lines the run added to the operations log
};

qint64 sizeOf(const QString &path)
{
    return QFileInfo(path).size();
}

// Writes the script for the case where the manager writes it and runs it as cron would.
void runScript(Case &c)
{
    QVERIFY(QDir().mkpath(c.folder));
    QFile::remove(GbakInput);
    QVERIFY(files::replace(tree::AutoScript, autobackup::script(c.folder, c.databases, c.password)));
    host::write(host::CallsLog, QByteArray());
    const qint64 logFrom = sizeOf(Log);
    c.before = QDateTime::currentDateTime();
    c.outcome = runAsCron();
    c.after = QDateTime::currentDateTime();
    QFile log(Log); // missing until the first line
    if (log.open(QIODevice::ReadOnly) && log.seek(logFrom))
        c.logged = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The staging folders the runs left.
QStringList stagingLeft()
{
    QStringList out;
    for (const QString &n : QDir(StagingParent).entryList({QStringLiteral("keldorn-backup.*")},
                                                         QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        out << StagingParent + QLatin1Char('/') + n;
    return out;
}

// A failed run: non-zero, and each line it logged also on its standard error (cron mails it).
void verifyFailureSaid(const Case &c)
{
    QVERIFY2(c.outcome.status != 0, c.outcome.output.constData());
    QVERIFY2(!c.logged.isEmpty(), "nothing logged");
    for (const QString &line : c.logged)
        QVERIFY2(QString::fromUtf8(c.outcome.output).contains(line + QLatin1Char('\n')), qPrintable(line));
}

// The stamp S of the one run the folder holds, from the name of its archive or folder.
QString stampIn(const QString &folder, const QString &suffix)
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

// The calls of the run: networking and Firebird off, gbak for each of `called` into the night's
// folder S in a fresh staging folder (given back in `staging`), back on.
void verifyCalls(const QString &databases, const QString &stamp, const QStringList &called, QString *staging)
{
    const QList<QStringList> calls = callsAsArgv();
    QVERIFY2(calls.size() > 2 && !calls.at(2).isEmpty(), qPrintable(host::calls().join(QLatin1Char('\n'))));
    const QString suffix = QLatin1Char('/') + stamp + QStringLiteral("/BASE.FBK");
    QVERIFY2(calls.at(2).last().endsWith(suffix), qPrintable(calls.at(2).last()));
    *staging = calls.at(2).last().chopped(suffix.size());
    QVERIFY2(QRegularExpression(QLatin1Char('^') + StagingForm + QLatin1Char('$')).match(*staging).hasMatch(),
             qPrintable(*staging));

    QStringList expected = {QStringLiteral("nmcli ¦ networking ¦ off"), QStringLiteral("service ¦ firebird ¦ stop")};
    for (const QString &b : called)
        expected << joined(gbakBackup(databases + b + QStringLiteral(".FDB"), *staging + QLatin1Char('/') + stamp + QLatin1Char('/') + b + QStringLiteral(".FBK")));
    expected << QStringLiteral("service ¦ firebird ¦ start") << QStringLiteral("nmcli ¦ networking ¦ on");
    QStringList got;
    for (const QStringList &argv : calls)
        got << joined(argv);
    QCOMPARE(got, expected);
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

// A night's copy kept where the log line says: root's alone, the folder S with the backups.
void verifyKeptCopy(const QString &line, const QString &stamp, const QStringList &saved)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("копия оставлена в (") + StagingForm + QStringLiteral(")(/") + StampForm + QStringLiteral(")?$")).match(line);
    QVERIFY2(m.hasMatch(), qPrintable(line));
    const QString staging = m.captured(1);
    struct stat st;
    QVERIFY(::lstat(staging.toUtf8().constData(), &st) == 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(int(st.st_mode & 07777), 0700);
    QCOMPARE(st.st_uid, uid_t(0));
    QCOMPARE(fixture::entries(staging + QLatin1Char('/') + stamp), fbks(saved));
    QCOMPARE(modeOf(staging + QLatin1Char('/') + stamp), 0777);
}

// Nothing below the roots changed since `before`: mode, owner, content, links.
void verifyUnchanged(const QStringList &roots, const accounts::Snapshot &before)
{
    const QStringList changes = accounts::Snapshot(roots).changesSince(before);
    QVERIFY2(changes.isEmpty(), qPrintable(changes.join(QLatin1Char('\n'))));
}

// Runs `line` as the account; its status must be 0.
void asTeacher(const QString &line)
{
    QVERIFY2(accounts::as(accounts::Teacher, line) == 0, qPrintable(line));
}

} // namespace

class TestAutobackupRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(host::inside(), "runs only inside the sandbox host");
        QVERIFY2(QFileInfo(accounts::TeacherHome).isDir(), "the host runs with --account");
        // gbak needs a UTF-8 locale for a Cyrillic path or password; a configured server has one.
        QVERIFY(cronEnvironment().contains(QStringLiteral("LANG=C.UTF-8")));
        QVERIFY(QFileInfo(tree::AutoScript).isExecutable());
        // Between the script and the recording stand-in: keeps what gbak got on its input, and
        // leaves a cut backup behind when the call fails, as a gbak stopped half-way does.
        QVERIFY(QDir().mkpath(QStringLiteral("/run/autobackup-test")));
        QVERIFY(QFile::rename(Gbak, GbakRecorded));
        host::write(Gbak, QByteArrayLiteral("#!/bin/bash\n"
                                            "input=$(cat; printf x)\ninput=${input%x}\n"
                                            "printf '%s\\036' \"$input\" >> /run/autobackup-test/gbak.stdin\n"
                                            "printf '%s' \"$input\" | /opt/firebird/bin/gbak.recorded \"$@\"\n"
                                            "status=$?\n"
                                            "(( status == 0 )) || printf 'cut' > \"${@: -1}\"\n"
                                            "exit $status\n"));
        QVERIFY(QFile::setPermissions(Gbak, QFile::permissions(GbakRecorded)));
        // A root-owned folder that no run may touch.
        QVERIFY(QDir().mkpath(Decoy));
        host::write(Decoy + QStringLiteral("/notes"), "root's own\n");
        QCOMPARE(::chmod(qPrintable(Decoy + QStringLiteral("/notes")), 0640), 0);
        QCOMPARE(::chmod(qPrintable(Decoy), 0750), 0);
        QVERIFY(QDir().mkpath(Copies));
        for (const QString &b : firebird::Databases) {
            const QString name = b + QStringLiteral(".FDB");
            QVERIFY(QFile::copy(Bases + name, Copies + name));
        }
    }

    void init()
    {
        host::clearFails();
        for (const QString &s : stagingLeft())
            QVERIFY(QDir(s).removeRecursively());
    }

    // One run leaves one archive named after its start, holding the folder of that name with
    // one backup per database, all mode 777, each restorable; nothing else is left, nothing
    // logged, and gbak got the password with its line end.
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

        if (databases != Bases) {
            QVERIFY(QDir().mkpath(databases));
            for (const QString &b : firebird::Databases) {
                const QString name = b + QStringLiteral(".FDB");
                if (!QFile::exists(databases + name))
                    QVERIFY(QFile::copy(Bases + name, databases + name));
            }
        }
        const QString doc = Bases + QStringLiteral("DOC.FDB");
        const QString docAside = QStringLiteral("/var/bases/DOC.FDB.aside");
        if (!docAtDefault)
            QVERIFY(QFile::rename(doc, docAside));

        Case c {folder, databases, password, {}, {}, {}, {}};
        runScript(c);
        if (!docAtDefault)
            QVERIFY(QFile::rename(docAside, doc));
        QStringList inputs;
        for (int i = 0; i < saved.size(); ++i)
            inputs << password + QLatin1Char('\n');
        QCOMPARE(gbakInputs(), inputs);
        QVERIFY2(c.outcome.ok(), c.outcome.output.constData());
        QCOMPARE(c.logged, QStringList());

        const QString stamp = stampIn(folder, QStringLiteral(".tar.gz"));
        QVERIFY2(!stamp.isEmpty(), qPrintable(fixture::entries(folder).join(QLatin1Char('|'))));
        verifyStampWithin(stamp, c);
        QString staging;
        verifyCalls(databases, stamp, saved, &staging);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(stagingLeft(), QStringList());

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

    // A failed archive must not cost the night's backups: they stay in the staging folder,
    // nothing goes into the chosen folder, and networking and Firebird come back all the same.
    void tarFails()
    {
        // Fails as tar does on a full disk: a cut archive and status 2.
        QVERIFY(QFile::rename(Tar, TarReal));
        host::write(Tar, QByteArrayLiteral("#!/bin/bash\n"
                                           "printf 'cut' > \"$2\"\n"
                                           "echo \"tar: $2: Cannot write: No space left on device\" >&2\n"
                                           "exit 2\n"));
        QVERIFY(QFile::setPermissions(Tar, QFile::permissions(TarReal)));

        Case c {QStringLiteral("/home/full disk/"), Bases, QStringLiteral("plumbrock"), {}, {}, {}, {}};
        runScript(c);
        QVERIFY(QFile::remove(Tar));
        QVERIFY(QFile::rename(TarReal, Tar));
        verifyFailureSaid(c);
        QVERIFY(c.outcome.output.contains("No space left on device"));

        QCOMPARE(fixture::entries(c.folder), QStringList());
        QCOMPARE(c.logged.size(), 1);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^Автоматическая архивация (") + StampForm + QStringLiteral("): ")).match(c.logged.first());
        QVERIFY2(m.hasMatch(), qPrintable(c.logged.first()));
        const QString stamp = m.captured(1);
        verifyStampWithin(stamp, c);
        QString staging;
        verifyCalls(Bases, stamp, Four, &staging);
        QCOMPARE(c.logged.first(), QStringLiteral("Автоматическая архивация ") + stamp +
                                       QStringLiteral(": архив не упакован, копия оставлена в ") + staging + QLatin1Char('/') + stamp);
        verifyKeptCopy(c.logged.first(), stamp, Four);
        QCOMPARE(fixture::entries(staging), QStringList{stamp}); // not the cut archive
    }

    // gbak fails for one database: its cut backup goes, the others are packed, the log says
    // which one and how gbak ended, and cron hears of it.
    void gbakFailsForOne()
    {
        host::failCall(QStringLiteral("/opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin /var/bases/qvt3/BLOB.FDB\t7"));
        Case c {QStringLiteral("/home/gbak fails/"), Bases, QStringLiteral("plumbrock"), {}, {}, {}, {}};
        runScript(c);
        host::clearFails();
        verifyFailureSaid(c);

        const QString stamp = stampIn(c.folder, QStringLiteral(".tar.gz"));
        QVERIFY2(!stamp.isEmpty(), qPrintable(fixture::entries(c.folder).join(QLatin1Char('|'))));
        verifyStampWithin(stamp, c);
        QString staging;
        verifyCalls(Bases, stamp, Four, &staging);
        QCOMPARE(c.logged, QStringList{QStringLiteral("Автоматическая архивация ") + stamp +
                                       QStringLiteral(": база BLOB.FDB не сохранена: gbak завершился с кодом 7")});
        verifyMembers(c.folder + stamp + QStringLiteral(".tar.gz"), stamp,
                      {QStringLiteral("BASE"), QStringLiteral("BIN"), QStringLiteral("DOC")});
        QCOMPARE(stagingLeft(), QStringList());
    }

    // The account plants links under the names of the next seconds' runs, the folder's and
    // the archive's, to the live databases or to a root-owned folder. The run that meets them
    // writes nothing through them, fails and says why; the run of the next free second works.
    void plantedLinks_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("folder");
        QTest::newRow("to the databases") << Bases.chopped(1) << accounts::TeacherHome + QStringLiteral("/planted-bases");
        QTest::newRow("to a folder of root's") << Decoy << accounts::TeacherHome + QStringLiteral("/planted-decoy");
    }
    void plantedLinks()
    {
        QFETCH(QString, target);
        QFETCH(QString, folder);
        asTeacher(QStringLiteral("rm -rf \"%1\" && mkdir \"%1\"").arg(folder));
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
        asTeacher(plant);
        const QStringList roots = {Bases.chopped(1), Decoy, folder};
        const accounts::Snapshot before(roots);

        Case c {folder + QLatin1Char('/'), Copies, QStringLiteral("plumbrock"), {}, {}, {}, {}};
        runScript(c);
        QVERIFY2(c.after < from.addSecs(window), "the run did not start in the planted seconds");
        verifyUnchanged(roots, before);
        verifyFailureSaid(c);
        QCOMPARE(c.logged.size(), 1);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^Автоматическая архивация (") + StampForm + QStringLiteral("): имя \\1\\.tar\\.gz в каталоге для архивов уже занято, копия оставлена в ") + StagingForm + QLatin1Char('$'))
                .match(c.logged.first());
        QVERIFY2(m.hasMatch(), qPrintable(c.logged.first()));
        QVERIFY2(stamps.contains(m.captured(1)), qPrintable(m.captured(1)));
        verifyKeptCopy(c.logged.first(), m.captured(1), Four);

        // The account takes its links away again; the next run finds the names free.
        asTeacher(QStringLiteral("find \"%1\" -maxdepth 1 -type l -delete").arg(folder));
        const accounts::Snapshot cleared(roots);
        Case next {folder + QLatin1Char('/'), Copies, QStringLiteral("plumbrock"), {}, {}, {}, {}};
        runScript(next);
        QVERIFY2(next.outcome.ok(), next.outcome.output.constData());
        QCOMPARE(next.logged, QStringList());
        const QStringList changes = accounts::Snapshot(roots).changesSince(cleared);
        QCOMPARE(changes.size(), 1);
        const QRegularExpressionMatch made =
            QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(folder) + QStringLiteral("/(") + StampForm +
                               QStringLiteral(")\\.tar\\.gz: new 100\\d{3} 0:0 "))
                .match(changes.first());
        QVERIFY2(made.hasMatch(), qPrintable(changes.first()));
        verifyStampWithin(made.captured(1), next);
        verifyMembers(folder + QLatin1Char('/') + made.captured(1) + QStringLiteral(".tar.gz"), made.captured(1), Four);
    }

    // The account's swapper replaces whatever appears in its folder under today's date by a
    // link to the live databases, while a run goes on. Nothing is written through a link, and
    // the run either leaves a right archive or fails and says so.
    void racingSwapper()
    {
        const QString folder = accounts::TeacherHome + QStringLiteral("/race");
        asTeacher(QStringLiteral("rm -rf \"%1\" && mkdir \"%1\"").arg(folder));
        const QStringList roots = {Bases.chopped(1), Decoy};
        const accounts::Snapshot before(roots);
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd"));
        accounts::Racer racer(QStringLiteral(SWAPPER), accounts::Teacher, folder, today, Bases.chopped(1));
        QVERIFY(racer.started());

        Case c {folder + QLatin1Char('/'), Copies, QStringLiteral("plumbrock"), {}, {}, {}, {}};
        runScript(c);
        const QStringList swapped = racer.stop();
        qInfo() << "swapped:" << swapped << "logged:" << c.logged;
        verifyUnchanged(roots, before);
        if (c.outcome.ok()) {
            QCOMPARE(c.logged, QStringList());
            const QString stamp = stampIn(folder, QStringLiteral(".tar.gz"));
            QVERIFY2(!stamp.isEmpty(), qPrintable(fixture::entries(folder).join(QLatin1Char('|'))));
            const QString archive = folder + QLatin1Char('/') + stamp + QStringLiteral(".tar.gz");
            struct stat st;
            QVERIFY(::lstat(archive.toUtf8().constData(), &st) == 0 && S_ISREG(st.st_mode));
            verifyMembers(archive, stamp, Four);
            return;
        }
        verifyFailureSaid(c);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^Автоматическая архивация (") + StampForm + QStringLiteral("): ")).match(c.logged.last());
        QVERIFY2(m.hasMatch(), qPrintable(c.logged.last()));
        verifyKeptCopy(c.logged.last(), m.captured(1), Four);
    }
};

QTEST_GUILESS_MAIN(TestAutobackupRun)
#include "test_autobackup_run.moc"
