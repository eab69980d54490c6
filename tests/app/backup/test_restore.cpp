// The restore with Debian's real gbak on the host's real databases: the names it accepts and
// renames, what it replaces, what it must leave byte for byte as it was when gbak fails or
// leaves the database offline, the ownership, the order of the switches, the records, and the
// SYSDBA password kept out of every process's arguments.
#include "backupcase.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The restore's operations log. Each case reads it after the click and looks for given lines
// rather than its whole text; only the not-found case requires the exact content.
const QString Logs = tree::Logs;
// The restore journal. restores() seeds it with one old dated line, so counting its newlines
// afterwards shows whether this restore added a line.
const QString Journal = tree::JournalRestore;
// The last line of every failure box built by failed(), after the names left unchanged.
const QString SeeLog = QStringLiteral("Подробности в журнале операций /root/keldorn/settings/logs");
// Boxes are compared through text() in the form the transcript records them: the kind, a colon,
// then the message, as in "login: " and "folder: ...".
const QString Success = QStringLiteral("information: Восстановление указанных баз данных\nвыполнено успешно!");
// Expected when the chosen folder holds no accepted backup name. restores() then also requires the
// log to hold nothing but its opening line.
const QString NotFound = QStringLiteral("warning: Архивные копии баз данных .FBK не обнаружены!\nВосстановление отменено!");
// makeFixtures fills this folder once. layFolder builds each source from it by fixture name plus
// .FBK; for example "BASE-a" becomes /tmp/fbk/BASE-a.FBK.
const QString Fixtures = QStringLiteral("/tmp/fbk/");
// keepLiveDatabases copies the live folder here before each test, and databasesAre compares every
// database not restored against it with cmp.
const QString Before = QStringLiteral("/tmp/before/");
// The order is relied on: fromManualBackup indexes saved rows and gbak calls by it (index 2 is
// BIN), and gbak runs are expected in this order.
const QStringList Databases {"BASE", "BLOB", "BIN", "DOC"};
// Each restore that got a folder starts with these two steps and ends with the two below, with
// only the gbak runs between. The frame appears even when nothing is found or the settings cannot
// be read.
const QStringList Switched {"nmcli networking off", "service firebird stop"};
const QStringList SwitchedBack {"nmcli networking on", "service firebird start"};

// Builds the expected failure box. The first line depends on whether nothing at all was restored;
// then come the names left unchanged and SeeLog. For example, failed("BLOB.FDB", false) gives the
// "with errors" box naming BLOB.FDB. databaseFolderALink passes extra lines inside names.
QString failed(const QString &names, bool noneRestored)
{
    return QStringLiteral("warning: ")
        + (noneRestored ? QStringLiteral("Восстановление баз данных не выполнено!\n")
                        : QStringLiteral("Восстановление баз данных выполнено с ошибками!\n"))
        + QStringLiteral("Не восстановлены (оставлены без изменений): ") + names + QLatin1Char('\n') + SeeLog;
}

// Backup files with rows of their own: SRC row 1 of database X from fixture "X-a" reads
// "restored X a". "offline" restores with an index that cannot be activated.
void makeFixtures()
{
    // Runs under set -e, so any failing command fails the whole setup. mark copies a live
    // database, rewrites row 1 so a restore from it can be told apart, and backs it up with gbak
    // -t. BASE gets a second variant, b, so a test can tell which of two same-named backups was
    // read.
    const QString script = QStringLiteral(R"(
set -e
rm -rf /tmp/fbk /tmp/src && mkdir -p /tmp/fbk /tmp/src
mark() { # DB VARIANT
    cp /var/bases/qvt3/$1.FDB /tmp/src/$1-$2.FDB
    echo "UPDATE PUPILS SET NAME = 'restored $1 $2' WHERE ID = 1; COMMIT;" |
        isql-fb -q -ch UTF8 -user SYSDBA -password x /tmp/src/$1-$2.FDB
    /usr/bin/gbak -b -t -USER SYSDBA -PASS x /tmp/src/$1-$2.FDB /tmp/fbk/$1-$2.FBK
}
for db in BASE BLOB BIN DOC; do mark $db a; done
mark BASE b
# Unique only while the session that made the index has its context set: at the restore all
# keys are 0, the index cannot be activated, and the database is left offline.
cat > /tmp/src/offline.sql << 'SQL'
CREATE DATABASE '/tmp/src/offline.FDB' USER 'SYSDBA' PASSWORD 'x' DEFAULT CHARACTER SET UTF8;
CREATE TABLE PUPILS (ID INTEGER NOT NULL, SRC VARCHAR(8), NAME VARCHAR(100));
INSERT INTO PUPILS VALUES (1, 'OFF', 'offline 1'); INSERT INTO PUPILS VALUES (2, 'OFF', 'offline 2'); COMMIT;
SELECT RDB$SET_CONTEXT('USER_SESSION', 'X', '1') FROM RDB$DATABASE;
CREATE UNIQUE INDEX IX ON PUPILS COMPUTED BY (IIF(RDB$GET_CONTEXT('USER_SESSION', 'X') IS NULL, 0, ID));
COMMIT;
SQL
isql-fb -q -i /tmp/src/offline.sql > /dev/null
/usr/bin/gbak -b -t -USER SYSDBA -PASS x /tmp/src/offline.FDB /tmp/fbk/offline.FBK
# Cut short: gbak fails half-way and leaves a partial database behind it.
head -c 600 /tmp/fbk/BASE-a.FBK > /tmp/fbk/truncated.FBK
head -c 100 /dev/urandom > /tmp/fbk/junk.FBK
)");
    // Only exit status 0 is accepted; a failure here fails initTestCase before any restore is
    // tried.
    QCOMPARE(host::sh(script), 0);
}

