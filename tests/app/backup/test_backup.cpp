// The manual backup with Debian's real gbak on the host's real databases: the folder, the
// backup files (restored again to see that they hold the data), the mode, the records, the
// log, the order of the switches, the honest report, and the SYSDBA password kept out of
// every process's arguments.
#include "backupcase.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The gbak the manager runs, which the spy logs; the expected argv starts with this path, unlike
// the checking restores in backupsHoldTheData.
const QString Gbak = QStringLiteral("/opt/firebird/bin/gbak");
const QString Logs = tree::Logs;
// The closing line of most failure boxes below; unreadableSettings expects a box without it.
const QString SeeLog = QStringLiteral("Подробности в журнале операций /root/keldorn/settings/logs");
const QString Success = QStringLiteral("information: Архивация баз данных выполнена успешно!");

// Permission bits in octal as stat prints them, e.g. "777" for a folder open to all, "640" for the
// planted files.
QString mode(const QString &path)
{
    return backupcase::out(QStringLiteral("stat -c %a ") + singleQuoted(path));
}

// Ticks or unticks boxes by short name. Each click toggles, so clicking the same names twice
// undoes a choice, as cancelled does. Names outside the five map to no box.
void click(ExampleApp &w, const QStringList &boxes)
{
    // The keys are the only names the data rows and tests may pass.
    const QMap<QString, QCheckBox *> byName {{"all", w.CheckAllBase}, {"base", w.CheckBaseFDB},
                                             {"blob", w.CheckBlobFDB}, {"bin", w.CheckBinFDB},
                                             {"doc", w.CheckDocFDB}};
    for (const QString &b : boxes)
        QTest::mouseClick(byName.value(b), Qt::LeftButton);
}

// The one folder that the backup made in `target`.
QString madeFolder(const QString &target)
{
    // The backup is expected to leave exactly one new entry in `target`. Any other count yields a
    // marker such as "<0 entries: >" instead of a path, so the following comparisons fail and show
    // what was there.
    const QStringList made = fixture::entries(target);
    if (made.size() != 1)
        return QStringLiteral("<%1 entries: %2>").arg(made.size()).arg(made.join(QLatin1Char(',')));
    return target + QLatin1Char('/') + made.first();
}

// The four databases as they are, restored from `folder` into scratch files to compare rows.
void backupsHoldTheData(const QString &folder, const QStringList &files)
{
    // Each .FBK is restored with the distro's /usr/bin/gbak, not the spied one, so these checks
    // never enter steps() or gbakCalls(), which only collect /opt/firebird/bin/gbak.
    for (const QString &fbk : files) {
        // Drops the four characters of ".FBK": "BLOB.FBK" gives "BLOB", which names both the
        // scratch file and the live database.
        const QString base = fbk.left(fbk.size() - 4);
        // For BLOB this is /tmp/check-BLOB.FDB.
        const QString scratch = QStringLiteral("/tmp/check-") + base + QStringLiteral(".FDB");
        // The scratch file is removed first because a restore with -c will not write over an
        // existing database left by an earlier row.
        QCOMPARE(host::sh(QStringLiteral("rm -f %1 && /usr/bin/gbak -c -USER SYSDBA -PASS x %2 %1 >/dev/null 2>&1")
                              .arg(scratch, singleQuoted(folder + QLatin1Char('/') + fbk))),
                 0);
        // Rows are read with isql, one "ID SRC NAME" per line, so the two sides compare as plain
        // text.
        const QString rows = backupcase::rows(scratch);
        // A Cyrillic name with a hyphen, guillemets and Ё must come back intact, so the backup
        // kept the UTF-8 data and not only the structure.
        QVERIFY2(rows.contains(QStringLiteral("Щукина Анна-Мария «Ёлка»")), qPrintable(rows));
        // The restored copy must match the live database row for row, not merely hold some data.
        QCOMPARE(rows, backupcase::rows(backupcase::Bases + base + QStringLiteral(".FDB")));
    }
}

// The manager's calls before any gbak run, in this order.
const QStringList Switched {"nmcli networking off", "service firebird stop"};
// The calls after the gbak runs, the reverse of Switched. They are expected even when no gbak ran.
const QStringList SwitchedBack {"service firebird start", "nmcli networking on"};

} // namespace

