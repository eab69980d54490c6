// The Melvaris update in the sandbox host: installation archives packed with the real tar,
// whose installer writes down what it found and was given, run by the package's update script.
#include "updatecase.h"

#include "fileops.h"
#include "settingstree.h"

#include <sys/stat.h>

using namespace upd;

namespace {

// The folder name has blanks and Cyrillic letters, so every command that handles the archive path
// must keep them intact.
const QString Downloads = s("/home/Загрузки и архивы/");
// Written into the version and last-update files by init. previousUpdateKept checks that they are
// still shown after a refused or failed update.
const QString PreviousVersion = QStringLiteral("1.20.01.01");
const QString PreviousTime = QStringLiteral("01.02.2024 09:30");
const QString Question = s("Запустить процесс обновления службы Melvaris?");
const QString Success = s("Обновление службы Melvaris выполнено успешно!");
// The fixed scratch folder the update unpacks into. Each test checks that it is gone afterwards.
const QString Scratch = QStringLiteral("/home/ZQ");

// An installer that asks for the instance name as the real one does and writes down what it
// found in the scratch folder (names, then modes and owners), its own text as the manager
// left it, and the name it got.
QByteArray installer(const QByteArray &tail = "exit 0\n")
{
    // find -printf writes, per entry, its octal mode, owner:group, type letter and path, and the
    // owner and mode checks later split these lines. ${instname-unset} prints "unset" only when
    // the variable was never set, which is the case once the update has removed the read. tail
    // closes the script; the default exits 0.
    return "#!/bin/bash\n"
           "rec=/root/rec\n"
           "mkdir -p \"$rec\"\n"
           "find /home/ZQ -printf '%m %u:%g %y %p\\n' > \"$rec/unpacked\"\n"
           "pwd > \"$rec/folder\"\n"
           "ls -A /home/ZQ/ > \"$rec/scratch\"\n"
           "cat ./melvaris-install.sh > \"$rec/patched\"\n"
           "echo 'Имя экземпляра службы:'\n"
           "read instname\n"
           "printf %s \"${instname-unset}\" > \"$rec/instname\"\n"
           "echo 'Установщик Melvaris: готово'\n" +
        tail;
}

// An installation archive named `name` with `script` as melvaris-install.sh at its top.
QString installation(const QString &name, const QByteArray &script = installer(), const char *inside = "melvaris-install.sh")
{
    // Stages the script at mode 0744 in /tmp/stage/<name>/ and packs that folder into Downloads
    // with tar. inside can give the script another name, which yields an archive with no
    // melvaris-install.sh at all.
    const QString stage = QStringLiteral("/tmp/stage/") + name + QLatin1Char('/');
    lay(stage + QString::fromLatin1(inside), script,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ReadOther);
    const QString archive = Downloads + name;
    tarFolder(stage, archive);
    return archive;
}


// The update script is recorded as a command starting with "bash ", so this tells whether the
// script was reached.
bool ranScript(const QStringList &commands)
{
    for (const QString &c : commands) {
        if (c.startsWith(QStringLiteral("bash ")))
            return true;
    }
    return false;
}

} // namespace

class TestZqUpdate : public QObject {
    Q_OBJECT

    RecordingRunner runner;

    // These wrappers bind the shared helpers to the Melvaris panel and its previous version and
    // time.
    void choose(ExampleApp &w, ScriptedDialogs &d, const QString &archive) { upd::choose(melvarisPanel(w), d, archive); }
    void start(ExampleApp &w, ScriptedDialogs &d, const char *answer = "yes") { upd::start(runner, melvarisPanel(w), d, answer); }
    void previousUpdateKept(ExampleApp &w) { upd::previousUpdateKept(melvarisPanel(w), PreviousVersion, PreviousTime); }
    void choiceEnded(ExampleApp &w) { upd::choiceEnded(w, melvarisPanel(w)); }

private slots:
    void initTestCase()
    {
        // The tests stop services, run as root and write under /root, so they refuse to run
        // outside the sandbox host.
        QVERIFY2(host::inside(), "runs only inside the sandbox host");
        neverAnswer();
    }

