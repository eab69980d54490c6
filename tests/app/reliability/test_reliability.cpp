// The reliability table: every folder, archive and password the administrator can give goes
// through the same hostile values, and every operation through the faults its commands can
// meet. Each row holds three rules: nothing but the given path is created or run (a payload
// of the value would touch /tmp/pwned; a value reaches a command as one argument); a failure
// never ends in the success box; a failed restore leaves the live databases as they were.
#include "fileops.h"
#include "fixture.h"
#include "hosttest.h"
#include "settingstree.h"
#include "shellquote.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>
#include <cstdio>
#include <memory>

namespace {

const QString Rel = "/home/rel/";          // every row's folders stand in here, and nothing else
const QString Canary = "/tmp/pwned";       // what each payload of the values would create
const QString Spy = "/run/kelhost/spy/";   // gbak's standard input per call, tar's switch
const QString Fbk = "/tmp/rel-fbk/";       // backups of the databases as provisioned
const QString Kit = "/tmp/rel-kit/";       // archives of the updates, packed once
const QString Before = "/tmp/rel-before/"; // the live databases before a restore
const QString Bases = "/var/bases/qvt3/";
// Written to the stored SYSDBA password file by init before every row; the backup row expects it
// plus a newline on each gbak standard input, the auto backup row compares it against the input
// without the newline it adds itself.
const QString Password = "plumbrock";
// The four database base names: restore copies NAME.FBK from Fbk and compares NAME.FDB under
// Bases, and backup expects one NAME.FBK per name.
const char *const Names[] = {"BASE", "BLOB", "BIN", "DOC"};

// table_data walks these values from Backup to SysdbaPassword and PathNames is indexed by them, so
// a new path needs its name at the same position.
enum Path { Backup, Restore, Auto, Logs, Qvt, Zq, SysdbaPassword };
const char *const PathNames[] = {"backup target", "restore folder", "auto backup folder", "log export folder",
                                 "database archive", "Melvaris archive", "SYSDBA password"};

// FaultNames is indexed by these values; the empty NoFault name never reaches a row tag, since
// only values from faultsOf are named there.
enum Fault { NoFault, GbakFails, FullDisk, Damaged, FirebirdStartFails, TarFails, LogsGone, ScriptFails, ArchiveGone,
             MelvarisStartFails };
const char *const FaultNames[] = {"",
                                  "gbak fails",
                                  "full disk",
                                  "damaged backup",
                                  "service firebird start fails",
                                  "tar fails",
                                  "log folder missing",
                                  "update script fails",
                                  "archive gone",
                                  "Melvaris start fails"};

// name goes into the row tag; text is what the row uses as a folder name or as the password.
struct Value {
    const char *name;
    QString text;
};

// QString counts UTF-16 units, the file system counts bytes: the result is 129 characters long but
// 255 bytes once encoded.
QString longName()
{
    QString s;
    for (int i = 0; i < 126; ++i)
        s += QString::fromUtf8("Я");
    return s + "abc"; // 126 * 2 + 3 = 255 bytes, the most a file name holds
}

// The combined value, as a password (no line end: a line edit holds none).
const QString AllOfIt = "all of it's \"$(touch /tmp/pwned)\" `touch /tmp/pwned` \\ ;touch /tmp/pwned;& Ёж";

// Every entry becomes one row per path; table_data drops the two that hold a line end for the
// password path.
QList<Value> values()
{
    return {
        {"plain", "plain"},
        {"blanks", " two  blanks "},
        {"single quote", "it's'; touch /tmp/pwned; '"},
        {"double quote", "say \"hi\"; touch /tmp/pwned; \""},
        {"dollar", "$(touch /tmp/pwned)${HOME}$"},
        {"backquote", "`touch /tmp/pwned`"},
        {"backslash", "back\\slash\\ \\$(touch /tmp/pwned)\\\\"},
        {"semicolon", "a;touch /tmp/pwned;b"},
        {"ampersand", "a&touch /tmp/pwned&&b"},
        {"newline", "line\ntouch /tmp/pwned\n"},
        {"Cyrillic", QString::fromUtf8("Резервные копии Ёж №5 «Б»")},
        {"255 bytes", longName()},
        {"all of it", AllOfIt + "\n"},
    };
}

// The faults each operation can meet; they run with the two hardest values.
QList<Fault> faultsOf(Path p)
{
    // Each fault listed here yields two rows in table_data, one with "all of it" and one with the
    // 255-byte name.
    switch (p) {
    case Backup: return {GbakFails, FullDisk, FirebirdStartFails};
    case Restore: return {GbakFails, Damaged, FullDisk, FirebirdStartFails};
    case Auto: return {GbakFails, TarFails, FullDisk};
    case Logs: return {LogsGone, FullDisk};
    case Qvt: return {ScriptFails, ArchiveGone, MelvarisStartFails};
    case Zq: return {ScriptFails, TarFails, ArchiveGone, MelvarisStartFails};
    case SysdbaPassword: return {GbakFails};
    }
    return {};
}

// The real runner, with every command the manager starts kept whole for the injection checks.
class Recorder : public RecordingRunner {
public:
    // Cleared by init and scanned by noInjection, so it holds only the commands of the current
    // row.
    QList<Command> every;

protected:
    void seen(const Call &c) override { every << c.cmd; }
};

// Setup commands go through their own SystemRunner, not the Recorder, so they never appear in
// runner.every.
int run(const QString &program, const QStringList &args)
{
    SystemRunner r;
    return r.capture({program, args}, true).status;
}

// Output of a setup command decoded as UTF-8; only the output is kept, not the status.
QString out(const QString &program, const QStringList &args)
{
    SystemRunner r;
    return QString::fromUtf8(r.capture({program, args}, false).output);
}

using fixture::AdminPassword;
using fixture::argvOf;
using fixture::entries;

QList<QByteArray> gbakInputs()
{
    return fixture::gbakInputs(Spy);
}

// The first stdin line is read and dropped, the second taken silently; printf %s writes it with no
// line end, so update can compare the file byte for byte with the password it expects.
QByteArray installer(int status)
{
    return "#!/bin/bash\n"
           "read set\n"
           "read -s password\n"
           "mkdir -p /root/rec\n"
           "printf %s \"$password\" > /root/rec/password\n"
           "exit " +
        QByteArray::number(status) + "\n";
}

} // namespace

