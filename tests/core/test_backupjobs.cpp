// The rules of the manual backup, the restore and the saves of the first tab that need no real
// command: the boxes their reports become, word for word; the rename table on a real folder;
// which backup file a database is read from; gbak's words that leave a restored database
// offline; and the restore's refusal when Firebird does not stop, with a fake runner.
#include "boxes.h"
#include "places.h"
#include "printed.h"
#include "recordingrunner.h"
#include "restore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Registers these types with Qt's metatype system, which QTest::addColumn and QFETCH need before a
// data column can hold a type that is not one of Qt's built-in ones.
Q_DECLARE_METATYPE(Box)
Q_DECLARE_METATYPE(manualbackup::Report)
Q_DECLARE_METATYPE(restore::Report)
Q_DECLARE_METATYPE(restore::Rename)

namespace {

// The box of a report, word for word, always titled "Внимание!".
void sameBox(const Box &made, const Box &expected)
{
    // Text and title go through the same text() call on both sides, so any word that differs
    // between the made and the expected box fails here; kind tells an information box from a
    // warning.
    QCOMPARE(text(made.text), text(expected.text));
    QCOMPARE(made.kind, expected.kind);
    // The title is checked against a fixed string, not against expected.title, so every box in
    // every row must carry that title whatever the expected Box was built with.
    QCOMPARE(text(made.title), text(QString("Внимание!")));
}

// The log line that boxes end with when single databases fail, files are not found, copies are not
// placed or the folder is not made; rows append it after the list of names, and the
// settings-unreadable boxes never carry it.
const QString SeeLog = "Подробности в журнале операций /root/keldorn/settings/logs";

// A NotBack whose final `service firebird start` ended with the given Outcome; its second member
// stays empty, so only the failed start is reported.
NotBack firebirdNotBack(const Outcome &start)
{
    return {CommandFailure {"service firebird start", start}, std::nullopt};
}

// The two ways the restart can fail in these rows: the start command exits with status 1, or it
// cannot be started at all.
const NotBack ExitedOne = firebirdNotBack(RecordingRunner::exited(1));
const NotBack NotRun = firebirdNotBack(RecordingRunner::notStarted());
// Each string starts with a newline and ends without one, so it is appended straight after the
// text it follows, whose last line has no line end of its own; it always comes last in a box.
const QString ExitedOneLines = "\nСУБД FireBird не запущена!\nКоманда «service firebird start» завершилась с кодом 1.";
const QString NotRunLines = "\nСУБД FireBird не запущена!\nКоманду «service firebird start» не удалось запустить.";

// Folder, copy folder and time are fixed, so rows differ only in the names saved or not saved and
// in the restart; every name not saved gets an exit status of 1 and empty remaining fields, which
// the expected boxes never show, since only names are listed.
manualbackup::Report backupDone(const QStringList &saved, const QStringList &notSaved = {}, const NotBack &notBack = {})
{
    manualbackup::Report r;
    r.databaseFolder = "/var/bases/qvt3/";
    r.folder = "/home/admin/qvt_backup_2023.06.11-16.12.05/";
    r.when = "2023.06.11 16:12";
    r.saved = saved;
    for (const QString &n : notSaved)
        r.notSaved << manualbackup::NotSaved {n, RecordingRunner::exited(1), {}, {}};
    r.notBack = notBack;
    return r;
}

// The restore counterpart: every database not restored is marked as a gbak failure with exit
// status 1, and the boxes list only its name.
restore::Report restoreDone(const QStringList &restored, const QStringList &notRestored = {}, const NotBack &notBack = {})
{
    restore::Report r;
    r.restored = restored;
    for (const QString &n : notRestored)
        r.notRestored << restore::NotRestored {n, restore::NotRestored::Reason::GbakFailed, RecordingRunner::exited(1), {}};
    r.notBack = notBack;
    return r;
}

// Each file holds its own full path as content, so after renames the content's last path part
// shows which file a name now holds; a failed open returns only from this helper, and the test
// carries on with the failure recorded.
void write(const QString &path)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(path.toUtf8()); // each file its own content, to see which one a name holds
}

