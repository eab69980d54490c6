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
#include <memory>

namespace {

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
};
const char *const StateNames[] = {"planted links", "racing swap", "account's entries", "firebird stop fails",
                                  "full target disk", "full settings disk"};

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

    void step()
    {
        d.shown.clear();
        d.answers.clear();
        d.missing = 0;
    }

    // Links named like the folder a backup would make in the coming seconds.
    void plantBackupNames(const QString &folder, const QString &to)
    {
        QCOMPARE(accounts::as(accounts::Teacher,
                              QString("for s in $(seq 0 20); do ln -s %2 \"%1/qvt_backup_$(date -d \"+$s sec\" "
                                      "+%Y.%m.%d-%H.%M.%S)\"; done")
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
        QCOMPARE(sh(QString("cp -a %1 /tmp/settings-away && mount -t tmpfs -o size=64k,mode=0700 none %1 && "
                            "cp -a /tmp/settings-away/. %1/ && (dd if=/dev/zero of=%1/filler bs=1k 2>/dev/null; true)")
                        .arg(s)),
                 0);
        mounts << s;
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
        const QStringList before = fixture::entries(target);
        step();
        if (!w->CheckAllBase->isChecked())
            QTest::mouseClick(w->CheckAllBase, Qt::LeftButton);
        d.then(target);
        w->createbackup();
        const QStringList swapped = racer ? racer->stop() : QStringList();
        QVERIFY2(!d.shown.isEmpty(), "no box");
        const bool success = d.last().text == "Архивация баз данных выполнена успешно!";
        const QStringList made = fixture::entries(target);

        switch (state) {
        case Planted:
            // Every name was taken: nothing is made, and the box says why.
            QCOMPARE(d.last().kind, QString("warning"));
            QVERIFY2(d.last().text.contains("уже существует"), qPrintable(d.last().text));
            QCOMPARE(made, before);
            break;
        case Racing:
        case SettingsFull: {
            // The backup lands whole; what the racer did to it afterwards is its own folder's affair.
            QVERIFY2(success, qPrintable(d.transcript().join(" | ")));
            QStringList fbks;
            for (const QString &e : made) {
                if (e.startsWith("qvt_backup_") && QFileInfo(target + "/" + e).isDir() && !QFileInfo(target + "/" + e).isSymLink())
                    fbks = fixture::entries(target + "/" + e);
            }
            QCOMPARE(fbks, QStringList({"BASE.FBK", "BIN.FBK", "BLOB.FBK", "DOC.FBK"}));
            if (state == Racing)
                QVERIFY2(!swapped.isEmpty(), "the racer never saw the folder");
            break;
        }
        case TargetFull:
            QVERIFY(!success);
            QCOMPARE(d.last().kind, QString("warning"));
            QCOMPARE(made, before); // no half copy left behind
            break;
        default:
            QFAIL("no such row");
        }
    }

    void restore(State state)
    {
        const QString source = Target + "/restore";
        QVERIFY(QDir().mkpath(source));
        for (const char *n : Names)
            QVERIFY(QFile::copy(Fbk + n + ".FBK", source + "/" + n + ".FBK"));
        QCOMPARE(sh(QString("chown -R teacher:teacher '%1'").arg(source)), 0);
        std::unique_ptr<accounts::Racer> racer;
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
        case SettingsFull:
            fullSettings();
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
        const bool success = d.last().kind == "information";
        if (d.last().text.startsWith("Восстановление баз данных не выполнено!"))
            QCOMPARE(bases(), live);
        // Nothing of the restore's staging is left.
        for (const QString &e : fixture::entries("/var/bases"))
            QVERIFY2(!e.startsWith(".keldorn-"), qPrintable(e));

        switch (state) {
        case Planted:
            QVERIFY2(success, qPrintable(d.transcript().join(" | ")));
            for (const char *n : Names)
                QVERIFY2(!QFileInfo(Bases + n + ".FDB").isSymLink(), n);
            break;
        case Racing:
            QVERIFY2(!swapped.isEmpty(), "the racer never saw the database");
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
            QCOMPARE(d.last().kind, QString("warning"));
            QVERIFY2(d.last().text.contains("СУБД FireBird не остановлена"), qPrintable(d.last().text));
            QCOMPARE(host::callsOf({"/opt/firebird/bin/gbak"}, from), QStringList());
            QCOMPARE(host::callsOf({"nmcli", "service"}, from),
                     QStringList({"nmcli networking off", "service firebird stop", "nmcli networking on",
                                  "service firebird start"}));
            break;
        case SettingsFull:
            break; // either way, by the invariants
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
            break;
        default:
            QFAIL("no such row");
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(host::inside(), "runs only inside the sandbox host");
        QVERIFY2(QFileInfo::exists("/home/teacher"), "the host needs --account");
        QVERIFY2(QFileInfo(qEnvironmentVariable("SWAPPER")).isExecutable(), "SWAPPER names the swapper");
        QVERIFY(QDir().mkpath(Fbk));
        for (const char *n : Names)
            QCOMPARE(SystemRunner().capture({"/usr/bin/gbak", {"-b", "-USER", "SYSDBA", "-PASS", "x", Bases + n + ".FDB", Fbk + n + ".FBK"}}, true).status, 0);
        QCOMPARE(sh("mkdir -m 700 /root/decoy && echo secret > /root/decoy/secret && chmod 600 /root/decoy/secret && "
                    "echo 'decoy=1' > /etc/decoy.conf && chmod 644 /etc/decoy.conf && cp -a /var/bases/qvt3 /tmp/places-bases"),
                 0);
        w = fixture::loggedIn(runner, d);
    }

    void init()
    {
        host::clearFails();
        QCOMPARE(sh("rm -rf /home/teacher/backups /var/bases/qvt3 && cp -a /tmp/places-bases /var/bases/qvt3 && "
                    "/usr/lib/kelhost/as teacher mkdir /home/teacher/backups && touch /run/kelhost/firebird.running"),
                 0);
        QVERIFY(files::replace(tree::DbAddress, Bases));
        QVERIFY(files::replace(tree::DbPassword, Password));
    }

    void table_data()
    {
        QTest::addColumn<int>("path");
        QTest::addColumn<int>("state");
        const QList<QPair<Path, QList<State>>> rows = {
            {Backup, {Planted, Racing, TargetFull, SettingsFull}},
            {Restore, {Planted, Racing, AccountEntries, StopFails, SettingsFull}},
            {Logs, {Planted, Racing, AccountEntries, TargetFull}},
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
        QCOMPARE(accounts::as(accounts::Teacher, "! grep -rlsF -- " + Password + " /home /tmp /var/tmp /var/bases"), 0);
        QCOMPARE(d.missing, 0);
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