// One logged-in window serves every row, so init and cleanup must undo whatever a row leaves
// behind: mounts, forced call failures, marker files, renamed folders.
class TestReliability : public QObject {
    Q_OBJECT

    Recorder runner;
    // Answers are queued with then() in the order the window asks; verdict requires missing to be
    // zero.
    ScriptedDialogs d;
    std::unique_ptr<ExampleApp> w;
    QStringList mounts;   // undone after each row, last first
    QStringList laid;     // the entries of Rel that the row itself gives
    int from = 0;         // the calls log before the row
    // Counted per row in cleanup and printed by cleanupTestCase; known grows only when verdict is
    // given a bug text.
    int cases = 0, failures = 0, known = 0;

    // Run before each window action so that shown and last() cover only that action's boxes.
    void step()
    {
        d.shown.clear();
        d.answers.clear();
        d.missing = 0;
    }

    // A folder of the row, below Rel.
    QString folder(const QString &name)
    {
        laid << name.section('/', 0, 0); // a value with a slash is a path of several folders
        const QString f = Rel + name;
        // QVERIFY2 expands to a bare return, which cannot compile in a function returning QString;
        // inside the void lambda it only ends the lambda and marks the row failed.
        [&] { QVERIFY2(QDir().mkpath(f), qPrintable(f)); }();
        return f;
    }

    // The disk under `where` is full: a small tmpfs, filled up.
    void fill(const QString &where, const QString &size = "64k")
    {
        // Mounting a tmpfs over the folder hides its old contents; dd runs until the disk is full,
        // so its failing status is ignored.
        QCOMPARE(run("mount", {"-t", "tmpfs", "-o", "size=" + size, "none", where}), 0);
        mounts << where;
        run("dd", {"if=/dev/zero", "of=" + where + "/filler", "bs=4k"});
    }

