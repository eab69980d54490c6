// The schedule tab's handlers inside the sandbox host: what they write, in which order, what
// they run, the widgets they leave, and the state the next start-up rebuilds from the files.
#include "autobackup.h"
#include "exampleapp.h"
#include "filemode.h"
#include "fileops.h"
#include "fixture.h"
#include "hosttest.h"
#include "recordingrunner.h"
#include "schedule.h"
#include "scripteddialogs.h"
#include "settingstree.h"
#include "writeorder.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QtTest>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <optional>

namespace {

const QString Password = QStringLiteral("pa ss'\"$x`\\;Я");
const QString Databases = QStringLiteral("/var/bases/qvt3/");
const QString CronRestart = QStringLiteral("/etc/init.d/cron restart");
const QString StartQuestion = QStringLiteral("question: Запустить процесс авто архивации баз данных Тавринел 3?");
const QString StopQuestion = QStringLiteral("question: Остановить процесс авто архивации баз данных Тавринел?");

// The six files of the automatic backup, in the order of the state table.
const QString StateFiles[] = {tree::AutoStatus, tree::AutoDir, tree::AutoDay, tree::AutoTime, tree::AutoScript,
                                  tree::CronAutoBackup};

// Remembers whether the central widget was enabled while each box or dialog was up.
class ProbedDialogs : public ScriptedDialogs {
public:
    std::function<bool()> centralEnabled;
    QList<bool> enabledWhileShown;

    ProbedDialogs()
    {
        beforeShown = [this](const QString &kind) {
            if (centralEnabled && kind != QLatin1String("file") && kind != QLatin1String("login"))
                enabledWhileShown << centralEnabled();
        };
    }

    void forget()
    {
        shown.clear();
        enabledWhileShown.clear();
    }
};

// The written files of the automatic backup and, for the commands, the calls log of the
// stand-ins, in the order their writes ended.
QStringList watched()
{
    return {QStringLiteral("/root/keldorn/auto"), QStringLiteral("/etc/cron.d"), QStringLiteral("/var/log/kelhost")};
}

QMap<QString, QByteArray> stored()
{
    QMap<QString, QByteArray> m;
    for (const QString &f : StateFiles)
        m.insert(f, QFile::exists(f) ? host::read(f) : QByteArray("<missing>"));
    return m;
}

// The installation's state: off, nothing chosen, no cron file yet.
void layOff()
{
    host::write(tree::AutoStatus, "0");
    for (const QString &f : {tree::AutoDir, tree::AutoDay, tree::AutoTime, tree::AutoScript})
        host::write(f, QByteArray());
    QFile::remove(tree::CronAutoBackup);
    host::write(tree::DbAddress, Databases.toUtf8());
    host::write(tree::DbPassword, Password.toUtf8());
}

struct Window {
    RecordingRunner runner;
    ProbedDialogs dialogs;
    std::unique_ptr<ExampleApp> w = fixture::loggedIn(runner, dialogs, true);

    Window()
    {
        dialogs.centralEnabled = [this] { return w->centralwidget->isEnabled(); };
        dialogs.forget();
    }
    // The commands the manager ran since the login.
    const QStringList &calls() const { return runner.commands; }

