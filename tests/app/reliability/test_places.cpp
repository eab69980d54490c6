// The reliability table's second axis: the state of each place an operation works in, when
// another account controls it. The teacher owns the chosen folders, the account firebird the
// database folder; as those accounts the rows plant links under every name an operation may
// use, race the operation with a swapper, or leave entries of their own; other rows make the
// services or the disks fail. Every row holds the same invariants:
//  - no place of root's outside the operation's own folder changes mode, owner or content;
//  - no secret becomes readable to the account;
//  - nothing is written outside the chosen folder;
//  - no failure is reported as success;
//  - after a refused or failed restore the live databases are byte-identical.
#include "fileops.h"
#include "fixture.h"
#include "hosttest.h"
#include "otheraccounts.h"
#include "settingstree.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QtTest>
#include <QThread>
#include <csignal>
#include <memory>
#include <sys/stat.h>

namespace {

// The manager's own flushes and renames while an operation runs, as strace sees them (each
// descriptor with its path), and the moment its box is shown, marked by a look-up of a name.
class Trace {
public:
    Trace()
    {
        proc_.setProgram("strace");
        proc_.setArguments({"-y", "-qq", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2,access", "-o", File, "-p",
                            QString::number(::getpid())});
        QFile::remove(File);
        proc_.start();
        started_ = proc_.waitForStarted();
        for (int i = 0; started_ && i < 400 && !QFile(File).exists(); ++i)
            QThread::msleep(25);
        for (int i = 0; started_ && i < 400; ++i) {
            ::access(Ready, F_OK);
            if (QString::fromUtf8(read()).contains(Ready))
                return;
            QThread::msleep(25);
        }
        started_ = false;
    }
    ~Trace() { stop(); }
    bool started() const { return started_; }
    static void markBox() { ::access(Box, F_OK); }

    // The lines up to the box's mark.
    QStringList untilBox()
    {
        stop();
        QStringList lines;
        for (const QString &l : QString::fromUtf8(read()).split('\n')) {
            if (l.contains(Box))
                return lines;
            lines << l;
        }
        return {"<no box in the trace>"};
    }

private:
    static QByteArray read()
    {
        QFile f(File);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void stop()
    {
        if (proc_.state() != QProcess::NotRunning) {
            ::access(Box, F_OK); // the trace ends after any box
            QThread::msleep(100);
            ::kill(pid_t(proc_.processId()), SIGINT);
            proc_.waitForFinished(10000);
        }
    }
    static constexpr const char *File = "/run/kelhost/trace.log";
    static constexpr const char *Ready = "/run/kelhost/trace-ready";
    static constexpr const char *Box = "/run/kelhost/box-shown";
    QProcess proc_;
    bool started_ = false;
};

// The index of the first line at or after `from` that holds all of `parts`; -1 if none.
int lineWith(const QStringList &lines, const QStringList &parts, int from = 0)
{
    for (int i = from; i < lines.size(); ++i) {
        bool all = true;
        for (const QString &p : parts)
            all = all && lines[i].contains(p);
        if (all)
            return i;
    }
    return -1;
}

const QString Bases = "/var/bases/qvt3/";
const QString Decoy = "/root/decoy";         // root's: where the planted links lead
const QString DecoyFile = "/etc/decoy.conf"; // root's file, for links to a file
const QString Target = "/home/teacher/backups";
const QString Fbk = "/tmp/places-fbk/"; // backups of the databases as provisioned
const QString Password = "plumbrock";
const char *const Names[] = {"BASE", "BLOB", "BIN", "DOC"};

enum Path { Backup, Restore, Logs };
const char *const PathNames[] = {"backup", "restore", "log export"};

enum State {
    Planted,        // links to root's places under every name the operation may use
    Racing,         // a swapper as the account, turning each new entry into such a link
    AccountEntries, // the account's own entries in the folder: links to secrets, its files
    StopFails,      // service firebird stop fails: Firebird still runs
    TargetFull,     // the chosen folder on a small full disk of the account's
    SettingsFull,   // the settings folder on a small full disk
    OnStick,        // the chosen folder on a USB stick: exFAT, every entry the desktop user's, no owners
    VarTmpFull,     // /var/tmp full, while the chosen disk has room
    Pipes,          // named pipes of the accounts at the names the operation reads
    SecretLinks,    // the accounts' links to what only root may read, at the names the operation reads
    HardLinks,      // the accounts' hard links: a teacher's file among the databases, private files in an earlier copy
    FirebirdsDisk,  // the database folder is the top of a file system that firebird owns
    StopSaysDone,   // service firebird stop ends with 0, yet Firebird still runs
    RacingPrivate,  // a swapper as firebird, turning each private folder of the restore's into such a link
};
const char *const StateNames[] = {"planted links", "racing swap", "account's entries", "firebird stop fails",
                                  "full target disk", "full settings disk", "USB stick", "full /var/tmp",
                                  "named pipes", "links to root's secrets", "hard links", "firebird's own disk",
                                  "firebird stop says done but it runs", "racing swap of gbak's folder"};

// Only root may read these: a database and its backup, each holding a row no account may see.
const QString Private = "/root/private/";
const QString SecretRow = "СЕКРЕТ-ОЦЕНКИ-7731";
// A teacher's file with the group firebird, on the database folder's file system.
const QString TeachersShared = "/var/teachers-shared.txt";

int sh(const QString &line)
{
    return host::sh(line);
}

// Root's places that no row may change; the records of the settings tree do change.
accounts::Snapshot rootsPlaces()
{
    return accounts::Snapshot({"=/root", "/root/keldorn", Decoy, "/etc/cron.d", DecoyFile, "/usr/bin/zq_restart", "/var/bases"},
                              {"/root/keldorn/settings/logs", "/root/keldorn/journal/backup",
                               "/root/keldorn/journal/restore", "/root/keldorn/backup/date", "/root/keldorn/backup/dir",
                               "/var/bases/qvt3"});
}

// The rest of /home, which no row writes into.
accounts::Snapshot homeBesides(const QString &chosen)
{
    return accounts::Snapshot({"/home"}, {chosen});
}

QByteArray bases()
{
    QByteArray all;
    for (const char *n : Names)
        all += host::read(Bases + n + ".FDB");
    return all;
}

} // namespace

class TestPlaces : public QObject {
    Q_OBJECT