// Formats a Rename as "from>to result", for example base.FBK, BASE.FBK and the first result value
// give "base.FBK>BASE.FBK renamed"; the words follow the result values in order as converted to
// int.
QString said(const restore::Rename &r)
{
    const char *result[] = {"renamed", "not renamed", "upper case there"};
    return r.from + ">" + r.to + " " + result[int(r.result)];
}

} // namespace

// Data-driven pairs: each _data slot adds rows, and the slot of the same name runs once per row,
// fetching columns by the names and types given in addColumn; noGbakAccount runs once without
// data.
class TestBackupJobs : public QObject {
    Q_OBJECT

private slots:
    // Rows go from full success to the cases where the backup ends early; the heading depends on
    // what was saved: all saved gives success, some saved gives "with errors", none saved gives
    // "not done".
    void backupBoxes_data()
    {
        QTest::addColumn<manualbackup::Report>("report");
        QTest::addColumn<Box>("box");
        const QString success = "Архивация баз данных выполнена успешно!";
        // Ends in a newline because the cause always follows on the next line.
        const QString notDone = "Архивация баз данных не выполнена!\n";

        // The only information box in these rows: everything saved and nothing to report about the
        // restart; the same text with a failed restart becomes a warning.
        QTest::newRow("all saved") << backupDone({"BASE.FDB", "BLOB.FDB", "BIN.FDB", "DOC.FDB"})
                                   << Box::information(success);
        QTest::newRow("saved, Firebird not back") << backupDone({"BASE.FDB"}, {}, ExitedOne)
                                                  << Box::warning(success + ExitedOneLines);
        QTest::newRow("saved, Firebird's start not run") << backupDone({"DOC.FDB"}, {}, NotRun)
                                                         << Box::warning(success + NotRunLines);
        // Three saved and one not saved: the "with errors" heading, the name that failed, then the
        // log line.
        QTest::newRow("one not saved") << backupDone({"BASE.FDB", "BIN.FDB", "DOC.FDB"}, {"BLOB.FDB"})
                                       << Box::warning("Архивация баз данных выполнена с ошибками!\n"
                                                       "Не созданы копии баз данных: BLOB.FDB\n" + SeeLog);
        // Names not saved are joined with ", " in the order given, and the restart lines come
        // after the log line.
        QTest::newRow("two not saved, Firebird not back")
            << backupDone({"BASE.FDB", "BLOB.FDB"}, {"BIN.FDB", "DOC.FDB"}, ExitedOne)
            << Box::warning("Архивация баз данных выполнена с ошибками!\n"
                            "Не созданы копии баз данных: BIN.FDB, DOC.FDB\n" + SeeLog + ExitedOneLines);
        // Nothing saved and one failure: the heading switches to "not done" while the list and the
        // log line stay as they were.
        QTest::newRow("none saved") << backupDone({}, {"BASE.FDB"})
                                    << Box::warning(notDone + "Не созданы копии баз данных: BASE.FDB\n" + SeeLog);

        // Nothing saved and nothing failed, with one path not found: the box names the database
        // folder exactly as set, not the missing file's path.
        manualbackup::Report notFound = backupDone({});
        notFound.notFound << "/var/bases/qvt3/DOC.FDB";
        QTest::newRow("none found") << notFound
                                    << Box::warning(notDone + "Файлы выбранных баз данных не найдены в каталоге "
                                                              "«/var/bases/qvt3/».\n" + SeeLog);
        // The same report is changed field by field for the next rows; each newRow keeps its own
        // copy of the report, so later changes do not reach rows already added.
        notFound.notBack = NotRun;
        QTest::newRow("none found, Firebird not back")
            << notFound
            << Box::warning(notDone + "Файлы выбранных баз данных не найдены в каталоге «/var/bases/qvt3/».\n" + SeeLog
                            + NotRunLines);
        // The restart failure is cleared so the next rows test only the form of the folder.
        notFound.notBack = {};
        // A folder without its final slash adds a line that the path must end with "/"; the empty
        // folder below gets the same line, so an empty path also counts as not ending in a slash.
        notFound.databaseFolder = "/var/bases/qvt3";
        QTest::newRow("none found, folder without its final slash")
            << notFound
            << Box::warning(notDone + "Файлы выбранных баз данных не найдены в каталоге «/var/bases/qvt3».\n"
                                      "Путь к базам данных должен оканчиваться символом «/».\n" + SeeLog);
        notFound.databaseFolder.clear();
        QTest::newRow("none found, empty folder")
            << notFound
            << Box::warning(notDone + "Файлы выбранных баз данных не найдены в каталоге «».\n"
                                      "Путь к базам данных должен оканчиваться символом «/».\n" + SeeLog);

        // Although BASE.FDB was saved and BLOB.FDB failed, the heading is "not done" and no list
        // of names appears: the placement error replaces it, given as the copy folder with its
        // final slash followed by the error text unchanged.
        manualbackup::Report notPlaced = backupDone({"BASE.FDB"}, {"BLOB.FDB"});
        notPlaced.notPlaced = "/home/admin/qvt_backup_2023.06.11-16.12.05: No space left on device";
        QTest::newRow("not placed") << notPlaced
                                    << Box::warning(notDone + "Копии не помещены в каталог "
                                                              "«/home/admin/qvt_backup_2023.06.11-16.12.05/»: "
                                                              "/home/admin/qvt_backup_2023.06.11-16.12.05: No space left on device\n"
                                                    + SeeLog);
        // Even after a placement error, the restart lines still come last.
        notPlaced.notBack = ExitedOne;
        QTest::newRow("not placed, Firebird not back")
            << notPlaced
            << Box::warning(notDone + "Копии не помещены в каталог «/home/admin/qvt_backup_2023.06.11-16.12.05/»: "
                                      "/home/admin/qvt_backup_2023.06.11-16.12.05: No space left on device\n"
                            + SeeLog + ExitedOneLines);

        // A report empty apart from how it ended and what could not be read: the box asks to check
        // the file and repeat the backup, and carries no log line.
        manualbackup::Report unreadable;
        unreadable.ended = manualbackup::Report::Ended::SettingsUnreadable;
        unreadable.unread = "/root/keldorn/settings/db_password: отказано в доступе";
        QTest::newRow("settings unreadable")
            << unreadable
            << Box::warning(notDone + "Не удалось прочитать файл настроек /root/keldorn/settings/db_password: отказано в "
                                      "доступе\nПроверьте этот файл, затем повторите архивацию.");

        // A failed copy folder gives its reason, then the advice to check the folder, then the log
        // line.
        manualbackup::Report notMade;
        notMade.ended = manualbackup::Report::Ended::FolderNotMade;
        notMade.notMade = "каталог «/home/admin/qvt_backup_2023.06.11-16.12.05» уже существует";
        QTest::newRow("folder not made") << notMade
                                         << Box::warning(notDone + "Не удалось создать каталог для копий: каталог "
                                                                   "«/home/admin/qvt_backup_2023.06.11-16.12.05» уже существует\n"
                                                                   "Проверьте выбранный каталог, затем повторите архивацию.\n"
                                                         + SeeLog);
    }