    std::array<QRadioButton *, autobackup::DayButtons> days() const { return schedule::dayButtons(*w); }
    std::array<QRadioButton *, autobackup::TimeButtons> times() const { return schedule::timeButtons(*w); }
    void choose(const QString &folder)
    {
        dialogs.then(folder);
        QTest::mouseClick(w->BtnChangeAutoBackUp, Qt::LeftButton);
    }
    void start(const char *answer)
    {
        dialogs.then(QString::fromLatin1(answer));
        QTest::mouseClick(w->BtnStartAutoBackup, Qt::LeftButton);
    }
    void stop(const char *answer)
    {
        dialogs.then(QString::fromLatin1(answer));
        QTest::mouseClick(w->BtnStopAutoBackup, Qt::LeftButton);
    }
};

// Buttons and radio buttons of the schedule tab: one row of the state table, with the
// selected day and time button (numbers).
void verifyState(const Window &win, bool change, bool start, bool stop, bool radios, int day, int time)
{
    QCOMPARE(win.w->BtnChangeAutoBackUp->isEnabled(), change);
    QCOMPARE(win.w->BtnStartAutoBackup->isEnabled(), start);
    QCOMPARE(win.w->BtnStopAutoBackup->isEnabled(), stop);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(win.days()[i]->isEnabled(), radios);
        QCOMPARE(win.days()[i]->isChecked(), i + 1 == day);
    }
    for (int i = 0; i < 9; ++i) {
        QCOMPARE(win.times()[i]->isEnabled(), radios);
        QCOMPARE(win.times()[i]->isChecked(), i + 1 == time);
    }
    QVERIFY(win.w->centralwidget->isEnabled());
}

} // namespace

