// The update job on this machine: a fake runner answers every command, every file the job
// works on lies below a temporary folder (the job's Paths), and what a command would have
// made (unzip's folders, tar's installer) is laid as it runs. The real archives, installers
// and services run in the sandbox host (tests/app/updates).
#include "boxes.h"
#include "printed.h"
#include "recordingrunner.h"
#include "settingstree.h"
#include "updatejob.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <utility>
#include <vector>

using namespace updatejob;

// Failure and Outcome travel through QTest data columns and QFETCH in boxTexts and
// servicesNotBack, which needs them declared as metatypes.
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(Outcome)

// A box as a failing comparison shows it.
char *toString(const Box &box)
{
    // QCOMPARE on two Boxes prints both through this overload when they differ; any kind other
    // than Warning is printed as information.
    return QTest::toString(QString("%1 [%2] %3")
                               .arg(box.kind == Box::Kind::Warning ? "warning" : "information", box.title, box.text));
}

namespace {

// The chosen archives, below the temporary folder, and what they hold (the fake unzip and
// tar never read it: only the job's own copy of it is looked at).
const QString DbArchive = "/downloads/tavrinel_3.25.06.16.linux.zip";
const QString ZqArchive = "/downloads/melvaris-install-1.25.06.16.tar.bz2";
// Each archive gets its own distinct bytes, so archiveCopied can tell the job's copy holds what
// init laid and not the text swapped in after the start.
const QByteArray DbArchiveBytes = "PK\x03\x04 the distribution\n";
const QByteArray ZqArchiveBytes = "BZh91AY&SY the installation\n";
// Laid into both updates' version and time files by init; a failed update must leave exactly
// these, and switchOrder compares the probe against PreviousVersion to find the first command that
// sees a new version.
const QString PreviousVersion = "3.20.01.01";
const QString PreviousTime = "01.01.2024 10:00";
// Box headings: the failed ones end in a newline because the reason follows on its own line, and
// Unchanged and SeeLog start with one, so all join as separate lines.
const QString DbFailed = "Обновление баз данных не выполнено!\n";
const QString DbDone = "Обновление баз данных выполнено успешно!";
const QString ZqFailed = "Обновление службы Melvaris не выполнено!\n";
const QString ZqDone = "Обновление службы Melvaris выполнено успешно!";
const QString Unchanged = "\nВерсия и время последнего обновления не изменены.";
// Appended, in the rows here, only after an update script fails; it keeps the real logs path
// rather than one below the temporary folder.
const QString SeeLog = "\nПодробности в журнале операций /root/keldorn/settings/logs";
// The installers as the archives hold them: the questions the patches answer or drop.
const QByteArray DbInstaller = "read set\nread -s password\n";
// installersPatched expects the read instname line to be emptied, leaving its newline, and exit 0
// kept.
const QByteArray ZqInstaller = "read instname\nexit 0\n";

// Returns a marker text instead of an empty array when the file cannot be opened, so a missing
// file never compares equal to an expected empty content.
QByteArray read(const QString &path)
{
    QFile f(path);
    // The file closes when f leaves scope, after readAll has taken its whole content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Creates the parent folders first and truncates, so laying again over a file from init replaces
// its content; a failed QVERIFY returns from this helper only and is recorded, while the caller
// goes on.
void lay(const QString &path, const QByteArray &bytes)
{
    // mkpath also succeeds when the folder already exists, so lay can be called for many files in
    // one folder.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(bytes);
}

// Makes name a symbolic link to target, creating name's folder; used to put links where the job
// expects plain files or folders.
void link(const QString &target, const QString &name)
{
    QVERIFY(QDir().mkpath(QFileInfo(name).path()));
    QVERIFY2(QFile::link(target, name), qPrintable(name));
}

// Matches by prefix, so a table can name a command without its variable tail such as redirections;
// an empty prefix would match any command at all.
bool hasRun(const QStringList &commands, const QString &prefix)
{
    for (const QString &c : commands) {
        if (c.startsWith(prefix))
            return true;
    }
    return false;
}

// Checks the shape of a recorded update time only: two digits, dot, two digits, dot, four digits,
// a space, then hh:mm; whether the digits make a real date is not checked.
bool isUpdateTime(const QString &t)
{
    return QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$").match(t).hasMatch();
}

} // namespace

// Each test function and data row starts from init's fresh temporary folder, fake runner and usual
// effects; laySetup then changes one piece of that host by a row's name before run.
class TestUpdateJob : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // Replaced in init before every row, so outcomes set and commands recorded by one row never
    // reach the next.
    RecordingRunner runner = RecordingRunner::fake();
    // What a command leaves behind, laid just before the fake answers it: by line prefix.
    using Effect = std::function<void(const QString &line)>;
    // Ordered pairs of line prefix and effect; init's beforeRun calls, in this order, every effect
    // whose prefix starts the command line.
    std::vector<std::pair<QString, Effect>> effects;

    // Removes any effect with exactly this prefix first, so a setup row replaces a usual effect
    // instead of both running; the new one goes to the end of the order.
    void setEffect(const QString &prefix, const Effect &effect)
    {
        dropEffect(prefix);
        effects.emplace_back(prefix, effect);
    }
    void dropEffect(const QString &prefix)
    {
        // Erase-remove by exact prefix equality: an effect whose prefix merely shares a start with
        // this one is kept.
        effects.erase(std::remove_if(effects.begin(), effects.end(), [&](const auto &e) { return e.first == prefix; }),
                      effects.end());
    }

    // The fixed path below the temporary folder; "@" in a table's text stands for that folder.
    QString at(const QString &fixed) const { return dir->path() + fixed; }
    // Replaces every @, so rows write expected paths and commands as "@/home/ZQ/" and get them
    // below this run's temporary folder.
    QString rooted(QString text) const { return text.replace("@", dir->path()); }

    QString archiveOf(Which which) const { return at(which == Which::Database ? DbArchive : ZqArchive); }
    // tree:: paths are joined to the temporary folder, the same root that run hands the job
    // through Paths, so the test reads the files the job writes.
    QString versionFile(Which which) const
    {
        return at(which == Which::Database ? tree::JournalQvtVersion : tree::JournalZqVersion);
    }
    QString timeFile(Which which) const { return at(which == Which::Database ? tree::UpdateQvt : tree::UpdateZq); }

    // Both updates get the same fake runner, whose commands, probed values and outcomes the test
    // inspects afterwards, and the chosen archive's full path below the temporary folder.
    Report run(Which which)
    {
        // Paths is built from the temporary folder alone, so every fixed path the job uses lies
        // below it.
        const Paths paths {dir->path()};
        if (which == Which::Database)
            return updatejob::run(runner, DatabaseUpdate(paths), at(DbArchive));
        return updatejob::run(runner, MelvarisUpdate(paths), at(ZqArchive));
    }