// Keeps only the first line of backupcase::rows, which is enough to see that row 1 was changed, as
// in "1 BIN changed".
QString firstRow(const QString &database)
{
    return backupcase::rows(database).section(QLatin1Char('\n'), 0, 0);
}

// Lays T: each "name=fixture" copies the fixture backup to T/name.
void layFolder(const QString &folder, const QStringList &files)
{
    // Emptying and recreating the folder keeps entries from an earlier row out of "after".
    // singleQuoted keeps folder names with blanks, quotes, $ or backquotes whole for the shell.
    QCOMPARE(host::sh(QStringLiteral("rm -rf %1 && mkdir -p %1").arg(singleQuoted(folder))), 0);
    for (const QString &f : files) {
        // Splits at the first '='. For example, "sub/BASE.FBK=BASE-a" gives the name
        // "sub/BASE.FBK" and the fixture "BASE-a".
        const QString name = f.section(QLatin1Char('='), 0, 0);
        const QString from = Fixtures + f.section(QLatin1Char('='), 1) + QStringLiteral(".FBK");
        const QString to = folder + QLatin1Char('/') + name;
        // Creating the target's dirname lets a name with a slash lay a sub-folder, as the
        // "sub/BASE.FBK" row needs.
        QCOMPARE(host::sh(QStringLiteral("mkdir -p \"$(dirname %2)\" && cp %1 %2").arg(from, singleQuoted(to))), 0);
    }
}

void keepLiveDatabases()
{
    // cp -a keeps owners, modes and bytes, so a later cmp shows whether the restore rewrote a
    // database it should have left alone.
    QCOMPARE(host::sh(QStringLiteral("rm -rf /tmp/before && cp -a /var/bases/qvt3 /tmp/before")), 0);
}

// "X=fixture": X holds the fixture's rows. Every database not named is byte for byte as it was.
void databasesAre(const QStringList &restored)
{
    // Collects the databases named as restored; every other one in Databases must still match its
    // copy in Before.
    QStringList replaced;
    for (const QString &r : restored) {
        const QString db = r.section(QLatin1Char('='), 0, 0);
        replaced << db;
        // The expected rows come from the source database the fixture was made from, not from the
        // backup; "DOC=DOC-a" reads /tmp/src/DOC-a.FDB.
        const QString expected = backupcase::rows(QStringLiteral("/tmp/src/") + r.section(QLatin1Char('='), 1) + QStringLiteral(".FDB"));
        // Makes sure the source really was marked, so an untouched database could not pass as
        // restored.
        QVERIFY2(expected.contains(QStringLiteral("restored ")), qPrintable(expected));
        QCOMPARE(backupcase::rows(backupcase::Bases + db + QStringLiteral(".FDB")), expected);
    }
    // A restored database is skipped here, since its bytes change even when its rows match the
    // source.
    for (const QString &db : Databases) {
        if (replaced.contains(db))
            continue;
        const QString file = db + QStringLiteral(".FDB");
        // cmp -s exits 0 only for identical bytes, so an unnamed database may not even be
        // rewritten with the same data.
        QVERIFY2(host::sh(QStringLiteral("cmp -s %1 %2").arg(Before + file, backupcase::Bases + file)) == 0,
                 qPrintable(file + QStringLiteral(" changed")));
    }
    // No new file is left behind in the database folder.
    QCOMPARE(fixture::entries(backupcase::Bases), QStringList({"BASE.FDB", "BIN.FDB", "BLOB.FDB", "DOC.FDB"}));
}

void ownedByFirebird()
{
    // sort -u collapses the four lines, so a single line means every .FDB has this owner and
    // group.
    QCOMPARE(backupcase::out(QStringLiteral("stat -c %U:%G /var/bases/qvt3/*.FDB | sort -u")), QStringLiteral("firebird:firebird"));
    // What Firebird found when it was started: already the firebird user's.
    const QString atStart = backupcase::text(backupcase::Spy + QStringLiteral("owners-at-start"));
    // The spy file must hold one separator and four owner lines naming files in the database
    // folder, one per database file.
    QCOMPARE(atStart.count(QStringLiteral("--\n")), 1);
    QCOMPARE(atStart.count(QStringLiteral("firebird:firebird /var/bases/qvt3/")), 4);
}

void journalHasOneLine(ExampleApp &w)
{
    // The journal is read from the host file and also compared with the window's field below.
    const QString journal = backupcase::text(Journal);
    // The pattern is anchored at both ends, so the journal must be exactly one dated line and its
    // newline.
    static const QRegularExpression line(QStringLiteral("^Дата и время рестора: (\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d)\n$"));
    const QRegularExpressionMatch m = line.match(journal);
    QVERIFY2(m.hasMatch(), qPrintable(journal));
    const QDateTime when = QDateTime::fromString(m.captured(1), QStringLiteral("dd.MM.yyyy HH:mm"));
    // The date holds minutes only, so a window of 120 seconds either way covers the truncation and
    // a slow run.
    QVERIFY2(qAbs(when.secsTo(QDateTime::currentDateTime())) < 120, qPrintable(m.captured(1)));
    // The window shows the journal file's whole text once the restore ends.
    QCOMPARE(w.EditReserve->toPlainText(), journal);
}