class TestAutobackupHandlers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(host::inside(), "runs only inside the sandbox host");
    }

    void init()
    {
        layOff();
    }

    // The folder dialog asks with the window usable; a cancel never undoes an earlier choice.
    void folderChoice()
    {
        Window win;
        verifyState(win, true, false, false, true, 3, 4);
        QCOMPARE(win.w->LabelAutoDir->text(), QStringLiteral("-"));

        win.choose(QString());
        QCOMPARE(win.w->LabelAutoDir->text(), QStringLiteral("-"));
        verifyState(win, true, false, false, true, 3, 4);

        win.choose(QStringLiteral("/home/a b'c"));
        QCOMPARE(win.w->LabelAutoDir->text(), QStringLiteral("/home/a b'c/"));
        verifyState(win, true, true, false, true, 3, 4);

        win.choose(QString());
        QCOMPARE(win.w->LabelAutoDir->text(), QStringLiteral("/home/a b'c/"));
        verifyState(win, true, true, false, true, 3, 4);

        const QString dialog = QStringLiteral("folder: Выберите каталог для хранения резервных копий баз данных");
        QCOMPARE(win.dialogs.transcript(), QStringList({dialog, dialog, dialog}));
        QCOMPARE(win.dialogs.enabledWhileShown, QList<bool>({true, true, true}));
        QCOMPARE(win.calls(), QStringList());
        QCOMPARE(host::read(tree::AutoDir), QByteArray());
    }

    void startAnsweredNo()
    {
        Window win;
        win.choose(QStringLiteral("/home/backups"));
        const auto before = stored();
        win.dialogs.forget();
        win.start("no");
        QCOMPARE(win.dialogs.transcript(), QStringList{StartQuestion});
        QCOMPARE(win.dialogs.enabledWhileShown, QList<bool>{false});
        QCOMPARE(stored(), before);
        QCOMPARE(win.calls(), QStringList());
        verifyState(win, true, true, false, true, 3, 4);
    }

    void start_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("time");
        QTest::addColumn<QByteArray>("dayCode");
        QTest::addColumn<QByteArray>("hourCode");
        QTest::addColumn<QByteArray>("cron");
        QTest::newRow("form's schedule") << 3 << 4 << QByteArray("3") << QByteArray("2")
                                         << QByteArray("0 2 * * * root /root/keldorn/auto/backup.sh\n");
        QTest::newRow("weekends 23:00") << 2 << 1 << QByteArray("2") << QByteArray("23")
                                        << QByteArray("0 23 * * 6,7 root /root/keldorn/auto/backup.sh\n");
        QTest::newRow("Friday 00:00") << 8 << 2 << QByteArray("8") << QByteArray("0")
                                      << QByteArray("0 0 * * 5 root /root/keldorn/auto/backup.sh\n");
    }
    void start()
    {
        QFETCH(int, day);
        QFETCH(int, time);
        QFETCH(QByteArray, dayCode);
        QFETCH(QByteArray, hourCode);
        QFETCH(QByteArray, cron);
        const QString folder = QStringLiteral("/home/ночные архивы/it's $HOME");
        const QString chosen = folder + QLatin1Char('/');
        QVERIFY(QDir().mkpath(folder));

        // With no umask at all a file made with the default mode would be writable by anyone.
        const mode_t umaskWas = ::umask(0);
        Window win;
        win.days()[day - 1]->click();
        win.times()[time - 1]->click();
        win.choose(folder);
        win.dialogs.forget();
        WriteOrder order(watched());
        win.start("yes");
        ::umask(umaskWas);

        QCOMPARE(order.written(),
                 QStringList({tree::AutoDir, tree::AutoStatus, tree::AutoDay, tree::AutoTime,
                              tree::AutoScript, tree::CronAutoBackup, host::CallsLog}));
        QCOMPARE(host::read(tree::AutoDir), chosen.toUtf8());
        QCOMPARE(host::read(tree::AutoStatus), QByteArray("1"));
        QCOMPARE(host::read(tree::AutoDay), dayCode);
        QCOMPARE(host::read(tree::AutoTime), hourCode);
        QCOMPARE(host::read(tree::AutoScript), autobackup::script(chosen, Databases, Password).toUtf8());
        QCOMPARE(host::read(tree::CronAutoBackup), cron);
        uid_t uid = 1;
        gid_t gid = 1;
        QCOMPARE(modeOf(tree::CronAutoBackup, &uid, &gid), 0644);
        QCOMPARE(uid, uid_t(0));
        QCOMPARE(gid, gid_t(0));
        QCOMPARE(modeOf(tree::AutoScript), 0700); // the installation's mode stays
        QCOMPARE(win.calls(), QStringList{CronRestart});

        QCOMPARE(win.dialogs.transcript(),
                 QStringList({StartQuestion, QStringLiteral("information: Служба авто архивации успешно запущена!")}));
        QCOMPARE(win.dialogs.enabledWhileShown, QList<bool>({false, false}));
        QCOMPARE(text(win.w->LabelStatusAutoBackup->text()), text(QStringLiteral("Сервис запущен")));
        QCOMPARE(text(win.w->TextStatusAutoBackup->text()), text(QStringLiteral("Сервис запущен")));
        QCOMPARE(win.w->TextWayAutoBackup->text(), chosen);
        QCOMPARE(win.w->LabelAutoDir->text(), chosen);
        verifyState(win, false, false, true, false, day, time);

        // The next start of the manager finds the service on, with this folder and schedule.
        Window again;
        QCOMPARE(text(again.w->LabelStatusAutoBackup->text()), text(QStringLiteral("Сервис запущен")));
        QCOMPARE(text(again.w->TextStatusAutoBackup->text()), text(QStringLiteral("Сервис запущен")));
        QCOMPARE(again.w->TextWayAutoBackup->text(), chosen);
        QCOMPARE(again.w->LabelAutoDir->text(), chosen);
        verifyState(again, false, false, true, false, day, time);
    }

    void existingCronFileKeepsItsMode()
    {
        host::write(tree::CronAutoBackup, "17 * * * * root /bin/true\n# older\n");
        QVERIFY(QFile::setPermissions(tree::CronAutoBackup, QFile::ReadOwner | QFile::WriteOwner));
        Window win;
        win.choose(QStringLiteral("/home"));
        win.start("yes");
        QCOMPARE(host::read(tree::CronAutoBackup), QByteArray("0 2 * * * root /root/keldorn/auto/backup.sh\n"));
        QCOMPARE(modeOf(tree::CronAutoBackup), 0600);
    }

    // Cron runs the script by its path: one the start has to make must be executable, and
    // root's alone, since it holds the password.
    void missingScriptIsMadeExecutable()
    {
        QVERIFY(QFile::remove(tree::AutoScript));
        Window win;
        win.choose(QStringLiteral("/home"));
        win.start("yes");
        QCOMPARE(host::read(tree::AutoScript), autobackup::script(QStringLiteral("/home/"), Databases, Password).toUtf8());
        QCOMPARE(modeOf(tree::AutoScript), 0700);
    }

    // Stop in a manager started while the service was on: every file emptied, none removed.
    void stop()
    {
        {
            Window first;
            first.w->RadioDay5->click();
            first.w->RadioTime9->click();
            first.choose(QStringLiteral("/home"));
            first.start("yes");
        }
        Window win;
        QCOMPARE(text(win.w->LabelStatusAutoBackup->text()), text(QStringLiteral("Сервис запущен")));
        verifyState(win, false, false, true, false, 5, 9);

        const auto before = stored();
        win.stop("no");
        QCOMPARE(stored(), before);
        QCOMPARE(win.calls(), QStringList());
        verifyState(win, false, false, true, false, 5, 9);
        win.dialogs.forget();

        WriteOrder order(watched());
        win.stop("yes");
        QCOMPARE(order.written(),
                 QStringList({tree::AutoDir, tree::AutoStatus, tree::AutoScript, tree::AutoDay,
                              tree::AutoTime, tree::CronAutoBackup, host::CallsLog}));
        for (const QString &f : StateFiles) {
            QVERIFY2(QFileInfo::exists(f), qPrintable(f));
            QCOMPARE(host::read(f), QByteArray(f == tree::AutoStatus ? "0" : ""));
        }
        QCOMPARE(modeOf(tree::CronAutoBackup), 0644);
        QCOMPARE(win.calls(), QStringList{CronRestart});
        QCOMPARE(win.dialogs.transcript(),
                 QStringList({StopQuestion, QStringLiteral("information: Служба авто архивации успешно остановлена!")}));
        QCOMPARE(win.dialogs.enabledWhileShown, QList<bool>({false, false}));
        QCOMPARE(text(win.w->LabelStatusAutoBackup->text()), text(QStringLiteral("Сервис остановлен")));
        QCOMPARE(text(win.w->TextStatusAutoBackup->text()), text(QStringLiteral("Сервис остановлен")));
        QCOMPARE(win.w->LabelAutoDir->text(), QStringLiteral("-"));
        QCOMPARE(win.w->TextWayAutoBackup->text(), QStringLiteral("-"));
        // Off with no folder chosen in this run: the start waits for a new choice.
        verifyState(win, true, false, false, true, 5, 9);
        win.choose(QStringLiteral("/tmp"));
        verifyState(win, true, true, false, true, 5, 9);

        // The next start of the manager finds it off, the form's schedule on the tab.
        Window again;
        QCOMPARE(text(again.w->LabelStatusAutoBackup->text()), text(QStringLiteral("Остановлена")));
        QCOMPARE(text(again.w->TextStatusAutoBackup->text()), text(QStringLiteral("Сервис остановлен")));
        QCOMPARE(again.w->LabelAutoDir->text(), QStringLiteral("-"));
        QCOMPARE(again.w->TextWayAutoBackup->text(), QStringLiteral("-"));
        verifyState(again, true, false, false, true, 3, 4);
    }

    // Without the password or the database folder there can be no script: the start says so
    // and leaves the service off as a stop does, not half on.
    void unreadableSetting_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("db_password") << tree::DbPassword;
        QTest::newRow("db_address") << tree::DbAddress;
    }
    void unreadableSetting()
    {
        QFETCH(QString, file);
        Window win;
        win.choose(QStringLiteral("/home"));
        win.dialogs.forget();
        QVERIFY(QFile::remove(file)); // start-up has read it; now it is gone
        win.start("yes");
        QCOMPARE(win.dialogs.transcript(),
                 QStringList({StartQuestion, QStringLiteral("warning: Служба авто архивации не запущена!\nНе удалось прочитать ") +
                                                 file + QStringLiteral(": нет такого файла или каталога\n"
                                                                        "Проверьте этот файл, затем повторите запуск.")}));
        QMap<QString, QByteArray> off;
        for (const QString &f : StateFiles)
            off.insert(f, QByteArray(f == tree::AutoStatus ? "0" : ""));
        QCOMPARE(stored(), off);
        QCOMPARE(win.calls(), QStringList());
        QCOMPARE(text(win.w->LabelStatusAutoBackup->text()), text(QStringLiteral("Остановлена")));
        QCOMPARE(text(win.w->TextStatusAutoBackup->text()), text(QStringLiteral("Сервис остановлен")));
        verifyState(win, true, true, false, true, 3, 4);
    }

    // A start whose script or cron line cannot be written (the disk under it full) says what
    // was not written and leaves the service as a stop leaves it: no cron line that would run
    // a missing or cut script, no script that waits for a cron line.
    void fullDisk_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("file");
        QTest::newRow("settings") << QStringLiteral("/root/keldorn/auto") << tree::AutoScript;
        QTest::newRow("cron") << QStringLiteral("/etc/cron.d") << tree::CronAutoBackup;
    }
    void fullDisk()
    {
        QFETCH(QString, where);
        QFETCH(QString, file);
        // The folder's files move onto a small tmpfs, which is then filled up.
        const QString aside = QStringLiteral("/tmp/full-aside");
        std::optional<host::Change> full;
        full.emplace(QStringLiteral("rm -rf %1 && cp -a %2 %1 && mount -t tmpfs -o size=64k none %2 && cp -a %1/. %2/ && "
                                    "{ dd if=/dev/zero of=%2/filler bs=4k 2> /dev/null; true; }")
                         .arg(aside, where),
                     QStringLiteral("! mountpoint -q %1 || umount %1").arg(where));
        QVERIFY(full->made());
        const QStringList laid = fixture::entries(where);

        Window win;
        win.choose(QStringLiteral("/home"));
        win.dialogs.forget();
        win.start("yes");
        const QStringList left = fixture::entries(where);
        const QMap<QString, QByteArray> after = stored();
        full.reset(); // the folder as it was, for what is compared below

        QCOMPARE(win.dialogs.transcript(),
                 QStringList({StartQuestion, QStringLiteral("warning: Служба авто архивации не запущена!\nНе удалось записать ") +
                                                 file + QStringLiteral(": на диске нет места\n"
                                                                        "Проверьте этот файл и его каталог, затем повторите запуск.")}));
        QCOMPARE(text(win.dialogs.shown.last().title), text(QStringLiteral("Внимание!")));
        QMap<QString, QByteArray> off;
        for (const QString &f : StateFiles)
            off.insert(f, QByteArray(f == tree::AutoStatus ? "0" : ""));
        QCOMPARE(after, off);
        // No temporary file stays behind; the stop's empty cron file is the only new entry.
        QStringList expected = laid;
        if (!expected.contains(QStringLiteral("keldorn")) && where == QLatin1String("/etc/cron.d"))
            expected << QStringLiteral("keldorn");
        expected.sort();
        QCOMPARE(left, expected);
        QCOMPARE(text(win.w->LabelStatusAutoBackup->text()), text(QStringLiteral("Остановлена")));
        QCOMPARE(text(win.w->TextStatusAutoBackup->text()), text(QStringLiteral("Сервис остановлен")));
        QCOMPARE(win.w->TextWayAutoBackup->text(), QStringLiteral("-"));
        QCOMPARE(win.w->LabelAutoDir->text(), QStringLiteral("/home/"));
        verifyState(win, true, true, false, true, 3, 4);
    }
};

QTEST_MAIN(TestAutobackupHandlers)
#include "test_autobackup_handlers.moc"