    void init()
    {
        // Removes whatever an earlier test left (scratch, stage, records, decoy, the account's
        // archives and marker). It then restores the previous version and time, so every test
        // starts from the same record.
        host::sh(QStringLiteral("rm -rf /home/ZQ /tmp/stage /root/rec /root/decoy '/home/Загрузки и архивы' "
                                "/home/teacher/stage /home/teacher/*.tar.bz2 /home/teacher/won"));
        QVERIFY(files::replace(tree::JournalZqVersion, PreviousVersion));
        QVERIFY(files::replace(tree::UpdateZq, PreviousTime));
        // Only order() sets a probe; clearing it keeps other tests from sampling.
        runner.probe = nullptr;
    }

    void choosingAndResetting()
    {
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        QVERIFY(!w->BtnStartUpdateZQ->isEnabled());
        // An empty answer to the file dialog stands for cancel: the label keeps its not-chosen
        // text and reset stays disabled.
        d.then(QString());
        QTest::mouseClick(w->BtnChangeArchZQ, Qt::LeftButton);
        QCOMPARE(d.last().kind, QStringLiteral("file"));
        QCOMPARE(text(d.last().title), text(s("Выберите каталог с архивом вида melvaris-install-*.tar.bz2")));
        QCOMPARE(text(d.last().text), text(s("Архив (*.tar.bz2)")));
        QCOMPARE(text(w->LabelWayArchZQ->text()), text(s("Не выбран")));
        QVERIFY(!w->BtnResetArchZQ->isEnabled());

        // The path has a blank in a folder name. Choosing locks the change button and enables
        // reset and start.
        choose(*w, d, QStringLiteral("/home/a b/melvaris-install-1.25.06.16.tar.bz2"));
        QVERIFY(!w->BtnChangeArchZQ->isEnabled());
        QVERIFY(w->BtnResetArchZQ->isEnabled());
        QVERIFY(w->BtnStartUpdateZQ->isEnabled());

        QTest::mouseClick(w->BtnResetArchZQ, Qt::LeftButton);
        choiceEnded(*w);
        // Choosing and resetting run no command.
        QVERIFY(runner.commands.isEmpty());
    }

