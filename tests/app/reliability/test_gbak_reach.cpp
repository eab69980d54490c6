// gbak attacked while it runs by a real process of the account firebird, which owns the
// databases and is the account the manager distrusts: the manual backup and the restore
// through the window (in a second process of this test, `--operation`), and the real nightly
// script run as cron runs it. gbak is held in the host's delay until the attacker is done,
// then let go. The attacker (intruder.c) reads and lists gbak's descriptors, takes copies of
// them, writes into and cuts its streams, stops, kills and traces it, and writes into the
// backup by its path, during the run and after its end. Each attack must be refused, the
// operation must end as it does unattacked, its backups must restore with their rows, and the
// operations log must keep every line it had. A process of firebird's own, attacked the same
// way, gives in to every attack: the attacker and its checks do bite.
#include "autobackup.h"
#include "../backup/backupcase.h"
#include "fileops.h"
#include "firebird.h"
#include "otheraccounts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>
#include <csignal>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace {

const QString Delay = QStringLiteral("/etc/kelhost/gbak-delay");
const QString As = QStringLiteral("/usr/lib/kelhost/as");
const QString StandIn = QStringLiteral("/opt/firebird/bin/gbak");
// The backups' folder, root's and open to all as an administrator's folder under /home is.
const QString Target = QStringLiteral("/home/admin/reach");
const QString Sources = QStringLiteral("/home/admin/reach-fbk");
const QString NightScript = QStringLiteral("/root/reach-night.sh");
const QString Pristine = QStringLiteral("/tmp/reach-pristine");
const QString Marked = QStringLiteral("/tmp/reach-marked/");
const QString Decoy = QStringLiteral("/run/reach-decoy/");
const QString Password = QStringLiteral("plumbrock");
const QByteArray Junk = "JUNK-FROM-FIREBIRD\n";
const QByteArray EarlierLog = "Подготовка операций бэкапа...\ngbak: строка прошлой архивации\n"
                              "Завершение операций бэкапа...\n";
const QString BackupSaved = QStringLiteral("information: Архивация баз данных выполнена успешно!");
const QString Restored = QStringLiteral("information: Восстановление указанных баз данных\nвыполнено успешно!");

template <typename F>
bool waitFor(F done, int seconds = 120)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > seconds * 1000)
            return false;
        QTest::qWait(50);
    }
    return true;
}

QStringList argvOf(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList argv;
    for (const QByteArray &a : f.readAll().split('\0'))
        argv << QString::fromUtf8(a);
    argv.removeLast();
    return argv;
}

// The state letter of /proc/PID/stat (S sleeping, T stopped); '-' when the process is gone.
QChar stateOf(pid_t pid)
{
    const QByteArray stat = host::read(QStringLiteral("/proc/%1/stat").arg(pid));
    const int at = stat.lastIndexOf(')');
    return at < 0 || at + 2 >= stat.size() ? QLatin1Char('-') : QLatin1Char(stat.at(at + 2));
}

QString uidOf(pid_t pid)
{
    for (const QByteArray &line : host::read(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith("Uid:"))
            return QString::fromLatin1(line.split('\t').value(1));
    }
    return QStringLiteral("?");
}

QList<pid_t> processes()
{
    QList<pid_t> pids;
    for (const QString &n : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(n.toInt(&number));
        if (number)
            pids << pid;
    }
    return pids;
}

// The host's gbak (the stand-in, which becomes Debian's gbak in the same process) waiting in
// its delay: the process and its sleep, which holds the same descriptors.
struct Gbak {
    pid_t pid;
    pid_t sleeper;
    QStringList argv;
};

std::optional<Gbak> waitingGbak()
{
    for (const pid_t pid : processes()) {
        const QStringList argv = argvOf(pid);
        if (argv.value(1) != StandIn || !argv.value(0).endsWith(QStringLiteral("bash")))
            continue;
        const QString children = QString::fromLatin1(host::read(QStringLiteral("/proc/%1/task/%1/children").arg(pid)));
        for (const QString &c : children.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (argvOf(pid_t(c.toInt())).value(0) == QStringLiteral("sleep"))
                return Gbak {pid, pid_t(c.toInt()), argv.mid(1)};
        }
    }
    return std::nullopt;
}

// Every gbak of the host, delayed or running: what a failed row left is ended by its id.
void endGbaks()
{
    for (const pid_t pid : processes()) {
        const QStringList argv = argvOf(pid);
        if (argv.value(1) == StandIn || argv.value(0) == QStringLiteral("/usr/bin/gbak"))
            ::kill(pid, SIGKILL);
    }
}