// One SystemRunner is shared by every test and handed to fixture::loggedIn, which opens the
// logged-in window.
class TestBackup : public QObject {
    Q_OBJECT
    SystemRunner runner;

private slots:
    // Checks once that the password spy can see at all; otherwise the empty argv-hits of later
    // tests would prove nothing.
    void initTestCase()
    {
        // Each test changes the host's real folders, so it must not run anywhere else.
        QVERIFY2(host::inside(), "runs only inside the sandbox host");
        // The spy must see a password where one stands, or its silence proves nothing.
        backupcase::resetSpy(QStringLiteral("spy-sees-this"));
        // A background process holds the marker in its argv and sleeps for a second. After 0.2 s
        // the spied gbak is called with -z while that process still lives, so the spy can record
        // the marker. The final wait reaps the background process.
        QCOMPARE(host::sh(QStringLiteral("sh -c 'sleep 1; :' spy-sees-this & sleep 0.2; "
                                         "/opt/firebird/bin/gbak -z < /dev/null > /dev/null 2>&1; wait")),
                 0);
        // The spy must have found the marker in the other process's arguments.
        QVERIFY(backupcase::argvHits().contains("spy-sees-this"));
    }

    // Each test starts from the pristine host: databases copied back, records emptied, spy reset
    // with the password as its secret.
    void init()
    {
        backupcase::layHost();
    }

    // A full backup of all four databases into a folder whose name is Cyrillic.
    void allFour()
    {
        QCOMPARE(host::sh(QStringLiteral("mkdir -p '/home/admin/Архив'")), 0);
        const QString target = QStringLiteral("/home/admin/Архив");
        // Scripted answers for the login and folder dialogs; every box shown is kept in its
        // transcript.
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d);
        // Queues the folder the backup dialog will return.
        d.then(target);
        // Calls logged before this point belong to start-up and login. steps(from) and
        // gbakCalls(from) look only at the backup's calls.
        const int from = host::calls().size();
        // The folder name has whole seconds while `before` keeps milliseconds. Taking off one
        // second keeps a truncated stamp in range: a start at 12:00:00.950 gives stamp 12:00:00,
        // which is still after the 11:59:59.950 of `before`.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        click(*w, {"all"});
        QTest::mouseClick(w->BtnCreateBackup, Qt::LeftButton);

        // Login, folder choice, then the success box, with nothing shown in between.
        QCOMPARE(texts(d.transcript()), texts(QStringList({"login: ", "folder: Выберите каталог для архивных копий баз данных", Success})));
        QCOMPARE(text(d.last().title), text(QStringLiteral("Внимание!")));

        // Folder: qvt_backup_ and the moment of the backup; that moment is also W.
        const QString folder = madeFolder(target);
        // The folder is qvt_backup_ followed by the date and time to the second, e.g. the form
        // yyyy.MM.dd-HH.mm.ss.
        static const QRegularExpression name(
            QStringLiteral("^qvt_backup_(\\d{4})\\.(\\d\\d)\\.(\\d\\d)-(\\d\\d)\\.(\\d\\d)\\.(\\d\\d)$"));
        const QRegularExpressionMatch m = name.match(QFileInfo(folder).fileName());
        QVERIFY2(m.hasMatch(), qPrintable(folder));
        // mid(11) drops the eleven characters of "qvt_backup_", leaving only the timestamp to
        // parse.
        const QDateTime stamp = QDateTime::fromString(m.captured(0).mid(11), QStringLiteral("yyyy.MM.dd-HH.mm.ss"));
        QVERIFY2(stamp >= before && stamp <= QDateTime::currentDateTime(), qPrintable(stamp.toString()));
        // The records keep the moment to the minute only, in this form.
        const QString when = stamp.toString(QStringLiteral("yyyy.MM.dd HH:mm"));

        // Exactly the four backups, with no stray or temporary files beside them.
        QCOMPARE(fixture::entries(folder), QStringList({"BASE.FBK", "BIN.FBK", "BLOB.FBK", "DOC.FBK"}));
        // The four files are restored and compared with the live databases.
        backupsHoldTheData(folder, fixture::entries(folder));
        // Both the folder and each backup must be open to all, mode 777.
        QCOMPARE(mode(folder), QStringLiteral("777"));
        for (const QString &f : fixture::entries(folder))
            QCOMPARE(mode(folder + QLatin1Char('/') + f), QStringLiteral("777"));

        // Records, shown in the window too.
        QCOMPARE(host::read(tree::BackupDate), when.toUtf8());
        // The recorded folder ends with a slash.
        QCOMPARE(host::read(tree::BackupDir), (folder + QLatin1Char('/')).toUtf8());
        // The journal holds one line: the previous records were empty.
        QCOMPARE(text(backupcase::text(tree::JournalBackup)),
                 text(QStringLiteral("Дата и время бэкапа: ") + when + QLatin1Char('\n')));
        // The window shows the same journal, the date and the folder without a reload.
        QCOMPARE(text(w->EditBackup->toPlainText()),
                 text(QStringLiteral("Дата и время бэкапа: ") + when + QLatin1Char('\n')));
        QCOMPARE(w->TextDateManualBackup->text(), when);
        QCOMPARE(w->TextWayManualBackup->text(), folder + QLatin1Char('/'));