// After a restore the five boxes must be enabled and clear and the backup button off, which is the
// initial state that test_choice checks.
void choiceIsReset(ExampleApp &w)
{
    for (QCheckBox *b : {w.CheckAllBase, w.CheckBaseFDB, w.CheckBlobFDB, w.CheckBinFDB, w.CheckDocFDB})
        QVERIFY2(b->isEnabled() && !b->isChecked(), qPrintable(b->objectName()));
    QVERIFY(!w.BtnCreateBackup->isEnabled());
    // The count is back at 4: one box ticked and cleared again ends the choice.
    QTest::mouseClick(w.CheckBlobFDB, Qt::LeftButton);
    QTest::mouseClick(w.CheckBlobFDB, Qt::LeftButton);
    // Clearing the only ticked box must turn the button off again and leave the "all" box usable;
    // this holds only if the restore set the count back.
    QVERIFY(!w.BtnCreateBackup->isEnabled());
    QVERIFY(w.CheckAllBase->isEnabled());
    // The main area must be usable again once the restore has ended.
    QVERIFY(w.centralwidget->isEnabled());
}

} // namespace

// init lays a fresh host before each test. A test logs in with its own ScriptedDialogs and queues
// the folder answer with d.then before clicking the restore button. It notes host::calls().size()
// first, so only the calls made by that click are checked.
class TestRestore : public QObject {
    Q_OBJECT
    SystemRunner runner;

private slots:
    // Runs once before any init; every case shares the fixtures it makes and only copies from
    // them.
    void initTestCase()
    {
        QVERIFY2(host::inside(), "runs only inside the sandbox host");
        // Runs after the sandbox check, so no shell commands reach a host outside it.
        makeFixtures();
    }

    // The order matters: the live folder is copied only after layHost has laid it, so Before holds
    // the state each test starts from.
    void init()
    {
        backupcase::layHost();
        keepLiveDatabases();
    }

    // A folder of the manager's own backup: what it held comes back, whatever was done since.
    void fromManualBackup()
    {
        // The manual backup writes under /home/admin, which must exist before the folder dialog is
        // answered with it.
        QCOMPARE(host::sh(QStringLiteral("mkdir -p /home/admin")), 0);
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d);
        // Queues the answer to the next folder dialog, which the backup started by the next two
        // clicks asks.
        d.then(QStringLiteral("/home/admin"));
        QTest::mouseClick(w->CheckAllBase, Qt::LeftButton);
        QTest::mouseClick(w->BtnCreateBackup, Qt::LeftButton);
        QCOMPARE(text(d.transcript().last()), text(QStringLiteral("information: Архивация баз данных выполнена успешно!")));
        // value(0) gives an empty name when /home/admin is empty. A backup that wrote nothing then
        // leaves the folder as /home/admin/, and the later comparisons fail.
        const QString folder = QStringLiteral("/home/admin/") + fixture::entries(QStringLiteral("/home/admin")).value(0);
        QStringList saved;
        for (const QString &db : Databases)
            saved << backupcase::rows(backupcase::Bases + db + QStringLiteral(".FDB"));
        // The live databases are changed after the backup, so only a real restore can bring back
        // the saved rows. "|| exit 1" stops the loop at the first failing isql-fb.
        QCOMPARE(host::sh(QStringLiteral("for db in BASE BLOB BIN DOC; do echo \"DELETE FROM PUPILS WHERE ID > 1; "
                                         "UPDATE PUPILS SET NAME = 'changed' WHERE ID = 1; COMMIT;\" | "
                                         "isql-fb -q -user SYSDBA -password x /var/bases/qvt3/$db.FDB || exit 1; done")),
                 0);
        // Shows that the change above reached the live files before the restore.
        QCOMPARE(firstRow(backupcase::Bases + QStringLiteral("BIN.FDB")), QStringLiteral("1 BIN changed"));
        // The backup's own names are already upper case, so the restore is expected to leave this
        // listing as it is.
        const QStringList before = fixture::entries(folder);
        // Removing the log left by the backup means the log read later holds only the restore.
        QCOMPARE(host::sh(QStringLiteral("rm -f /root/keldorn/settings/logs")), 0);
        // The same string is passed to passwordStayedPrivate later, together with the count of
        // four gbak runs.
        backupcase::resetSpy(QStringLiteral("plumbrock"));

        // The ticks of the backup choice play no part.
        QTest::mouseClick(w->CheckBaseFDB, Qt::LeftButton);
        d.then(folder);
        // Marks where this click's host calls begin, for steps, gbakCalls and
        // passwordStayedPrivate.
        const int from = host::calls().size();
        QTest::mouseClick(w->BtnRestoreBackup, Qt::LeftButton);

        // mid(3) skips the login, the backup's folder question and its success box, leaving the
        // restore's question and result.
        QCOMPARE(texts(d.transcript().mid(3)), texts(QStringList({"folder: Выберите каталог с архивными копиями баз данных *.FBK", Success})));
        QCOMPARE(text(d.last().title), text(QStringLiteral("Внимание!")));
        // saved was taken right after the backup, so each database must hold exactly those rows
        // again.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(backupcase::rows(backupcase::Bases + Databases[i] + QStringLiteral(".FDB")), saved[i]);
        QCOMPARE(fixture::entries(folder), before);
        QCOMPARE(fixture::entries(backupcase::Bases), QStringList({"BASE.FDB", "BIN.FDB", "BLOB.FDB", "DOC.FDB"}));
        ownedByFirebird();