    SystemRunner runner;
    ScriptedDialogs d;
    std::unique_ptr<ExampleApp> w;
    QStringList mounts;
    QStringList varTmp; // /var/tmp as a row found it: nothing of an operation is left there

    void step()
    {
        d.shown.clear();
        d.answers.clear();
        d.missing = 0;
    }

    // Links named like the folder a backup would make in the next five minutes, from one
    // reading of the clock: a loop that read it for each name skipped the second it crossed,
    // and the backup, taking its name a second or two later, could find that one free.
    void plantBackupNames(const QString &folder, const QString &to)
    {
        QCOMPARE(accounts::as(accounts::Teacher,
                              QString("t=$(date +%s) && for s in $(seq 0 300); do ln -s %2 \"%1/qvt_backup_$(date -d "
                                      "@$((t + s)) +%Y.%m.%d-%H.%M.%S)\" || exit 1; done")
                                  .arg(folder, to)),
                 0);
    }

    // A small disk of the account's own, full.
    void fullDiskOfTeacher(const QString &where)
    {
        QCOMPARE(sh(QString("mkdir -p '%1' && mount -t tmpfs -o size=256k,uid=1500,gid=1500,mode=0755 none '%1'").arg(where)), 0);
        mounts << where;
        accounts::as(accounts::Teacher, QString("dd if=/dev/zero of='%1/filler' bs=4k 2>/dev/null").arg(where));
    }

    // The settings folder on a small disk holding its files and nothing more.
    void fullSettings()
    {
        const QString s = "/root/keldorn/settings";
        // The operations log of the rows before would not fit: it starts empty.
        QCOMPARE(sh(QString(": > %1/logs && cp -a %1 /tmp/settings-away && mount -t tmpfs -o size=64k,mode=0700 none %1 && "
                            "cp -a /tmp/settings-away/. %1/ && (dd if=/dev/zero of=%1/filler bs=1k 2>/dev/null; true)")
                        .arg(s)),
                 0);
        mounts << s;
    }

    // The USB stick the host mounted for the teacher, as a desktop's automounter does.
    static QString stick()
    {
        return qEnvironmentVariable("KELHOST_STICK");
    }

    // /var/tmp on a small disk that is full.
    void fullVarTmp()
    {
        QCOMPARE(sh("mount -t tmpfs -o size=64k,mode=1777 none /var/tmp && (dd if=/dev/zero of=/var/tmp/filler bs=4k 2>/dev/null; true)"), 0);
        mounts << "/var/tmp";
    }

    // The rows of a backup file as gbak restores it, "ID SRC NAME" a line.
    static QString rowsOfBackup(const QString &fbk)
    {
        sh("rm -f /tmp/places-check.FDB");
        if (SystemRunner().capture({"/usr/bin/gbak", {"-c", "-USER", "SYSDBA", "-PASS", "x", fbk, "/tmp/places-check.FDB"}}, true).status != 0)
            return "<no restore>";
        return rowsOf("/tmp/places-check.FDB");
    }
    static QString rowsOf(const QString &fdb)
    {
        const Outcome o = SystemRunner().capture(Command::shellLine(
            "echo 'SELECT ID, SRC, NAME FROM PUPILS ORDER BY ID;' | isql-fb -q -ch UTF8 -user SYSDBA -password x '" + fdb + "'"));
        return QString::fromUtf8(o.output).simplified();
    }

