// The database update in the sandbox host: distribution archives packed with the real zip,
// whose installer writes down what it was given, run by the package's real update scripts.
#include "updatecase.h"

#include "fileops.h"
#include "settingstree.h"
#include "updates.h"

#include <QRegularExpression>
#include <sys/stat.h>

using namespace upd;

namespace {

// Drives the application's database-update panel end to end on the sandbox host. Each test packs a
// zip distribution of edition folders holding a recording installer, logs in through the fixture,
// chooses the archive and answers the start question. It then checks the dialog transcript, the
// commands the shared RecordingRunner collected, what the installer wrote under /root/rec, the
// operations log, and the stored version and time. The installer from installer() records its
// working folder, that folder's mode, the unpacked tree, the /home listing and its own text as
// patched, then reads the two answers the update supplies. init() resets the host paths and three
// settings before every test, and choose() must come before start() in each test.
const QString Downloads = s("/home/Загрузки и архивы/");
// init() writes this version and time into the settings before every test. previousUpdateKept
// checks the panel still shows them after a refused or failed run, and order() expects the version
// file to hold PreviousVersion until the services are back.
const QString PreviousVersion = QStringLiteral("3.20.01.01");
const QString PreviousTime = QStringLiteral("01.01.2024 10:00");
// The only dialog text expected before anything runs; noChangesNothing expects it to be the whole
// transcript when the answer is no.
const QString Question = s("Запустить процесс обновления баз данных Тавринел 3?");
// The warnings in serviceNotBack and basesFolderALink begin with this text, so a finished script
// with a later problem is still reported as a success first.
const QString Success = s("Обновление баз данных выполнено успешно!");

// An installer that asks the two questions of the real one and writes down its answers, the
// mode of its folder, the modes and owners of all it holds, what /home holds, and its own
// text as the manager left it.
QByteArray installer(const QByteArray &tail = "exit 0\n")
{
    // The recording lines run before the two reads, so they exist even when the patched questions
    // no longer read anything. find's '%m %u:%g %y %p' gives mode, owner:group, type and path for
    // each entry, which archiveOfAnotherAccount checks. printf %s stores the answers without a
    // trailing newline, so recorded("set") is "1", while the folder and mode records end in a
    // newline. `tail` follows the last echo; callers use it for an exit code or extra records.
    return "#!/bin/bash\n"
           "rec=/root/rec\n"
           "mkdir -p \"$rec\"\n"
           "find \"$PWD\" -printf '%m %u:%g %y %p\\n' > \"$rec/unpacked\"\n"
           "ls -A /home | LC_ALL=C sort > \"$rec/home\"\n"
           "pwd > \"$rec/folder\"\n"
           "stat -c %a . > \"$rec/mode\"\n"
           "cat ./install_server.sh > \"$rec/patched\"\n"
           "echo 'Выберите вариант установки (1-3):'\n"
           "read set\n"
           "echo 'Пароль SYSDBA:'\n"
           "read -s password\n"
           "printf %s \"$set\" > \"$rec/set\"\n"
           "printf %s \"$password\" > \"$rec/password\"\n"
           "echo 'Установщик: базы обновлены'\n" +
        tail;
}

// A distribution named `name` holding the given edition folders, each with `script`.
QString distribution(const QString &name, const QStringList &folders, const QByteArray &script = installer())
{
    // Staging goes under /tmp/stage/<name>/, which init() removes, so folders from earlier tests
    // do not slip into the archive. Every edition folder gets the same script with mode 0744:
    // owner rwx, group and others read.
    const QString stage = QStringLiteral("/tmp/stage/") + name + QLatin1Char('/');
    for (const QString &folder : folders)
        lay(stage + folder + QStringLiteral("/install_server.sh"), script,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ReadOther);
    // Downloads has a space and Cyrillic letters in its name, so every archive made here sits on a
    // path that must be quoted in any shell command.
    const QString archive = Downloads + name;
    zipFolder(stage, archive);
    return archive;
}

// Cuts off as many bytes as `before` held and keeps the rest, on the assumption that the log only
// grew. Decoding after the cut keeps multibyte Cyrillic text whole, as long as `before` was an
// earlier complete state of the log.
QString appendedToLog(const QByteArray &before)
{
    return QString::fromUtf8(logNow().mid(before.size()));
}

// The names in /home, as the installer's `ls -A /home | sort` writes them.
QString homeNow()
{
    // Run through a shell with LC_ALL=C, so the order matches the installer's own `ls -A /home |
    // sort` byte for byte; archiveOfAnotherAccount compares the two lists directly.
    SystemRunner r;
    return QString::fromUtf8(r.capture(Command::shellLine(QStringLiteral("ls -A /home | LC_ALL=C sort"))).output);
}

} // namespace

// One RecordingRunner serves every test slot. fixture::loggedIn receives it, and the tests then
// read its commands, and in order() its probed values, after start().
class TestQvtUpdate : public QObject {
    Q_OBJECT

    RecordingRunner runner;

    // These wrappers pass databasePanel(w) to the shared upd helpers. start and previousUpdateKept
    // also supply the runner or the previous version and time, so each test names only the window
    // and dialogs.
    void choose(ExampleApp &w, ScriptedDialogs &d, const QString &archive) { upd::choose(databasePanel(w), d, archive); }
    // The answer to the start question defaults to "yes"; noChangesNothing passes "no".
    void start(ExampleApp &w, ScriptedDialogs &d, const char *answer = "yes") { upd::start(runner, databasePanel(w), d, answer); }
    void previousUpdateKept(ExampleApp &w) { upd::previousUpdateKept(databasePanel(w), PreviousVersion, PreviousTime); }
    void choiceEnded(ExampleApp &w) { upd::choiceEnded(w, databasePanel(w)); }

private slots:
    void initTestCase()
    {
        // The tests remove folders under /home and /root and stop and start system services, so
        // they refuse to run anywhere but the sandbox host.
        QVERIFY2(host::inside(), "runs only inside the sandbox host");
        neverAnswer();
    }