    // boxes::of is called here with a manual backup report, below with a restore report and with a
    // connection::Saved, and each must give the expected box word for word.
    void backupBoxes()
    {
        QFETCH(manualbackup::Report, report);
        QFETCH(Box, box);
        sameBox(boxes::of(report), box);
    }

    // Restore rows: the heading depends on whether anything was restored, and a refusal to stop
    // Firebird has wording of its own.
    void restoreBoxes_data()
    {
        QTest::addColumn<restore::Report>("report");
        QTest::addColumn<Box>("box");
        // The success text spans two lines.
        const QString success = "Восстановление указанных баз данных\nвыполнено успешно!";
        const QString notDone = "Восстановление баз данных не выполнено!\n";
        // With nothing restored and nothing failed, this two-line message is the whole box, with
        // no heading and no log line; restart lines are still appended.
        const QString notFound = "Архивные копии баз данных .FBK не обнаружены!\nВосстановление отменено!";

        QTest::newRow("restored") << restoreDone({"BASE.FDB", "DOC.FDB"}) << Box::information(success);
        QTest::newRow("restored, Firebird not back") << restoreDone({"BASE.FDB"}, {}, ExitedOne)
                                                     << Box::warning(success + ExitedOneLines);
        QTest::newRow("none found") << restoreDone({}) << Box::warning(notFound);
        QTest::newRow("none found, Firebird not back") << restoreDone({}, {}, NotRun) << Box::warning(notFound + NotRunLines);
        // Something restored and one failure: the "with errors" heading, and the failed names are
        // described as left unchanged.
        QTest::newRow("one not restored") << restoreDone({"BASE.FDB", "BIN.FDB"}, {"BLOB.FDB"})
                                          << Box::warning("Восстановление баз данных выполнено с ошибками!\n"
                                                          "Не восстановлены (оставлены без изменений): BLOB.FDB\n" + SeeLog);
        // Nothing restored: the "not done" heading, the list and the log line, then the restart
        // lines.
        QTest::newRow("none restored, Firebird not back")
            << restoreDone({}, {"BASE.FDB", "BLOB.FDB"}, ExitedOne)
            << Box::warning(notDone + "Не восстановлены (оставлены без изменений): BASE.FDB, BLOB.FDB\n" + SeeLog
                            + ExitedOneLines);

        // Stopped early with no stopFailed set: the box says the service is still active; every
        // stop refusal ends with the databases left unchanged and the advice to check the
        // service's status.
        restore::Report notStopped;
        notStopped.ended = restore::Report::Ended::FirebirdNotStopped;
        QTest::newRow("Firebird still active")
            << notStopped
            << Box::warning(notDone + "СУБД FireBird не остановлена: служба firebird все еще активна.\n"
                                      "Базы данных оставлены без изменений.\nПроверьте службу командой «service firebird status», затем повторите восстановление.");
        // A failed stop command replaces the "still active" reason with the command and its exit
        // status, here 3, and the restart lines follow the advice.
        notStopped.stopFailed = CommandFailure {"service firebird stop", RecordingRunner::exited(3)};
        notStopped.notBack = ExitedOne;
        QTest::newRow("stop failed, Firebird not back")
            << notStopped
            << Box::warning(notDone + "СУБД FireBird не остановлена: команда «service firebird stop» завершилась с кодом 3.\n"
                                      "Базы данных оставлены без изменений.\nПроверьте службу командой «service firebird status», затем повторите восстановление." + ExitedOneLines);
        // A stop command that could not be started is said to have failed to run, with no exit
        // status.
        notStopped.stopFailed = CommandFailure {"service firebird stop", RecordingRunner::notStarted()};
        // Cleared so this row shows the stop failure alone, with no restart lines.
        notStopped.notBack = {};
        QTest::newRow("stop not run")
            << notStopped
            << Box::warning(notDone + "СУБД FireBird не остановлена: команду «service firebird stop» не удалось запустить.\n"
                                      "Базы данных оставлены без изменений.\nПроверьте службу командой «service firebird status», затем повторите восстановление.");

        // Like the backup's: the file and its error, then the advice to check it and repeat the
        // restore, with no log line.
        restore::Report unreadable;
        unreadable.ended = restore::Report::Ended::SettingsUnreadable;
        unreadable.unread = "/root/keldorn/settings/db_address: нет такого файла или каталога";
        QTest::newRow("settings unreadable")
            << unreadable << Box::warning(notDone + "Не удалось прочитать файл настроек /root/keldorn/settings/db_address: "
                                                    "нет такого файла или каталога\nПроверьте этот файл, затем повторите "
                                                    "восстановление.");
    }