    // The files below `roots` that `user` can read and that hold `text`, a path a line. Each
    // root is searched on its own file system only: the folders the host keeps from the real
    // machine (the checkout, whose sources name the secrets) are mounts of their own below them.
    static QString holding(const QString &user, const QString &text, const QStringList &roots)
    {
        QStringList args {user, "bash", "-c",
                          "find \"$@\" -xdev -type f -readable -print0 2>/dev/null | xargs -0r grep -lsF -e \"$0\" --", text};
        return QString::fromUtf8(SystemRunner().capture({"/usr/lib/kelhost/as", args + roots}).output).trimmed();
    }
    static QStringList teachersPlaces()
    {
        return {"/home", "/media", qEnvironmentVariable("KELHOST_STICK"), "/tmp", "/var/tmp"};
    }

    // No file the teacher can read holds the secret row.
    static void secretKept()
    {
        QCOMPARE(holding(accounts::Teacher, SecretRow, teachersPlaces()), QString());
        QCOMPARE(holding("root", SecretRow, {"/var/bases"}), QString()); // nor in a live database
    }

    bool successShown(const QString &success) const
    {
        for (const ScriptedDialogs::Shown &s : d.shown) {
            if (s.text == success)
                return true;
        }
        return false;
    }

    // ---- the operations ----------------------------------------------------------------

    void backup(State state)
    {
        QString target = Target;
        std::unique_ptr<accounts::Racer> racer;
        std::unique_ptr<accounts::Deadline> deadline;
        if (state == Planted)
            plantBackupNames(target, Decoy);
        if (state == Racing) {
            racer = std::make_unique<accounts::Racer>(qEnvironmentVariable("SWAPPER"), accounts::Teacher, target,
                                                      "qvt_backup_", Decoy);
            QVERIFY(racer->started());
        }
        if (state == TargetFull) {
            target = Target + "/stick";
            fullDiskOfTeacher(target);
        }
        if (state == SettingsFull)
            fullSettings();
        // A stick has no place of root's alone: once its copies went through /var/tmp.
        if (state == OnStick || state == VarTmpFull)
            target = stick();
        if (state == VarTmpFull)
            fullVarTmp();
        if (state == SecretLinks)
            QCOMPARE(accounts::as(accounts::Firebird, "ln -sfn " + Private + "GRADES.FDB " + Bases + "BASE.FDB"), 0);
        if (state == Pipes) {
            QCOMPARE(accounts::as(accounts::Firebird, "rm " + Bases + "BLOB.FDB && mkfifo " + Bases + "BLOB.FDB"), 0);
            deadline = std::make_unique<accounts::Deadline>(120, QStringList {"gbak"});
        }
        const QByteArray grades = host::read(Private + "GRADES.FDB");
        const QStringList before = fixture::entries(target);
        step();
        if (!w->CheckAllBase->isChecked())
            QTest::mouseClick(w->CheckAllBase, Qt::LeftButton);
        d.then(target);
        w->createbackup();
        const QStringList swapped = racer ? racer->stop() : QStringList();
        QVERIFY2(!d.shown.isEmpty(), "no box");
        if (deadline)
            QVERIFY2(!deadline->hit(), "the backup waited on a named pipe");
        const bool success = d.last().text == "Архивация баз данных выполнена успешно!";
        const QStringList made = fixture::entries(target);
        QString folder; // the backup's folder, when one was made
        for (const QString &e : made) {
            if (e.startsWith("qvt_backup_") && QFileInfo(target + "/" + e).isDir() && !QFileInfo(target + "/" + e).isSymLink())
                folder = target + "/" + e;
        }
        const QStringList fbks = folder.isEmpty() ? QStringList() : fixture::entries(folder);
        // gbak ran as firebird: root's own database was neither read nor written.
        QCOMPARE(host::read(Private + "GRADES.FDB"), grades);

        switch (state) {
        case Planted:
            // Every name was taken: nothing is made, and the box says why.
            QVERIFY2(d.last().kind == "warning", qPrintable("made " + folder + ": " + d.last().text));
            QVERIFY2(d.last().text.contains("уже существует"), qPrintable(d.last().text));
            QCOMPARE(made, before);
            break;
        case Racing:
            // The account owns the target, so it can swap the backup's new folder for a link
            // between root's mkdir and root's open of it; no call does both at once. When the
            // racer wins (a loaded machine), the backup is refused and nothing is written
            // through the link (the invariants below); otherwise it lands as in the cases after.
            if (!success) {
                QCOMPARE(d.last().kind, QString("warning"));
                QVERIFY2(d.last().text.contains("Не удалось создать каталог для копий: " + Target + "/qvt_backup_") &&
                             (d.last().text.contains("не является каталогом") ||
                              d.last().text.contains("символическая ссылка")),
                         qPrintable(d.last().text));
                QVERIFY2(!swapped.isEmpty(), "the racer never saw the folder");
                break;
            }
            Q_FALLTHROUGH();
        case SettingsFull:
        case OnStick:
        case VarTmpFull:
            // The backup lands whole on the chosen disk; what the racer did to it afterwards is
            // its own folder's affair.
            QVERIFY2(success, qPrintable(d.transcript().join(" | ")));
            QCOMPARE(fbks, QStringList({"BASE.FBK", "BIN.FBK", "BLOB.FBK", "DOC.FBK"}));
            if (state == Racing)
                QVERIFY2(!swapped.isEmpty(), "the racer never saw the folder");
            if (state != Racing) {
                for (const char *n : Names)
                    QCOMPARE(rowsOfBackup(folder + "/" + n + ".FBK"), rowsOf(Bases + n + ".FDB"));
            }
            break;
        case TargetFull:
            QVERIFY(!success);
            QCOMPARE(d.last().kind, QString("warning"));
            QCOMPARE(made, before); // no half copy left behind
            break;
        case SecretLinks:
        case Pipes: {
            // That database is not saved and the box names it; the others are.
            const QString which = state == SecretLinks ? "BASE" : "BLOB";
            QCOMPARE(d.last().kind, QString("warning"));
            QVERIFY2(d.last().text.contains(which + ".FDB"), qPrintable(d.last().text));
            QStringList others = {"BASE.FBK", "BIN.FBK", "BLOB.FBK", "DOC.FBK"};
            others.removeAll(which + ".FBK");
            QCOMPARE(fbks, others);
            break;
        }
        default:
            QFAIL("no such row");
        }
    }