    // unzip unpacks `names`, each an edition folder with its installer, into the folder it
    // is given.
    void unzipMakes(const QStringList &names)
    {
        // Replaces the usual unzip effect: each listed name becomes a folder holding the database
        // installer inside the folder given after -d.
        setEffect("unzip ", [names](const QString &line) {
            // Takes what follows the last " -d ": for "unzip -o X/archive.zip -d X/unpacked" it
            // gives "X/unpacked".
            const QString folder = line.section(" -d ", -1);
            for (const QString &name : names)
                lay(folder + "/" + name + "/install_server.sh", DbInstaller);
        });
    }
    // The unpack folder of the last run: unzip unpacks into its folder "unpacked".
    QString unpackFolder() const
    {
        // Uses the first unzip line: its -d folder with the last component dropped, so
        // ".../.keldorn-unzip.Ab12Cd/unpacked" gives ".../.keldorn-unzip.Ab12Cd".
        for (const QString &c : runner.commands) {
            if (c.startsWith("unzip "))
                return c.section(" -d ", -1).section('/', 0, -2);
        }
        // Empty when unzip never ran, as after an unread password; switchOrder then skips the
        // <unpack> check and outcomes' expand replaces <unpack> with nothing.
        return QString();
    }

    // The two updates' usual hosts: unzip yields the first edition folder, mkdir makes the
    // scratch folder and tar leaves the installer in it.
    void usualEffects()
    {
        // The database rows with an empty setup expect this folder's script to run and
        // @/home/tavrinel_linux/ to be removed.
        unzipMakes({"tavrinel_linux"});
        // mkdir itself is faked, so its effect creates @/home/ZQ; the rows that make mkdir fail
        // drop this effect so the folder never appears.
        setEffect("mkdir -m 0700 ", [this](const QString &) { QVERIFY(QDir().mkpath(at("/home/ZQ"))); });
        // tar's effect lays the service installer in the scratch folder, as if unpacked; the row
        // without an installer drops it.
        setEffect("/bin/sh -c tar ", [this](const QString &) { lay(at("/home/ZQ/melvaris-install.sh"), ZqInstaller); });
    }