        // The operations log: the markers around gbak's verbose output of the four.
        const QString log = backupcase::text(Logs);
        // The opening marker is followed directly by gbak's verbose output, with nothing in
        // between.
        QVERIFY2(log.startsWith(QStringLiteral("Подготовка операций бэкапа...\ngbak:")), qPrintable(log.left(200)));
        QVERIFY2(log.endsWith(QStringLiteral("\nЗавершение операций бэкапа...\n")), qPrintable(log.right(200)));
        // gbak's verbose closing line appears once per successful run, so four runs finished.
        QCOMPARE(log.count(QStringLiteral("gbak:closing file, committing, and finishing")), 4);
        // Each database's full path appears in the log.
        for (const char *db : {"BASE", "BLOB", "BIN", "DOC"})
            QVERIFY2(log.contains(QStringLiteral("/var/bases/qvt3/%1.FDB").arg(QLatin1String(db))), db);

        // Switches around the four gbak runs, in the order BASE BLOB BIN DOC.
        QCOMPARE(backupcase::steps(from), Switched + QStringList({"gbak -b BASE.FDB", "gbak -b BLOB.FDB", "gbak -b BIN.FDB", "gbak -b DOC.FDB"}) + SwitchedBack);
        // The gbak argv of each run, in order.
        const QList<QStringList> gbak = backupcase::gbakCalls(from);
        // Streamed into the file the manager made, by gbak under its own account with the group
        // firebird and no other group.
        QCOMPARE(gbak.first(), QStringList({Gbak, "-b", "-t", "-v", "-USER", "SYSDBA", "-FETCH_PASSWORD", "stdin",
                                            "/var/bases/qvt3/BASE.FDB", "stdout"}));
        // One account line per gbak run: user kelgbak, primary group firebird, and no
        // supplementary group beyond it.
        QCOMPARE(backupcase::gbakUsers(), QStringList({"kelgbak:firebird:firebird", "kelgbak:firebird:firebird", "kelgbak:firebird:firebird", "kelgbak:firebird:firebird"}));
        QCOMPARE(host::read(QStringLiteral("/run/kelhost/firebird.running")), QByteArray());
        // Networking was switched back on after the runs.
        QCOMPARE(host::read(QStringLiteral("/run/kelhost/networking")).trimmed(), QByteArray("on"));
        // No argv held "plumbrock", and each of the four runs read it, plus a newline, from its
        // descriptor.
        backupcase::passwordStayedPrivate(QStringLiteral("plumbrock"), from, 4);