    void restoreBoxes()
    {
        QFETCH(restore::Report, report);
        QFETCH(Box, box);
        sameBox(boxes::of(report), box);
    }

    // The Saved kind is carried as an int column and cast back when the Saved is built.
    void settingsBoxes_data()
    {
        using What = connection::Saved::What;
        QTest::addColumn<int>("what");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("file"); // not stored: the file not written, none when nothing was
        QTest::addColumn<QString>("why");
        QTest::addColumn<Box>("box");
        // The connection settings' writes are not verified: the box confirms in every case.
        QTest::newRow("connection settings") << int(What::ConnectionSettings) << true << QString() << QString()
                                             << Box::information("Данные сохранены!");
        QTest::newRow("connection settings, a write failed") << int(What::ConnectionSettings) << false << QString()
                                                             << QString() << Box::information("Данные сохранены!");
        // The admin password's confirmation breaks its text over two lines, unlike the connection
        // settings'.
        QTest::newRow("admin password") << int(What::AdminPassword) << true << QString() << QString()
                                        << Box::information("Данные\nсохранены!");
        // A password not stored with a file named: the box gives that file and the reason as
        // given, then advice to check the file and its folder.
        QTest::newRow("admin password not written")
            << int(What::AdminPassword) << false << "/root/keldorn/settings/admin_password"
            << "файловая система доступна только для чтения"
            << Box::warning("Пароль не сохранен!\nНе удалось записать /root/keldorn/settings/admin_password: файловая "
                            "система доступна только для чтения\nПроверьте этот файл и его каталог, затем сохраните "
                            "пароль еще раз.");
        // Not stored with no file named is read as a hash that could not be computed: the box says
        // the password file was left unchanged.
        QTest::newRow("admin password not hashed")
            << int(What::AdminPassword) << false << QString() << QString()
            << Box::warning("Пароль не сохранен!\nНе удалось вычислить хеш пароля; файл "
                            "/root/keldorn/settings/admin_password оставлен без изменений.");
    }