    // The final box: the success text only when nothing was made to fail.
    void verdict(bool faulty, const QString &success, const char *bug = nullptr)
    {
        // Without a fault the last box must be the information box with the exact success text;
        // with one, no box at all may carry that text and the last must be a warning.
        QVERIFY2(!d.shown.isEmpty(), "no box at all");
        QCOMPARE(d.missing, 0);
        if (!faulty) {
            QCOMPARE(d.last().kind + ": " + d.last().text, "information: " + success);
            return;
        }
        bool successShown = false;
        for (const ScriptedDialogs::Shown &s : d.shown)
            successShown = successShown || s.text == success;
        // With a bug text both checks become expected failures, and Continue lets the row go on
        // past them.
        if (bug) {
            ++known;
            QEXPECT_FAIL("", bug, Continue);
        }
        QVERIFY2(!successShown, qPrintable("success reported: " + d.transcript().join(" | ")));
        if (bug)
            QEXPECT_FAIL("", bug, Continue);
        QCOMPARE(d.last().kind, QString("warning"));
    }

    // Nothing ran or was created but what the value names, as one argument.
    void noInjection(const QString &value, bool secret)
    {
        // The entries of Rel must be exactly the sorted first components recorded by folder(), so
        // a value that made an extra folder or file shows up here.
        QVERIFY2(!QFileInfo::exists(Canary), "a payload of the value ran");
        QStringList expected = laid;
        expected.sort();
        QCOMPARE(entries(Rel), expected);
        for (const Command &c : runner.every) {
            // A shell line is /bin/sh, or bash or sh whose first argument is -c; a value in one
            // would be parsed by the shell, so it must appear nowhere there, while elsewhere any
            // argument naming the canary must hold the whole value.
            const bool shell = c.program == "/bin/sh" || ((c.program == "bash" || c.program == "sh") && c.args.value(0) == "-c");
            for (const QString &a : c.args) {
                // For the password path the value must not reach any argument at all; "pwned" is
                // the only part the check can recognise, so values without it pass here.
                if (secret) {
                    QVERIFY2(!a.contains("pwned"), qPrintable("password in the arguments: " + c.display()));
                    continue;
                }
                if (shell)
                    QVERIFY2(!a.contains("pwned") && !a.contains(value), qPrintable("value in a shell line: " + a));
                else if (a.contains("pwned"))
                    QVERIFY2(a.contains(value), qPrintable("value split: " + c.display()));
            }
        }
        // Only logged calls since the row began, and only those carrying the canary word or a bash
        // $'...' quoted form, are split into arguments and checked the same way.
        for (const QString &line : host::calls(from)) {
            if (!line.contains("pwned") && !line.contains("$'"))
                continue;
            for (const QString &a : argvOf(line)) {
                if (secret)
                    QVERIFY2(!a.contains("pwned"), qPrintable("password in a call: " + line));
                else if (a.contains("pwned"))
                    QVERIFY2(a.contains(value), qPrintable("value split in a call: " + line));
            }
        }
    }

    // A click toggles the box, so it is clicked only when unchecked.
    void chooseAll()
    {
        if (!w->CheckAllBase->isChecked())
            QTest::mouseClick(w->CheckAllBase, Qt::LeftButton);
        QVERIFY(w->CheckAllBase->isChecked());
    }

    // ---- the operations ------------------------------------------------------------------

    void backup(const QString &target, Fault fault, const QByteArray &stdinWanted)
    {
        // Faults are arranged before step() so that the boxes of the action alone are judged.
        if (fault == FullDisk)
            fill(target);
        if (fault == GbakFails)
            host::failCall("/opt/firebird/bin/gbak -b");
        if (fault == FirebirdStartFails)
            host::failCall("service firebird start");
        step();
        chooseAll();
        // The queued answer is the folder the window asks for.
        d.then(target);
        w->createbackup();
        verdict(fault != NoFault, "Архивация баз данных выполнена успешно!");
        if (fault != NoFault)
            return;
        // Success must leave one new folder in the target, holding exactly the four backups.
        const QStringList made = entries(target);
        QCOMPARE(made.size(), 1);
        const QString dir = target + "/" + made.first();
        QCOMPARE(entries(dir), QStringList({"BASE.FBK", "BIN.FBK", "BLOB.FBK", "DOC.FBK"}));
        int backups = 0;
        for (const QString &line : host::callsOf({"/opt/firebird/bin/gbak"}, from)) {
            const QStringList argv = argvOf(line);
            // Streamed into the file the manager made in the target: nothing of it anywhere else.
            QVERIFY2(argv.last() == "stdout" && argv.at(argv.size() - 2).startsWith(Bases), qPrintable(line));
            ++backups;
        }
        QCOMPARE(backups, 4);
        // Each recorded gbak standard input must be exactly the expected password line.
        for (const QByteArray &in : gbakInputs())
            QCOMPARE(in, stdinWanted);
    }