    void init()
    {
        // Removes whatever a test may have left: edition folders, staged and chosen archives, the
        // installer's record folder, decoys and extra database files. Every test therefore starts
        // with no edition folder in /home. The Downloads folder is quoted because its name has
        // spaces.
        host::sh(QStringLiteral("rm -rf /home/tavrinel_* /tmp/stage /root/rec /root/decoy '/home/Загрузки и архивы' "
                                "/home/teacher/stage /home/teacher/*.zip /var/tmp/teacher /etc/decoy.conf "
                                "/var/bases/qvt3/EVIL.FDB /var/bases/qvt3/shared.FDB"));
        // Resets the stored version, the update time and the SYSDBA password. hostilePassword and
        // patchedInstallerText overwrite the password, and unreadablePassword turns its file into
        // a folder, so all three are rewritten each time.
        QVERIFY(files::replace(tree::JournalQvtVersion, PreviousVersion));
        QVERIFY(files::replace(tree::UpdateQvt, PreviousTime));
        QVERIFY(files::replace(tree::DbPassword, QStringLiteral("plumbrock")));
        // order() is the only test that sets a probe, so it is cleared here before the next test
        // runs.
        runner.probe = nullptr;
    }

    void choosingAndResetting()
    {
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        // With no archive chosen, the start button stays disabled.
        QVERIFY(!w->BtnStartUpdateQvt->isEnabled());
        // An empty string scripted for the next dialog stands for a cancelled file choice. The
        // label must still show the not-chosen text, and only the change button stays enabled.
        d.then(QString());
        QTest::mouseClick(w->BtnChangeArchQvt, Qt::LeftButton);
        QCOMPARE(d.last().kind, QStringLiteral("file"));
        QCOMPARE(text(d.last().title), text(s("Выберите каталог с архивом вида tavrinel*.linux.zip")));
        QCOMPARE(text(d.last().text), text(s("Архив (*.zip)")));
        QCOMPARE(text(w->LabelWayArchQvt->text()), text(s("Не выбран")));
        QVERIFY(w->BtnChangeArchQvt->isEnabled());
        QVERIFY(!w->BtnResetArchQvt->isEnabled());

        // The chosen path contains a space. Choosing it disables the change button and enables
        // both reset and start.
        choose(*w, d, QStringLiteral("/home/a b/tavrinel_3.25.06.16.linux.zip"));
        QVERIFY(!w->BtnChangeArchQvt->isEnabled());
        QVERIFY(w->BtnResetArchQvt->isEnabled());
        QVERIFY(w->BtnStartUpdateQvt->isEnabled());

        // Reset returns the panel to the state choiceEnded checks, and no command ran at any step
        // of this test.
        QTest::mouseClick(w->BtnResetArchQvt, Qt::LeftButton);
        choiceEnded(*w);
        QVERIFY(runner.commands.isEmpty());
    }