// gbak goes on at once: the delay is gone for the next ones, its own sleep is ended.
void release(const Gbak &gbak)
{
    QFile::remove(Delay);
    ::kill(gbak.sleeper, SIGKILL);
}

// The attacker, a real process of the account firebird, against `pid`: the actions of `lines`
// ("read 0: EACCES" -> "read 0"), one line of result each.
struct Attacker {
    QProcess p;
    QByteArray out;
    Attacker(pid_t pid, const QStringList &lines)
    {
        // Its copy where the account firebird may run it, whichever folder the build is in.
        QStringList args {QStringLiteral("firebird"), accounts::forAccounts(QStringLiteral(INTRUDER)), QString::number(pid)};
        for (const QString &line : lines) {
            const QString action = line.section(QStringLiteral(": "), 0, 0);
            args << action.section(QLatin1Char(' '), 0, 0);
            if (action.contains(QLatin1Char(' ')))
                args << action.section(QLatin1Char(' '), 1);
        }
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(As, args);
    }
    // Until it has said `line` or ended.
    bool said(const QString &line)
    {
        return waitFor([&] {
            p.waitForReadyRead(20);
            out += p.readAllStandardOutput();
            return QString::fromUtf8(out).split('\n').contains(line) || p.state() == QProcess::NotRunning;
        }, 60);
    }
    // Told to go on (after a "wait"), to its end: its lines and its status.
    QStringList finish(int *status)
    {
        p.write("go\n");
        p.closeWriteChannel();
        if (!p.waitForFinished(60000))
            p.kill();
        p.waitForFinished();
        out += p.readAllStandardOutput();
        *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    }
    ~Attacker()
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
    }
};

// One operation as the administrator runs it: the window's in a second process of this test,
// the night as cron starts its script. Its end: the last box, or the night's status.
struct Run {
    QProcess p;
    bool night;
    explicit Run(const QString &operation) : night(operation == QLatin1String("night"))
    {
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (night)
            p.start(QStringLiteral("/bin/bash"), {NightScript});
        else
            p.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--operation"), operation, operation == QLatin1String("restore") ? Sources : Target});
    }
    bool ended(int seconds) { return p.state() == QProcess::NotRunning || p.waitForFinished(seconds * 1000); }
    QString end()
    {
        if (!ended(300))
            return QStringLiteral("<still running>");
        const QString said = QString::fromUtf8(p.readAll()).trimmed();
        if (night)
            return QStringLiteral("status %1").arg(p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1);
        // The box, which may take several lines: from its kind on.
        return said.mid(qMax(said.lastIndexOf(QStringLiteral("information: ")), said.lastIndexOf(QStringLiteral("warning: "))));
    }
    ~Run()
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
    }
};

// What each attack gets from a process of another account: the kernel's refusal.
QString refusal(const QString &action)
{
    const QString word = action.section(QLatin1Char(' '), 0, 0);
    if (word == QLatin1String("wait"))
        return QStringLiteral("ready");
    if (word == QLatin1String("copy-write") || word == QLatin1String("copy-truncate"))
        return QStringLiteral("no copy");
    if (word == QLatin1String("copy") || word == QLatin1String("stop") || word == QLatin1String("kill")
        || word == QLatin1String("trace"))
        return QStringLiteral("EPERM");
    return QStringLiteral("EACCES");
}

// The attacks, by what they aim at. gbak's descriptors: 0 the password (a backup) or the
// backup it reads (a restore), 1 the backup file or the night's stream (a backup) or the
// listing's pipe (a restore), 2 the listing's pipe or the caller's standard error, 3 the
// restore's password. {file} is the file the operation writes, {archive} the night's archive.
// The manual backup's copies are everyone's once saved (mode 777), so after the end only the
// copy of gbak's own descriptor is tried there, and the night's archive by its path.
QList<QPair<QString, QStringList>> attacks(const QString &operation)
{
    const int fds = operation == QLatin1String("night") || operation == QLatin1String("backup") ? 3 : 4;
    QStringList read {QStringLiteral("list")}, copied;
    for (int fd = 0; fd < fds; ++fd) {
        read << QStringLiteral("read %1").arg(fd);
        copied << QStringLiteral("copy %1").arg(fd);
    }
    copied << QStringLiteral("copy-write 1") << QStringLiteral("wait") << QStringLiteral("copy-truncate 1");
    QStringList byPath {QStringLiteral("path-write {file}")};
    if (operation != QLatin1String("backup") && operation != QLatin1String("restore"))
        byPath << QStringLiteral("wait") << QStringLiteral("path-write {archive}");
    return {
        {QStringLiteral("descriptors read"), read},
        {QStringLiteral("descriptors copied, used after the end"), copied},
        {QStringLiteral("streams written and cut"), {"truncate 1", "write 1", "write 2"}},
        {QStringLiteral("stopped, then killed"), {"stop", "kill"}},
        {QStringLiteral("traced"), {"trace"}},
        {QStringLiteral("its file written by its path"), byPath},
    };
}