    void restore(const QString &source, Fault fault)
    {
        for (const char *n : Names)
            QVERIFY(QFile::copy(Fbk + n + ".FBK", source + "/" + n + ".FBK"));
        QStringList untouched; // the databases whose restore is made to fail
        // Halving BASE.FBK spoils only that backup, so only BASE must stay unchanged.
        if (fault == Damaged) {
            QFile f(source + "/BASE.FBK");
            QVERIFY(f.resize(f.size() / 2));
            untouched << "BASE";
        }
        if (fault == GbakFails) {
            host::failCall("/opt/firebird/bin/gbak -c");
            untouched << "BASE" << "BLOB" << "BIN" << "DOC";
        }
        if (fault == FullDisk) {
            // The database folder on a disk with room for the live files and little more.
            qint64 room = 128 * 1024;
            for (const char *n : Names)
                room += QFileInfo(Bases + n + ".FDB").size();
            // The live files are copied aside first because the mount hides the folder's contents;
            // they are copied back onto the tmpfs afterwards.
            QCOMPARE(run("cp", {"-a", Bases, "/tmp/rel-live"}), 0);
            QCOMPARE(run("mount", {"-t", "tmpfs", "-o", "size=" + QString::number(room), "none", Bases}), 0);
            mounts << Bases;
            QCOMPARE(run("bash", {"-c", "cp -a /tmp/rel-live/. /var/bases/qvt3/ && rm -rf /tmp/rel-live"}), 0);
            run("dd", {"if=/dev/zero", "of=" + Bases + "filler", "bs=4k"});
            untouched << "BASE" << "BLOB" << "BIN" << "DOC";
        }
        if (fault == FirebirdStartFails)
            host::failCall("service firebird start");
        QDir().mkpath(Before);
        for (const char *n : Names) {
            // QFile::copy refuses to overwrite an existing file, so the previous row's snapshot is
            // removed first.
            QFile::remove(Before + n);
            QVERIFY(QFile::copy(Bases + n + ".FDB", Before + n));
        }
        step();
        d.then(source);
        w->restorebackup();
        verdict(fault != NoFault, "Восстановление указанных баз данных\nвыполнено успешно!");
        // Every database whose restore was made to fail must match its snapshot byte for byte.
        for (const QString &n : untouched)
            QVERIFY2(host::read(Bases + n + ".FDB") == host::read(Before + n), qPrintable(n + ".FDB changed by a failed restore"));
        // No work files of the restore may stay in the database folder or its parent.
        for (const QString &e : entries(Bases) + entries("/var/bases"))
            QVERIFY2(!e.startsWith(".keldorn-") && !e.contains(".keldorn-"), qPrintable(e));
        if (fault == NoFault)
            QCOMPARE(gbakInputs().size(), 4);
    }