        // Networking goes off and Firebird stops before any gbak. The four backups run in
        // Databases order, and then both are started again.
        QCOMPARE(backupcase::steps(from), Switched + QStringList({"gbak -c BASE.FBK", "gbak -c BLOB.FBK", "gbak -c BIN.FBK", "gbak -c DOC.FBK"}) + SwitchedBack);
        const QList<QStringList> gbak = backupcase::gbakCalls(from);
        // The backup read through the descriptor the manager opened; the new file made by gbak
        // under its own account, in a private folder of its own inside the database folder.
        QCOMPARE(gbak.at(2).mid(0, 9), QStringList({"/opt/firebird/bin/gbak", "-c", "-v", "-REP", "-USER", "SYSDBA",
                                                    "-FETCH_PASSWORD", "/dev/fd/3", "stdin"}));
        // Ten arguments: the nine above plus the target path, which comes last.
        QCOMPARE(gbak.at(2).size(), 10);
        // gbak.at(2) is the BIN run, third in the order checked above.
        QVERIFY2(backupcase::writtenBeside(gbak.at(2).last(), "BIN.FDB", "/var/bases/qvt3"), qPrintable(gbak.at(2).last()));
        // One identical entry per gbak run, four in all.
        QCOMPARE(backupcase::gbakUsers(), QStringList({"kelgbak:firebird:firebird", "kelgbak:firebird:firebird", "kelgbak:firebird:firebird", "kelgbak:firebird:firebird"}));
        backupcase::passwordStayedPrivate(QStringLiteral("plumbrock"), from, 4);