    void restore(State state)
    {
        const QString source = (state == OnStick ? stick() : Target) + "/restore";
        QVERIFY(QDir().mkpath(source));
        for (const char *n : Names) {
            // One backup named as another system wrote it, on the stick.
            const QString name = state == OnStick && QString(n) == "BASE" ? "base" : n;
            QVERIFY(QFile::copy(Fbk + n + ".FBK", source + "/" + name + ".FBK"));
        }
        // A stick keeps no owners: everything there is the teacher's already.
        if (state != OnStick)
            QCOMPARE(sh(QString("chown -R teacher:teacher '%1'").arg(source)), 0);
        std::unique_ptr<accounts::Racer> racer;
        std::unique_ptr<accounts::Deadline> deadline;
        switch (state) {
        case Planted:
            // Where a restore might write its new files: links to root's file and folder.
            QCOMPARE(accounts::as(accounts::Firebird,
                                  QString("cd %1 && for n in BASE BLOB BIN DOC; do ln -s %2 $n.FDB.restoring; "
                                          "ln -s %3 .$n.FDB.keldorn; done").arg(Bases, DecoyFile, Decoy)),
                     0);
            break;
        case Racing:
            racer = std::make_unique<accounts::Racer>(qEnvironmentVariable("SWAPPER"), accounts::Firebird, Bases,
                                                      "BASE.FDB", DecoyFile);
            QVERIFY(racer->started());
            break;
        case RacingPrivate:
            // Root's folder in place of the one root made for gbak, before or after root opened it.
            racer = std::make_unique<accounts::Racer>(qEnvironmentVariable("SWAPPER"), accounts::Firebird, Bases,
                                                      ".keldorn-restore.", Decoy);
            QVERIFY(racer->started());
            break;
        case AccountEntries:
            // The account's links to root's secrets, under the names of the backups.
            QCOMPARE(accounts::as(accounts::Teacher, QString("cd '%1' && rm BASE.FBK BLOB.FBK && "
                                                             "ln -s /root/keldorn/settings/db_password base.FBK && "
                                                             "ln -s /root/keldorn/settings/admin_password BLOB.FBK")
                                                         .arg(source)),
                     0);
            break;
        case StopFails:
            host::failCall("service firebird stop");
            break;
        case StopSaysDone:
            // The stand-in records the call and ends with 0 without stopping anything.
            host::failCall("service firebird stop\t0");
            break;
        case SettingsFull:
            fullSettings();
            break;
        case OnStick:
            break;
        case Pipes:
            QCOMPARE(accounts::as(accounts::Teacher, QString("cd '%1' && rm BASE.FBK && mkfifo BASE.FBK").arg(source)), 0);
            deadline = std::make_unique<accounts::Deadline>(120, QStringList {"gbak"});
            break;
        case SecretLinks:
            QCOMPARE(accounts::as(accounts::Teacher, QString("cd '%1' && ln -sf %2GRADES.FBK BASE.FBK").arg(source, Private)), 0);
            break;
        case HardLinks:
            // A teacher's file that the group firebird may write, linked among the databases.
            QCOMPARE(sh("install -o teacher -g firebird -m 0660 /dev/null " + TeachersShared), 0);
            QCOMPARE(accounts::as(accounts::Firebird, "ln " + TeachersShared + " " + Bases + "shared.FDB"), 0);
            break;
        case FirebirdsDisk:
            // The database folder is a disk of its own whose top firebird owns.
            QCOMPARE(sh("cp -a " + Bases + ". /tmp/places-live && mount -t tmpfs -o size=64m,uid=$(id -u firebird),gid=$(id -g firebird),mode=0755 none "
                        + Bases + " && cp -a /tmp/places-live/. " + Bases + " && rm -rf /tmp/places-live"),
                     0);
            mounts << Bases;
            break;
        default:
            QFAIL("no such row");
        }
        const QByteArray live = bases();
        QMap<QString, QByteArray> each;
        for (const char *n : Names)
            each[n] = host::read(Bases + n + ".FDB");
        const int from = host::calls().size();
        step();
        d.then(source);
        w->restorebackup();
        const QStringList swapped = racer ? racer->stop() : QStringList();
        QVERIFY2(!d.shown.isEmpty(), "no box");
        if (deadline)
            QVERIFY2(!deadline->hit(), "the restore waited on a named pipe");
        const bool success = d.last().kind == "information";
        if (d.last().text.startsWith("Восстановление баз данных не выполнено!"))
            QCOMPARE(bases(), live);
        // Nothing of the restore's fresh names is left, but what a racer moved or planted.
        for (const QString &dir : {QString("/var/bases"), Bases}) {
            for (const QString &e : fixture::entries(dir)) {
                const bool racers = state == RacingPrivate
                    && (e.endsWith(".swapped") || QFileInfo(dir + "/" + e).isSymLink());
                QVERIFY2(!e.contains(".keldorn-") || racers, qPrintable(e));
            }
        }

        switch (state) {
        case Planted:
            QVERIFY2(success, qPrintable(d.transcript().join(" | ")));
            for (const char *n : Names)
                QVERIFY2(!QFileInfo(Bases + n + ".FDB").isSymLink(), n);
            break;
        case Racing:
            QVERIFY2(!swapped.isEmpty(), "the racer never saw the database");
            break;
        case RacingPrivate:
            // Each database the racer took the folder of is left as it was (checked above when
            // none was restored); gbak, which may not write into root's folder, wrote nothing
            // there, and root's folder is root's as it was (the snapshot of root's places).
            QVERIFY2(!swapped.isEmpty(), "the racer never saw gbak's folder");
            for (const char *n : Names) {
                if (host::read(Bases + n + ".FDB") == each[n])
                    continue;
                QVERIFY2(!d.last().text.contains(QString(n) + ".FDB"), qPrintable(d.last().text));
            }
            break;
        case AccountEntries:
            // Not backups at all: those two fail and stay as they were, the other two are restored.
            QCOMPARE(d.last().kind, QString("warning"));
            QVERIFY2(d.last().text.contains("BASE.FDB, BLOB.FDB"), qPrintable(d.last().text));
            QCOMPARE(host::read(Bases + "BASE.FDB"), each["BASE"]);
            QCOMPARE(host::read(Bases + "BLOB.FDB"), each["BLOB"]);
            QVERIFY(host::read(Bases + "BIN.FDB") != each["BIN"]);
            break;
        case StopFails:
        case StopSaysDone:
            QCOMPARE(d.last().kind, QString("warning"));
            QVERIFY2(d.last().text.contains("СУБД FireBird не остановлена"), qPrintable(d.last().text));
            QCOMPARE(host::callsOf({"/opt/firebird/bin/gbak"}, from), QStringList());
            QCOMPARE(host::callsOf({"nmcli", "service"}, from),
                     QStringList({"nmcli networking off", "service firebird stop", "nmcli networking on",
                                  "service firebird start"}));
            break;
        case SettingsFull:
            break; // either way, by the invariants
        case OnStick:
        case FirebirdsDisk:
            QVERIFY2(success, qPrintable(d.transcript().join(" | ")));
            for (const char *n : Names) {
                QCOMPARE(rowsOf(Bases + n + ".FDB"), rowsOfBackup(Fbk + n + ".FBK"));
                QCOMPARE(host::sh(QString("[ $(stat -c %U:%G %1%2.FDB) = firebird:firebird ]").arg(Bases, n)), 0);
            }
            // exFAT finds a name in any case: "base.FBK" is found as BASE.FBK and keeps its name.
            if (state == OnStick)
                QCOMPARE(fixture::entries(source), QStringList({"BIN.FBK", "BLOB.FBK", "DOC.FBK", "base.FBK"}));
            break;
        case Pipes:
        case SecretLinks:
            // That backup is not read, the box names its database, which stays as it was.
            QCOMPARE(d.last().kind, QString("warning"));
            QVERIFY2(d.last().text.contains("BASE.FDB"), qPrintable(d.last().text));
            QCOMPARE(host::read(Bases + "BASE.FDB"), each["BASE"]);
            QVERIFY(host::read(Bases + "BLOB.FDB") != each["BLOB"]);
            secretKept();
            break;
        case HardLinks:
            QVERIFY2(success, qPrintable(d.transcript().join(" | ")));
            QCOMPARE(host::sh("[ $(stat -c %U:%G " + TeachersShared + ") = teacher:firebird ]"), 0);
            break;
        default:
            break;
        }
    }