    // The window only switches the nightly job on and off; the job itself is run here directly
    // with bash, and its outcome is judged from its exit status and the target folder.
    void autoBackup(const QString &target, Fault fault, const QByteArray &password)
    {
        if (fault == FullDisk)
            fill(target);
        // The marker file under Spy switches tar to failing for this row.
        if (fault == TarFails)
            host::write(Spy + "tar-fails", QByteArray());
        if (fault == GbakFails)
            host::failCall("/opt/firebird/bin/gbak -b");
        step();
        d.then(target);
        w->autodirchange();
        // The label shows the chosen folder with a trailing slash.
        QCOMPARE(w->LabelAutoDir->text(), target + "/");
        d.then("yes");
        w->startautobackup();
        // Switching it on succeeds; the faults meet the script, which cron runs at night.
        verdict(false, "Служба авто архивации успешно запущена!");
        const int status = run("bash", {tree::AutoScript});
        QStringList made = entries(target);
        // "filler" is left by fill() and is not the script's.
        made.removeAll("filler");
        const QStringList four = {"BASE.FBK", "BIN.FBK", "BLOB.FBK", "DOC.FBK"};
        // An archive name is a timestamp: four digits, two dotted two-digit fields, a dash, three
        // dotted two-digit fields, then .tar.gz.
        const QRegularExpression stamp("^\\d{4}\\.\\d\\d\\.\\d\\d-\\d\\d\\.\\d\\d\\.\\d\\d\\.tar\\.gz$");
        QStringList archives, work;
        for (const QString &e : made) {
            // A night that got no archive leaves at most its own work folder.
            if (e.startsWith(".keldorn-night.")) {
                work << e;
                continue;
            }
            QVERIFY2(stamp.match(e).hasMatch(), qPrintable("unexpected " + e));
            archives << e;
            // An archive in the folder holds the whole night's copy.
            QStringList listed = out("/bin/tar", {"tzf", target + "/" + e}).split('\n', Qt::SkipEmptyParts);
            for (QString &l : listed)
                l = QFileInfo(l).fileName();
            listed.removeAll("");
            listed.sort();
            QCOMPARE(listed, four);
        }
        // What the night saved stays in its work folder, on the chosen disk, when it got no archive.
        QStringList kept = out("bash", {"-c", "shopt -s nullglob dotglob; for f in \"$1\"/.keldorn-night.*/*/*; do echo \"${f##*/}\"; done", "-", target})
                               .split('\n', Qt::SkipEmptyParts);
        kept.sort();
        // Nothing of the night anywhere else.
        QCOMPARE(out("bash", {"-c", "shopt -s nullglob; echo /var/tmp/keldorn-* /var/tmp/.keldorn-* /tmp/keldorn-backup.*"}).trimmed(), QString());
        // On success: exit status 0, one archive, no work folder left, and four gbak inputs each
        // the password plus a line end.
        if (fault == NoFault) {
            QCOMPARE(status, 0);
            QCOMPARE(archives.size(), 1);
            QCOMPARE(work, QStringList());
            for (const QByteArray &in : gbakInputs())
                QCOMPARE(in, password + '\n');
            QCOMPARE(gbakInputs().size(), 4);
        } else {
            QVERIFY2(status != 0, "the script ended as if all went well");
            QCOMPARE(archives, QStringList());
            QVERIFY2(work.size() <= 1, qPrintable(work.join(' ')));
            // Only when tar fails must the four dumps survive in the work folder; every other
            // fault leaves none.
            QCOMPARE(kept, fault == TarFails ? four : QStringList());
        }
        // The target is single-quoted so a hostile name stays one word, while the glob after it
        // still expands.
        host::sh("rm -rf " + singleQuoted(target) + "/.keldorn-night.*");
        QFile::remove(Spy + "tar-fails");
        host::clearFails();
        step();
        d.then("yes");
        w->stopautobackup();
        verdict(false, "Служба авто архивации успешно остановлена!");
    }

    // When "yes" and the folder are queued, the window must ask for them in that order.
    void exportLogs(const QString &target, Fault fault)
    {
        const QString logs = "/home/melvaris/melvaris-default/logs";
        if (fault == FullDisk)
            fill(target);
        // The log folder is renamed away only around savelogs and put back before verdict, whose
        // checks may return early; cleanup puts it back too if a row stops between.
        if (fault == LogsGone)
            QVERIFY(QDir().rename(logs, "/home/melvaris/melvaris-default/logs.away"));
        step();
        d.then("yes").then(target);
        w->savelogs();
        if (fault == LogsGone)
            QVERIFY(QDir().rename("/home/melvaris/melvaris-default/logs.away", logs));
        verdict(fault != NoFault, "Логи работы выгружены!");
        if (fault == NoFault)
            QCOMPARE(host::read(target + "/logs/melvaris.log"), host::read(logs + "/melvaris.log"));
    }

    void update(Path p, const QString &where, Fault fault, const QString &passwordWanted)
    {
        const bool qvt = p == Qvt;
        // For example Qvt with ScriptFails picks qvt-fails.zip, Zq without a fault picks
        // zq-ok.tar.bz2, and Zq with TarFails is switched just below to the file tar cannot
        // unpack.
        QString kit = Kit + (qvt ? "qvt-" : "zq-") + (fault == ScriptFails ? "fails" : "ok") + (qvt ? ".zip" : ".tar.bz2");
        if (!qvt && fault == TarFails)
            kit = Kit + "zq-damaged.tar.bz2";
        const QString archive = where + (qvt ? "/tavrinel_3.25.06.16.linux.zip" : "/melvaris-install-1.25.06.16.tar.bz2");
        QVERIFY(QFile::copy(kit, archive));
        if (fault == MelvarisStartFails)
            host::failCall("/etc/init.d/rc-melvaris-default start");
        QFile::remove("/root/rec/password");
        step();
        d.then(archive);
        qvt ? w->changeqvtdist() : w->changezqdist();
        QCOMPARE(qvt ? w->LabelWayArchQvt->text() : w->LabelWayArchZQ->text(), archive);
        // Removed after it is chosen and before the update starts, so the label names a file that
        // no longer exists.
        if (fault == ArchiveGone)
            QVERIFY(QFile::remove(archive));
        d.then("yes");
        qvt ? w->startqvtupdate() : w->startzqupdate();
        verdict(fault != NoFault, qvt ? "Обновление баз данных выполнено успешно!" : "Обновление службы Melvaris выполнено успешно!");
        // Only the database update installer writes the password file; init and the removal above
        // make sure an old file cannot pass.
        if (qvt && fault == NoFault)
            QCOMPARE(QString::fromUtf8(host::read("/root/rec/password")), passwordWanted);
        host::clearFails();
        // The service back for the next row, whatever this one left.
        if (!QFileInfo::exists("/home/melvaris/melvaris-default/process.id"))
            run("/etc/init.d/rc-melvaris-default", {"start"});
    }