        journalHasOneLine(*w);
        const QString log = backupcase::text(Logs);
        // The log opens with the preparing line, followed directly by gbak's verbose output.
        QVERIFY2(log.startsWith(QStringLiteral("Подготовка операций восстановления...\ngbak:")), qPrintable(log.left(300)));
        QVERIFY2(log.endsWith(QStringLiteral("\nЗавершение операций восстановления...\n")), qPrintable(log.right(300)));
        // gbak -v ends each completed run with this line, so four of them means all four runs
        // finished.
        QCOMPARE(log.count(QStringLiteral("gbak:finishing, closing, and going home")), 4);
        choiceIsReset(*w);
    }

    // Each row lays the folder, may run one shell line, then restores. It checks the folder's
    // entries, the databases, the gbak runs in order, the box and some log lines.
    void restores_data()
    {
        QTest::addColumn<QStringList>("lay");      // "name in T=fixture"
        QTest::addColumn<QString>("also");         // shell line before the restore
        QTest::addColumn<QStringList>("after");    // entries of T afterwards
        QTest::addColumn<QStringList>("restored"); // "database=fixture"; the others unchanged
        QTest::addColumn<QStringList>("gbakRuns");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("logged");   // lines the log holds
        // The log's closing line, which most rows require.
        const QString closing = QStringLiteral("Завершение операций восстановления...");

        // A lower-case name is accepted and renamed to upper case in the folder, so "after" lists
        // BASE.FBK.
        QTest::newRow("base.FBK") << QStringList {"base.FBK=BASE-a"} << "" << QStringList {"BASE.FBK"}
                                  << QStringList {"BASE=BASE-a"} << QStringList {"gbak -c BASE.FBK"} << Success
                                  << QStringList {closing};
        // A capitalised name is accepted and renamed the same way.
        QTest::newRow("Base.FBK") << QStringList {"Base.FBK=BASE-a"} << "" << QStringList {"BASE.FBK"}
                                  << QStringList {"BASE=BASE-a"} << QStringList {"gbak -c BASE.FBK"} << Success
                                  << QStringList {closing};
        // The gbak runs follow the fixed order BLOB, BIN, DOC here, not the order the files were
        // laid.
        QTest::newRow("bin, Blob, doc") << QStringList {"bin.FBK=BIN-a", "Blob.FBK=BLOB-a", "doc.FBK=DOC-a"} << ""
                                        << QStringList {"BIN.FBK", "BLOB.FBK", "DOC.FBK"}
                                        << QStringList {"BLOB=BLOB-a", "BIN=BIN-a", "DOC=DOC-a"}
                                        << QStringList {"gbak -c BLOB.FBK", "gbak -c BIN.FBK", "gbak -c DOC.FBK"}
                                        << Success << QStringList {closing};
        // Only the backups present are restored; BLOB and BIN must keep their bytes.
        QTest::newRow("BASE and DOC: BLOB and BIN stay")
            << QStringList {"BASE.FBK=BASE-a", "DOC.FBK=DOC-a"} << "" << QStringList {"BASE.FBK", "DOC.FBK"}
            << QStringList {"BASE=BASE-a", "DOC=DOC-a"} << QStringList {"gbak -c BASE.FBK", "gbak -c DOC.FBK"}
            << Success << QStringList {closing};
        // Two accepted names of one backup: the upper-case file is kept and wins.
        QTest::newRow("BASE.FBK beside Base.FBK") << QStringList {"BASE.FBK=BASE-a", "Base.FBK=BASE-b"} << ""
                                                  << QStringList {"BASE.FBK", "Base.FBK"} << QStringList {"BASE=BASE-a"}
                                                  << QStringList {"gbak -c BASE.FBK"} << Success << QStringList {closing};
        // Neither name is upper case. base.FBK is renamed to BASE.FBK and restored, while Base.FBK
        // stays and its BASE-b content is not read.
        QTest::newRow("base.FBK beside Base.FBK: the first renamed")
            << QStringList {"base.FBK=BASE-a", "Base.FBK=BASE-b"} << "" << QStringList {"BASE.FBK", "Base.FBK"}
            << QStringList {"BASE=BASE-a"} << QStringList {"gbak -c BASE.FBK"} << Success << QStringList {closing};
        // Only an upper-case .FBK extension is recognised. The file keeps its name, no gbak runs,
        // and the not-found box appears.
        QTest::newRow("BASE.fbk not recognised") << QStringList {"BASE.fbk=BASE-a"} << "" << QStringList {"BASE.fbk"}
                                                 << QStringList {} << QStringList {} << NotFound << QStringList {};
        // bAse mixes cases, a file in a sub-folder is not looked at, and .FBK must end the name;
        // none of the four counts.
        QTest::newRow("base.fbk, bAse.FBK, a sub-folder: none recognised")
            << QStringList {"base.fbk=BASE-a", "bAse.FBK=BASE-a", "sub/BASE.FBK=BASE-a", "BLOB.FBK.gz=BLOB-a"} << ""
            << QStringList {"BLOB.FBK.gz", "bAse.FBK", "base.fbk", "sub"} << QStringList {} << QStringList {}
            << NotFound << QStringList {};
        // No files at all: the same not-found box, and Firebird is still stopped and started
        // around no gbak runs.
        QTest::newRow("empty folder") << QStringList {} << "" << QStringList {} << QStringList {} << QStringList {}
                                      << NotFound << QStringList {};

        // Failures: the live database stays byte for byte, and the box says which one failed.
        QTest::newRow("damaged BASE.FBK")
            << QStringList {"BASE.FBK=truncated"} << "" << QStringList {"BASE.FBK"} << QStringList {}
            << QStringList {"gbak -c BASE.FBK"} << failed(QStringLiteral("BASE.FDB"), true)
            << QStringList {"Ошибка восстановления BASE.FDB: gbak завершился с кодом 1; база данных оставлена без изменений", closing};
        // A file that is no backup fails like a damaged one, with gbak exit code 1, and DOC is
        // left unchanged.
        QTest::newRow("not a backup at all")
            << QStringList {"DOC.FBK=junk"} << "" << QStringList {"DOC.FBK"} << QStringList {}
            << QStringList {"gbak -c DOC.FBK"} << failed(QStringLiteral("DOC.FDB"), true)
            << QStringList {"Ошибка восстановления DOC.FDB: gbak завершился с кодом 1; база данных оставлена без изменений", closing};
        // One failure among successes: the box is the "with errors" kind naming BLOB only. BASE
        // and BIN are restored, and gbak still runs BIN after BLOB fails.
        QTest::newRow("BASE good, BLOB damaged, BIN good")
            << QStringList {"BASE.FBK=BASE-a", "blob.FBK=truncated", "BIN.FBK=BIN-a"} << ""
            << QStringList {"BASE.FBK", "BIN.FBK", "BLOB.FBK"} << QStringList {"BASE=BASE-a", "BIN=BIN-a"}
            << QStringList {"gbak -c BASE.FBK", "gbak -c BLOB.FBK", "gbak -c BIN.FBK"}
            << failed(QStringLiteral("BLOB.FDB"), false)
            << QStringList {"Ошибка восстановления BLOB.FDB: gbak завершился с кодом 1; база данных оставлена без изменений", closing};
        // gbak exits with code 2 here, and its own message about the indices must appear in the
        // log alongside the manager's line.
        QTest::newRow("index not activated")
            << QStringList {"BASE.FBK=offline"} << "" << QStringList {"BASE.FBK"} << QStringList {}
            << QStringList {"gbak -c BASE.FBK"} << failed(QStringLiteral("BASE.FDB"), true)
            << QStringList {"gbak:Database is not online due to failure to activate one or more indices.",
                            "Ошибка восстановления BASE.FDB: gbak завершился с кодом 2; база данных оставлена без изменений"};
        // As Firebird releases do that end such a restore with exit status 0: gbak's words decide.
        QTest::newRow("index not activated, exit status 0")
            << QStringList {"BASE.FBK=offline", "DOC.FBK=DOC-a"} << "touch /run/kelhost/spy/exit-zero"
            << QStringList {"BASE.FBK", "DOC.FBK"} << QStringList {"DOC=DOC-a"}
            << QStringList {"gbak -c BASE.FBK", "gbak -c DOC.FBK"} << failed(QStringLiteral("BASE.FDB"), false)
            << QStringList {"Ошибка восстановления BASE.FDB: база данных осталась в нерабочем состоянии (не активированы индексы); "
                            "база данных оставлена без изменений", closing};
        // With gbak not executable, no gbak run is recorded between the Firebird steps, and BIN is
        // reported as not restored.
        QTest::newRow("gbak cannot be run")
            << QStringList {"BIN.FBK=BIN-a"} << "chmod -x /opt/firebird/bin/gbak" << QStringList {"BIN.FBK"}
            << QStringList {} << QStringList {} << failed(QStringLiteral("BIN.FDB"), true)
            << QStringList {"Ошибка восстановления BIN.FDB: gbak не запущен; база данных оставлена без изменений", closing};
    }

    void restores()
    {
        QFETCH(QStringList, lay);
        QFETCH(QString, also);
        QFETCH(QStringList, after);
        QFETCH(QStringList, restored);
        QFETCH(QStringList, gbakRuns);
        QFETCH(QString, box);
        QFETCH(QStringList, logged);
        // A Cyrillic folder name, so every row also passes a non-ASCII path.
        const QString folder = QStringLiteral("/home/admin/копии");
        layFolder(folder, lay);
        // Seeds one old line, so the newline count below tells whether this restore added one.
        host::write(Journal, "Дата и время рестора: 11.06.2023 16:40\n");
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d);
        // A row may take gbak's rights away: they come back however the case ends.
        const host::Change gbakBack(QStringLiteral(":"), QStringLiteral("chmod +x /opt/firebird/bin/gbak"));
        // The extra shell line runs after login and before the click, such as removing gbak's
        // execute bit or touching the spy's exit-zero file.
        if (!also.isEmpty())
            QCOMPARE(host::sh(also), 0);
        d.then(folder);
        const int from = host::calls().size();
        QTest::mouseClick(w->BtnRestoreBackup, Qt::LeftButton);
        // Gives the rights back straight after the click, before any check can stop the case.
        QCOMPARE(host::sh(QStringLiteral("chmod +x /opt/firebird/bin/gbak")), 0);

        QCOMPARE(text(d.transcript().last()), text(box));
        QCOMPARE(text(d.last().title), text(QStringLiteral("Внимание!")));
        QCOMPARE(fixture::entries(folder), after);
        databasesAre(restored);
        // The checks inside databasesAre return only from that helper, so the test is stopped here
        // rather than checking steps and ownership on a wrong state.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(backupcase::steps(from), Switched + gbakRuns + SwitchedBack);
        ownedByFirebird();

        // A journal line only for a restore that replaced something.
        const QString journal = backupcase::text(Journal);
        // Two newlines mean the seeded line plus one new line. Rows that restored nothing keep
        // exactly one.
        QCOMPARE(journal.count(QLatin1Char('\n')), restored.isEmpty() ? 1 : 2);
        QVERIFY(journal.startsWith(QStringLiteral("Дата и время рестора: 11.06.2023 16:40\n")));
        // The window's field is checked only when a line was added.
        if (!restored.isEmpty())
            QCOMPARE(w->EditReserve->toPlainText(), journal);
        const QStringList log = backupcase::text(Logs).split(QLatin1Char('\n'));
        // Every row's log opens with the preparing line, even when nothing is found.
        QCOMPARE(text(log.first()), text(QStringLiteral("Подготовка операций восстановления...")));
        for (const QString &line : logged)
            QVERIFY2(log.contains(line), qPrintable(line + QStringLiteral("\nnot in:\n") + log.join(QLatin1Char('\n'))));
        // For the not-found box, the split gives the preparing line and the empty string after its
        // final newline, and nothing else.
        if (box == NotFound)
            QCOMPARE(log, QStringList({"Подготовка операций восстановления...", ""}));
        choiceIsReset(*w);
    }

    // Folder names and passwords that a shell would split or expand. The touch commands inside
    // them create /tmp/pwned files only if a shell runs them.
    void hostile_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("password");
        QTest::newRow("blanks") << "/home/admin/мои копии/на сервере" << "pass word";
        QTest::newRow("quotes") << "/home/it's \"here\"" << "pw it's \"here\"";
        QTest::newRow("dollar and backquote") << "/home/$HOME `id` $(id)" << "pw $HOME `id` $(id)";
        QTest::newRow("backslash and semicolon") << "/home/a\\b;touch /tmp/pwned;c" << "pw a\\b;touch /tmp/pwned2;c";
        QTest::newRow("Cyrillic") << "/home/Резервные копии Ёж" << "Пароль Ёж";
        // An empty password must still restore, and must stay out of every process's arguments.
        QTest::newRow("empty password") << "/home/plain" << "";
    }

    // The folder reaches the renames and gbak as it is; the password only gbak's stdin.
    void hostile()
    {
        QFETCH(QString, folder);
        QFETCH(QString, password);
        // The lower-case base.FBK makes the rename run on the given path as well.
        layFolder(folder, {"base.FBK=BASE-a", "DOC.FBK=DOC-a"});
        backupcase::setPassword(password);
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d);
        d.then(folder);
        const int from = host::calls().size();
        QTest::mouseClick(w->BtnRestoreBackup, Qt::LeftButton);
        QCOMPARE(text(d.transcript().last()), text(Success));
        QCOMPARE(fixture::entries(folder), QStringList({"BASE.FBK", "DOC.FBK"}));
        databasesAre({"BASE=BASE-a", "DOC=DOC-a"});
        const QList<QStringList> gbak = backupcase::gbakCalls(from);
        QCOMPARE(gbak.size(), 2);
        // The first gbak source the spy recorded must be exactly the folder plus BASE.FBK, which
        // shows the path arrived unsplit and unexpanded.
        QCOMPARE(QString::fromUtf8(host::read(backupcase::Spy + "source.1")).trimmed(), folder + QStringLiteral("/BASE.FBK"));
        backupcase::passwordStayedPrivate(password, from, 2);
        // The command exits with 0 only when neither file was created.
        QCOMPARE(host::sh(QStringLiteral("[ ! -e /tmp/pwned ] && [ ! -e /tmp/pwned2 ]")), 0);
    }

    // Another database folder: the restored file lies there and belongs to firebird as well
    // (Firebird could not open it otherwise); the fixed ownership line acts on its folder only.
    void otherDatabaseFolder()
    {
        // The copy holds all four databases; tree::DbAddress then points the restore at it, with a
        // trailing slash.
        QCOMPARE(host::sh(QStringLiteral("cp -a /var/bases/qvt3 /var/bases/other")), 0);
        host::write(tree::DbAddress, "/var/bases/other/");
        layFolder(QStringLiteral("/home/admin/other"), {"BLOB.FBK=BLOB-a"});
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d);
        d.then(QStringLiteral("/home/admin/other"));
        QTest::mouseClick(w->BtnRestoreBackup, Qt::LeftButton);
        QCOMPARE(text(d.transcript().last()), text(Success));
        // BLOB in the other folder now holds the rows of its source.
        QCOMPARE(backupcase::rows(QStringLiteral("/var/bases/other/BLOB.FDB")), backupcase::rows(QStringLiteral("/tmp/src/BLOB-a.FDB")));
        QCOMPARE(backupcase::out(QStringLiteral("stat -c %U:%G /var/bases/other/BLOB.FDB")), QStringLiteral("firebird:firebird"));
        QCOMPARE(fixture::entries(QStringLiteral("/var/bases/other")), QStringList({"BASE.FDB", "BIN.FDB", "BLOB.FDB", "DOC.FDB"}));
        // An empty list checks that the usual folder kept every database byte for byte.
        databasesAre({});
        ownedByFirebird();
    }

    // The database folder as the installers leave it: root's and open to all, root's with the
    // group firebird, firebird's own; or a link root made to a folder elsewhere. gbak makes the
    // new database in a private folder of its own there; the restored files end
    // firebird:firebird 0660, the folder keeps its owner and mode, nothing else stays in it.
    void databaseFolderLayouts_data()
    {
        // The shell line runs through host::Change, whose second line puts the folder back however
        // the case ends.
        QTest::addColumn<QString>("lay");      // shell line that lays the folder
        QTest::addColumn<QString>("folder");   // where the databases really are
        QTest::addColumn<QString>("layout");   // its owner and mode, before and after
        QTest::addColumn<QString>("backup");   // the fixture of DOC.FBK beside a good BASE.FBK
        const struct {
            const char *name, *lay, *folder, *layout;
        } layouts[] = {
            {"root:root 755", "chown root:root /var/bases/qvt3 && chmod 755 /var/bases/qvt3", "/var/bases/qvt3", "root:root 755"},
            {"root:firebird 750", "chown root:firebird /var/bases/qvt3 && chmod 750 /var/bases/qvt3", "/var/bases/qvt3",
             "root:firebird 750"},
            {"firebird:firebird 755", "chmod 755 /var/bases/qvt3", "/var/bases/qvt3", "firebird:firebird 755"},
            {"firebird:firebird 770", "chmod 770 /var/bases/qvt3", "/var/bases/qvt3", "firebird:firebird 770"},
            {"root's link to root:root 755",
             "mv /var/bases/qvt3 /opt/qvt3 && chown root:root /opt/qvt3 && ln -s /opt/qvt3 /var/bases/qvt3",
             "/opt/qvt3", "root:root 755"},
        };
        // A good backup, one gbak cannot read, one it leaves offline: whatever gbak made goes.
        for (const auto &l : layouts) {
            // Three backups for each of the five layouts make fifteen rows.
            for (const char *backup : {"DOC-a", "truncated", "offline"})
                QTest::addRow("%s, DOC %s", l.name, backup) << l.lay << l.folder << l.layout << backup;
        }
    }
    void databaseFolderLayouts()
    {
        QFETCH(QString, lay);
        QFETCH(QString, folder);
        QFETCH(QString, layout);
        QFETCH(QString, backup);
        // The undo line moves a link's target back into place and restores firebird:firebird 755,
        // the layout the firebird rows start from.
        const host::Change laid(lay, QStringLiteral("if [ -L /var/bases/qvt3 ]; then rm /var/bases/qvt3 && mv /opt/qvt3 /var/bases/qvt3; fi; "
                                                    "chown firebird:firebird /var/bases/qvt3 && chmod 755 /var/bases/qvt3"));
        QVERIFY(laid.made());
        layFolder(QStringLiteral("/home/admin/layout"), {"BASE.FBK=BASE-a", "DOC.FBK=" + backup});
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d);
        d.then(QStringLiteral("/home/admin/layout"));
        const int from = host::calls().size();
        QTest::mouseClick(w->BtnRestoreBackup, Qt::LeftButton);
        // Only DOC-a restores DOC; the truncated and offline rows expect the "with errors" box
        // naming DOC.FDB.
        const bool good = backup == QLatin1String("DOC-a");
        QCOMPARE(text(d.transcript().last()), text(good ? Success : failed(QStringLiteral("DOC.FDB"), false)));
        databasesAre(good ? QStringList {"BASE=BASE-a", "DOC=DOC-a"} : QStringList {"BASE=BASE-a"});
        // The folder keeps the layout it was given. For the link row this is /opt/qvt3, the real
        // directory behind the link.
        QCOMPARE(backupcase::out(QStringLiteral("stat -c '%U:%G %a' ") + folder), layout);
        // sort -u over every .FDB must leave a single line, so each restored or untouched file
        // ends firebird:firebird 0660.
        QCOMPARE(backupcase::out(QStringLiteral("stat -c '%U:%G %a' ") + folder + QStringLiteral("/*.FDB | sort -u")),
                 QStringLiteral("firebird:firebird 660"));
        ownedByFirebird();
        const QList<QStringList> gbak = backupcase::gbakCalls(from);
        QCOMPARE(gbak.size(), 2);
        // gbak.at(0) is the BASE run, first in order; its target lies in the path reached through
        // /var/bases/qvt3.
        QVERIFY2(backupcase::writtenBeside(gbak.at(0).last(), "BASE.FDB", "/var/bases/qvt3"), qPrintable(gbak.at(0).last()));
    }

    // Where firebird owns /var/bases, it may turn qvt3 into a link to a folder of root's: the
    // restore is refused there, with a warning that names the folder, whether it found a backup
    // or not, and root's files stay root's, byte for byte.
    void databaseFolderALink_data()
    {
        QTest::addColumn<QStringList>("lay");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("logged");
        QTest::newRow("a backup found")
            << QStringList {"BASE.FBK=BASE-a"}
            << failed(QStringLiteral("BASE.FDB\nКаталог баз данных недоступен: /var/bases/qvt3: символическая ссылка в "
                                     "каталоге, который может изменить другая учетная запись.\nПроверьте этот каталог, "
                                     "затем повторите операцию."), true)
            << QStringList {"Ошибка восстановления BASE.FDB: каталог базы данных недоступен: /var/bases/qvt3: символическая "
                            "ссылка в каталоге, который может изменить другая учетная запись; база данных оставлена без изменений"};
        // With nothing to restore, the ordinary not-found box is expected and no log line is
        // required.
        QTest::newRow("nothing found") << QStringList {} << NotFound << QStringList {};
    }
    void databaseFolderALink()
    {
        QFETCH(QStringList, lay);
        QFETCH(QString, box);
        QFETCH(QStringList, logged);
        // firebird owns /var/bases and makes qvt3 a link to root's private folder, which holds two
        // root files. The undo line removes them and gives /var/bases back to root.
        const host::Change laid(QStringLiteral("mv /var/bases/qvt3 /var/bases/qvt3.real && chown firebird:firebird /var/bases && "
                                               "mkdir -m 700 /root/private && echo secret > /root/private/GRADES.FDB && "
                                               "echo root > /root/private/BASE.FDB && chmod 600 /root/private/*.FDB && "
                                               "/usr/lib/kelhost/as firebird ln -s /root/private /var/bases/qvt3"),
                                QStringLiteral("rm -f /var/bases/qvt3 && rm -rf /root/private && "
                                               "mv /var/bases/qvt3.real /var/bases/qvt3 && chown root:root /var/bases"));
        QVERIFY(laid.made());
        layFolder(QStringLiteral("/home/admin/link"), lay);
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d);
        d.then(QStringLiteral("/home/admin/link"));
        QTest::mouseClick(w->BtnRestoreBackup, Qt::LeftButton);
        QCOMPARE(text(d.transcript().last()), text(box));
        // Listing, owners, modes and contents together: the folder must hold the same two files,
        // still root:root 600, with their original text.
        QCOMPARE(backupcase::out(QStringLiteral("ls -A /root/private; stat -c '%U:%G %a %n' /root/private /root/private/*; "
                                                "cat /root/private/*")),
                 QStringLiteral("BASE.FDB\nGRADES.FDB\nroot:root 700 /root/private\nroot:root 600 /root/private/BASE.FDB\n"
                                "root:root 600 /root/private/GRADES.FDB\nroot\nsecret"));
        const QStringList log = backupcase::text(Logs).split(QLatin1Char('\n'));
        for (const QString &line : logged)
            QVERIFY2(log.contains(line), qPrintable(line + QStringLiteral("\nnot in:\n") + log.join(QLatin1Char('\n'))));
    }

    // Renames that fail on a read-only medium: the backup is read under its own name.
    void readOnlyFolder()
    {
        layFolder(QStringLiteral("/tmp/stage"), {"base.FBK=BASE-a", "BIN.FBK=BIN-a"});
        // The folder is a tmpfs remounted read-only, so renaming base.FBK fails. The undo unmounts
        // it only if it is still mounted.
        const host::Change stick(QStringLiteral("mkdir -p /home/admin/stick && mount -t tmpfs stick /home/admin/stick && cp /tmp/stage/* /home/admin/stick/ "
                                                "&& mount -o remount,ro /home/admin/stick"),
                                 QStringLiteral("! mountpoint -q /home/admin/stick || umount /home/admin/stick"));
        QVERIFY(stick.made());
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d);
        d.then(QStringLiteral("/home/admin/stick"));
        const int from = host::calls().size();
        QTest::mouseClick(w->BtnRestoreBackup, Qt::LeftButton);
        QCOMPARE(text(d.transcript().last()), text(Success));
        // base.FBK keeps its lower-case name on the read-only medium.
        QCOMPARE(fixture::entries(QStringLiteral("/home/admin/stick")), QStringList({"BIN.FBK", "base.FBK"}));
        // gbak reads base.FBK under that name, and the order stays BASE before BIN.
        QCOMPARE(backupcase::steps(from), Switched + QStringList({"gbak -c base.FBK", "gbak -c BIN.FBK"}) + SwitchedBack);
        databasesAre({"BASE=BASE-a", "BIN=BIN-a"});
    }

    void cancelled()
    {
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d);
        QTest::mouseClick(w->CheckDocFDB, Qt::LeftButton);
        // An empty answer to the folder dialog is a cancel. No host call runs and no log is made,
        // and the DOC tick and the enabled backup button stay as they were.
        d.then(QString());
        const int from = host::calls().size();
        QTest::mouseClick(w->BtnRestoreBackup, Qt::LeftButton);
        QCOMPARE(texts(d.transcript()), texts(QStringList({"login: ", "folder: Выберите каталог с архивными копиями баз данных *.FBK"})));
        QCOMPARE(host::calls(from), QStringList());
        QVERIFY(!QFileInfo::exists(Logs));
        QVERIFY(w->CheckDocFDB->isChecked());
        QVERIFY(w->BtnCreateBackup->isEnabled());
        QVERIFY(w->centralwidget->isEnabled());
        databasesAre({});
    }

    void unreadableSettings()
    {
        layFolder(QStringLiteral("/home/admin/set"), {"BASE.FBK=BASE-a"});
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d);
        // The settings file is replaced by a directory only after login, so reading it fails at
        // restore time.
        QCOMPARE(host::sh(QStringLiteral("rm /root/keldorn/settings/db_address && mkdir /root/keldorn/settings/db_address")), 0);
        d.then(QStringLiteral("/home/admin/set"));
        const int from = host::calls().size();
        QTest::mouseClick(w->BtnRestoreBackup, Qt::LeftButton);
        QCOMPARE(text(d.transcript().last()), text(QStringLiteral("warning: Восстановление баз данных не выполнено!\n"
                                                       "Не удалось прочитать файл настроек /root/keldorn/settings/db_address: "
                                                       "является каталогом\nПроверьте этот файл, затем повторите восстановление.")));
        // Firebird is still stopped and started, with no gbak run between.
        QCOMPARE(backupcase::steps(from), Switched + SwitchedBack);
        databasesAre({});
        // The journal stays empty, since nothing was replaced.
        QCOMPARE(host::read(Journal), QByteArray());
        QVERIFY(backupcase::text(Logs).startsWith(QStringLiteral("Не удалось прочитать файл настроек /root/keldorn/settings/db_address: ")));
        choiceIsReset(*w);
    }
};

QTEST_MAIN(TestRestore)
#include "test_restore.moc"