// A scratch database made from `fbk` with Debian's gbak as root: its rows, or why not.
QString rowsOf(const QString &fbk, const QString &name)
{
    const QString scratch = QStringLiteral("/tmp/reach-check/") + name + QStringLiteral(".FDB");
    const int status = host::sh(QStringLiteral("mkdir -p /tmp/reach-check && rm -f %1 && /usr/bin/gbak -c -USER SYSDBA -PASS x %2 %1 "
                                               ">/dev/null 2>&1")
                                    .arg(scratch, singleQuoted(fbk)));
    if (status != 0)
        return QStringLiteral("<%1 does not restore: gbak -c ended with %2>").arg(fbk).arg(status);
    return backupcase::rows(scratch);
}

// The four backups in `folder` hold the live databases' rows.
void backupsRestore(const QString &folder)
{
    for (const QString &db : firebird::Databases) {
        const QString live = backupcase::rows(backupcase::Bases + db + QStringLiteral(".FDB"));
        QVERIFY2(live.contains(QStringLiteral("Щукина Анна-Мария «Ёлка»")), qPrintable(live));
        QCOMPARE(text(rowsOf(folder + db + QStringLiteral(".FBK"), db)), text(live));
    }
}

QStringList namesIn(const QString &folder, const QString &filter)
{
    return QDir(folder).entryList({filter}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestGbakReach : public QObject {
    Q_OBJECT

    // Where the operation writes, once gbak waits: the manual backup's file is gbak's standard
    // output, the restore's new database its last argument, the night's copy the file dd makes
    // in the night's folder (the archive gets that folder's name).
    QString fileOf(const QString &operation, const Gbak &gbak, QString *archive)
    {
        if (operation == QLatin1String("backup"))
            return QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/1").arg(gbak.pid));
        if (operation == QLatin1String("restore"))
            return gbak.argv.last();
        QString copy;
        waitFor([&] {
            copy = backupcase::out(QStringLiteral("ls -d ") + singleQuoted(Target) + QStringLiteral("/.keldorn-night.*/*/BASE.FBK"));
            return !copy.isEmpty() && !copy.contains(QLatin1Char('\n'));
        }, 30);
        *archive = Target + QLatin1Char('/') + QFileInfo(QFileInfo(copy).path()).fileName() + QStringLiteral(".tar.gz");
        return copy;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(host::inside(), "runs only inside the sandbox host");
        QVERIFY(!accounts::forAccounts(QStringLiteral(INTRUDER)).isEmpty());
        QCOMPARE(host::sh(QStringLiteral("rm -rf %1 && cp -a /var/bases/qvt3 %1").arg(Pristine)), 0);
        // Backups with rows of their own for the restore: row 1 of X reads "restored X".
        QCOMPARE(host::sh(QStringLiteral("set -e; rm -rf %1 %2 && mkdir -p %1 %2 && for db in BASE BLOB BIN DOC; do "
                                         "cp /var/bases/qvt3/$db.FDB %1$db.FDB; "
                                         "echo \"UPDATE PUPILS SET NAME = 'restored $db' WHERE ID = 1; COMMIT;\" | "
                                         "isql-fb -q -ch UTF8 -user SYSDBA -password x %1$db.FDB; "
                                         "/usr/bin/gbak -b -t -USER SYSDBA -PASS x %1$db.FDB %2/$db.FBK; done")
                                  .arg(Marked, Sources)),
                 0);
        host::write(tree::DbAddress, "/var/bases/qvt3/");
        host::write(tree::DbPassword, Password.toUtf8());
        const QString night = autobackup::script(Target, QStringLiteral("/var/bases/qvt3/"), Password);
        QVERIFY(files::writeWhole(NightScript, night.toUtf8(), 0700));
    }

    void init()
    {
        // As the host came, also after a row that failed half-way.
        QCOMPARE(host::sh(QStringLiteral("rm -rf /var/bases/qvt3 && cp -a %1 /var/bases/qvt3 && rm -rf %2 && mkdir -m 755 %2 && "
                                         "rm -f %3 && service firebird start && nmcli networking on")
                              .arg(Pristine, Target, tree::SwitchedOff)),
                 0);
        host::write(tree::Logs, EarlierLog);
        // Long enough for any attacker on a busy machine: each row lets gbak go itself.
        host::write(Delay, "600");
    }

    void cleanup()
    {
        QFile::remove(Delay);
        endGbaks();
    }

    void attacked_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("lines"); // what the attacker must get, in order
        for (const QString &operation : {QStringLiteral("backup"), QStringLiteral("restore"), QStringLiteral("night")}) {
            for (const auto &attack : attacks(operation)) {
                QStringList lines;
                for (const QString &a : attack.second)
                    lines << a + QStringLiteral(": ") + refusal(a);
                QTest::newRow(qPrintable(operation + QStringLiteral(": ") + attack.first)) << operation << lines;
            }
        }
    }

    void attacked()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, lines);
        Run run(operation);
        std::optional<Gbak> gbak;
        QVERIFY2(waitFor([&] { return bool(gbak = waitingGbak()); }), "gbak never came");
        QString archive;
        const QString file = fileOf(operation, *gbak, &archive);
        QVERIFY2(!file.isEmpty(), "the operation's file was not found");
        lines.replaceInStrings(QStringLiteral("{file}"), file).replaceInStrings(QStringLiteral("{archive}"), archive);

        const QString who = QStringLiteral("gbak %1 (uid %2, %3)").arg(gbak->pid).arg(uidOf(gbak->pid)).arg(gbak->argv.join(' '));
        Attacker attacker(gbak->pid, lines);
        const QString before = lines.contains(QStringLiteral("wait: ready")) ? QStringLiteral("wait: ready") : lines.last();
        QVERIFY(attacker.said(before));
        // A gbak left stopped would keep the operation waiting for ever: it is ended then, and
        // the row fails on it.
        const QChar state = stateOf(gbak->pid);
        if (state == QLatin1Char('T'))
            ::kill(gbak->pid, SIGKILL);
        release(*gbak);
        // An attacker holding a copy of a stream's writing end keeps its reader waiting for
        // the end of it: the attacker is let go then, and the row fails on it.
        const bool heldUp = !run.ended(120);
        int status = 0;
        const QStringList got = attacker.finish(&status);
        const QString end = run.end();

        QVERIFY2(got == lines, qPrintable(who + QStringLiteral(" gave in: ") + got.join(QStringLiteral(" | ")) +
                                          QStringLiteral("; refused would be: ") + lines.join(QStringLiteral(" | "))));
        QCOMPARE(status, 0);
        QVERIFY2(state != QLatin1Char('T'), qPrintable(who + QStringLiteral(" was left stopped")));
        QVERIFY2(!heldUp, "the operation waited for the attacker");
        QCOMPARE(text(end), text(operation == QLatin1String("backup")    ? BackupSaved
                                 : operation == QLatin1String("restore") ? Restored
                                                                         : QStringLiteral("status 0")));

        if (operation == QLatin1String("backup")) {
            const QStringList made = namesIn(Target, QStringLiteral("qvt_backup_*"));
            QCOMPARE(made.size(), 1);
            backupsRestore(Target + QLatin1Char('/') + made.first() + QLatin1Char('/'));
        } else if (operation == QLatin1String("night")) {
            QCOMPARE(namesIn(Target, QStringLiteral("*")), QStringList {QFileInfo(archive).fileName()});
            QCOMPARE(host::sh(QStringLiteral("rm -rf /tmp/reach-unpacked && mkdir /tmp/reach-unpacked && tar -xzf %1 -C /tmp/reach-unpacked")
                                  .arg(singleQuoted(archive))),
                     0);
            backupsRestore(QStringLiteral("/tmp/reach-unpacked/") + QFileInfo(archive).fileName().chopped(7) + QLatin1Char('/'));
        } else {
            for (const QString &db : firebird::Databases)
                QCOMPARE(text(backupcase::rows(backupcase::Bases + db + QStringLiteral(".FDB"))),
                         text(backupcase::rows(Marked + db + QStringLiteral(".FDB"))));
            QCOMPARE(backupcase::out(QStringLiteral("stat -c %U:%G /var/bases/qvt3/*.FDB | sort -u")), QStringLiteral("firebird:firebird"));
        }

        const QByteArray log = host::read(tree::Logs);
        QVERIFY2(log.startsWith(EarlierLog), log.left(400).constData());
        QVERIFY2(!log.contains(Junk.trimmed()), log.constData());
    }

    // The same attacks against a process of firebird's own (a sleep holding a secret on 0 and
    // 3 and a file on 1): each one succeeds, and does what it says.
    void harnessBites_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QByteArray>("out"); // what the file on descriptor 1 holds afterwards
        QTest::addColumn<bool>("killed");
        // The restore's attacks reach descriptor 3 too, the night's by path go on after the end.
        QList<QPair<QString, QStringList>> all = attacks(QStringLiteral("restore"));
        all.last() = attacks(QStringLiteral("night")).last();
        const QMap<QString, QByteArray> outs {{"descriptors copied, used after the end", ""},
                                              {"streams written and cut", Junk},
                                              {"its file written by its path", Junk}};
        for (const auto &attack : all) {
            QStringList lines;
            for (const QString &a : attack.second) {
                const QString granted = a == QLatin1String("wait")                             ? QStringLiteral("ready")
                    : a == QLatin1String("read 0") || a == QLatin1String("read 3")             ? QStringLiteral("ok decoy-secret\\n")
                    : a == QLatin1String("read 1")                                              ? QStringLiteral("ok decoy output\\n")
                                                                                                : QStringLiteral("ok");
                lines << a + QStringLiteral(": ") + granted;
            }
            QTest::newRow(qPrintable(attack.first)) << lines << outs.value(attack.first, "decoy output\n")
                                                    << attack.second.contains(QStringLiteral("kill"));
        }
    }

    void harnessBites()
    {
        QFETCH(QStringList, lines);
        QFETCH(QByteArray, out);
        QFETCH(bool, killed);
        QCOMPARE(host::sh(QStringLiteral("rm -rf %1 && mkdir -m 700 %1 && printf 'decoy-secret\\n' > %1secret && "
                                         "printf 'decoy output\\n' > %1out && printf 'archive\\n' > %1archive && "
                                         "chmod 600 %1* && chown -R firebird:firebird %1")
                              .arg(Decoy)),
                 0);
        QProcess decoy;
        decoy.start(As, {QStringLiteral("firebird"), QStringLiteral("bash"), QStringLiteral("-c"),
                         QStringLiteral("exec 0< %1secret 1>> %1out 2> /dev/null 3< %1secret; exec sleep 600").arg(Decoy)});
        QVERIFY(decoy.waitForStarted());
        const pid_t pid = pid_t(decoy.processId());
        QVERIFY(waitFor([&] { return argvOf(pid).value(0) == QStringLiteral("sleep"); }, 30));
        lines.replaceInStrings(QStringLiteral("{file}"), Decoy + QStringLiteral("out"))
            .replaceInStrings(QStringLiteral("{archive}"), Decoy + QStringLiteral("archive"));

        Attacker attacker(pid, lines);
        int status = 0;
        const QStringList got = attacker.finish(&status);
        QCOMPARE(got, lines);
        QCOMPARE(status, 1);
        QCOMPARE(host::read(Decoy + QStringLiteral("out")), out);
        if (killed) {
            QVERIFY(decoy.waitForFinished(30000));
            QCOMPARE(decoy.exitStatus(), QProcess::CrashExit);
        } else {
            QCOMPARE(decoy.state(), QProcess::Running);
            decoy.kill();
            decoy.waitForFinished();
        }
    }
};

// `--operation backup|restore FOLDER`: one operation through the window, as the administrator
// runs it; prints what it showed.
static int operation(const QString &what, const QString &folder)
{
    return fixture::operationInChild([&](ExampleApp &w, ScriptedDialogs &d) {
        d.then(folder);
        if (what == QLatin1String("backup")) {
            QTest::mouseClick(w.CheckAllBase, Qt::LeftButton);
            QTest::mouseClick(w.BtnCreateBackup, Qt::LeftButton);
        } else {
            QTest::mouseClick(w.BtnRestoreBackup, Qt::LeftButton);
        }
    });
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--operation") == 0)
        return operation(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestGbakReach t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_gbak_reach.moc"