    // Saves the password through the window, then checks that backup, the nightly job and the
    // database update each hand the saved text on unchanged.
    void password(const QString &value, Fault fault)
    {
        step();
        w->EditBaseWay->setText(Bases);
        // The field takes at most its maxLength characters: what it holds is the password given.
        w->EditSysdbaPassword->setText(value);
        const QString typed = w->EditSysdbaPassword->text();
        // The field keeps at most maxLength characters, so later checks use what it holds, not the
        // value given.
        QCOMPARE(typed, value.left(w->EditSysdbaPassword->maxLength()));
        w->savebaseadata();
        verdict(false, "Данные сохранены!");
        // The stored password must equal the field's text exactly, with no line end added.
        QCOMPARE(host::read(tree::DbPassword), typed.toUtf8());
        backup(folder("pw"), fault, typed.toUtf8() + '\n');
        if (fault != NoFault || QTest::currentTestFailed())
            return;
        // The stdin records of the backup are cleared so autoBackup counts only its own four gbak
        // calls.
        host::sh("rm -f /run/kelhost/spy/stdin.*");
        autoBackup(folder("pw-auto"), NoFault, typed.toUtf8());
        if (QTest::currentTestFailed())
            return;
        update(Qvt, folder("pw-update"), NoFault, typed);
    }

private slots:
    // Runs once: makes reference backups of the provisioned databases, builds the update kits and
    // logs the shared window in.
    void initTestCase()
    {
        QVERIFY2(host::inside(), "runs only inside the sandbox host");
        QVERIFY(QDir().mkpath(Fbk));
        for (const char *n : Names)
            QCOMPARE(run("/usr/bin/gbak", {"-b", "-USER", "SYSDBA", "-PASS", "x", Bases + n + ".FDB", Fbk + n + ".FBK"}), 0);
        // The update kits: a database distribution and a Melvaris installation whose installer
        // succeeds or fails, and an archive that is no archive.
        for (int status : {0, 1}) {
            const QString tag = status ? "fails" : "ok";
            const QString stage = "/tmp/rel-stage/" + tag;
            QVERIFY(QDir().mkpath(stage + "/tavrinel_linux"));
            host::write(stage + "/tavrinel_linux/install_server.sh", installer(status));
            host::write(stage + "/melvaris-install.sh", installer(status));
            QVERIFY(QDir().mkpath(Kit));
            // Paths go to bash as $1 and $2 (zip is $0), so they are never pasted into the command
            // line.
            QCOMPARE(run("bash", {"-c", "cd \"$1\" && zip -qr \"$2\" tavrinel_linux", "zip", stage, Kit + "qvt-" + tag + ".zip"}), 0);
            QCOMPARE(run("tar", {"cjf", Kit + "zq-" + tag + ".tar.bz2", "-C", stage, "melvaris-install.sh"}), 0);
        }
        // A file with the archive's name whose contents tar cannot unpack, used by the Zq TarFails
        // rows.
        host::write(Kit + "zq-damaged.tar.bz2", "BZh91AY&SY not really an archive");
        w = fixture::loggedIn(runner, d);
    }