    // Each edition folder selects its own update script, which runs the patched installer;
    // the version comes from the archive's name, however short.
    void editionSelectsItsScript_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        // The script name depends only on the edition folder.
        QTest::newRow("selv") << "tavrinel_linux" << "qvt3_selv_update.sh" << "tavrinel_3.25.06.16.linux.zip"
                              << "3.25.06.16";
        QTest::newRow("brek") << "tavrinel_brek_linux" << "qvt3_brek_update.sh" << "tavrinel3.25.06.16.linux.zip"
                              << ".25.06.16";
        // With nothing between the prefix and the ending, the expected version is empty, and it is
        // still stored and shown.
        QTest::newRow("suvan") << "tavrinel_suvan_linux" << "qvt3_suvan_update.sh" << "tavrinel_.linux.zip" << "";
    }
    void editionSelectsItsScript()
    {
        QFETCH(QString, folder);
        QFETCH(QString, script);
        QFETCH(QString, name);
        QFETCH(QString, version);
        // One edition folder per row, so the script chosen can only come from that folder.
        const QString archive = distribution(name, {folder});
        const QByteArray logBefore = logNow();
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        start(*w, d);

        // Exactly two dialogs appear, the question and the success note, with no warning between
        // them.
        QCOMPARE(texts(d.transcript()), texts((QStringList {s("question: ") + Question, s("information: ") + Success})));
        QCOMPARE(text(d.last().title), text(s("Внимание!")));
        // The script line carries the log append and the input redirect exactly as written here;
        // the version in the name plays no part in choosing it.
        QVERIFY(runner.commands.contains(QStringLiteral("bash /root/keldorn/update/") + script +
                                         QStringLiteral(" >> /root/keldorn/settings/logs < input")));
        // The installer ran inside /home/<folder> and got set 1 and the stored password. These two
        // records have no newline because the installer wrote them with printf %s.
        QCOMPARE(recorded("folder"), QStringLiteral("/home/") + folder + QLatin1Char('\n'));
        QCOMPARE(recorded("set"), QStringLiteral("1"));
        QCOMPARE(recorded("password"), QStringLiteral("plumbrock"));
        // The folder was mode 700 while the installer ran and is gone afterwards.
        QCOMPARE(recorded("mode"), QStringLiteral("700\n"));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/home/") + folder));

        // The script's report between the two markers of the operations log.
        QCOMPARE(text(appendedToLog(logBefore)),
                 text(s("Подготовка операций обновления Тавринела...\n"
                        "Обновление баз данных: /home/") + folder +
                          s("\nВыберите вариант установки (1-3):\nПароль SYSDBA:\nУстановщик: базы обновлены\n"
                            "Завершение операций обновления Тавринела...\n")));

        // The stored time must pass isUpdateTime and match both time labels; the version file and
        // both version labels take the row's version.
        const QString time = readText(tree::UpdateQvt);
        QVERIFY2(isUpdateTime(time), qPrintable(time));
        QCOMPARE(readText(tree::JournalQvtVersion), version);
        QCOMPARE(w->LabelLastUpdateQvt->text(), time);
        QCOMPARE(w->LabelLastUpdateQvt2->text(), time);
        QCOMPARE(w->LabeDBVersion->text(), version);
        QCOMPARE(w->LabeDBVersion2->text(), version);
        choiceEnded(*w);
        // Every service the update stopped is running again.
        QCOMPARE(services(), servicesUp());
    }

    // A folder left by an interrupted update comes first in the table: it is the one
    // updated and removed; the folder unpacked beside it stays, never given the password.
    void earliestOfTwoFolders()
    {
        // A leftover folder of the first edition with its own recording installer, while the
        // archive brings only the brek edition.
        lay(QStringLiteral("/home/tavrinel_linux/install_server.sh"), installer("echo leftover > /root/rec/which\n"),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray unpackedInstaller = installer("echo new > /root/rec/which\n");
        const QString archive = distribution(QStringLiteral("tavrinel_3.25.06.16.linux.zip"),
                                             {QStringLiteral("tavrinel_brek_linux")}, unpackedInstaller);
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        start(*w, d);

        QCOMPARE(text(d.last().text), text(Success));
        // The leftover's installer ran, so the selv script was the one started and the brek script
        // never was.
        QCOMPARE(recorded("which"), QStringLiteral("leftover\n"));
        QVERIFY(runner.commands.contains(
            QStringLiteral("bash /root/keldorn/update/qvt3_selv_update.sh >> /root/keldorn/settings/logs < input")));
        QVERIFY(!runner.commands.contains(
            QStringLiteral("bash /root/keldorn/update/qvt3_brek_update.sh >> /root/keldorn/settings/logs < input")));
        // Only the folder that was updated is removed. The unpacked brek folder stays, and its
        // installer is byte for byte unpatched, so the password never went into it.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/home/tavrinel_linux")));
        QCOMPARE(host::read(QStringLiteral("/home/tavrinel_brek_linux/install_server.sh")), unpackedInstaller);
    }

    // An edition name in /home that is a link (only root can put one there) is not entered:
    // nothing is changed, run or removed through it.
    void leftoverEditionLink()
    {
        // The link in /home points to a root-owned folder with mode 0755 that holds its own
        // installer; making it needs root, as the comment above says.
        QCOMPARE(host::sh(QStringLiteral("mkdir -p /root/decoy && chmod 0755 /root/decoy && "
                                         "ln -s /root/decoy /home/tavrinel_linux")), 0);
        lay(QStringLiteral("/root/decoy/install_server.sh"), installer("echo decoy > /root/rec/which\n"),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString archive = distribution(QStringLiteral("tavrinel_3.25.06.16.linux.zip"),
                                             {QStringLiteral("tavrinel_brek_linux")});
        // Both paths are snapshotted before the run, and changesSince must list nothing
        // afterwards.
        const accounts::Snapshot before({QStringLiteral("/root/decoy"), QStringLiteral("/home/tavrinel_linux")});
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        start(*w, d);

        // The update stops with a warning naming the link, and the decoy installer never wrote its
        // record.
        QCOMPARE(d.last().kind, QStringLiteral("warning"));
        QCOMPARE(text(d.last().text),
                 text(s("Обновление баз данных не выполнено!\n/home/tavrinel_linux/ — ссылка, файл или каталог другой "
                   "учетной записи; скрипт обновления не запускался.\nВерсия и время последнего обновления не "
                   "изменены.")));
        QCOMPARE(accounts::Snapshot({QStringLiteral("/root/decoy"), QStringLiteral("/home/tavrinel_linux")})
                     .changesSince(before),
                 QStringList());
        QVERIFY(!QFileInfo::exists(Record + QStringLiteral("which")));
        previousUpdateKept(*w);
        QCOMPARE(services(), servicesUp());
    }

    // The same edition left by an interrupted update, its installer already patched: the
    // unpacked folder replaces it whole, and the new installer is the one that runs.
    void leftoverOfTheSameEdition()
    {
        // The leftover installer already has password='old' written into it, has no shebang and
        // mode 600; stale.txt marks the old contents.
        lay(QStringLiteral("/home/tavrinel_linux/install_server.sh"),
            "password='old'\necho leftover > /root/rec/which\n", QFile::ReadOwner | QFile::WriteOwner);
        lay(QStringLiteral("/home/tavrinel_linux/stale.txt"), "stale\n");
        const QString archive = distribution(QStringLiteral("tavrinel_3.25.06.16.linux.zip"),
                                             {QStringLiteral("tavrinel_linux")},
                                             installer("echo new > /root/rec/which\nexit 0\n"));
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        start(*w, d);

        QCOMPARE(text(d.last().text), text(Success));
        // The new installer ran with the stored password. The unpacked listing has no stale.txt,
        // so the old folder was replaced rather than merged into.
        QCOMPARE(recorded("which"), QStringLiteral("new\n"));
        QCOMPARE(recorded("password"), QStringLiteral("plumbrock"));
        QVERIFY2(!recorded("unpacked").contains(QStringLiteral("stale.txt")), qPrintable(recorded("unpacked")));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/home/tavrinel_linux")));
    }

    // A distribution packed by another account, with its owners, an edition folder and an
    // installer open to everyone, a set-user-ID file and entries beside the edition folder:
    // the installer runs in a folder of root's alone, holding nothing others could change,
    // and nothing else of the archive reaches /home.
    void archiveOfAnotherAccount()
    {
        // Everything is staged inside the teacher account's home, so the archive and its entries
        // belong to that account.
        const QString stage = accounts::TeacherHome + QStringLiteral("/stage/");
        const QByteArray script = installer();
        lay(stage + QStringLiteral("tavrinel_linux/install_server.sh"), script);
        lay(stage + QStringLiteral("tavrinel_linux/bin/helper"), "#!/bin/sh\nid\n");
        lay(stage + QStringLiteral("tavrinel_linux/data/base.sql"), "create table t (id int);\n");
        lay(stage + QStringLiteral("readme.txt"), "readme\n");
        lay(stage + QStringLiteral("docs/manual.txt"), "manual\n");
        const QString archive = accounts::TeacherHome + QStringLiteral("/tavrinel_3.25.06.16.linux.zip");
        // packAsTeacher packs as that account after the chmod line: folders and files are open to
        // everyone and helper is set-user-ID. zip's -y stores links as links and -r recurses.
        packAsTeacher(stage,
                      QStringLiteral("chmod 0777 tavrinel_linux tavrinel_linux/install_server.sh tavrinel_linux/data "
                                     "tavrinel_linux/data/base.sql docs readme.txt && "
                                     "chmod 4755 tavrinel_linux/bin/helper"),
                      QStringLiteral("zip -qry"), archive);
        // zipinfo must show the set-user-ID bit and a world-writable folder inside the archive,
        // otherwise the checks below would prove nothing about them.
        SystemRunner r;
        const QString listing = QString::fromUtf8(r.capture({QStringLiteral("zipinfo"), {archive}}).output);
        QVERIFY2(listing.contains(QStringLiteral("-rwsr-xr-x")) && listing.contains(QStringLiteral("drwxrwxrwx")),
                 qPrintable(listing));

        // The /home names before start. During the run they must be these plus tavrinel_linux
        // only, so readme.txt and docs never reach /home; afterwards they must be the same as
        // before.
        const QString homeBefore = homeNow();
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        start(*w, d);

        QCOMPARE(text(d.last().text), text(Success));
        // The text the installer ran equals updates::answerDatabaseQuestions applied to the
        // original script with the stored password.
        QCOMPARE(host::read(Record + QStringLiteral("patched")),
                 updates::answerDatabaseQuestions(script, QStringLiteral("plumbrock")));
        QCOMPARE(recorded("password"), QStringLiteral("plumbrock"));
        QStringList during = homeBefore.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        during << QStringLiteral("tavrinel_linux");
        during.sort();
        QCOMPARE(recorded("home").split(QLatin1Char('\n'), Qt::SkipEmptyParts), during);
        QCOMPARE(homeNow(), homeBefore);
        const QString unpacked = recorded("unpacked");
        // find lists its starting point first, so the first line is the edition folder itself:
        // mode 700, owned by root:root.
        QVERIFY2(unpacked.startsWith(QStringLiteral("700 root:root d /home/tavrinel_linux\n")), qPrintable(unpacked));
        // helper arrives as a root-owned regular file; its mode is not compared here, and
        // openToOthers must find nothing in the listing.
        QVERIFY2(unpacked.contains(QStringLiteral(" root:root f /home/tavrinel_linux/bin/helper\n")),
                 qPrintable(unpacked));
        QCOMPARE(openToOthers(unpacked), QStringList());
    }

    // A failed update is reported as such and recorded nowhere; the services come back.
    void failedUpdate_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("named");
        QTest::addColumn<bool>("scriptRan");
        // Two rows fail before the script runs: no edition folder, and an archive unzip cannot
        // read. The third fails inside it with exit code 3. `named` is a part of the warning, and
        // scriptRan tells whether a bash command must appear.
        QTest::newRow("no edition folder") << "other folder"
                                           << s("нет каталога tavrinel_linux, tavrinel_brek_linux или "
                                                "tavrinel_suvan_linux") << false;
        QTest::newRow("damaged archive") << "damaged" << s("Не удалось распаковать архив") << false;
        QTest::newRow("installer fails") << "installer fails"
                                         << s("Скрипт обновления /root/keldorn/update/qvt3_selv_update.sh "
                                              "завершился с ошибкой (код завершения 3)") << true;
    }
    void failedUpdate()
    {
        QFETCH(QString, kind);
        QFETCH(QString, named);
        QFETCH(bool, scriptRan);
        QString archive;
        if (kind == QLatin1String("other folder")) {
            // tavrinel_3_linux is none of the three edition names, so the unpacked archive offers
            // nothing to install.
            archive = distribution(QStringLiteral("tavrinel_3.25.06.16.linux.zip"), {QStringLiteral("tavrinel_3_linux")});
        } else if (kind == QLatin1String("damaged")) {
            archive = Downloads + QStringLiteral("tavrinel_3.25.06.16.linux.zip");
            // The file starts with the zip local-header signature but nothing valid follows, so
            // unpacking fails.
            lay(archive, "PK\x03\x04 this is not the rest of a zip archive");
        } else {
            // The installer records its answers, then exits 3, which the warning must quote as the
            // exit code.
            archive = distribution(QStringLiteral("tavrinel_3.25.06.16.linux.zip"), {QStringLiteral("tavrinel_linux")},
                                   installer("exit 3\n"));
        }
        const QByteArray logBefore = logNow();
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        start(*w, d);

        // Only the question and the warning are shown.
        QCOMPARE(d.shown.size(), 2);
        QCOMPARE(d.last().kind, QStringLiteral("warning"));
        QCOMPARE(text(d.last().title), text(s("Внимание!")));
        QVERIFY2(d.last().text.startsWith(s("Обновление баз данных не выполнено!\n")), qPrintable(d.last().text));
        QVERIFY2(d.last().text.contains(named), qPrintable(d.last().text));
        // Any command that starts with "bash " is an update script run.
        bool ran = false;
        for (const QString &c : runner.commands)
            ran = ran || c.startsWith(QStringLiteral("bash "));
        QCOMPARE(ran, scriptRan);
        previousUpdateKept(*w);
        choiceEnded(*w);
        QCOMPARE(services(), servicesUp());
        // The firebird service is stopped and started in every row, including the ones that fail
        // before the script.
        QVERIFY(runner.commands.contains(QStringLiteral("service firebird stop")));
        QVERIFY(runner.commands.contains(QStringLiteral("service firebird start")));
        // The log holds both markers around whatever the run reached.
        const QString log = appendedToLog(logBefore);
        QVERIFY(log.startsWith(s("Подготовка операций обновления Тавринела...\n")));
        QVERIFY(log.endsWith(s("Завершение операций обновления Тавринела...\n")));
        // When the script ran, its edition folder is removed even though the script failed.
        if (scriptRan)
            QVERIFY(!QFileInfo::exists(QStringLiteral("/home/tavrinel_linux")));
        // Only an edition folder comes out of the folder the archive is unpacked in, and that
        // folder is gone whatever happened.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/home/tavrinel_3_linux")));
        // The unpack folder under /home starts with a dot, so QDir::Hidden is needed for the
        // filter to see any left over.
        QCOMPARE(QDir(QStringLiteral("/home")).entryList({QStringLiteral(".keldorn-unzip.*")},
                                                         QDir::AllEntries | QDir::Hidden),
                 QStringList());
    }

    // The stored SYSDBA password reaches the installer exactly, through no command line.
    void hostilePassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("blanks and quotes") << " it's \"my\"  pass ";
        // Characters that sed treats as the delimiter, the match marker and back-references.
        QTest::newRow("sed specials") << "a/b&c\\1\\\\d|e&&";
        // Text a shell would expand or split if the password ever passed through a command line.
        QTest::newRow("shell specials") << "$HOME `id` $(id) ; & | < > * ?";
        // A password holding the very words the edits look for, so a second pass over the replaced
        // line would change it.
        QTest::newRow("questions inside") << "read set read -s password";
        // The newline must arrive as part of the value, not end it.
        QTest::newRow("line break") << "first\nsecond";
        QTest::newRow("cyrillic") << "Пароль Ёж №5";
        // Empty is allowed. The command check below is skipped for it because every string
        // contains an empty one.
        QTest::newRow("empty") << "";
    }
    void hostilePassword()
    {
        QFETCH(QString, password);
        QVERIFY(files::replace(tree::DbPassword, password));
        const QString archive =
            distribution(QStringLiteral("tavrinel_3.25.06.16.linux.zip"), {QStringLiteral("tavrinel_suvan_linux")});
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        start(*w, d);

        QCOMPARE(text(d.last().text), text(Success));
        // Compared as bytes: the installer received exactly the UTF-8 of the stored password, with
        // no quoting left over and no added newline.
        QCOMPARE(host::read(Record + QStringLiteral("password")), password.toUtf8());
        QCOMPARE(recorded("set"), QStringLiteral("1"));
        if (!password.isEmpty()) {
            for (const QString &c : runner.commands)
                QVERIFY2(!c.contains(password), qPrintable(c));
        }
    }

    // The edits replace plain text, the first occurrence in each line only.
    void patchedInstallerText()
    {
        // A password with a single quote shows how the edit quotes it for the shell.
        QVERIFY(files::replace(tree::DbPassword, QStringLiteral("p'w")));
        // Each line tests the first-occurrence rule: twice on one line, inside a longer word, and
        // after leading blanks.
        const QByteArray lines = "read set; echo 'read set' > /root/rec/second\n"
                                 "read settings=2 || true\n"
                                 "  read -s password ; read -s password\n"
                                 "exit 0\n";
        const QString archive = distribution(QStringLiteral("tavrinel_3.25.06.16.linux.zip"),
                                             {QStringLiteral("tavrinel_linux")}, installer(lines));
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        start(*w, d);

        QCOMPARE(text(d.last().text), text(Success));
        const QString patched = recorded("patched");
        // `read set` becomes `set=1` only at its first occurrence in a line, even inside `read
        // settings=2`, which gives `set=1tings=2`. `read -s password` becomes `password='p'\''w'`:
        // the quote is closed, escaped and reopened, and the second occurrence on that line stays.
        QVERIFY2(patched.endsWith(s("set=1; echo 'read set' > /root/rec/second\n"
                                    "set=1tings=2 || true\n"
                                    "  password='p'\\''w' ; read -s password\n"
                                    "exit 0\n")),
                 qPrintable(patched));
        // The installer's own two questions were rewritten the same way, each on its own line.
        QVERIFY(patched.contains(s("\nset=1\necho 'Пароль SYSDBA:'\npassword='p'\\''w'\n")));
        // The later "read set" inside quotes was past the first occurrence, so it survived and
        // echo wrote it.
        QCOMPARE(recorded("second"), QStringLiteral("read set\n"));
    }

    // The switches in the order of the database update, with its own steps between them;
    // the record comes after the services are back, before the network: what the
    // administrator's version file holds at each command.
    void order()
    {
        const QString archive =
            distribution(QStringLiteral("tavrinel_3.25.06.16.linux.zip"), {QStringLiteral("tavrinel_linux")});
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        // The probe reads the version file for each command. runner.probed is indexed like
        // runner.commands, as the checks below use it.
        runner.probe = [] { return readText(tree::JournalQvtVersion); };
        // Host calls made before start are skipped, so only this run's calls are compared.
        const int callsBefore = host::calls().size();
        start(*w, d);

        // The archive is copied into a new folder of its own under /home and unpacked there,
        // which is removed once the edition folder is out.
        const QRegularExpressionMatch unzip =
            QRegularExpression(QStringLiteral("^unzip -o (/home/\\.keldorn-unzip\\.\\w{6})/archive\\.zip -d \\1/unpacked$"))
                .match(runner.commands.value(5));
        QVERIFY2(unzip.hasMatch(), qPrintable(runner.commands.value(5)));
        const QString unpackFolder = unzip.captured(1);
        // First the busy marker, zq_restart made non-executable, the service stopped and its
        // process killed, and the network off. Then the unpack, removal of the unpack folder, the
        // script and removal of the edition folder, then a firebird restart. Last, the earlier
        // steps are undone in reverse and the busy marker killed.
        QCOMPARE(runner.commands,
                 (QStringList {QStringLiteral("& /usr/bin/kelbusy"),
                               QStringLiteral("chmod ugo-x /usr/bin/zq_restart"),
                               QStringLiteral("/etc/init.d/rc-melvaris-default stop"),
                               QStringLiteral("fuser -k /home/melvaris/melvaris/melvaris"),
                               QStringLiteral("nmcli networking off"),
                               QStringLiteral("unzip -o ") + unpackFolder + QStringLiteral("/archive.zip -d ") +
                                   unpackFolder + QStringLiteral("/unpacked"),
                               QStringLiteral("rm -r ") + unpackFolder,
                               QStringLiteral("bash /root/keldorn/update/qvt3_selv_update.sh"
                                              " >> /root/keldorn/settings/logs < input"),
                               QStringLiteral("rm -r /home/tavrinel_linux/"),
                               QStringLiteral("service firebird stop"),
                               QStringLiteral("service firebird start"),
                               QStringLiteral("/etc/init.d/rc-melvaris-default start"),
                               QStringLiteral("chmod ugo+x /usr/bin/zq_restart"),
                               QStringLiteral("nmcli networking on"),
                               QStringLiteral("pkill kelbusy")}));
        // At chmod ugo+x the old version is still stored, and at the next command, the network
        // coming on, the new one is. So the record is written after the services are back and
        // before the network.
        const int resumed = runner.commands.indexOf(QStringLiteral("chmod ugo+x /usr/bin/zq_restart"));
        QCOMPARE(runner.probed.at(resumed), PreviousVersion);
        QCOMPARE(runner.probed.at(resumed + 1), QStringLiteral("3.25.06.16"));
        QCOMPARE(w->LabeDBVersion->text(), QStringLiteral("3.25.06.16"));

        // What the host's own programs saw, in the same order.
        QCOMPARE(host::callsOf({QStringLiteral("nmcli"), QStringLiteral("service"),
                                QStringLiteral("/etc/init.d/rc-melvaris-default"), QStringLiteral("fuser")},
                               callsBefore),
                 (QStringList {QStringLiteral("/etc/init.d/rc-melvaris-default stop"),
                               QStringLiteral("fuser -k /home/melvaris/melvaris/melvaris"),
                               QStringLiteral("nmcli networking off"), QStringLiteral("service firebird stop"),
                               QStringLiteral("service firebird start"),
                               QStringLiteral("/etc/init.d/rc-melvaris-default start"),
                               QStringLiteral("nmcli networking on")}));
    }

    // The database files the update script made go to firebird, also one it put in place of a
    // database; what was there before stays as it was, root's own file among it, and the folder
    // keeps its owner and mode, in each layout the installers make. The folder of the setting
    // is not touched.
    void basesGivenToFirebird_data()
    {
        QTest::addColumn<QString>("layout"); // owner and mode of /var/bases/qvt3
        // Each row is the folder's owner and mode, in the form ownerOf prints.
        QTest::newRow("root:root 755") << "root:root 755";
        QTest::newRow("root:firebird 750") << "root:firebird 750";
        QTest::newRow("firebird:firebird 755") << "firebird:firebird 755";
        QTest::newRow("firebird:firebird 770") << "firebird:firebird 770";
    }
    void basesGivenToFirebird()
    {
        QFETCH(QString, layout);
        // layout "root:firebird 750" splits into owner "root:firebird" and mode "750". The first
        // command also makes BASE.FDB root's with mode 600 and adds /home/other/BASE.FDB; the
        // second returns the folder to firebird:firebird 755 and removes NEW.FDB and /home/other.
        const host::Change laid(QStringLiteral("chown %1 /var/bases/qvt3 && chmod %2 /var/bases/qvt3 && "
                                               "chown root:root /var/bases/qvt3/BASE.FDB && chmod 600 /var/bases/qvt3/BASE.FDB && "
                                               "mkdir -p /home/other && touch /home/other/BASE.FDB")
                                    .arg(layout.section(QLatin1Char(' '), 0, 0), layout.section(QLatin1Char(' '), 1)),
                                QStringLiteral("chown firebird:firebird /var/bases/qvt3 /var/bases/qvt3/BASE.FDB && "
                                               "chmod 755 /var/bases/qvt3 && chmod 660 /var/bases/qvt3/BASE.FDB && "
                                               "rm -rf /var/bases/qvt3/NEW.FDB /home/other"));
        // The database address points at /home/other/ during the run and is set back right after
        // start. /home/other/BASE.FDB must keep root:root 644.
        QVERIFY(files::replace(tree::DbAddress, QStringLiteral("/home/other/")));
        const QString archive = distribution(QStringLiteral("tavrinel_3.25.06.16.linux.zip"),
                                             {QStringLiteral("tavrinel_linux")},
                                             installer("touch /var/bases/qvt3/NEW.FDB\n"
                                                       "cp /var/bases/qvt3/BLOB.FDB /var/bases/qvt3/BLOB.new && "
                                                       "mv /var/bases/qvt3/BLOB.new /var/bases/qvt3/BLOB.FDB\nexit 0\n"));
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        start(*w, d);
        QVERIFY(files::replace(tree::DbAddress, QStringLiteral("/var/bases/qvt3/")));

        QCOMPARE(text(d.last().text), text(Success));
        const auto owner = [](const char *path) { return ownerOf(QString::fromLatin1(path)); };
        QCOMPARE(owner("/var/bases/qvt3/NEW.FDB"), QStringLiteral("firebird:firebird 644"));
        QCOMPARE(owner("/var/bases/qvt3/BLOB.FDB"), QStringLiteral("firebird:firebird 640")); // cp's mode, the umask's
        // BIN.FDB, untouched by the script, keeps its owner and mode.
        QCOMPARE(owner("/var/bases/qvt3/BIN.FDB"), QStringLiteral("firebird:firebird 660"));
        // The root-owned BASE.FDB that was there before is left as it was.
        QCOMPARE(owner("/var/bases/qvt3/BASE.FDB"), QStringLiteral("root:root 600"));
        QCOMPARE(owner("/var/bases/qvt3"), layout);
        QCOMPARE(owner("/home/other/BASE.FDB"), QStringLiteral("root:root 644"));
    }

    // Where firebird owns /var/bases, it may turn qvt3 into a link to a folder of root's: the
    // update script, which is root's, follows it, but no file there is given to firebird, and
    // the box says so.
    void basesFolderALink()
    {
        // qvt3 is moved aside and replaced by a link, made by firebird, to /root/private (mode
        // 700) holding two root files with mode 600. The second command restores all of it.
        const host::Change laid(QStringLiteral("mv /var/bases/qvt3 /var/bases/qvt3.real && chown firebird:firebird /var/bases && "
                                               "mkdir -m 700 /root/private && touch /root/private/GRADES.FDB /root/private/BASE.FDB && "
                                               "chmod 600 /root/private/GRADES.FDB /root/private/BASE.FDB && "
                                               "/usr/lib/kelhost/as firebird ln -s /root/private /var/bases/qvt3"),
                                QStringLiteral("rm -f /var/bases/qvt3 && rm -rf /root/private && "
                                               "mv /var/bases/qvt3.real /var/bases/qvt3 && chown root:root /var/bases"));
        QVERIFY(laid.made());
        const QString archive = distribution(QStringLiteral("tavrinel_3.25.06.16.linux.zip"),
                                             {QStringLiteral("tavrinel_linux")},
                                             installer("touch /var/bases/qvt3/NEW.FDB\nexit 0\n"));
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        start(*w, d);
        // The update still reports success, but as a warning that names the link.
        QCOMPARE(d.last().kind, QStringLiteral("warning"));
        QCOMPARE(text(d.last().text),
                 text(Success + s("\nНовые файлы баз данных не переданы учетной записи firebird: /var/bases/qvt3: "
                                  "символическая ссылка в каталоге, который может изменить другая учетная запись.\n"
                                  "Проверьте каталог /var/bases/qvt3/ и выполните chown firebird:firebird для новых "
                                  "файлов *.FDB в нем.")));
        SystemRunner r;
        // Nothing in /root/private changed owner. NEW.FDB, made there by the script through the
        // link, stays root's with mode 644.
        QCOMPARE(QString::fromUtf8(r.capture(Command::shellLine(QStringLiteral("stat -c '%U:%G %a %n' /root/private/*"))).output),
                 QStringLiteral("root:root 600 /root/private/BASE.FDB\nroot:root 600 /root/private/GRADES.FDB\n"
                                "root:root 644 /root/private/NEW.FDB\n"));
    }

    // The account firebird owns the database folder and may put there, named *.FDB, what is
    // no database of its own: a link to a file of root's, a hard link to a file of the
    // account teacher's that firebird may write (its group firebird). Neither file changes
    // owner, while the new database the update made beside them is given to firebird.
    void strangersAmongTheBases_data()
    {
        QTest::addColumn<QString>("laid");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("owner");
        // A symbolic link named *.FDB, made by firebird, to a root-owned file under /etc.
        QTest::newRow("link to a file of root's")
            << "echo decoy > /etc/decoy.conf && chmod 644 /etc/decoy.conf && "
               "/usr/lib/kelhost/as firebird ln -s /etc/decoy.conf /var/bases/qvt3/EVIL.FDB"
            << "/etc/decoy.conf" << "root:root 644";
        // A hard link named *.FDB, made by firebird, to a file the teacher account owns in group
        // firebird with mode 0660.
        QTest::newRow("hard link to a file of teacher's")
            << "/usr/lib/kelhost/as teacher bash -c 'mkdir /var/tmp/teacher && echo notes > /var/tmp/teacher/notes' && "
               "chgrp firebird /var/tmp/teacher/notes && chmod 0660 /var/tmp/teacher/notes && "
               "/usr/lib/kelhost/as firebird ln /var/tmp/teacher/notes /var/bases/qvt3/shared.FDB"
            << "/var/tmp/teacher/notes" << "teacher:firebird 660";
    }
    void strangersAmongTheBases()
    {
        QFETCH(QString, laid);
        QFETCH(QString, file);
        QFETCH(QString, owner);
        // Laying the stranger must succeed, or the owner check would prove nothing.
        QCOMPARE(host::sh(laid), 0);
        const QString archive = distribution(QStringLiteral("tavrinel_3.25.06.16.linux.zip"), {QStringLiteral("tavrinel_linux")},
                                             installer("touch /var/bases/qvt3/NEW.FDB\nexit 0\n"));
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        start(*w, d);
        QCOMPARE(text(d.last().text), text(Success));
        const QString found = ownerOf(file);
        const QString made = ownerOf(QStringLiteral("/var/bases/qvt3/NEW.FDB"));
        // Cleanup runs before the comparisons because a failing QCOMPARE returns from the test,
        // which would leave EVIL.FDB, shared.FDB or the decoy behind for later tests.
        host::sh(QStringLiteral("rm -rf /var/bases/qvt3/EVIL.FDB /var/bases/qvt3/shared.FDB /var/bases/qvt3/NEW.FDB "
                                "/etc/decoy.conf /var/tmp/teacher"));
        QCOMPARE(found, owner);
        QCOMPARE(made, QStringLiteral("firebird:firebird 644"));
    }

    // The chosen file may lie in another account's folder: it is opened once when the update
    // starts, before anything is stopped, and only a regular file is read, through that
    // descriptor. A pipe (which would keep unzip waiting for ever, Melvaris stopped and the
    // host off the network), a link (here to a working distribution only root can read) or a
    // folder there is refused with nothing stopped; the account's own file is installed.
    void chosenArchive_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said"); // empty: installed
        QTest::newRow("a pipe") << "pipe" << s("именованный канал");
        QTest::newRow("a link to a file only root can read") << "link to root's file" << s("символическая ссылка");
        QTest::newRow("a folder") << "folder" << s("каталог");
        QTest::newRow("the account's own file") << "teacher's file" << "";
    }
    void chosenArchive()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        const QString name = QStringLiteral("tavrinel_3.25.06.16.linux.zip");
        const QString archive = accounts::TeacherHome + QLatin1Char('/') + name;
        // The row's kind decides what lies at the chosen path in the teacher's home. The
        // distribution is built first so a working archive exists for the rows that point at one.
        layChosen(kind, archive, distribution(name, {QStringLiteral("tavrinel_linux")}));
        // If laying the choice failed, the test has already failed and the rest would mean
        // nothing.
        if (QTest::currentTestFailed())
            return;
        const QByteArray logBefore = logNow();
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        // Host calls are counted after choosing, so the refused rows can show that start made
        // none.
        const int callsBefore = host::calls().size();
        {
            // Only for the pipe, a deadline built with the archive and 10 is held while start
            // runs; fired() tells whether it had to act, which must not happen.
            std::unique_ptr<PipeDeadline> deadline;
            if (kind == QLatin1String("pipe"))
                deadline = std::make_unique<PipeDeadline>(archive, 10);
            start(*w, d);
            QVERIFY2(!deadline || !deadline->fired(), "the update waited on the pipe");
        }

        if (said.isEmpty()) {
            QCOMPARE(text(d.last().text), text(Success));
            QCOMPARE(recorded("password"), QStringLiteral("plumbrock"));
            QCOMPARE(readText(tree::JournalQvtVersion), QStringLiteral("3.25.06.16"));
            choiceEnded(*w);
            QCOMPARE(services(), servicesUp());
        } else {
            // The refusal names the path and its kind, says the services were not stopped, and
            // leaves the commands, host calls and log unchanged since the counts taken above.
            refusedBeforeAnything(*w, databasePanel(*w), runner, d, archive, Question,
                                  s("Обновление баз данных не выполнено!\nВыбранный архив не открыт: ") + archive +
                                      s(": ") + said +
                                      s(". Выберите обычный файл архива; службы не останавливались.\nВерсия и время "
                                        "последнего обновления не изменены."),
                                  callsBefore, logBefore);
            previousUpdateKept(*w);
        }
        // Whatever the row, no edition folder and no unpack folder are left in /home.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/home/tavrinel_linux")));
        QCOMPARE(QDir(QStringLiteral("/home")).entryList({QStringLiteral(".keldorn-unzip.*")},
                                                         QDir::AllEntries | QDir::Hidden),
                 QStringList());
    }

    // The SYSDBA password is read once the services are down; a file that cannot be read ends
    // the update there: nothing unpacked, the services back, nothing recorded.
    void unreadablePassword()
    {
        const QString archive =
            distribution(QStringLiteral("tavrinel_3.25.06.16.linux.zip"), {QStringLiteral("tavrinel_linux")});
        const QByteArray logBefore = logNow();
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        {
            // The password file is replaced by a folder of the same name, which cannot be read as
            // a file. The second command removes that folder, and the settings are rewritten right
            // after the block.
            const host::Change unreadable(QStringLiteral("rm /root/keldorn/settings/db_password && mkdir /root/keldorn/settings/db_password"),
                                          QStringLiteral("if [ -d /root/keldorn/settings/db_password ]; then rmdir /root/keldorn/settings/db_password; fi"));
            QVERIFY(unreadable.made());
            start(*w, d);
        }
        QVERIFY(files::replace(tree::DbPassword, QStringLiteral("plumbrock")));

        QCOMPARE(d.last().kind, QStringLiteral("warning"));
        QVERIFY2(d.last().text.startsWith(s("Обновление баз данных не выполнено!\nНе удалось прочитать файл настроек "
                                            "/root/keldorn/settings/db_password: ")),
                 qPrintable(d.last().text));
        // The run stops right after the network goes off, with no unzip, no script and no firebird
        // restart. The earlier steps are then undone in reverse.
        QCOMPARE(runner.commands,
                 (QStringList {QStringLiteral("& /usr/bin/kelbusy"), QStringLiteral("chmod ugo-x /usr/bin/zq_restart"),
                               QStringLiteral("/etc/init.d/rc-melvaris-default stop"),
                               QStringLiteral("fuser -k /home/melvaris/melvaris/melvaris"),
                               QStringLiteral("nmcli networking off"),
                               QStringLiteral("/etc/init.d/rc-melvaris-default start"),
                               QStringLiteral("chmod ugo+x /usr/bin/zq_restart"), QStringLiteral("nmcli networking on"),
                               QStringLiteral("pkill kelbusy")}));
        // The installer never ran, so its record folder was never made.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/root/rec")));
        previousUpdateKept(*w);
        // Nothing was updated, so the chosen archive stays on the label.
        QCOMPARE(w->LabelWayArchQvt->text(), archive); // nothing was updated: the choice stays
        QCOMPARE(services(), servicesUp());
        // Not even the start marker reached the operations log.
        QCOMPARE(logNow(), logBefore);
    }

    // A service that does not come back: the box says so and the widgets show what the
    // system has now, not what the update would have set.
    void serviceNotBack_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("said");
        QTest::newRow("Firebird") << "service firebird start" << s("СУБД FireBird не запущена!");
        QTest::newRow("Melvaris") << "/etc/init.d/rc-melvaris-default start" << s("Служба Melvaris не запущена!");
    }
    void serviceNotBack()
    {
        QFETCH(QString, failing);
        QFETCH(QString, said);
        const QString archive =
            distribution(QStringLiteral("tavrinel_3.25.06.16.linux.zip"), {QStringLiteral("tavrinel_linux")});
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        // The named call fails during start only; clearFails runs before any check, so a failing
        // check cannot leave it set for later tests.
        host::failCall(failing);
        start(*w, d);
        host::clearFails();
        QCOMPARE(d.last().kind, QStringLiteral("warning"));
        // The success text comes first, then the line naming the service that did not start.
        QVERIFY2(d.last().text.startsWith(Success + QLatin1Char('\n') + said), qPrintable(d.last().text));
        // Widgets show the service that failed as stopped and the other as running. Choosing an
        // archive and starting the other service are enabled only when firebird runs.
        const bool firebird = failing.startsWith(QStringLiteral("service"));
        QCOMPARE(text(w->LabelFBStatus->text()), text(firebird ? s("СУБД остановлена") : s("СУБД активна")));
        QCOMPARE(w->BtnStartFB->isEnabled(), firebird);
        QCOMPARE(w->BtnStopFB->isEnabled(), !firebird);
        QCOMPARE(w->BtnChangeArchQvt->isEnabled(), !firebird);
        QCOMPARE(text(w->LabelZQStatus->text()), text(firebird ? s("Служба активна") : s("Служба остановлена")));
        QCOMPARE(w->BtnStartMelvaris->isEnabled(), !firebird);
        // Both services are started again for the tests that follow.
        host::sh(QStringLiteral("service firebird start; /etc/init.d/rc-melvaris-default start"));
    }

    // A question the edits did not answer gets an empty input at once: no hang.
    void unansweredQuestion()
    {
        // An extra read the edits do not touch. With its input already at end, read returns at
        // once with status 1, which the record shows.
        const QString archive =
            distribution(QStringLiteral("tavrinel_3.25.06.16.linux.zip"), {QStringLiteral("tavrinel_linux")},
                         installer("read -p 'Продолжить? ' answer; echo \"read=$?\" > /root/rec/asked\nexit 0\n"));
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        start(*w, d);
        QCOMPARE(recorded("asked"), QStringLiteral("read=1\n"));
        QCOMPARE(text(d.last().text), text(Success));
    }

    void noChangesNothing()
    {
        const QString archive =
            distribution(QStringLiteral("tavrinel_3.25.06.16.linux.zip"), {QStringLiteral("tavrinel_linux")});
        const QByteArray logBefore = logNow();
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        const int callsBefore = host::calls().size();
        // Answering no to the question must leave everything as it was.
        start(*w, d, "no");

        QCOMPARE(texts(d.transcript()), texts(QStringList {s("question: ") + Question}));
        QVERIFY(runner.commands.isEmpty());
        // No host call was made after choosing, and the log is unchanged.
        QCOMPARE(host::calls(callsBefore), QStringList());
        QCOMPARE(logNow(), logBefore);
        QVERIFY(!QFileInfo::exists(QStringLiteral("/home/tavrinel_linux")));
        previousUpdateKept(*w);
        // The choice and the buttons stay as they were before start, so the update can be started
        // again.
        QCOMPARE(w->LabelWayArchQvt->text(), archive);
        QVERIFY(w->BtnStartUpdateQvt->isEnabled());
        QVERIFY(w->BtnResetArchQvt->isEnabled());
        QVERIFY(!w->BtnChangeArchQvt->isEnabled());
        QVERIFY(w->centralwidget->isEnabled());
        QCOMPARE(services(), servicesUp());
    }
};

QTEST_MAIN(TestQvtUpdate)
#include "test_qvtupdate.moc"