    void settingsBoxes()
    {
        QFETCH(int, what);
        QFETCH(bool, stored);
        QFETCH(QString, file);
        QFETCH(QString, why);
        QFETCH(Box, box);
        // Saved is built in the field order kind, stored, file, reason.
        sameBox(boxes::of(connection::Saved {connection::Saved::What(what), stored, file, why}), box);
    }

    // Each row gives the files to write, the renames reported in order, and the folder's files
    // afterwards sorted by name, each with the name of the file it was written as.
    void renames_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("renames");
        QTest::addColumn<QStringList>("after"); // "name=file it was"
        QTest::newRow("base.FBK") << QStringList {"base.FBK"} << QStringList {"base.FBK>BASE.FBK renamed"}
                                  << QStringList {"BASE.FBK=base.FBK"};
        QTest::newRow("Base.FBK") << QStringList {"Base.FBK"} << QStringList {"Base.FBK>BASE.FBK renamed"}
                                  << QStringList {"BASE.FBK=Base.FBK"};
        // Renames come in the table's order, BASE, BIN, BLOB, DOC, whatever order the files were
        // written in; that differs from the order of a backup.
        QTest::newRow("each database, in the table's order")
            << QStringList {"doc.FBK", "Blob.FBK", "bin.FBK", "base.FBK"}
            << QStringList {"base.FBK>BASE.FBK renamed", "bin.FBK>BIN.FBK renamed", "Blob.FBK>BLOB.FBK renamed",
                            "doc.FBK>DOC.FBK renamed"}
            << QStringList {"BASE.FBK=base.FBK", "BIN.FBK=bin.FBK", "BLOB.FBK=Blob.FBK", "DOC.FBK=doc.FBK"};
        // Renaming onto an upper-case file would destroy it: it is kept, and so is the other.
        QTest::newRow("BASE.FBK already there") << QStringList {"BASE.FBK", "Base.FBK"}
                                                << QStringList {"Base.FBK>BASE.FBK upper case there"}
                                                << QStringList {"BASE.FBK=BASE.FBK", "Base.FBK=Base.FBK"};
        // The lower-case form is renamed first; the capitalised one then finds the upper-case name
        // taken and is kept.
        QTest::newRow("base.FBK and Base.FBK: the first renamed")
            << QStringList {"base.FBK", "Base.FBK"}
            << QStringList {"base.FBK>BASE.FBK renamed", "Base.FBK>BASE.FBK upper case there"}
            << QStringList {"BASE.FBK=base.FBK", "Base.FBK=Base.FBK"};
        // When the upper-case name already exists, every other form is reported and kept.
        QTest::newRow("DOC.FBK there, doc.FBK and Doc.FBK beside")
            << QStringList {"DOC.FBK", "doc.FBK", "Doc.FBK"}
            << QStringList {"doc.FBK>DOC.FBK upper case there", "Doc.FBK>DOC.FBK upper case there"}
            << QStringList {"DOC.FBK=DOC.FBK", "Doc.FBK=Doc.FBK", "doc.FBK=doc.FBK"};
        // With only upper-case names there is nothing to rename and nothing is reported.
        QTest::newRow("upper case only") << QStringList {"BASE.FBK", "BIN.FBK"} << QStringList {}
                                         << QStringList {"BASE.FBK=BASE.FBK", "BIN.FBK=BIN.FBK"};
        // Only the all-lower and capitalised forms with the exact .FBK ending are renamed; mixed
        // case, a lower-case extension or a further suffix is left as it is.
        QTest::newRow("other forms not recognised")
            << QStringList {"BASE.fbk", "base.fbk", "bAse.FBK", "BLOB.FBK.gz", "dOC.FBK"} << QStringList {}
            << QStringList {"BASE.fbk=BASE.fbk", "BLOB.FBK.gz=BLOB.FBK.gz", "bAse.FBK=bAse.FBK", "base.fbk=base.fbk",
                            "dOC.FBK=dOC.FBK"};
    }

    // On a real folder: what is renamed, what is kept, and which file each name then holds.
    void renames()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, renames);
        QFETCH(QStringList, after);
        // The temporary folder and its files are removed when tmp goes out of scope.
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        for (const QString &f : files)
            write(tmp.path() + "/" + f);
        // Folder::open gives an empty optional when it fails; the test stops here in that case.
        const std::optional<places::Folder> folder = places::Folder::open(tmp.path());
        QVERIFY(folder);
        QStringList done;
        for (const restore::Rename &r : restore::renameBackups(*folder))
            done << said(r);
        QCOMPARE(done, renames);
        QStringList found;
        // Files and hidden files, sorted by name, so the comparison sees every file in the folder
        // in a fixed order.
        for (const QString &name : QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            QFile f(tmp.path() + "/" + name);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The content is the original full path; its last part is the name the file was
            // written as, for example ".../base.FBK" gives "base.FBK".
            found << name + "=" + QString::fromUtf8(f.readAll()).section('/', -1);
        }
        QCOMPARE(found, after);
    }

    // For each database the file it is read from, or an empty name when there is none.
    void backupNameIn_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("read"); // of BASE, BLOB, BIN, DOC
        QTest::newRow("upper-case names") << QStringList {"BASE.FBK", "BLOB.FBK", "BIN.FBK", "DOC.FBK"}
                                          << QStringList {"BASE.FBK", "BLOB.FBK", "BIN.FBK", "DOC.FBK"};
        // The lower and capitalised forms are read under their own names, with no upper-case file
        // needed.
        QTest::newRow("lower and capitalised") << QStringList {"base.FBK", "Bin.FBK"}
                                               << QStringList {"base.FBK", "", "Bin.FBK", ""};
        // The renames give the first form the upper-case name and keep the second.
        QTest::newRow("two forms: the first") << QStringList {"Base.FBK", "base.FBK"} << QStringList {"base.FBK", "", "", ""};
        // The upper-case name wins over another form beside it.
        QTest::newRow("upper-case name beside another form")
            << QStringList {"doc.FBK", "DOC.FBK"} << QStringList {"", "", "", "DOC.FBK"};
        // Files in forms the renames ignore give no backup for any database.
        QTest::newRow("other forms are not backups") << QStringList {"BASE.fbk", "bAse.FBK", "blob.fbk"}
                                                     << QStringList {"", "", "", ""};
    }

    void backupNameIn()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, read);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        for (const QString &f : files)
            write(tmp.path() + "/" + f);
        const std::optional<places::Folder> folder = places::Folder::open(tmp.path());
        QVERIFY(folder);
        QStringList got;
        // Asked in the order BASE, BLOB, BIN, DOC, which the read column follows.
        for (const QString &db : QStringList {"BASE", "BLOB", "BIN", "DOC"})
            got << restore::backupNameIn(*folder, db);
        QCOMPARE(got, read);
    }

    // A restore is taken as left offline when a line starts with "gbak:", optionally followed by
    // blanks, and then one of gbak's words; rows show that a missing final line end and a CRLF
    // ending still count.
    void leftOffline_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("offline");
        // Output of a finished restore without these words, and empty output, both count as
        // online.
        QTest::newRow("finished") << QByteArray("gbak:finishing, closing, and going home\ngbak:adjusting the ONLINE and FORCED WRITES flags\n")
                                  << false;
        QTest::newRow("nothing") << QByteArray() << false;
        QTest::newRow("not online") << QByteArray("gbak:    restoring index IX\n"
                                                  "gbak:Database is not online due to failure to activate one or more indices.\n")
                                    << true;
        QTest::newRow("index not committed") << QByteArray("gbak:cannot commit index IX\n") << true;
        QTest::newRow("index failed to activate") << QByteArray("gbak:    Index \"IX\" failed to activate because:\n") << true;
        QTest::newRow("blank after the colon, line end CRLF") << QByteArray("gbak: cannot commit index IX\r\n") << true;
        QTest::newRow("last line without its end") << QByteArray("gbak:restoring data\ngbak:Database is not online") << true;
        // Names in the data, and gbak's words not at the start of a line, do not count.
        QTest::newRow("in a name") << QByteArray("gbak:    restoring column Database is not online\n") << false;
        // Leading blanks before "gbak:" and text before the prefix on the line keep these lines
        // from counting.
        QTest::newRow("not at the start") << QByteArray("  gbak:Database is not online\nmore gbak:cannot commit index IX\n")
                                          << false;
        QTest::newRow("without the gbak: prefix") << QByteArray("Database is not online\nIndex IX failed to activate\n") << false;
    }

    void leftOffline()
    {
        QFETCH(QByteArray, output);
        QFETCH(bool, offline);
        QCOMPARE(restore::leftOffline(output), offline);
    }

    // Each row sets how the fake runner ends the stop, the activity check and the start, and gives
    // the commands it should record and the expected box.
    void firebirdNotStopped_data()
    {
        QTest::addColumn<QString>("stop");  // how `service firebird stop` ends: exit status, or "-" not run
        QTest::addColumn<int>("active");    // the exit status of systemctl is-active
        QTest::addColumn<int>("start");     // how `service firebird start` ends
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("box");
        // The commands run before the restore and those that undo them; the undo runs in every
        // row, even when the stop failed.
        const QStringList up {"& /usr/bin/kelbusy", "nmcli networking off", "service firebird stop"};
        const QStringList back {"pkill kelbusy", "nmcli networking on", "service firebird start"};
        const QString notDone = "Восстановление баз данных не выполнено!\nСУБД FireBird не остановлена: ";
        const QString unchanged = "\nБазы данных оставлены без изменений.\nПроверьте службу командой «service firebird status», затем повторите восстановление.";
        // A failed stop goes straight to the undo: the activity check is never run, so its value
        // in this row is not used.
        QTest::newRow("stop fails") << "1" << 3 << 0 << up + back
                                    << notDone + "команда «service firebird stop» завершилась с кодом 1." + unchanged;
        QTest::newRow("stop not run") << "-" << 3 << 0 << up + back
                                      << notDone + "команду «service firebird stop» не удалось запустить." + unchanged;
        // An exit status of 0 from systemctl is-active means the service is still active, so the
        // restore refuses and undoes the switches.
        QTest::newRow("stopped, still active")
            << "0" << 0 << 0 << up + QStringList {"systemctl is-active --quiet firebird"} + back
            << notDone + "служба firebird все еще активна." + unchanged;
        // A failed start after the refusal appends the restart lines after the advice.
        QTest::newRow("still active, start fails too")
            << "0" << 0 << 1 << up + QStringList {"systemctl is-active --quiet firebird"} + back
            << notDone + "служба firebird все еще активна." + unchanged + ExitedOneLines;
    }

    // Without gbak's account nothing is stopped, and the box says what to do.
    void noGbakAccount()
    {
        // The fake runner records commands without running them; the account lookup fills in the
        // reason and finds no accounts.
        RecordingRunner runner = RecordingRunner::fake();
        const auto none = [](QString *why) {
            *why = "нет учетной записи kelgbak";
            return std::optional<firebird::Accounts>();
        };
        // The lookup comes before any command: the recorded list stays empty, and the box quotes
        // the reason verbatim and says that no service was stopped.
        const restore::Report report = restore::run(runner, "/nowhere/backups", none);
        QCOMPARE(runner.commands, QStringList());
        sameBox(boxes::of(report),
                Box::warning("Восстановление баз данных не выполнено!\n"
                             "Не найдена учетная запись, от имени которой работает gbak: нет учетной записи kelgbak.\n"
                             "Переустановите пакет keldorn (он создает учетную запись kelgbak в группе firebird), "
                             "затем повторите восстановление. Службы не останавливались."));
    }

    // A server that does not go down stops the restore before it reads anything: the switches
    // go back and nothing else runs.
    void firebirdNotStopped()
    {
        QFETCH(QString, stop);
        QFETCH(int, active);
        QFETCH(int, start);
        QFETCH(QStringList, commands);
        QFETCH(QString, box);
        // Outcomes are chained on the runner; a stop of "-" stands for a command that could not be
        // started, any other value for its exit status.
        RecordingRunner runner = RecordingRunner::fake();
        runner.outcome("service firebird stop", stop == "-" ? RecordingRunner::notStarted() : RecordingRunner::exited(stop.toInt()))
            .outcome("systemctl is-active", RecordingRunner::exited(active))
            .outcome("service firebird start", RecordingRunner::exited(start));
        // The accounts are found: this machine need not have them.
        const auto accounts = [](QString *) { return std::optional<firebird::Accounts>({{998, 997}, {997, 997}}); };
        // The backup folder need not exist, because the restore ends before reading it.
        const restore::Report report = restore::run(runner, "/nowhere/backups", accounts);
        QCOMPARE(runner.commands, commands);
        // A refusal leaves no restores counted and no journal.
        QVERIFY(report.ended == restore::Report::Ended::FirebirdNotStopped);
        QCOMPARE(report.restores(), 0);
        QVERIFY(!report.journal);
        sameBox(boxes::of(report), Box::warning(box));
    }
};

// QTEST_MAIN provides main, which runs the private slots in order; the moc include is needed
// because a class with Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestBackupJobs)
#include "test_backupjobs.moc"