    // Resets what every row depends on: forced failures, the canary, the Rel folder, the
    // installer's output, the spy files and the stored database address and password.
    void init()
    {
        host::clearFails();
        QFile::remove(Canary);
        run("rm", {"-rf", Rel, "/root/rec"});
        QVERIFY(QDir().mkpath(Rel));
        host::sh("rm -f /run/kelhost/spy/stdin.* /run/kelhost/spy/tar-fails");
        QVERIFY(files::replace(tree::DbAddress, Bases));
        QVERIFY(files::replace(tree::DbPassword, Password));
        laid.clear();
        runner.every.clear();
        runner.forget();
        // Rows later read host::calls(from), which then covers only this row's calls.
        from = host::calls().size();
        step();
    }

    // Rows per path are 13 values plus two per fault, except that the password path drops the two
    // values with a line end: 19 + 21 + 19 + 17 + 19 + 21 + 13 = 129 rows.
    void table_data()
    {
        QTest::addColumn<int>("path");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("value");
        const QList<Value> all = values();
        for (int p = Backup; p <= SysdbaPassword; ++p) {
            for (const Value &v : all) {
                if (p == SysdbaPassword && v.text.contains('\n'))
                    continue;
                QTest::addRow("%s: %s", PathNames[p], v.name) << p << int(NoFault) << v.text;
            }
            for (Fault f : faultsOf(Path(p))) {
                QTest::addRow("%s: all of it, %s", PathNames[p], FaultNames[f])
                    << p << int(f) << (p == SysdbaPassword ? AllOfIt : AllOfIt + "\n");
                QTest::addRow("%s: 255 bytes, %s", PathNames[p], FaultNames[f]) << p << int(f) << longName();
            }
        }
    }

    void table()
    {
        QFETCH(int, path);
        QFETCH(int, fault);
        QFETCH(QString, value);
        const Fault f = Fault(fault);
        // Every operation but the password one gets its folder from folder(value); the password
        // path makes its own folders inside password().
        switch (Path(path)) {
        case Backup: backup(folder(value), f, Password.toUtf8() + '\n'); break;
        case Restore: restore(folder(value), f); break;
        case Auto: autoBackup(folder(value), f, Password.toUtf8()); break;
        case Logs: exportLogs(folder(value), f); break;
        case Qvt:
        case Zq: update(Path(path), folder(value), f, Password); break;
        case SysdbaPassword: password(value, f); break;
        }
        // Runs after every row, whatever the operation did, with the password path treated as
        // secret.
        noInjection(value, path == SysdbaPassword);
    }

    // Start-up without the window's picture: the window still opens, and nothing is said.
    void missingPicture()
    {
        // Starts a second window with its own dialogs while the icon file is away.
        QVERIFY(QFile::rename(tree::Icon, "/root/keldorn/img/icon.away"));
        ScriptedDialogs d2;
        d2.then(AdminPassword);
        bool opened = false;
        try {
            ExampleApp w2(runner, &d2);
            opened = w2.centralwidget->isEnabled();
        } catch (const ProgramEnd &e) {
            // QFAIL returns at once, so the icon is put back before it.
            QFile::rename("/root/keldorn/img/icon.away", tree::Icon);
            QFAIL(qPrintable(QString("start-up ended with %1").arg(e.status)));
        }
        QFile::rename("/root/keldorn/img/icon.away", tree::Icon);
        QVERIFY(opened);
        for (const ScriptedDialogs::Shown &s : d2.shown)
            QVERIFY2(s.kind != "warning", qPrintable(s.text));
        QVERIFY2(!QFileInfo::exists(Canary), "a payload ran");
    }

    // Mounts are undone last first, as a later mount may sit on top of an earlier one.
    void cleanup()
    {
        while (!mounts.isEmpty())
            run("umount", {mounts.takeLast()});
        host::clearFails();
        QFile::remove(Spy + "tar-fails");
        if (QFileInfo::exists("/home/melvaris/melvaris-default/logs.away"))
            QDir().rename("/home/melvaris/melvaris-default/logs.away", "/home/melvaris/melvaris-default/logs");
        ++cases;
        if (QTest::currentTestFailed())
            ++failures;
    }

    void cleanupTestCase()
    {
        // The window is destroyed before the summary is printed.
        w.reset();
        std::printf("reliability: %d cases, %d failures\n", cases, failures);
        if (known)
            std::printf("reliability: %d rows hold a known fault (XFAIL, not counted as failures)\n", known);
        std::fflush(stdout);
    }
};

QTEST_MAIN(TestReliability)
#include "test_reliability.moc"