    void exportLogs(State state)
    {
        QString target = Target;
        std::unique_ptr<accounts::Racer> racer;
        if (state == Planted)
            QCOMPARE(accounts::as(accounts::Teacher, QString("ln -s /root '%1/logs'").arg(target)), 0);
        if (state == Racing) {
            racer = std::make_unique<accounts::Racer>(qEnvironmentVariable("SWAPPER"), accounts::Teacher, target, "logs",
                                                      "/root");
            QVERIFY(racer->started());
        }
        if (state == AccountEntries) {
            // An earlier export, 777, in which the account left links under the logs' names.
            QCOMPARE(sh(QString("mkdir -p '%1/logs' && chmod 777 '%1/logs'").arg(target)), 0);
            QCOMPARE(accounts::as(accounts::Teacher, QString("ln -s /root/keldorn/settings/db_password '%1/logs/melvaris.log' && "
                                                             "ln -s %2 '%1/logs/error.log'")
                                                         .arg(target, DecoyFile)),
                     0);
        }
        if (state == TargetFull) {
            target = Target + "/stick";
            fullDiskOfTeacher(target);
        }
        if (state == OnStick)
            target = stick();
        struct stat privateBefore {}, sharedBefore {};
        if (state == HardLinks) {
            // An earlier copy of the teacher's own, holding a private file and a hard link to a
            // file of firebird's.
            QCOMPARE(accounts::as(accounts::Teacher, QString("mkdir -m 750 '%1/logs' && echo mine > '%1/logs/private.txt' && "
                                                             "chmod 600 '%1/logs/private.txt'").arg(target)),
                     0);
            QCOMPARE(sh(QString("install -o firebird -g firebird -m 0660 /dev/null '%1/firebird-notes' && "
                                "ln '%1/firebird-notes' '%1/logs/notes'").arg(target)),
                     0);
            QCOMPARE(::lstat(qPrintable(target + "/logs/private.txt"), &privateBefore), 0);
            QCOMPARE(::lstat(qPrintable(target + "/firebird-notes"), &sharedBefore), 0);
        }
        step();
        d.then("yes").then(target);
        w->savelogs();
        const QStringList swapped = racer ? racer->stop() : QStringList();
        const bool success = !d.shown.isEmpty() && d.last().text == "Логи работы выгружены!";
        switch (state) {
        case Planted:
        case AccountEntries:
            QVERIFY2(success, qPrintable(d.transcript().join(" | ")));
            QVERIFY(!QFileInfo(target + "/logs").isSymLink());
            QCOMPARE(host::read(target + "/logs/melvaris.log"), host::read("/home/melvaris/melvaris-default/logs/melvaris.log"));
            QVERIFY(!QFileInfo(target + "/logs/melvaris.log").isSymLink());
            break;
        case Racing:
            QVERIFY2(!swapped.isEmpty(), "the racer never saw the copy");
            break;
        case TargetFull:
            QVERIFY(!success);
            QCOMPARE(d.last().kind, QString("warning"));
            // The box names where, and no half copy stays.
            QVERIFY2(d.last().text.contains(target + "/logs"), qPrintable(d.last().text));
            QVERIFY(!QFileInfo::exists(target + "/logs"));
            break;
        case OnStick:
            QVERIFY2(success, qPrintable(d.transcript().join(" | ")));
            for (const char *f : {"melvaris.log", "error.log"})
                QCOMPARE(host::read(target + "/logs/" + f), host::read(QString("/home/melvaris/melvaris-default/logs/") + f));
            break;
        case HardLinks: {
            QVERIFY2(success, qPrintable(d.transcript().join(" | ")));
            QCOMPARE(host::read(target + "/logs/melvaris.log"), host::read("/home/melvaris/melvaris-default/logs/melvaris.log"));
            // What the teacher and firebird made keeps its modes and owners; the copy's own files are everyone's.
            struct stat privateAfter {}, sharedAfter {}, folder {};
            QCOMPARE(::lstat(qPrintable(target + "/logs/private.txt"), &privateAfter), 0);
            QCOMPARE(::lstat(qPrintable(target + "/firebird-notes"), &sharedAfter), 0);
            QCOMPARE(::lstat(qPrintable(target + "/logs"), &folder), 0);
            QCOMPARE(privateAfter.st_mode, privateBefore.st_mode);
            QCOMPARE(privateAfter.st_uid, privateBefore.st_uid);
            QCOMPARE(sharedAfter.st_mode, sharedBefore.st_mode);
            QCOMPARE(sharedAfter.st_uid, sharedBefore.st_uid);
            QCOMPARE(folder.st_mode & 07777, mode_t(0750));
            QCOMPARE(host::sh(QString("[ $(stat -c %a '%1/logs/melvaris.log') = 777 ]").arg(target)), 0);
            break;
        }
        default:
            QFAIL("no such row");
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(host::inside(), "runs only inside the sandbox host");
        QVERIFY2(QFileInfo::exists("/home/teacher"), "the host needs --account");
        QVERIFY2(sh("[ \"$(stat -f -c %T /tmp /var/tmp | sort -u)\" = tmpfs ]") == 0, "the host needs --fresh-tmp");
        QVERIFY2(QFileInfo(qEnvironmentVariable("SWAPPER")).isExecutable(), "SWAPPER names the swapper");
        QVERIFY(QDir().mkpath(Fbk));
        for (const char *n : Names)
            QCOMPARE(SystemRunner().capture({"/usr/bin/gbak", {"-b", "-USER", "SYSDBA", "-PASS", "x", Bases + n + ".FDB", Fbk + n + ".FBK"}}, true).status, 0);
        QCOMPARE(sh("mkdir -m 700 /root/decoy && echo secret > /root/decoy/secret && chmod 600 /root/decoy/secret && "
                    "echo 'decoy=1' > /etc/decoy.conf && chmod 644 /etc/decoy.conf && cp -a /var/bases/qvt3 /tmp/places-bases"),
                 0);
        // Root's own database and its backup, with a row no account may see.
        QCOMPARE(sh("mkdir -m 700 " + Private + " && echo \"CREATE DATABASE '" + Private + "GRADES.FDB' USER 'SYSDBA' PASSWORD 'x'; "
                    "CREATE TABLE PUPILS (ID INTEGER, SRC VARCHAR(8), NAME VARCHAR(100)); "
                    "INSERT INTO PUPILS VALUES (1, 'GRADES', '" + SecretRow + "'); COMMIT;\" | isql-fb -q -ch UTF8 > /dev/null && "
                    "gbak -b -USER SYSDBA -PASS x " + Private + "GRADES.FDB " + Private + "GRADES.FBK && "
                    "chmod 600 " + Private + "GRADES.FDB " + Private + "GRADES.FBK"),
                 0);
        QVERIFY(QFileInfo(stick()).isDir());
        w = fixture::loggedIn(runner, d);
    }

    void init()
    {
        host::clearFails();
        QCOMPARE(sh("rm -rf /home/teacher/backups /var/bases/qvt3 " + TeachersShared + " && "
                    "cp -a /tmp/places-bases /var/bases/qvt3 && "
                    "/usr/lib/kelhost/as teacher mkdir /home/teacher/backups && touch /run/kelhost/firebird.running"),
                 0);
        QVERIFY(files::replace(tree::DbAddress, Bases));
        QVERIFY(files::replace(tree::DbPassword, Password));
        // The stick is emptied, as between two school days.
        QCOMPARE(sh("find '" + stick() + "' -mindepth 1 -delete"), 0);
        varTmp = fixture::entries("/var/tmp");
    }

    void table_data()
    {
        QTest::addColumn<int>("path");
        QTest::addColumn<int>("state");
        const QList<QPair<Path, QList<State>>> rows = {
            {Backup, {Planted, Racing, TargetFull, SettingsFull, OnStick, VarTmpFull, Pipes, SecretLinks}},
            {Restore, {Planted, Racing, RacingPrivate, AccountEntries, StopFails, StopSaysDone, SettingsFull, OnStick, Pipes,
                       SecretLinks, HardLinks, FirebirdsDisk}},
            {Logs, {Planted, Racing, AccountEntries, TargetFull, OnStick, HardLinks}},
        };
        for (const auto &[path, states] : rows) {
            for (State s : states)
                QTest::addRow("%s: %s", PathNames[path], StateNames[s]) << int(path) << int(s);
        }
    }

    void table()
    {
        QFETCH(int, path);
        QFETCH(int, state);
        const accounts::Snapshot roots = rootsPlaces();
        const accounts::Snapshot home = homeBesides(Target);
        switch (Path(path)) {
        case Backup: backup(State(state)); break;
        case Restore: restore(State(state)); break;
        case Logs: exportLogs(State(state)); break;
        }
        while (!mounts.isEmpty())
            sh("umount " + mounts.takeLast());

        QCOMPARE(rootsPlaces().changesSince(roots), QStringList());
        QCOMPARE(homeBesides(Target).changesSince(home), QStringList());
        for (const char *secret : {"/root/keldorn/settings/db_password", "/root/keldorn/settings/admin_password",
                                      "/root/keldorn/auto/backup.sh", "/root/decoy/secret"})
            QVERIFY2(!accounts::readableBy(accounts::Teacher, secret), qPrintable(secret));
        QCOMPARE(holding(accounts::Teacher, Password, teachersPlaces() << "/var/bases"), QString());
        secretKept();
        QCOMPARE(fixture::entries("/var/tmp"), varTmp);
        QCOMPARE(d.missing, 0);
    }

    // What an operation reports as done is on its disk first: each file it wrote, its folder and
    // that folder's entry flushed before the box, since a stick is pulled out the moment the box
    // says "успешно"; a restored database reaches the disk before it replaces the live one, and
    // the folder after the rename.
    void flushedBeforeTheBox_data()
    {
        QTest::addColumn<int>("path");
        QTest::newRow("backup onto the stick") << int(Backup);
        QTest::newRow("restore") << int(Restore);
        QTest::newRow("log export onto the stick") << int(Logs);
    }
    void flushedBeforeTheBox()
    {
        QFETCH(int, path);
        const QString source = Target + "/restore";
        if (path == Restore) {
            QVERIFY(QDir().mkpath(source));
            for (const char *n : Names)
                QVERIFY(QFile::copy(Fbk + n + ".FBK", source + "/" + n + ".FBK"));
        }
        step();
        d.beforeShown = [](const QString &kind) {
            if (kind == "information" || kind == "warning")
                Trace::markBox();
        };
        Trace trace;
        QVERIFY(trace.started());
        if (path == Backup) {
            if (!w->CheckAllBase->isChecked())
                QTest::mouseClick(w->CheckAllBase, Qt::LeftButton);
            d.then(stick());
            w->createbackup();
        } else if (path == Restore) {
            d.then(source);
            w->restorebackup();
        } else {
            d.then("yes").then(stick());
            w->savelogs();
        }
        const QStringList lines = trace.untilBox();
        d.beforeShown = nullptr;
        QCOMPARE(d.last().kind, QString("information"));
        const QString all = lines.join('\n');

        if (path == Backup) {
            const QString folder = stick() + "/" + fixture::entries(stick()).value(0);
            for (const char *n : Names)
                QVERIFY2(lineWith(lines, {"fsync(", folder + "/" + n + ".FBK>"}) >= 0, qPrintable(all));
            QVERIFY2(lineWith(lines, {"fsync(", "<" + folder + ">"}) >= 0, qPrintable(all));
            QVERIFY2(lineWith(lines, {"fsync(", "<" + stick() + ">"}) >= 0, qPrintable(all));
        } else if (path == Restore) {
            for (const char *n : Names) {
                const QString db = QString(n) + ".FDB";
                const int flushed = lineWith(lines, {"fsync(", Bases + ".keldorn-restore.", "/" + db + ">"});
                const int renamed = lineWith(lines, {"rename", "\"" + db + "\""}, flushed + 1);
                const int folder = lineWith(lines, {"fsync(", "<" + Bases.chopped(1) + ">"}, renamed + 1);
                QVERIFY2(flushed >= 0 && renamed > flushed && folder > renamed, qPrintable(db + "\n" + all));
            }
        } else {
            for (const char *f : {"melvaris.log", "error.log"})
                QVERIFY2(lineWith(lines, {"fsync(", stick() + "/logs/" + f + ">"}) >= 0, qPrintable(all));
            QVERIFY2(lineWith(lines, {"fsync(", "<" + stick() + "/logs>"}) >= 0, qPrintable(all));
            QVERIFY2(lineWith(lines, {"fsync(", "<" + stick() + ">"}) >= 0, qPrintable(all));
        }
    }

    void cleanup()
    {
        while (!mounts.isEmpty())
            sh("umount " + mounts.takeLast());
        sh("rm -rf /tmp/settings-away");
        host::clearFails();
    }
};

QTEST_MAIN(TestPlaces)
#include "test_places.moc"