    // What the fixture is asked to lay, by the name a table row gives.
    void laySetup(const QString &setup)
    {
        // Each name changes exactly one thing in init's host or in the fake's answers; an unknown
        // non-empty name fails in the last branch, so a mistyped row cannot pass as the plain
        // case.
        if (setup == "password file missing") {
            QVERIFY(QFile::remove(at(tree::DbPassword)));
        } else if (setup == "no home") {
            // Removes @/home and all in it, so the job has nowhere to make its unpack folder;
            // outcomes expects the could-not-create text naming @/home/.
            QVERIFY(QDir(at("/home")).removeRecursively());
        } else if (setup == "unzip fails") {
            // Exit code 9 must come back as is in the box; exit 1 in the next branch must still
            // count as a successful unpack.
            runner.outcome("unzip ", RecordingRunner::exited(9));
        } else if (setup == "unzip warns") {
            runner.outcome("unzip ", RecordingRunner::exited(1));
        } else if (setup == "unzip missing") {
            // The fake reports unzip as never started; the box then reads "программа не запущена"
            // instead of an exit code.
            runner.outcome("unzip ", RecordingRunner::notStarted());
        } else if (setup == "no edition folder") {
            // The archive yields only a folder whose name is not among the three the box lists, so
            // no script runs.
            unzipMakes({"tavrinel_3_linux"});
        } else if (setup == "leftover edition folders") {
            // A leftover @/home/tavrinel_linux with an installer beside a fresh
            // tavrinel_brek_linux: the row expects the leftover's script to run and the brek
            // folder to stay untouched.
            unzipMakes({"tavrinel_brek_linux"});
            lay(at("/home/tavrinel_linux/install_server.sh"), DbInstaller);
            lay(at("/home/tavrinel_linux/stale.txt"), "stale\n");
        } else if (setup == "edition not movable") {
            // The leftover of the same name cannot be put aside: its place holds a folder.
            unzipMakes({"tavrinel_linux", ".replaced.tavrinel_linux"});
            // Gives @/home a leftover folder of the edition's name that the job must put aside
            // before the new one can take its place.
            lay(at("/home/tavrinel_linux/stale.txt"), "stale\n");
        } else if (setup == "edition folder a link") {
            // unzip makes nothing; @/home/tavrinel_linux is a link to a decoy folder with an
            // installer, which the job must neither run nor remove through the link.
            dropEffect("unzip ");
            lay(at("/decoy/install_server.sh"), DbInstaller);
            link(at("/decoy"), at("/home/tavrinel_linux"));
        } else if (setup == "database installer a link") {
            // The edition folder is real but its installer is a link to @/decoy.sh;
            // installersPatched checks the decoy keeps its bytes.
            dropEffect("unzip ");
            lay(at("/decoy.sh"), DbInstaller);
            link(at("/decoy.sh"), at("/home/tavrinel_linux/install_server.sh"));
        } else if (setup == "database script fails") {
            // The database script exits 3; the box must carry that code and SeeLog.
            runner.outcome("bash /root/keldorn/update/qvt3_selv_update.sh", RecordingRunner::exited(3));
        } else if (setup == "mkdir fails") {
            // With its effect dropped the scratch folder never exists and mkdir exits 1, which the
            // box must show as the exit code.
            dropEffect("mkdir -m 0700 ");
            runner.outcome("mkdir ", RecordingRunner::exited(1));
        } else if (setup == "scratch a link") {
            // mkdir fails while @/home/ZQ is already a link to a decoy folder holding a file; the
            // job must treat it as another account's and copy nothing into it.
            dropEffect("mkdir -m 0700 ");
            runner.outcome("mkdir ", RecordingRunner::exited(1));
            lay(at("/decoy/keep"), "keep\n");
            link(at("/decoy"), at("/home/ZQ"));
        } else if (setup == "copy's name a folder") {
            // A folder sits at the exact name the archive copy takes, so the copy must fail with
            // "файл уже существует" instead of writing into it.
            setEffect("mkdir -m 0700 ", [this](const QString &) {
                QVERIFY(QDir().mkpath(at("/home/ZQ/melvaris-install-1.25.06.16.tar.bz2/keep")));
            });
        } else if (setup == "leftover copy") {
            // A plain file from an earlier run at the copy's name; archiveCopied expects it to
            // hold the chosen archive's bytes after the run.
            setEffect("mkdir -m 0700 ", [this](const QString &) {
                lay(at("/home/ZQ/melvaris-install-1.25.06.16.tar.bz2"), "an older download\n");
            });
        } else if (setup == "tar fails") {
            // tar exits 2; the box must carry that code.
            runner.outcome("/bin/sh -c tar ", RecordingRunner::exited(2));
        } else if (setup == "no Melvaris installer") {
            // tar lays no installer; the update still succeeds and its script runs.
            dropEffect("/bin/sh -c tar ");
        } else if (setup == "Melvaris installer a link") {
            // tar leaves the installer as a link to a decoy; the patch must refuse it and leave
            // the decoy unwritten.
            lay(at("/decoy.sh"), ZqInstaller);
            setEffect("/bin/sh -c tar ",
                      [this](const QString &) { link(at("/decoy.sh"), at("/home/ZQ/melvaris-install.sh")); });
        } else if (setup == "Melvaris script fails") {
            // The service script exits 4; the box must carry that code and SeeLog.
            runner.outcome("bash /root/keldorn/update/zq_update.sh", RecordingRunner::exited(4));
        } else {
            QVERIFY2(setup.isEmpty(), qPrintable(setup));
        }
    }

private slots:
    // Runs before every row: fresh folder, fresh fake and cleared effects, so nothing one row laid
    // or set reaches the next.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        // The hook is set only after the runner is replaced, since replacing it overwrites the
        // whole object and any hook set earlier with it.
        runner = RecordingRunner::fake();
        effects.clear();
        // Runs every matching effect before the fake answers, so what the command would have made
        // exists when the job looks after it.
        runner.beforeRun = [this](const QString &line) {
            for (const auto &[prefix, effect] : effects) {
                if (line.startsWith(prefix))
                    effect(line);
            }
        };
        // @/home starts empty, so archiveRefused can check that the job left nothing at all in it.
        QVERIFY(QDir().mkpath(at("/home")));
        lay(at(DbArchive), DbArchiveBytes);
        lay(at(ZqArchive), ZqArchiveBytes);
        // The stored database password that installersPatched expects quoted into the installer;
        // "password file missing" removes this file.
        lay(at(tree::DbPassword), "plumbrock");
        // Both updates' files hold the previous version and time, so a test can tell whether the
        // job overwrote them.
        for (Which which : {Which::Database, Which::Melvaris}) {
            lay(versionFile(which), PreviousVersion.toUtf8());
            lay(timeFile(which), PreviousTime.toUtf8());
        }
        // The usual effects go in last, after clear, so laySetup can replace or drop them per row.
        usualEffects();
    }

    // Each update takes the host down and brings it back in its own order, with its steps
    // between; the version and time reach their files at the update's own moment: after
    // every service is back for the databases, before Melvaris starts for Melvaris.
    void switchOrder_data()
    {
        // which holds Which as an int, cast back with Which(which) in switchOrder.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("recordedBefore"); // the first command that sees the new version
        QTest::addColumn<QString>("log");

        // The logs path below the temporary folder; each script line must end with its output
        // appended there and its input redirected, exactly as recorded.
        const QString log = "@/root/keldorn/settings/logs";
        // The unpack folder is removed right after unzip and the edition folder right after the
        // script; Firebird is stopped and started only around the script, and nmcli networking on
        // is the first command that sees the new version.
        QTest::newRow("database") << int(Which::Database) << ""
                                  << QStringList {"& /usr/bin/kelbusy",
                                                  "chmod ugo-x /usr/bin/zq_restart",
                                                  "/etc/init.d/rc-melvaris-default stop",
                                                  "fuser -k /home/melvaris/melvaris/melvaris",
                                                  "nmcli networking off",
                                                  "unzip -o <unpack>/archive.zip -d <unpack>/unpacked",
                                                  "rm -r <unpack>",
                                                  "bash /root/keldorn/update/qvt3_selv_update.sh >> " + log +
                                                      " < input",
                                                  "rm -r @/home/tavrinel_linux/",
                                                  "service firebird stop",
                                                  "service firebird start",
                                                  "/etc/init.d/rc-melvaris-default start",
                                                  "chmod ugo+x /usr/bin/zq_restart",
                                                  "nmcli networking on",
                                                  "pkill kelbusy"}
                                  << "nmcli networking on"
                                  << "Подготовка операций обновления Тавринела...\n"
                                     "Завершение операций обновления Тавринела...\n";
        // Without the password nothing is unpacked and Firebird is left alone.
        QTest::newRow("database, password unread")
            << int(Which::Database) << "password file missing"
            << QStringList {"& /usr/bin/kelbusy",
                            "chmod ugo-x /usr/bin/zq_restart",
                            "/etc/init.d/rc-melvaris-default stop",
                            "fuser -k /home/melvaris/melvaris/melvaris",
                            "nmcli networking off",
                            "/etc/init.d/rc-melvaris-default start",
                            "chmod ugo+x /usr/bin/zq_restart",
                            "nmcli networking on",
                            "pkill kelbusy"}
            << "" << "";
        // Here the network goes off before the service stops, the scratch folder is made with mode
        // 0700, and tar runs through sh so *.bz2 is expanded; the service start is the first
        // command that sees the new version.
        QTest::newRow("Melvaris") << int(Which::Melvaris) << ""
                                  << QStringList {"& /usr/bin/kelbusy",
                                                  "chmod ugo-x /usr/bin/zq_restart",
                                                  "nmcli networking off",
                                                  "/etc/init.d/rc-melvaris-default stop",
                                                  "fuser -k /home/melvaris/melvaris/melvaris",
                                                  "mkdir -m 0700 @/home/ZQ/",
                                                  "/bin/sh -c tar --no-same-owner --no-same-permissions "
                                                  "--no-overwrite-dir -xvf @/home/ZQ/*.bz2 -C @/home/ZQ/",
                                                  "bash /root/keldorn/update/zq_update.sh >> " + log + " < input",
                                                  "rm -r @/home/ZQ/",
                                                  "/etc/init.d/rc-melvaris-default start",
                                                  "chmod ugo+x /usr/bin/zq_restart",
                                                  "nmcli networking on",
                                                  "pkill kelbusy"}
                                  << "/etc/init.d/rc-melvaris-default start"
                                  << "Подготовка операций обновления Melvaris...\n"
                                     "Завершение операций бновления Melvaris...\n";
    }
    // A row's list must match the recorded commands exactly, in order and in count, so an added,
    // dropped or moved command fails it.
    void switchOrder()
    {
        QFETCH(int, which);
        QFETCH(QString, setup);
        QFETCH(QStringList, commands);
        QFETCH(QString, recordedBefore);
        QFETCH(QString, log);
        laySetup(setup);
        const QString file = versionFile(Which(which));
        // probe reads the version file; the test pairs runner.probed.at(i) with commands.at(i), so
        // each command carries the version as the probe saw it for that command.
        runner.probe = [file] { return QString::fromUtf8(read(file)); };
        run(Which(which));

        QStringList seen = runner.commands;
        // The unpack folder's name has a random tail: it must be @/home/.keldorn-unzip. plus six
        // word characters, and is then written <unpack> so the list compares with the table.
        const QString unpack = unpackFolder();
        if (!unpack.isEmpty()) {
            QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(at("/home/.keldorn-unzip.")) + "\\w{6}$")
                         .match(unpack)
                         .hasMatch(),
                     qPrintable(unpack));
            seen.replaceInStrings(unpack, "<unpack>");
        }
        // Joining, replacing @ and splitting back turns each row's @ into the temporary folder
        // inside every command line.
        QCOMPARE(seen, rooted(commands.join('\n')).split('\n'));
        // An absent log file compares as empty, as the unread-password row expects: nothing was
        // written to the log.
        QCOMPARE(QFileInfo::exists(at(tree::Logs)) ? QString::fromUtf8(read(at(tree::Logs))) : QString(), log);
        // first is recordedBefore's index, -1 when it never ran; commands before it must see
        // PreviousVersion and those from it on must not, while with -1 all must: in the database
        // row the first 13 commands see it, the last two do not.
        const int first = runner.commands.indexOf(recordedBefore);
        // Pairing each comparison with its command makes a failing message name the command that
        // saw the wrong version.
        for (int i = 0; i < runner.commands.size(); ++i)
            QCOMPARE(qMakePair(runner.commands.at(i), runner.probed.at(i) == PreviousVersion),
                     qMakePair(runner.commands.at(i), first < 0 || i < first));
    }

    // The chosen file is opened before anything else: what is no regular file at its name
    // ends the update there, with no command run, nothing written and the choice kept.
    void archiveRefused_data()
    {
        // Four kinds of thing at the archive's name, for each update, with the reason the box must
        // give after the name.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("laid"); // what stands at the archive's name
        QTest::addColumn<QString>("said");
        for (const int which : {int(Which::Database), int(Which::Melvaris)}) {
            const char *name = which == int(Which::Database) ? "database, " : "Melvaris, ";
            // A named pipe with no writer; the job must refuse it from what it is, without waiting
            // on it for data.
            QTest::newRow(QByteArray(name).append("a pipe").constData()) << which << "pipe" << "именованный канал";
            // A link is refused even though its target is a regular file holding the right bytes.
            QTest::newRow(QByteArray(name).append("a link to a file").constData())
                << which << "link" << "символическая ссылка";
            QTest::newRow(QByteArray(name).append("a folder").constData()) << which << "folder" << "каталог";
            // "nothing": archiveRefused removes the archive and lays nothing in its place.
            QTest::newRow(QByteArray(name).append("nothing").constData())
                << which << "nothing" << "нет такого файла или каталога";
        }
    }
    void archiveRefused()
    {
        QFETCH(int, which);
        QFETCH(QString, laid);
        QFETCH(QString, said);
        const QString archive = archiveOf(Which(which));
        // init laid the archive, so it is removed first to free the name for each kind; for
        // "nothing" it stays removed.
        QVERIFY(QFile::remove(archive));
        if (laid == "pipe") {
            // mkfifo returns 0 on success; the pipe takes the archive's exact name.
            QCOMPARE(::mkfifo(archive.toUtf8().constData(), 0644), 0);
        } else if (laid == "link") {
            lay(at("/root-only.zip"), which == int(Which::Database) ? DbArchiveBytes : ZqArchiveBytes);
            link(at("/root-only.zip"), archive);
        } else if (laid == "folder") {
            QVERIFY(QDir().mkpath(archive));
        }
        const Report report = run(Which(which));

        // Not even the busy indicator ran, so no service was stopped.
        QVERIFY(runner.commands.isEmpty());
        QCOMPARE(boxes::of(report),
                 Box::warning((which == int(Which::Database) ? DbFailed : ZqFailed) + "Выбранный архив не открыт: " +
                              archive + ": " + said + ". Выберите обычный файл архива; службы не останавливались." +
                              Unchanged));
        // A refused archive ends nothing: no version is recorded and no service is reported as not
        // back.
        QVERIFY(!report.choiceEnds);
        QVERIFY(!report.recorded);
        QVERIFY(!report.notBack.any());
        // No log file: nothing was started that could write one.
        QVERIFY(!QFileInfo::exists(at(tree::Logs)));
        QCOMPARE(QString::fromUtf8(read(versionFile(Which(which)))), PreviousVersion);
        QCOMPARE(QString::fromUtf8(read(timeFile(Which(which)))), PreviousTime);
        // @/home stays empty, hidden entries included, so neither an unpack nor a scratch folder
        // was made.
        QCOMPARE(QDir(at("/home")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // unzip and tar read root's own copy, in the folder they unpack into, never the chosen
    // file: its bytes as they were read through the descriptor. A copy an interrupted update
    // left under the same name gives way.
    void archiveCopied_data()
    {
        // The leftover row shows a copy of the same name left by an earlier run is overwritten
        // rather than kept.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("setup");
        QTest::newRow("database") << int(Which::Database) << "";
        QTest::newRow("Melvaris") << int(Which::Melvaris) << "";
        QTest::newRow("Melvaris, a leftover copy") << int(Which::Melvaris) << "leftover copy";
    }
    void archiveCopied()
    {
        QFETCH(int, which);
        QFETCH(QString, setup);
        laySetup(setup);
        // The chosen file's name is read no more once it is open: what is put there after
        // the start is not what gets unpacked.
        QString unpackedFrom;
        // Wraps init's hook: at the busy indicator, the first command, the chosen file is
        // replaced, and the last unzip or tar line is kept; calling the saved hook keeps the usual
        // effects running.
        runner.beforeRun = [&, before = runner.beforeRun](const QString &line) {
            if (line.startsWith("& /usr/bin/kelbusy")) {
                QVERIFY(QFile::remove(archiveOf(Which(which))));
                lay(archiveOf(Which(which)), "swapped after the start\n");
            }
            if (line.startsWith("unzip ") || line.startsWith("/bin/sh -c tar "))
                unpackedFrom = line;
            before(line);
        };
        const Report report = run(Which(which));
        // Neither the swap nor a leftover copy may make the update fail.
        QVERIFY(!report.failure);

        QString copy;
        if (which == int(Which::Database)) {
            // For the databases the copy is archive.zip in the unpack folder, and it is the very
            // file unzip is given.
            copy = unpackFolder() + "/archive.zip";
            QCOMPARE(unpackedFrom, "unzip -o " + copy + " -d " + unpackFolder() + "/unpacked");
        } else {
            // For the other update the copy keeps the chosen file's name in @/home/ZQ; beside the
            // installer tar left there is no other file.
            copy = at("/home/ZQ/melvaris-install-1.25.06.16.tar.bz2");
            QCOMPARE(QDir(at("/home/ZQ")).entryList(QDir::Files), QStringList({"melvaris-install-1.25.06.16.tar.bz2",
                                                                               "melvaris-install.sh"}));
        }
        // The copy holds the bytes laid at init, not the swapped text nor a leftover's, so it was
        // read from the file opened before the first command.
        QCOMPARE(read(copy), which == int(Which::Database) ? DbArchiveBytes : ZqArchiveBytes);
        // Neither group nor others may read or write root's copy.
        QCOMPARE(QFileInfo(copy).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
                                                  QFile::WriteOther),
                 QFile::Permissions());
    }

    // What each update makes of its host and its commands' outcomes: the box the
    // administrator reads, whether the choice ends and the version is recorded, and which
    // commands ran.
    void outcomes_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("box"); // "@": the temporary folder, "<unpack>": unzip's folder
        QTest::addColumn<bool>("choiceEnds");
        QTest::addColumn<QStringList>("ran");
        QTest::addColumn<QStringList>("notRan");

        // Script lines as prefixes: hasRun matches by start, so the redirections after them do not
        // matter.
        const QString dbScript = "bash /root/keldorn/update/qvt3_selv_update.sh";
        const QString zqScript = "bash /root/keldorn/update/zq_update.sh";
        // Listed in ran where Firebird must be started again even though the database update
        // failed.
        const QString restart = "service firebird start";
        const int Db = int(Which::Database);
        const int Zq = int(Which::Melvaris);

        // The plain database update: its script and Firebird's restart both run.
        QTest::newRow("database made") << Db << "" << DbDone << true << QStringList {dbScript, restart}
                                       << QStringList();
        // The only row whose choice stays: nothing is unpacked, and "service firebird" in notRan
        // shows Firebird is neither stopped nor started.
        QTest::newRow("password unread")
            << Db << "password file missing"
            << DbFailed + "Не удалось прочитать файл настроек @/root/keldorn/settings/db_password: нет такого файла или "
                          "каталога; архив не распаковывался. Проверьте этот файл, затем повторите обновление." +
                Unchanged
            << false << QStringList() << QStringList {"unzip", "service firebird"};
        // Nothing was made, so no rm runs, while Firebird is still started again.
        QTest::newRow("no unpack folder")
            << Db << "no home"
            << DbFailed + "Не удалось создать в @/home/ каталог для распаковки архива; архив не распаковывался. Проверьте каталог @/home/, затем повторите обновление." + Unchanged
            << true << QStringList {restart} << QStringList {"unzip", "rm"};
        // The unpack folder is removed even after unzip fails, and Firebird is started again; the
        // script never runs.
        QTest::newRow("unzip fails")
            << Db << "unzip fails"
            << DbFailed + "Не удалось распаковать архив @" + DbArchive + " (unzip: код завершения 9). Проверьте, что архив цел, затем повторите обновление." + Unchanged << true
            << QStringList {"rm -r <unpack>", restart} << QStringList {dbScript};
        // Exit code 1 from unzip still leads to the script and a success box.
        QTest::newRow("unzip's warnings are no failure")
            << Db << "unzip warns" << DbDone << true << QStringList {dbScript} << QStringList();
        // The program that never started still leaves its unpack folder to remove.
        QTest::newRow("unzip missing")
            << Db << "unzip missing"
            << DbFailed + "Не удалось распаковать архив @" + DbArchive + " (unzip: программа не запущена). Проверьте, что архив цел, затем повторите обновление." + Unchanged << true
            << QStringList {"rm -r <unpack>"} << QStringList {dbScript};
        // The box lists the three folder names the job accepts; the unpack folder is removed and
        // the script never runs.
        QTest::newRow("no edition folder")
            << Db << "no edition folder"
            << DbFailed + "В архиве @" + DbArchive +
                " нет каталога tavrinel_linux, tavrinel_brek_linux или tavrinel_suvan_linux; скрипт обновления "
                "не запускался." +
                Unchanged
            << true << QStringList {"rm -r <unpack>", restart} << QStringList {dbScript};
        // The earliest folder of the table is the one updated, a leftover included.
        QTest::newRow("leftover comes first")
            << Db << "leftover edition folders" << DbDone << true
            << QStringList {dbScript, "rm -r @/home/tavrinel_linux/"}
            << QStringList {"bash /root/keldorn/update/qvt3_brek_update.sh", "rm -r @/home/tavrinel_brek_linux/"};
        // Putting the leftover aside fails on the folder laySetup placed at that name; the box
        // names @/home/ and the unpack folder is still removed.
        QTest::newRow("edition not moved home")
            << Db << "edition not movable"
            << DbFailed + "Не удалось перенести каталог дистрибутива в @/home/; скрипт обновления не запускался. "
                    "Проверьте каталог @/home/, затем повторите обновление." +
                Unchanged
            << true << QStringList {"rm -r <unpack>"} << QStringList {dbScript};
        // Never entered, nor removed through the link.
        QTest::newRow("edition folder a link")
            << Db << "edition folder a link"
            << DbFailed + "@/home/tavrinel_linux/ — ссылка, файл или каталог другой учетной записи; скрипт обновления не "
                    "запускался." +
                Unchanged
            << true << QStringList() << QStringList {dbScript, "rm -r @/home/tavrinel_linux/"};
        // The refused patch stops the script, yet the edition folder is still removed.
        QTest::newRow("database installer a link")
            << Db << "database installer a link"
            << DbFailed + "Не удалось изменить установщик @/home/tavrinel_linux/install_server.sh; скрипт обновления не "
                    "запускался." +
                Unchanged
            << true << QStringList {"rm -r @/home/tavrinel_linux/"} << QStringList {dbScript};
        // SeeLog is added for a script failure; the edition folder is removed and Firebird started
        // even then.
        QTest::newRow("database script fails")
            << Db << "database script fails"
            << DbFailed + "Скрипт обновления /root/keldorn/update/qvt3_selv_update.sh завершился с ошибкой (код "
                    "завершения 3)." +
                SeeLog + Unchanged
            << true << QStringList {"rm -r @/home/tavrinel_linux/", restart} << QStringList();

        // notRan "service" shows this update touches no Firebird command at all.
        QTest::newRow("Melvaris made") << Zq << "" << ZqDone << true << QStringList {zqScript, "rm -r @/home/ZQ/"}
                                       << QStringList {"service"};
        // The service is started again; neither tar nor any rm runs, as there is no scratch folder
        // to remove.
        QTest::newRow("scratch folder not made")
            << Zq << "mkdir fails"
            << ZqFailed + "Не удалось создать каталог @/home/ZQ/ (mkdir: код завершения 1); архив не копировался." +
                Unchanged
            << true << QStringList {"/etc/init.d/rc-melvaris-default start"} << QStringList {"/bin/sh -c tar", "rm"};
        // ran is empty and rm is not run, so the link and its decoy are left as they stand;
        // outcomes also checks that no copy landed in the decoy.
        QTest::newRow("scratch folder a link")
            << Zq << "scratch a link"
            << ZqFailed + "@/home/ZQ/ — ссылка, файл или каталог другой учетной записи; в него ничего не копировалось. "
                    "Проверьте и удалите @/home/ZQ, затем повторите обновление." +
                Unchanged
            << true << QStringList() << QStringList {"/bin/sh -c tar", "rm", zqScript};
        // Nothing is written through what stands at the copy's name, nor into it.
        QTest::newRow("copy's name a folder")
            << Zq << "copy's name a folder"
            << ZqFailed + "Не удалось скопировать архив @" + ZqArchive +
                " в @/home/ZQ/ (@/home/ZQ/melvaris-install-1.25.06.16.tar.bz2: файл уже существует). Проверьте каталог @/home/ZQ/, затем повторите обновление." + Unchanged
            << true << QStringList {"rm -r @/home/ZQ/"} << QStringList {"/bin/sh -c tar", zqScript};
        // The scratch folder is removed after tar fails, and the script never runs.
        QTest::newRow("tar fails")
            << Zq << "tar fails"
            << ZqFailed + "Не удалось распаковать архив в @/home/ZQ/ (tar: код завершения 2). Проверьте, что архив цел и на диске есть место, затем повторите обновление." + Unchanged << true
            << QStringList {"rm -r @/home/ZQ/"} << QStringList {zqScript};
        // A missing installer asks nothing: there is nothing to change, and the script runs.
        QTest::newRow("no Melvaris installer") << Zq << "no Melvaris installer" << ZqDone << true
                                               << QStringList {zqScript} << QStringList();
        // The refused patch stops the script; the scratch folder is still removed.
        QTest::newRow("Melvaris installer a link")
            << Zq << "Melvaris installer a link"
            << ZqFailed + "Не удалось изменить установщик @/home/ZQ/melvaris-install.sh; скрипт обновления не запускался." +
                Unchanged
            << true << QStringList {"rm -r @/home/ZQ/"} << QStringList {zqScript};
        // The scratch folder is removed after the script fails; SeeLog joins the box.
        QTest::newRow("Melvaris script fails")
            << Zq << "Melvaris script fails"
            << ZqFailed + "Скрипт обновления /root/keldorn/update/zq_update.sh завершился с ошибкой (код завершения 4)." +
                SeeLog + Unchanged
            << true << QStringList {"rm -r @/home/ZQ/"} << QStringList();
    }
    void outcomes()
    {
        QFETCH(int, which);
        QFETCH(QString, setup);
        QFETCH(QString, box);
        QFETCH(bool, choiceEnds);
        QFETCH(QStringList, ran);
        QFETCH(QStringList, notRan);
        laySetup(setup);
        const Report report = run(Which(which));
        // Replaces @ and <unpack>; unpackFolder is read after run, from the commands this run
        // recorded.
        const auto expand = [&](const QString &text) { return rooted(text).replace("<unpack>", unpackFolder()); };

        // made follows the report, not the row: success must give an information box with the
        // row's text unchanged, failure a warning with it expanded.
        const bool made = !report.failure;
        QCOMPARE(boxes::of(report), made ? Box::information(box) : Box::warning(expand(box)));
        QCOMPARE(report.choiceEnds, choiceEnds);
        // Every start command succeeds under the fake here, so no service is reported as not back
        // and nothing is probed.
        QVERIFY(!report.notBack.any());
        QVERIFY(!report.found.firebirdRunning && !report.found.melvaris);
        for (const QString &r : ran)
            QVERIFY2(hasRun(runner.commands, expand(r)), qPrintable(r));
        for (const QString &r : notRan)
            QVERIFY2(!hasRun(runner.commands, expand(r)), qPrintable(r));
        // Whatever the row, no archive copy may land in the decoy folder, which only the
        // scratch-a-link row lays.
        QVERIFY(!QFileInfo::exists(at("/decoy/melvaris-install-1.25.06.16.tar.bz2")));

        // The version and time go into their files only when the update was made.
        QCOMPARE(report.recorded.has_value(), made);
        if (made) {
            // The recorded version must be the one the chosen archive's name carries.
            QCOMPARE(report.recorded->version, QString(which == int(Which::Database) ? "3.25.06.16" : "1.25.06.16"));
            QVERIFY2(isUpdateTime(report.recorded->time), qPrintable(report.recorded->time));
            // The files hold exactly what the report says was recorded.
            QCOMPARE(QString::fromUtf8(read(versionFile(Which(which)))), report.recorded->version);
            QCOMPARE(QString::fromUtf8(read(timeFile(Which(which)))), report.recorded->time);
        } else {
            // A failed update leaves both files as init laid them.
            QCOMPARE(QString::fromUtf8(read(versionFile(Which(which)))), PreviousVersion);
            QCOMPARE(QString::fromUtf8(read(timeFile(Which(which)))), PreviousTime);
        }
    }

    // The installers as the job leaves them for the scripts: the stored password and the
    // choice answered, the instance question gone; a link's target is never written.
    void installersPatched_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("installer");
        QTest::addColumn<QByteArray>("patched");
        // The stored password and the answer to set are written into the edition folder's
        // installer.
        QTest::newRow("database") << int(Which::Database) << "" << "/home/tavrinel_linux/install_server.sh"
                                  << QByteArray("set=1\npassword='plumbrock'\n");
        // The installer is a link: its target keeps exactly the bytes laid, so nothing was written
        // through it.
        QTest::newRow("database, through a link") << int(Which::Database) << "database installer a link"
                                                  << "/decoy.sh" << DbInstaller;
        // The instance question's line is emptied, leaving its newline; exit 0 stays.
        QTest::newRow("Melvaris") << int(Which::Melvaris) << "" << "/home/ZQ/melvaris-install.sh"
                                  << QByteArray("\nexit 0\n");
        QTest::newRow("Melvaris, through a link") << int(Which::Melvaris) << "Melvaris installer a link"
                                                  << "/decoy.sh" << ZqInstaller;
    }
    void installersPatched()
    {
        QFETCH(int, which);
        QFETCH(QString, setup);
        QFETCH(QString, installer);
        QFETCH(QByteArray, patched);
        laySetup(setup);
        // The fake removes nothing: what the script would find is still there.
        run(Which(which));
        // read gives "<unreadable>" if the file is gone, so a job that removed the installer would
        // fail here.
        QCOMPARE(read(at(installer)), patched);
    }

    // The services that do not come back are in the report with their start commands, and
    // are probed at once, before the network is back: the widgets show what the system has.
    void servicesNotBack_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("firebirdProbe"); // -1: not probed; else the state systemctl gives
        QTest::addColumn<QString>("box");
        const Outcome one = RecordingRunner::exited(1);
        const Outcome none = RecordingRunner::notStarted();
        // Lines appended after the heading, one per service not back, each with its start command
        // and exit code.
        const QString fbLine = "\nСУБД FireBird не запущена!\nКоманда «service firebird start» завершилась с кодом 1.";
        const QString zqLine = "\nСлужба Melvaris не запущена!\nКоманда «/etc/init.d/rc-melvaris-default start» "
                               "завершилась с кодом 1.";
        // The two Firebird rows differ only in what systemctl reports: the box is the same, and
        // only report.found carries the probe's answer.
        QTest::newRow("Firebird, found stopped")
            << int(Which::Database) << "" << "service firebird start" << one << 0
            << DbDone + fbLine;
        QTest::newRow("Firebird, found running")
            << int(Which::Database) << "" << "service firebird start" << one << 1
            << DbDone + fbLine;
        // After the databases it is the service that fails to start; Firebird is not probed (-1).
        QTest::newRow("Melvaris after the databases")
            << int(Which::Database) << "" << "/etc/init.d/rc-melvaris-default start" << one << -1
            << DbDone + zqLine;
        QTest::newRow("Melvaris after its update")
            << int(Which::Melvaris) << "" << "/etc/init.d/rc-melvaris-default start" << one << -1
            << ZqDone + zqLine;
        // A start command that could not be run reads "не удалось запустить"; the update's own
        // failure and Unchanged come first, then the service line.
        QTest::newRow("Melvaris after an unread password")
            << int(Which::Database) << "password file missing" << "/etc/init.d/rc-melvaris-default start" << none << -1
            << DbFailed + "Не удалось прочитать файл настроек @/root/keldorn/settings/db_password: нет такого файла или "
                          "каталога; архив не распаковывался. Проверьте этот файл, затем повторите обновление." +
                Unchanged +
                "\nСлужба Melvaris не запущена!\nКоманду «/etc/init.d/rc-melvaris-default start» не удалось "
                "запустить.";
        // A failed update still appends the line of the service that did not come back.
        QTest::newRow("after a failed update")
            << int(Which::Melvaris) << "tar fails" << "/etc/init.d/rc-melvaris-default start" << one << -1
            << ZqFailed + "Не удалось распаковать архив в @/home/ZQ/ (tar: код завершения 2). Проверьте, что архив цел и на диске есть место, затем повторите обновление." +
                Unchanged + zqLine;
    }
    void servicesNotBack()
    {
        QFETCH(int, which);
        QFETCH(QString, setup);
        QFETCH(QString, failing);
        QFETCH(Outcome, outcome);
        QFETCH(int, firebirdProbe);
        QFETCH(QString, box);
        laySetup(setup);
        // Only the row's start command answers with the row's outcome; every other command
        // succeeds under the fake.
        runner.outcome(failing, outcome);
        const QString isActive = "systemctl is-active --quiet firebird";
        // Exit 0 from is-active reads as running, so row value 1 gets 0 and every other row 3.
        runner.outcome(isActive, RecordingRunner::exited(firebirdProbe == 1 ? 0 : 3));
        // Melvaris as the system has it: installed and set up, not running, no logs.
        lay(at("/home/melvaris/melvaris/melvaris"), "#!/bin/sh\n");
        lay(at("/home/melvaris/melvaris-default/settings.ini"), "\n");
        const Report report = run(Which(which));

        QCOMPARE(boxes::of(report), Box::warning(rooted(box)));
        // Only Firebird's start line begins with "service", which tells which service each row
        // fails.
        const bool firebird = failing.startsWith("service");
        QCOMPARE(report.notBack.firebird.has_value(), firebird);
        QCOMPARE(report.notBack.melvaris.has_value(), !firebird);
        const CommandFailure &failure = firebird ? *report.notBack.firebird : *report.notBack.melvaris;
        QCOMPARE(failure.line, failing);
        // Outcome is compared field by field: whether it started and its status.
        QCOMPARE(failure.outcome.started, outcome.started);
        QCOMPARE(failure.outcome.status, outcome.status);

        QCOMPARE(report.found.firebirdRunning.has_value(), firebirdProbe >= 0);
        if (firebirdProbe >= 0) {
            QCOMPARE(*report.found.firebirdRunning, firebirdProbe == 1);
            // The Firebird probe sits right before nmcli networking on in the command list.
            QCOMPARE(runner.commands.indexOf(isActive), runner.commands.indexOf("nmcli networking on") - 1);
        } else {
            // When Firebird came back, or was never the failing one, systemctl is never run.
            QVERIFY(!runner.commands.contains(isActive));
        }
        // The service's state is gathered only when it is the one not back.
        QCOMPARE(report.found.melvaris.has_value(), !firebird);
        if (!firebird) {
            const MelvarisFound &m = *report.found.melvaris;
            QCOMPARE(QList<bool>({m.installed, m.running, m.settingsIni, m.logs}),
                     QList<bool>({true, false, true, false}));
        }
        // A service that did not come back takes nothing from what the update recorded.
        QCOMPARE(report.recorded.has_value(), !report.failure);
    }

    // Every report as the administrator reads it: the exact texts, for each failure of each
    // update, each service that did not come back, and the success.
    void boxTexts_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("text"); // after the heading, before the unchanged line
        const Outcome three = RecordingRunner::exited(3);
        const Outcome none = RecordingRunner::notStarted();
        const int Db = int(Which::Database);
        const int Zq = int(Which::Melvaris);
        using unpacked::Settled;

        // Failures are built directly here with plain paths and no job run, so each variant's text
        // is checked alone.
        QTest::newRow("password unread")
            << Db << Failure(PasswordUnread {"/root/keldorn/settings/db_password", "является каталогом"})
            << "Не удалось прочитать файл настроек /root/keldorn/settings/db_password: является каталогом; архив не распаковывался. Проверьте этот файл, затем повторите обновление.";
        QTest::newRow("no unpack folder")
            << Db << Failure(NoPrivateFolder {"/home/"})
            << "Не удалось создать в /home/ каталог для распаковки архива; архив не распаковывался. Проверьте каталог /home/, затем повторите обновление.";
        // ScratchRefused's Settled value chooses the text: Missing shows the mkdir outcome, while
        // the Foreign and Failed rows carry an outcome that does not appear in their text.
        QTest::newRow("scratch not made")
            << Zq << Failure(ScratchRefused {"/home/ZQ/", Settled::Missing, three})
            << "Не удалось создать каталог /home/ZQ/ (mkdir: код завершения 3); архив не копировался.";
        QTest::newRow("scratch, mkdir missing")
            << Zq << Failure(ScratchRefused {"/home/ZQ/", Settled::Missing, none})
            << "Не удалось создать каталог /home/ZQ/ (mkdir: программа не запущена); архив не копировался.";
        QTest::newRow("scratch of another account")
            << Zq << Failure(ScratchRefused {"/home/ZQ/", Settled::Foreign, three})
            << "/home/ZQ/ — ссылка, файл или каталог другой учетной записи; в него ничего не копировалось. "
               "Проверьте и удалите /home/ZQ, затем повторите обновление.";
        QTest::newRow("scratch not closed")
            << Zq << Failure(ScratchRefused {"/home/ZQ/", Settled::Failed, three})
            << "Не удалось закрыть доступ к каталогу /home/ZQ/ для других учетных записей; архив не копировался.";
        // A path with a space is shown as it is, without quotes.
        QTest::newRow("unzip") << Db << Failure(UnzipFailed {"/home/a b/tavrinel_3.25.06.16.linux.zip", three})
                               << "Не удалось распаковать архив /home/a b/tavrinel_3.25.06.16.linux.zip (unzip: код "
                                  "завершения 3). Проверьте, что архив цел, затем повторите обновление.";
        // The second field already holds path and reason, and it follows the prefix word for word.
        QTest::newRow("archive a pipe")
            << Zq << Failure(ArchiveRefused {"/home/a/x.tar.bz2", "/home/a/x.tar.bz2: именованный канал"})
            << "Выбранный архив не открыт: /home/a/x.tar.bz2: именованный канал. Выберите обычный файл архива; "
               "службы не останавливались.";
        // Source archive, scratch folder, and the reason with the copy's own path, each at its
        // place in the text.
        QTest::newRow("copy") << Zq
                              << Failure(CopyFailed {"/home/a/melvaris-install-1.tar.bz2", "/home/ZQ/",
                                                     "/home/ZQ/melvaris-install-1.tar.bz2: на диске нет места"})
                              << "Не удалось скопировать архив /home/a/melvaris-install-1.tar.bz2 в /home/ZQ/ "
                                 "(/home/ZQ/melvaris-install-1.tar.bz2: на диске нет места). Проверьте каталог /home/ZQ/, затем повторите обновление.";
        QTest::newRow("tar") << Zq << Failure(TarFailed {"/home/ZQ/", three})
                             << "Не удалось распаковать архив в /home/ZQ/ (tar: код завершения 3). Проверьте, что архив цел и на диске есть место, затем повторите обновление.";
        // Only the destination appears in the text; the unpack folder given first does not.
        QTest::newRow("not moved home")
            << Db << Failure(NotMovedHome {"/home/.keldorn-unzip.Ab12Cd", "/home/"})
            << "Не удалось перенести каталог дистрибутива в /home/; скрипт обновления не запускался. Проверьте каталог "
               "/home/, затем повторите обновление.";
        QTest::newRow("no edition") << Db << Failure(NoEdition {"/home/tavrinel_3.linux.zip"})
                                    << "В архиве /home/tavrinel_3.linux.zip нет каталога tavrinel_linux, "
                                       "tavrinel_brek_linux или tavrinel_suvan_linux; скрипт обновления не "
                                       "запускался.";
        // NotSettled with Foreign asks nothing more of the administrator, unlike the scratch
        // folder's Foreign text.
        QTest::newRow("edition folder of another account")
            << Db << Failure(NotSettled {"/home/tavrinel_linux/", Settled::Foreign})
            << "/home/tavrinel_linux/ — ссылка, файл или каталог другой учетной записи; скрипт обновления не "
               "запускался.";
        QTest::newRow("edition folder not closed")
            << Db << Failure(NotSettled {"/home/tavrinel_linux/", Settled::Failed})
            << "Не удалось закрыть доступ к каталогу /home/tavrinel_linux/ для других учетных записей; скрипт обновления не "
               "запускался.";
        // Closing the unpacked files failed: the folder is named and the script never ran.
        QTest::newRow("unpacked files not closed")
            << Zq << Failure(UnpackedNotClosed {"/home/ZQ/"})
            << "Не удалось закрыть доступ к распакованным файлам в /home/ZQ/ для других учетных записей; скрипт обновления "
               "не запускался.";
        // NotPatched gives the same shape of text for both updates' installers.
        QTest::newRow("database installer")
            << Db << Failure(NotPatched {"/home/tavrinel_linux/install_server.sh"})
            << "Не удалось изменить установщик /home/tavrinel_linux/install_server.sh; скрипт обновления не "
               "запускался.";
        QTest::newRow("Melvaris installer")
            << Zq << Failure(NotPatched {"/home/ZQ/melvaris-install.sh"})
            << "Не удалось изменить установщик /home/ZQ/melvaris-install.sh; скрипт обновления не запускался.";
        // ScriptFailed names the script's own path and adds SeeLog; a script that never started
        // reads "программа не запущена".
        QTest::newRow("database script")
            << Db << Failure(ScriptFailed {"/root/keldorn/update/qvt3_brek_update.sh", three})
            << "Скрипт обновления /root/keldorn/update/qvt3_brek_update.sh завершился с ошибкой (код завершения "
               "3)." + SeeLog;
        QTest::newRow("Melvaris script missing bash")
            << Zq << Failure(ScriptFailed {"/root/keldorn/update/zq_update.sh", none})
            << "Скрипт обновления /root/keldorn/update/zq_update.sh завершился с ошибкой (программа не запущена)." +
                SeeLog;
    }
    void boxTexts()
    {
        QFETCH(int, which);
        QFETCH(Failure, failure);
        QFETCH(QString, text);
        // A bare Report with only which and failure set, so the box depends on nothing else.
        Report report;
        report.which = Which(which);
        report.failure = failure;
        const QString heading = which == int(Which::Database) ? DbFailed : ZqFailed;
        // Every failure box is the heading, the row's text and Unchanged, and nothing else.
        QCOMPARE(boxes::of(report), Box::warning(heading + text + Unchanged));

        // A service not back is appended after Unchanged, keeping the failure text whole.
        report.notBack.melvaris = CommandFailure {"/etc/init.d/rc-melvaris-default start", RecordingRunner::exited(1)};
        QCOMPARE(boxes::of(report).text,
                 heading + text + Unchanged +
                     "\nСлужба Melvaris не запущена!\nКоманда «/etc/init.d/rc-melvaris-default start» завершилась с "
                     "кодом 1.");
    }

    // With recorded set and no failure the box is information; services not back turn it into a
    // warning that keeps the success heading.
    void successTexts()
    {
        for (Which which : {Which::Database, Which::Melvaris}) {
            Report report;
            report.which = which;
            // Any recorded version and time do; the success box does not show them.
            report.recorded = Recorded {"3.25.06.16", "16.06.2025 10:00"};
            const QString done = which == Which::Database ? DbDone : ZqDone;
            QCOMPARE(boxes::of(report), Box::information(done));
            // Both information and warning boxes share the title checked here.
            QCOMPARE(text(boxes::of(report).title), text(QString("Внимание!")));
            // Firebird's line comes before the service's; the one never started reads "не удалось
            // запустить", the other its exit code 2.
            report.notBack.firebird = CommandFailure {"service firebird start", RecordingRunner::notStarted()};
            report.notBack.melvaris = CommandFailure {"/etc/init.d/rc-melvaris-default start", RecordingRunner::exited(2)};
            QCOMPARE(boxes::of(report),
                     Box::warning(done +
                                  "\nСУБД FireBird не запущена!\nКоманду «service firebird start» не удалось "
                                  "запустить.\nСлужба Melvaris не запущена!\nКоманда «/etc/init.d/rc-melvaris-default "
                                  "start» завершилась с кодом 2."));
        }
    }
};

// QTEST_GUILESS_MAIN creates a core application with no GUI for the test run.
QTEST_GUILESS_MAIN(TestUpdateJob)
#include "test_updatejob.moc"