    void update_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::newRow("as downloaded") << "melvaris-install-1.25.06.16.tar.bz2" << "1.25.06.16";
        QTest::newRow("11 characters") << "melvaris-install-1.25.06.161.tar.bz2" << "1.25.06.161";
        // A name with no version still installs, and the empty version is recorded as such.
        QTest::newRow("no version") << "melvaris-install-.tar.bz2" << "";
    }
    void update()
    {
        QFETCH(QString, name);
        QFETCH(QString, version);
        const QByteArray script = installer();
        const QString archive = installation(name, script);
        // The service is stopped first, so the status label starts as stopped and only the
        // update's own start can make it active.
        host::sh(QStringLiteral("/etc/init.d/rc-melvaris-default stop"));
        const QByteArray logBefore = logNow();
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        QCOMPARE(text(w->LabelZQStatus->text()), text(s("Служба остановлена")));
        choose(*w, d, archive);
        start(*w, d);

        // Exactly one question and then one information box: no warning along the way.
        QCOMPARE(texts(d.transcript()), texts((QStringList {s("question: ") + Question, s("information: ") + Success})));
        QCOMPARE(text(d.last().title), text(s("Внимание!")));
        // Copied under its own name beside what it unpacked.
        QCOMPARE(recorded("scratch"), name + QStringLiteral("\nmelvaris-install.sh\n"));
        QCOMPARE(recorded("folder"), Scratch + QLatin1Char('\n'));
        // The installer as it was run: only the instance question's line was emptied, the rest is
        // the original script.
        QCOMPARE(host::read(Record + QStringLiteral("patched")),
                 QByteArray(script).replace("\nread instname\n", "\n\n"));
        // "unset" proves the removed read never ran, so the installer waited for no input.
        QCOMPARE(recorded("instname"), QStringLiteral("unset"));
        QVERIFY(runner.commands.contains(
            QStringLiteral("bash /root/keldorn/update/zq_update.sh >> /root/keldorn/settings/logs < input")));
        QVERIFY(!QFileInfo::exists(Scratch));

        // Only the log text appended during this update is compared. The installer's own output
        // appears between the manager's opening and closing lines.
        QCOMPARE(text(QString::fromUtf8(logNow().mid(logBefore.size()))),
                 text(s("Подготовка операций обновления Melvaris...\n"
                        "Обновление Melvaris: /home/ZQ\n"
                        "Имя экземпляра службы:\n"
                        "Установщик Melvaris: готово\n"
                        "Завершение операций бновления Melvaris...\n")));

        // The time written by the update has to match the expected format and is shown unchanged
        // in both labels.
        const QString time = readText(tree::UpdateZq);
        QVERIFY2(isUpdateTime(time), qPrintable(time));
        QCOMPARE(readText(tree::JournalZqVersion), version);
        QCOMPARE(w->LabelLastUpdateZQ->text(), time);
        QCOMPARE(w->LabelLustUpdateZQ2->text(), time);
        QCOMPARE(w->LabelZQVersion->text(), version);
        QCOMPARE(w->LabelZQVersion2->text(), version);
        QCOMPARE(text(w->LabelZQStatus->text()), text(s("Служба активна")));
        choiceEnded(*w);
        QCOMPARE(services(), servicesUp());
    }

    // Against the database update: the network goes off before the service stops, Firebird
    // is left alone, and the record comes before the service and the watchdog are back (what
    // the administrator's version file holds at each command).
    void order()
    {
        const QString archive = installation(QStringLiteral("melvaris-install-1.25.06.16.tar.bz2"));
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        // At each command the runner reads the version file, so probed lines up index for index
        // with commands.
        runner.probe = [] { return readText(tree::JournalZqVersion); };
        const int callsBefore = host::calls().size();
        start(*w, d);

        // The full sequence, in this order. The network goes off before the service stops, the
        // scratch folder is made at 0700 before tar, and tar is told not to restore owners or
        // modes.
        QCOMPARE(runner.commands,
                 (QStringList {QStringLiteral("& /usr/bin/kelbusy"),
                               QStringLiteral("chmod ugo-x /usr/bin/zq_restart"),
                               QStringLiteral("nmcli networking off"),
                               QStringLiteral("/etc/init.d/rc-melvaris-default stop"),
                               QStringLiteral("fuser -k /home/melvaris/melvaris/melvaris"),
                               QStringLiteral("mkdir -m 0700 /home/ZQ/"),
                               QStringLiteral("/bin/sh -c tar --no-same-owner --no-same-permissions "
                                              "--no-overwrite-dir -xvf /home/ZQ/*.bz2 -C /home/ZQ/"),
                               QStringLiteral("bash /root/keldorn/update/zq_update.sh"
                                              " >> /root/keldorn/settings/logs < input"),
                               QStringLiteral("rm -r /home/ZQ/"),
                               QStringLiteral("/etc/init.d/rc-melvaris-default start"),
                               QStringLiteral("chmod ugo+x /usr/bin/zq_restart"),
                               QStringLiteral("nmcli networking on"),
                               QStringLiteral("pkill kelbusy")}));
        const int removed = runner.commands.indexOf(QStringLiteral("rm -r /home/ZQ/"));
        // At the removal of the scratch folder, the old version is still recorded. By the next
        // command, the service start, the new one is, so the record is written between the two.
        QCOMPARE(runner.probed.at(removed), PreviousVersion);
        QCOMPARE(runner.probed.at(removed + 1), QStringLiteral("1.25.06.16"));
        QCOMPARE(w->LabelZQVersion->text(), QStringLiteral("1.25.06.16"));

        // Of the host calls since the start, only these touch the network, services or the
        // service's process. No other service is stopped or started.
        QCOMPARE(host::callsOf({QStringLiteral("nmcli"), QStringLiteral("service"),
                                QStringLiteral("/etc/init.d/rc-melvaris-default"), QStringLiteral("fuser")},
                               callsBefore),
                 (QStringList {QStringLiteral("nmcli networking off"),
                               QStringLiteral("/etc/init.d/rc-melvaris-default stop"),
                               QStringLiteral("fuser -k /home/melvaris/melvaris/melvaris"),
                               QStringLiteral("/etc/init.d/rc-melvaris-default start"),
                               QStringLiteral("nmcli networking on")}));
    }

    // A scratch folder of root's left by an interrupted update is reused, closed to others
    // first, and removed with all it holds. An archive left in it joins the pattern, and tar
    // then unpacks nothing: a failure.
    void leftoverScratch_data()
    {
        QTest::addColumn<bool>("leftoverArchive");
        QTest::newRow("leftover files") << false;
        QTest::newRow("leftover archive") << true;
    }
    void leftoverScratch()
    {
        QFETCH(bool, leftoverArchive);
        // A leftover installer that would record "old" if it were run instead of the one just
        // unpacked.
        lay(Scratch + QStringLiteral("/old.txt"), "old\n");
        lay(Scratch + QStringLiteral("/melvaris-install.sh"), "echo old > /root/rec/which\n");
        if (leftoverArchive) {
            const QString old = installation(QStringLiteral("melvaris-install-1.24.01.01.tar.bz2"));
            // An older archive copied into the scratch folder makes the *.bz2 pattern match two
            // files, and tar then fails.
            QCOMPARE(runArgs(QStringLiteral("cp"), {old, Scratch + QLatin1Char('/')}), 0);
        }
        // Opened to everyone, so the 700 recorded for /home/ZQ shows the update closed it again
        // before use.
        QCOMPARE(host::sh(QStringLiteral("chmod 0777 /home/ZQ")), 0);
        const QString archive = installation(QStringLiteral("melvaris-install-1.25.06.16.tar.bz2"),
                                             installer("echo new > /root/rec/which\nexit 0\n"));
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        start(*w, d);

        QVERIFY(!QFileInfo::exists(Scratch));
        QCOMPARE(services(), servicesUp());
        choiceEnded(*w);
        if (!leftoverArchive) {
            QCOMPARE(text(d.last().text), text(Success));
            QCOMPARE(recorded("which"), QStringLiteral("new\n"));
            // The old installer was overwritten by the new one of the same name, while old.txt
            // remains beside the copied archive.
            QCOMPARE(recorded("scratch"),
                     QStringLiteral("melvaris-install-1.25.06.16.tar.bz2\nmelvaris-install.sh\nold.txt\n"));
            QVERIFY2(recorded("unpacked").startsWith(QStringLiteral("700 root:root d /home/ZQ\n")),
                     qPrintable(recorded("unpacked")));
            QCOMPARE(readText(tree::JournalZqVersion), QStringLiteral("1.25.06.16"));
        } else {
            QCOMPARE(d.last().kind, QStringLiteral("warning"));
            // tar's exit code 2 is named in the warning, and the script is never reached.
            QVERIFY2(d.last().text.contains(s("Не удалось распаковать архив в /home/ZQ/ (tar: код завершения 2)")),
                     qPrintable(d.last().text));
            QVERIFY(!ranScript(runner.commands));
            previousUpdateKept(*w);
        }
    }

    // An archive packed by another account, its files that account's, open to everyone and
    // one set-user-ID: what the installer finds is root's alone, and the account, trying all
    // along to append to the installer, never can.
    void archiveOfAnotherAccount()
    {
        // The archive is built in the other account's home folder, with modes and a link that
        // account set.
        const QString stage = accounts::TeacherHome + QStringLiteral("/stage/");
        const QByteArray script = installer();
        lay(stage + QStringLiteral("melvaris-install.sh"), script);
        lay(stage + QStringLiteral("helper"), "#!/bin/sh\nid\n");
        lay(stage + QStringLiteral("lib/melvaris.conf"), "instances=1\n");
        const QString archive = accounts::TeacherHome + QStringLiteral("/melvaris-install-1.25.06.16.tar.bz2");
        packAsTeacher(stage,
                      QStringLiteral("chmod 0777 . lib melvaris-install.sh lib/melvaris.conf && chmod 4777 helper && "
                                     "ln -s melvaris.conf lib/conf-link"),
                      QStringLiteral("tar cjf"), archive);
        SystemRunner r;
        const QString listing = QString::fromUtf8(
            r.capture({QStringLiteral("tar"), {QStringLiteral("tvjf"), archive}}).output);
        // Confirms that the archive really holds a set-user-ID file open to all and owned by that
        // account before the update sees it.
        QVERIFY2(listing.contains(QStringLiteral("-rwsrwxrwx teacher/teacher")), qPrintable(listing));

        const QString wins = accounts::TeacherHome + QStringLiteral("/won");
        // Keeps trying to append to the installer in the scratch folder for as long as it runs.
        // The marker file wins exists only if it ever succeeded.
        Appender appender(Scratch + QStringLiteral("/melvaris-install.sh"), wins);
        QVERIFY(appender.started());
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        // Whatever umask the manager was started with: tar then gives every mode as archived.
        const mode_t umaskBefore = ::umask(0);
        start(*w, d);
        ::umask(umaskBefore);

        // Still running after the update, so it was trying throughout the whole run.
        QVERIFY(appender.running());
        QCOMPARE(text(d.last().text), text(Success));
        QVERIFY2(!QFileInfo::exists(wins), "the account appended to the installer");
        QCOMPARE(host::read(Record + QStringLiteral("patched")),
                 QByteArray(script).replace("\nread instname\n", "\n\n"));
        const QString unpacked = recorded("unpacked");
        QVERIFY2(unpacked.startsWith(QStringLiteral("700 root:root d /home/ZQ\n")), qPrintable(unpacked));
        QVERIFY2(unpacked.contains(QStringLiteral(" root:root f /home/ZQ/helper\n")), qPrintable(unpacked));
        // openToOthers must list no line of what the installer found.
        QCOMPARE(openToOthers(unpacked), QStringList());
        // Owners as the disk has them, links too (which keep whoever tar made them for).
        QStringList notRoots;
        // The second field of each recorded line is owner:group; any other pair than root:root is
        // collected.
        for (const QString &line : unpacked.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.section(QLatin1Char(' '), 1, 1) != QLatin1String("root:root"))
                notRoots << line;
        }
        // The link is in the record too, so it was checked along with the rest.
        QVERIFY2(unpacked.contains(QStringLiteral(" l /home/ZQ/lib/conf-link\n")), qPrintable(unpacked));
        QVERIFY2(notRoots.isEmpty(), qPrintable(QStringLiteral("unpacked entries kept the archive's owner:\n") + notRoots.join(QLatin1Char('\n'))));
    }

    // The chosen file may lie in another account's folder: it is opened once when the update
    // starts, before anything is stopped, and only a regular file is read, through that
    // descriptor. A pipe (which would keep the copy waiting for ever, the service stopped
    // and the host off the network), a link (here to a working archive only root can read)
    // or a folder there is refused with nothing stopped; the account's own file is installed.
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
        const QString name = QStringLiteral("melvaris-install-1.25.06.16.tar.bz2");
        const QString archive = accounts::TeacherHome + QLatin1Char('/') + name;
        // layChosen puts the given kind of thing at the account's path. A failure inside it does
        // not stop this test, hence the check.
        layChosen(kind, archive, installation(name));
        if (QTest::currentTestFailed())
            return;
        const QByteArray logBefore = logNow();
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        const int callsBefore = host::calls().size();
        {
            // Only the pipe row arms a deadline. If it fired, the update had blocked on the pipe.
            std::unique_ptr<PipeDeadline> deadline;
            if (kind == QLatin1String("pipe"))
                deadline = std::make_unique<PipeDeadline>(archive, 10);
            start(*w, d);
            QVERIFY2(!deadline || !deadline->fired(), "the update waited on the pipe");
        }

        // An empty said means the account's own file is expected to be installed like any other.
        if (said.isEmpty()) {
            QCOMPARE(text(d.last().text), text(Success));
            QCOMPARE(recorded("scratch"), name + QStringLiteral("\nmelvaris-install.sh\n"));
            QCOMPARE(readText(tree::JournalZqVersion), QStringLiteral("1.25.06.16"));
            choiceEnded(*w);
            QCOMPARE(services(), servicesUp());
        } else {
            // The refusal names the chosen path and the kind of thing found there, taken from the
            // data row.
            refusedBeforeAnything(*w, melvarisPanel(*w), runner, d, archive, Question,
                                  s("Обновление службы Melvaris не выполнено!\nВыбранный архив не открыт: ") + archive +
                                      s(": ") + said +
                                      s(". Выберите обычный файл архива; службы не останавливались.\nВерсия и время "
                                        "последнего обновления не изменены."),
                                  callsBefore, logBefore);
            previousUpdateKept(*w);
        }
        QVERIFY(!QFileInfo::exists(Scratch));
    }

    // A scratch folder that root did not make is never used: not a link that root would
    // follow into another folder, nor a folder of another account. Nothing is copied, nothing
    // runs, and what is there stays as it is.
    void scratchNotRoots_data()
    {
        QTest::addColumn<QString>("laid");
        // A link named like the scratch folder, pointing to a folder of root's with a file in it.
        QTest::newRow("link to a folder of root's")
            << "mkdir -m 0755 /root/decoy && echo keep > /root/decoy/keep && ln -s /root/decoy /home/ZQ";
        QTest::newRow("folder of another account")
            << "mkdir -m 0755 /home/ZQ && echo keep > /home/ZQ/keep && chown -R teacher:teacher /home/ZQ";
    }
    void scratchNotRoots()
    {
        QFETCH(QString, laid);
        QCOMPARE(host::sh(laid), 0);
        const QString archive = installation(QStringLiteral("melvaris-install-1.25.06.16.tar.bz2"));
        // Records both places before the update, so any change the update makes to them shows
        // afterwards.
        const accounts::Snapshot before({QStringLiteral("/root/decoy"), Scratch});
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        start(*w, d);

        QCOMPARE(d.last().kind, QStringLiteral("warning"));
        QCOMPARE(text(d.last().text),
                 text(s("Обновление службы Melvaris не выполнено!\n/home/ZQ/ — ссылка, файл или каталог другой учетной "
                   "записи; в него ничего не копировалось. Проверьте и удалите /home/ZQ, затем повторите обновление."
                   "\nВерсия и время последнего обновления не изменены.")));
        // Neither tar nor any removal may run against the refused folder.
        for (const QString &c : runner.commands)
            QVERIFY2(!c.startsWith(QStringLiteral("/bin/sh -c tar ")) && !c.startsWith(QStringLiteral("rm ")),
                     qPrintable(c));
        QVERIFY(!ranScript(runner.commands));
        QCOMPARE(accounts::Snapshot({QStringLiteral("/root/decoy"), Scratch}).changesSince(before), QStringList());
        previousUpdateKept(*w);
        choiceEnded(*w);
        QCOMPARE(services(), servicesUp());
    }

    // A failed update is reported as such and recorded nowhere; the service comes back.
    void failedUpdate_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("named");
        QTest::addColumn<bool>("scriptRan");
        // The installer's own exit code reaches the warning through the update script.
        QTest::newRow("installer fails") << "installer fails"
                                         << s("Скрипт обновления /root/keldorn/update/zq_update.sh завершился с "
                                              "ошибкой (код завершения 4)") << true;
        QTest::newRow("no installer") << "no installer"
                                      << s("Скрипт обновления /root/keldorn/update/zq_update.sh завершился с "
                                           "ошибкой (код завершения 127)") << true;
        // Not a valid archive: tar fails, so the script is never reached.
        QTest::newRow("damaged archive") << "damaged" << s("Не удалось распаковать архив в /home/ZQ/ (tar:")
                                         << false;
    }
    void failedUpdate()
    {
        QFETCH(QString, kind);
        QFETCH(QString, named);
        QFETCH(bool, scriptRan);
        const QString name = QStringLiteral("melvaris-install-1.25.06.16.tar.bz2");
        QString archive;
        if (kind == QLatin1String("installer fails")) {
            archive = installation(name, installer("exit 4\n"));
        } else if (kind == QLatin1String("no installer")) {
            archive = installation(name, installer(), "install.sh");
        } else {
            archive = Downloads + name;
            // Laid directly in Downloads, since installation() would pack a real archive.
            lay(archive, "BZh91AY&SY this is not the rest of a bzip2 stream");
        }
        const QByteArray logBefore = logNow();
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        start(*w, d);

        // Only the question and the final warning are shown.
        QCOMPARE(d.shown.size(), 2);
        QCOMPARE(d.last().kind, QStringLiteral("warning"));
        QCOMPARE(text(d.last().title), text(s("Внимание!")));
        QVERIFY2(d.last().text.startsWith(s("Обновление службы Melvaris не выполнено!\n")), qPrintable(d.last().text));
        QVERIFY2(d.last().text.contains(named), qPrintable(d.last().text));
        QCOMPARE(ranScript(runner.commands), scriptRan);
        previousUpdateKept(*w);
        choiceEnded(*w);
        QVERIFY(!QFileInfo::exists(Scratch));
        QCOMPARE(services(), servicesUp());
        const QString log = QString::fromUtf8(logNow().mid(logBefore.size()));
        // Even on failure, the log opens and closes with the manager's lines.
        QVERIFY(log.startsWith(s("Подготовка операций обновления Melvaris...\n")));
        QVERIFY(log.endsWith(s("Завершение операций бновления Melvaris...\n")));
    }

    // The service does not come back after the update: the box says so, and the widgets show
    // it stopped instead of the "Служба активна" the update sets.
    void serviceNotBack()
    {
        const QString archive = installation(QStringLiteral("melvaris-install-1.25.06.16.tar.bz2"), installer());
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        // Only the service start fails, so the installer itself succeeds.
        host::failCall(QStringLiteral("/etc/init.d/rc-melvaris-default start"));
        start(*w, d);
        host::clearFails();
        QCOMPARE(d.last().kind, QStringLiteral("warning"));
        // The warning begins with the success text and then says the service was not started.
        QVERIFY2(d.last().text.startsWith(Success + s("\nСлужба Melvaris не запущена!")), qPrintable(d.last().text));
        QCOMPARE(text(w->LabelZQStatus->text()), text(s("Служба остановлена")));
        QVERIFY(w->BtnStartMelvaris->isEnabled());
        QVERIFY(!w->BtnStopMelvaris->isEnabled());
        // The update itself succeeded, so its version is recorded even though the service is down.
        QCOMPARE(readText(tree::JournalZqVersion), QStringLiteral("1.25.06.16"));
        // Starts the service for real, so later tests find it running.
        host::sh(QStringLiteral("/etc/init.d/rc-melvaris-default start"));
    }

    void noChangesNothing()
    {
        const QString archive = installation(QStringLiteral("melvaris-install-1.25.06.16.tar.bz2"));
        const QByteArray logBefore = logNow();
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        choose(*w, d, archive);
        const QString status = w->LabelZQStatus->text();
        const int callsBefore = host::calls().size();
        // Answering no must leave everything as it was.
        start(*w, d, "no");

        QCOMPARE(texts(d.transcript()), texts(QStringList {s("question: ") + Question}));
        QVERIFY(runner.commands.isEmpty());
        // No host call at all since the question, and the log is byte for byte the same.
        QCOMPARE(host::calls(callsBefore), QStringList());
        QCOMPARE(logNow(), logBefore);
        QVERIFY(!QFileInfo::exists(Scratch));
        previousUpdateKept(*w);
        QCOMPARE(w->LabelZQStatus->text(), status);
        // The chosen archive stays chosen, ready to start again, with change still locked and the
        // window usable.
        QCOMPARE(w->LabelWayArchZQ->text(), archive);
        QVERIFY(w->BtnStartUpdateZQ->isEnabled());
        QVERIFY(!w->BtnChangeArchZQ->isEnabled());
        QVERIFY(w->centralwidget->isEnabled());
        QCOMPARE(services(), servicesUp());
    }
};

// Builds a main with a full application, since the test creates the manager's widgets.
QTEST_MAIN(TestZqUpdate)
#include "test_zqupdate.moc"