        // After a finished backup the choice is cleared: the "all" box is unticked, every box can
        // be ticked again, and the button waits for a new choice.
        QCOMPARE(w->CheckAllBase->isChecked(), false);
        QVERIFY(w->CheckBaseFDB->isEnabled() && w->CheckDocFDB->isEnabled() && w->CheckAllBase->isEnabled());
        QVERIFY(!w->BtnCreateBackup->isEnabled());
        QVERIFY(w->centralwidget->isEnabled());
    }

    // Where firebird owns /var/bases, it may turn qvt3 into a link to a folder of root's: no
    // database is read through it, and the warning names the folder.
    void databaseFolderALink()
    {
        // The databases are moved aside, /var/bases is handed to firebird, and firebird links qvt3
        // to a 700 folder of root's that holds root-owned copies. The second line undoes all of
        // it.
        const host::Change laid(QStringLiteral("mv /var/bases/qvt3 /var/bases/qvt3.real && chown firebird:firebird /var/bases && "
                                               "mkdir -m 700 /root/private && cp -a /var/bases/qvt3.real/*.FDB /root/private/ && "
                                               "chown root:root /root/private/*.FDB && "
                                               "/usr/lib/kelhost/as firebird ln -s /root/private /var/bases/qvt3"),
                                QStringLiteral("rm -f /var/bases/qvt3 && rm -rf /root/private && "
                                               "mv /var/bases/qvt3.real /var/bases/qvt3 && chown root:root /var/bases"));
        // The test means nothing unless the layout was actually made.
        QVERIFY(laid.made());
        QCOMPARE(host::sh(QStringLiteral("rm -rf /home/target && mkdir -p /home/target")), 0);
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d);
        d.then(QStringLiteral("/home/target"));
        const int from = host::calls().size();
        click(*w, {"all"});
        QTest::mouseClick(w->BtnCreateBackup, Qt::LeftButton);
        // The box names every database, the linked folder and the reason.
        QCOMPARE(text(d.transcript().last()),
                 text(QStringLiteral("warning: Архивация баз данных не выполнена!\nНе созданы копии баз данных: BASE.FDB, "
                                     "BLOB.FDB, BIN.FDB, DOC.FDB\nКаталог баз данных недоступен: /var/bases/qvt3: "
                                     "символическая ссылка в каталоге, который может изменить другая учетная запись.\n"
                                     "Проверьте этот каталог, затем повторите операцию.\n") + SeeLog));
        // The switches still go off and come back on around the refusal, with no gbak run in
        // between.
        QCOMPARE(backupcase::steps(from), Switched + SwitchedBack);
        // A refused backup leaves the target empty.
        QCOMPARE(fixture::entries(QStringLiteral("/home/target")), QStringList());
    }

    // Each row gives the boxes ticked, a shell line that spoils the host, the backups expected,
    // the databases gbak is called on (always in the order BASE BLOB BIN DOC), and the final box.
    void choices_data()
    {
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("lay");        // shell line run after start-up
        QTest::addColumn<QStringList>("files");  // in the new folder
        QTest::addColumn<QStringList>("gbakRuns");
        QTest::addColumn<QString>("box");        // the final box
        // %1 is the database folder as configured, %2 any reason line followed by SeeLog.
        const QString notFound = QStringLiteral("warning: Архивация баз данных не выполнена!\n"
                                                "Файлы выбранных баз данных не найдены в каталоге «%1».\n%2");
        // Success boxes carry no reason and no log pointer.
        QTest::newRow("base only") << QStringList {"base"} << "" << QStringList {"BASE.FBK"}
                                   << QStringList {"BASE.FDB"} << Success;
        QTest::newRow("blob and doc") << QStringList {"doc", "blob"} << "" << QStringList {"BLOB.FBK", "DOC.FBK"}
                                      << QStringList {"BLOB.FDB", "DOC.FDB"} << Success;
        // The order of ticking does not change the order of the runs: BASE, BIN, DOC.
        QTest::newRow("three, ticked in another order") << QStringList {"bin", "base", "doc"} << ""
                                                        << QStringList {"BASE.FBK", "BIN.FBK", "DOC.FBK"}
                                                        << QStringList {"BASE.FDB", "BIN.FDB", "DOC.FDB"} << Success;
        // An absent database chosen through "all" is skipped without a warning; the other three
        // are saved and the box still reports success.
        QTest::newRow("all, DOC.FDB absent") << QStringList {"all"} << "rm /var/bases/qvt3/DOC.FDB"
                                             << QStringList {"BASE.FBK", "BIN.FBK", "BLOB.FBK"}
                                             << QStringList {"BASE.FDB", "BLOB.FDB", "BIN.FDB"} << Success;
        // When every chosen database is absent, gbak is never called and nothing is saved.
        QTest::newRow("only DOC chosen, absent") << QStringList {"doc"} << "rm /var/bases/qvt3/DOC.FDB"
                                                 << QStringList {} << QStringList {}
                                                 << notFound.arg(QStringLiteral("/var/bases/qvt3/"), SeeLog);
        // A folder setting without its final slash is refused before any file is looked up.
        QTest::newRow("database folder without its final slash")
            << QStringList {"all"} << "printf %s /var/bases/qvt3 > /root/keldorn/settings/db_address"
            << QStringList {} << QStringList {}
            << notFound.arg(QStringLiteral("/var/bases/qvt3"),
                            QStringLiteral("Путь к базам данных должен оканчиваться символом «/».\n") + SeeLog);
        // An empty setting takes the same path, with an empty folder in the message.
        QTest::newRow("empty database folder")
            << QStringList {"all"} << ": > /root/keldorn/settings/db_address" << QStringList {} << QStringList {}
            << notFound.arg(QString(), QStringLiteral("Путь к базам данных должен оканчиваться символом «/».\n") + SeeLog);
        // The sandbox's gbak fails on exactly this argv, so only BLOB's run fails while the other
        // three complete.
        QTest::newRow("gbak fails on BLOB: the rest is saved")
            << QStringList {"all"}
            << "printf '%s\\n' '/opt/firebird/bin/gbak -b -t -v -USER SYSDBA -FETCH_PASSWORD stdin /var/bases/qvt3/BLOB.FDB' > /etc/kelhost/fail"
            << QStringList {"BASE.FBK", "BIN.FBK", "DOC.FBK"}
            << QStringList {"BASE.FDB", "BLOB.FDB", "BIN.FDB", "DOC.FDB"}
            << QStringLiteral("warning: Архивация баз данных выполнена с ошибками!\nНе созданы копии баз данных: BLOB.FDB\n") + SeeLog;
        // gbak wrote part of BIN's backup, then failed: the cut copy must not pass for a backup.
        QTest::newRow("gbak cuts BIN short: the rest is saved")
            << QStringList {"all"} << "echo BIN.FDB > /run/kelhost/spy/cut-short"
            << QStringList {"BASE.FBK", "BLOB.FBK", "DOC.FBK"}
            << QStringList {"BASE.FDB", "BLOB.FDB", "BIN.FDB", "DOC.FDB"}
            << QStringLiteral("warning: Архивация баз данных выполнена с ошибками!\nНе созданы копии баз данных: BIN.FDB\n") + SeeLog;
        // gbak reads the databases through the group firebird: a file or a folder closed to it is
        // named, with what to run, and gbak is not asked.
        const QString closed = QStringLiteral("Файлы баз данных закрыты для группы firebird: выполните chown firebird:firebird%1 "
                                              "и chmod 660%1, а каталог баз данных откройте для этой группы; затем повторите архивацию.\n");
        // With mode 600 the group cannot read BLOB, so BLOB is left out of the runs rather than
        // given to gbak.
        QTest::newRow("BLOB closed to the group")
            << QStringList {"all"} << "chmod 600 /var/bases/qvt3/BLOB.FDB" << QStringList {"BASE.FBK", "BIN.FBK", "DOC.FBK"}
            << QStringList {"BASE.FDB", "BIN.FDB", "DOC.FDB"}
            << QStringLiteral("warning: Архивация баз данных выполнена с ошибками!\nНе созданы копии баз данных: BLOB.FDB\n") +
                   closed.arg(QStringLiteral(" «/var/bases/qvt3/BLOB.FDB»")) + SeeLog;
        // Mode 640 lets the group read BASE but not write it, and it still counts as closed. BIN
        // belongs to group root. Neither goes to gbak.
        QTest::newRow("BIN of another group, BASE only readable")
            << QStringList {"all"} << "chgrp root /var/bases/qvt3/BIN.FDB && chmod 640 /var/bases/qvt3/BASE.FDB"
            << QStringList {"BLOB.FBK", "DOC.FBK"} << QStringList {"BLOB.FDB", "DOC.FDB"}
            << QStringLiteral("warning: Архивация баз данных выполнена с ошибками!\nНе созданы копии баз данных: BASE.FDB, BIN.FDB\n") +
                   closed.arg(QStringLiteral(" «/var/bases/qvt3/BASE.FDB» «/var/bases/qvt3/BIN.FDB»")) + SeeLog;
        // With the folder at 700 no file can be reached, so both chosen databases are named and
        // none runs.
        QTest::newRow("database folder closed to the group")
            << QStringList {"base", "doc"} << "chmod 700 /var/bases/qvt3" << QStringList {} << QStringList {}
            << QStringLiteral("warning: Архивация баз данных не выполнена!\nНе созданы копии баз данных: BASE.FDB, DOC.FDB\n") +
                   closed.arg(QStringLiteral(" «/var/bases/qvt3/BASE.FDB» «/var/bases/qvt3/DOC.FDB»")) + SeeLog;
        // Not a database at all: real gbak fails and leaves a stub that is no backup.
        QTest::newRow("BASE.FDB damaged, BASE only") << QStringList {"base"}
                                                     << "head -c 20000 /dev/urandom > /var/bases/qvt3/BASE.FDB"
                                                     << QStringList {} << QStringList {"BASE.FDB"}
                                                     << QStringLiteral("warning: Архивация баз данных не выполнена!\nНе созданы копии баз данных: BASE.FDB\n") + SeeLog;
        // Two of the four runs fail on random bytes; the other two are saved and the box reports
        // errors.
        QTest::newRow("BIN and DOC damaged") << QStringList {"all"}
                                             << "for f in BIN DOC; do head -c 9000 /dev/urandom > /var/bases/qvt3/$f.FDB; done"
                                             << QStringList {"BASE.FBK", "BLOB.FBK"}
                                             << QStringList {"BASE.FDB", "BLOB.FDB", "BIN.FDB", "DOC.FDB"}
                                             << QStringLiteral("warning: Архивация баз данных выполнена с ошибками!\nНе созданы копии баз данных: BIN.FDB, DOC.FDB\n") + SeeLog;
    }

    // What is saved, what is recorded and what the box says, for the choices and the failures.
    void choices()
    {
        // Fetches the current row of choices_data.
        QFETCH(QStringList, boxes);
        QFETCH(QString, lay);
        QFETCH(QStringList, files);
        QFETCH(QStringList, gbakRuns);
        QFETCH(QString, box);
        // Old records are laid first so a backup that saves nothing can be seen to leave them as
        // they were.
        host::write(tree::BackupDate, "2023.06.11 16:12");
        host::write(tree::BackupDir, "/home/old/");
        host::write(tree::JournalBackup, "Дата и время бэкапа: 2023.06.11 16:12\n");
        QCOMPARE(host::sh(QStringLiteral("rm -rf /home/target && mkdir -p /home/target")), 0);
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d);
        // The row's spoiling line runs after login, so start-up reads the host before it is
        // spoiled.
        if (!lay.isEmpty())
            QCOMPARE(host::sh(lay), 0);
        d.then(QStringLiteral("/home/target"));
        const int from = host::calls().size();
        click(*w, boxes);
        QTest::mouseClick(w->BtnCreateBackup, Qt::LeftButton);

        QCOMPARE(text(d.transcript().last()), text(box));
        QCOMPARE(text(d.last().title), text(QStringLiteral("Внимание!")));
        // A backup that saved nothing leaves no folder behind.
        const QString folder = madeFolder(QStringLiteral("/home/target"));
        // With no file expected, not even an empty folder may remain.
        if (files.isEmpty()) {
            QCOMPARE(fixture::entries(QStringLiteral("/home/target")), QStringList());
        } else {
            QVERIFY2(QFileInfo(folder).fileName().startsWith(QStringLiteral("qvt_backup_")), qPrintable(folder));
            // Any database gbak ran on whose .FBK is not expected must have no file in the folder.
            // The message gives the size of a cut or failed copy left behind.
            for (const QString &db : gbakRuns) {
                const QString fbk = db.left(db.size() - 4) + QStringLiteral(".FBK");
                QVERIFY2(files.contains(fbk) || !QFileInfo::exists(folder + QLatin1Char('/') + fbk),
                         qPrintable(QStringLiteral("the copy %1 of a failed gbak (%2 bytes) remains in the backup folder")
                                        .arg(fbk).arg(QFileInfo(folder + QLatin1Char('/') + fbk).size())));
            }
            // Only the expected backups, no more.
            QCOMPARE(fixture::entries(folder), files);
            QCOMPARE(mode(folder), QStringLiteral("777"));
            backupsHoldTheData(folder, files);
        }

        // The expected calls: the switches, one "gbak -b" per database of gbakRuns, the switches
        // back.
        QStringList gbak;
        for (const QString &db : gbakRuns)
            gbak << QStringLiteral("gbak -b ") + db;
        QCOMPARE(backupcase::steps(from), Switched + gbak + SwitchedBack);

        // Recorded only when something was saved.
        const QString journal = backupcase::text(tree::JournalBackup);
        // Nothing saved: date, folder, journal and window keep the records laid above.
        if (files.isEmpty()) {
            QCOMPARE(host::read(tree::BackupDate), QByteArray("2023.06.11 16:12"));
            QCOMPARE(host::read(tree::BackupDir), QByteArray("/home/old/"));
            QCOMPARE(text(journal), text(QStringLiteral("Дата и время бэкапа: 2023.06.11 16:12\n")));
            QCOMPARE(w->TextWayManualBackup->text(), QStringLiteral("/home/old/"));
        } else {
            // Something saved: the folder is recorded, and the journal holds the old line plus a
            // new one.
            QCOMPARE(host::read(tree::BackupDir), (folder + QLatin1Char('/')).toUtf8());
            QCOMPARE(journal.count(QLatin1Char('\n')), 2);
            QCOMPARE(w->EditBackup->toPlainText(), journal);
            QCOMPARE(w->TextWayManualBackup->text(), folder + QLatin1Char('/'));
        }
        // The start and end markers are written even when nothing was saved.
        const QString log = backupcase::text(Logs);
        QVERIFY2(log.startsWith(QStringLiteral("Подготовка операций бэкапа...\n")), qPrintable(log));
        QVERIFY2(log.endsWith(QStringLiteral("Завершение операций бэкапа...\n")), qPrintable(log));
        // Each database whose run produced no backup is named in the log with gbak's exit code.
        // Databases that were refused before gbak, as in the closed rows, are not in gbakRuns.
        for (const QString &db : gbakRuns) {
            if (!files.contains(db.left(db.size() - 4) + QStringLiteral(".FBK")))
                QVERIFY2(log.contains(QStringLiteral("\nОшибка архивации ") + db + QStringLiteral(": gbak завершился с кодом ")), qPrintable(log));
        }
        // As after a full backup, the choice is cleared whether or not the backup failed.
        QVERIFY(!w->BtnCreateBackup->isEnabled());
        QVERIFY(w->CheckAllBase->isEnabled() && !w->CheckAllBase->isChecked());
    }

    // Targets and passwords full of shell metacharacters. If either ever passed through a shell
    // unquoted, the semicolon rows would create /tmp/pwned or /tmp/pwned2.
    void hostile_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("password");
        QTest::newRow("blanks") << "/home/admin/мои копии/на сервере" << "pass word";
        QTest::newRow("single quote") << "/home/it's" << "pw it's";
        QTest::newRow("double quote") << "/home/say \"hi\"" << "pw say \"hi\"";
        QTest::newRow("dollar") << "/home/$HOME$(id)" << "pw $HOME$(id)";
        QTest::newRow("backquote") << "/home/`id`" << "pw `id`";
        QTest::newRow("backslash") << "/home/back\\slash\\" << "pw back\\slash\\";
        QTest::newRow("semicolon") << "/home/a;touch /tmp/pwned;b" << "pw a;touch /tmp/pwned2;b";
        QTest::newRow("Cyrillic") << "/home/Резервные копии Ёж" << "Пароль Ёж";
        QTest::newRow("all of it") << "/home/all of it's \"$x\" `y` \\ ;Тест" << " п'а\"р $USER `x` \\ ;ль ";
        // An empty password still has to reach gbak as a bare newline.
        QTest::newRow("empty password") << "/home/plain" << "";
    }

    // The paths reach gbak and the files as they are, the password only gbak's stdin.
    void hostile()
    {
        QFETCH(QString, target);
        QFETCH(QString, password);
        // singleQuoted keeps the test's own shell from reading the characters in `target`.
        QCOMPARE(host::sh(QStringLiteral("rm -rf %1 && mkdir -p %1").arg(singleQuoted(target))), 0);
        // Writes the password to the settings and makes it the spy's secret, so any argv holding
        // it is recorded.
        backupcase::setPassword(password);
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d);
        d.then(target);
        const int from = host::calls().size();
        click(*w, {"base", "doc"});
        QTest::mouseClick(w->BtnCreateBackup, Qt::LeftButton);
        QCOMPARE(text(d.transcript().last()), text(Success));
        const QString folder = madeFolder(target);
        QCOMPARE(fixture::entries(folder), QStringList({"BASE.FBK", "DOC.FBK"}));
        QCOMPARE(mode(folder), QStringLiteral("777"));
        // Checking one restore is enough to show that the quoted paths held real data.
        backupsHoldTheData(folder, {"BASE.FBK"});
        QCOMPARE(host::read(tree::BackupDir), (folder + QLatin1Char('/')).toUtf8());
        const QList<QStringList> gbak = backupcase::gbakCalls(from);
        // Two runs, BASE and DOC.
        QCOMPARE(gbak.size(), 2);
        // The second backup also went through gbak's standard output.
        QVERIFY2(backupcase::streamed(gbak.at(1)), qPrintable(gbak.at(1).join(' ')));
        backupcase::passwordStayedPrivate(password, from, 2);
        // Neither planted command ran.
        QCOMPARE(host::sh(QStringLiteral("[ ! -e /tmp/pwned ] && [ ! -e /tmp/pwned2 ]")), 0);
    }

    // Cancelling the folder dialog must leave the host and the choice untouched.
    void cancelled()
    {
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d);
        // An empty answer stands for Cancel in the folder dialog.
        d.then(QString());
        const int from = host::calls().size();
        click(*w, {"base", "bin"});
        QTest::mouseClick(w->BtnCreateBackup, Qt::LeftButton);
        QCOMPARE(texts(d.transcript()), texts(QStringList({"login: ", "folder: Выберите каталог для архивных копий баз данных"})));
        // Not even the switches are touched: the manager stops before its first call.
        QCOMPARE(host::calls(from), QStringList());
        // No operations log is started.
        QVERIFY(!QFileInfo::exists(Logs));
        QCOMPARE(host::read(tree::BackupDate), QByteArray());
        QVERIFY(w->CheckBaseFDB->isChecked() && w->CheckBinFDB->isChecked());
        // While single boxes are ticked, "all" stays disabled.
        QVERIFY(!w->CheckAllBase->isEnabled());
        QVERIFY(w->BtnCreateBackup->isEnabled());
        QVERIFY(w->centralwidget->isEnabled());
        // The choice goes on where it was: clearing both boxes ends it.
        click(*w, {"base", "bin"});
        QVERIFY(!w->BtnCreateBackup->isEnabled());
        QVERIFY(w->CheckAllBase->isEnabled());
    }

    // A folder already at the name the backup's folder is to get (one for each second the
    // backup may start in, from one reading of the clock, so that no second is skipped) is
    // never written into or replaced: it stays as it was, nothing is saved or recorded, and
    // the box is a warning.
    void takenFolderNameStays()
    {
        // From a single reading of the clock, one folder is planted for each of the next 121
        // seconds (offsets 0 to 120). Each holds a 640 file, so whenever the backup starts, its
        // folder name is already taken.
        const QString target = QStringLiteral("/home/taken");
        QCOMPARE(host::sh(QStringLiteral("rm -rf %1 && mkdir -p %1 && t=$(date +%s) && for s in $(seq 0 120); do "
                                         "d=%1/qvt_backup_$(date -d @$((t + s)) +%Y.%m.%d-%H.%M.%S); "
                                         "mkdir \"$d\" && echo planted > \"$d/BASE.FBK\" && chmod 640 \"$d/BASE.FBK\"; done")
                                  .arg(target)),
                 0);
        // Fingerprint of the target: each path with inode, mode and size, sorted, plus the planted
        // files' contents.
        const QString before = backupcase::out(QStringLiteral("cd %1 && find . -printf '%p %i %m %s\\n' | sort && cat */*").arg(target));
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d);
        d.then(target);
        const int from = host::calls().size();
        click(*w, {"all"});
        QTest::mouseClick(w->BtnCreateBackup, Qt::LeftButton);

        const QString after = backupcase::out(QStringLiteral("cd %1 && find . -printf '%p %i %m %s\\n' | sort && cat */*").arg(target));
        QStringList changed;
        // Lines that vanished are marked "- ", lines that appeared "+ "; unchanged lines give
        // empty entries, which are then removed.
        const QStringList was = before.split(QLatin1Char('\n')), is = after.split(QLatin1Char('\n'));
        for (const QString &l : was)
            changed << (is.contains(l) ? QString() : QStringLiteral("- ") + l);
        for (const QString &l : is)
            changed << (was.contains(l) ? QString() : QStringLiteral("+ ") + l);
        changed.removeAll(QString());
        QVERIFY2(changed.isEmpty(), qPrintable(QStringLiteral("the folder at the backup's name was written into or replaced:\n")
                                               + changed.join(QLatin1Char('\n'))));
        // A taken name gives a warning, no gbak run and no record.
        QCOMPARE(d.last().kind, QStringLiteral("warning"));
        QCOMPARE(backupcase::gbakCalls(from), QList<QStringList>());
        QCOMPARE(host::read(tree::BackupDate), QByteArray());
        QCOMPARE(host::read(tree::BackupDir), QByteArray());
        // The window is usable again after the warning.
        QVERIFY(w->centralwidget->isEnabled());
    }

    // A settings file that cannot be read once Firebird is stopped: everything is switched
    // back on, nothing is saved or recorded, and the warning says why.
    void unreadableSettings()
    {
        QCOMPARE(host::sh(QStringLiteral("rm -rf /home/target && mkdir -p /home/target")), 0);
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d);
        // After login, db_password becomes a directory, so reading it at backup time fails. The
        // second line removes the directory if it is still there.
        const host::Change unreadable(QStringLiteral("rm /root/keldorn/settings/db_password && mkdir /root/keldorn/settings/db_password"),
                                      QStringLiteral("if [ -d /root/keldorn/settings/db_password ]; then rmdir /root/keldorn/settings/db_password; fi"));
        // The test relies on the file actually having been replaced.
        QVERIFY(unreadable.made());
        d.then(QStringLiteral("/home/target"));
        const int from = host::calls().size();
        click(*w, {"all"});
        QTest::mouseClick(w->BtnCreateBackup, Qt::LeftButton);
        QCOMPARE(text(d.transcript().last()), text(QStringLiteral("warning: Архивация баз данных не выполнена!\n"
                                                       "Не удалось прочитать файл настроек /root/keldorn/settings/db_password: "
                                                       "является каталогом\nПроверьте этот файл, затем повторите архивацию.")));
        // The switches still come back on in reverse order, with no gbak run between them.
        QCOMPARE(backupcase::steps(from), QStringList({"nmcli networking off", "service firebird stop",
                                                    "service firebird start", "nmcli networking on"}));
        QCOMPARE(fixture::entries(QStringLiteral("/home/target")), QStringList());
        // The log begins with the reason, not with the backup's usual opening marker.
        QVERIFY2(backupcase::text(Logs).startsWith(QStringLiteral("Не удалось прочитать файл настроек /root/keldorn/settings/db_password: ")),
                 qPrintable(backupcase::text(Logs)));
        QCOMPARE(host::read(tree::BackupDate), QByteArray());
        // The choice is cleared and the window re-enabled after this failure too.
        QVERIFY(!w->BtnCreateBackup->isEnabled());
        QVERIFY(w->centralwidget->isEnabled());
    }
};

// Builds the test executable that runs every private slot of TestBackup, calling init before each
// one.
QTEST_MAIN(TestBackup)
#include "test_backup.moc"
