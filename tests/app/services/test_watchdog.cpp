// The Melvaris watchdog's switch and its log, driven through the real window inside the
// sandbox host.
#include "servicehost.h"

#include <sys/stat.h>

namespace {

const char *const StatusFile = "/root/keldorn/settings/zq_restart_status";
const char *const CronFile = "/etc/cron.d/zq_restart";

// Returns the permission bits, or -1 when stat fails, so a missing file never matches an expected
// mode.
int modeOf(const char *path)
{
    struct stat st {};
    return ::stat(path, &st) == 0 ? int(st.st_mode & 07777) : -1;
}

using HostChange = host::Change;

// Picks the interval by its visible text. If the text is missing, QVERIFY2 returns only from pick:
// the caller goes on, but the failure is already recorded.
void pick(ExampleApp &w, const QString &interval)
{
    const int i = w.ComboBoxTimeLimit->findText(interval);
    QVERIFY2(i >= 0, qPrintable(interval));
    w.ComboBoxTimeLimit->setCurrentIndex(i);
}

} // namespace

class TestWatchdog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        prepareHost();
    }
    void init() { resetHost(); }

    void startWritesTheIntervalsLine_data();
    void startWritesTheIntervalsLine();
    void offAndOnWithAnotherIntervalLeavesOneLine();
    void startWithoutIntervalChangesNothing();
    void failedWriteIsReported_data();
    void failedWriteIsReported();
    void stopDisablesLogButtonUntilNextStart();
    void logIsOpenedWithoutMessage();
};

void TestWatchdog::startWritesTheIntervalsLine_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QByteArray>("cron");
    QTest::newRow("05") << QStringLiteral("05 минут") << QByteArray("*/5 * * * * root /usr/bin/zq_restart\n");
    QTest::newRow("10") << QStringLiteral("10 минут") << QByteArray("*/10 * * * * root /usr/bin/zq_restart\n");
    QTest::newRow("15") << QStringLiteral("15 минут") << QByteArray("*/15 * * * * root /usr/bin/zq_restart\n");
    QTest::newRow("30") << QStringLiteral("30 минут") << QByteArray("*/30 * * * * root /usr/bin/zq_restart\n");
    QTest::newRow("45") << QStringLiteral("45 минут") << QByteArray("*/45 * * * * root /usr/bin/zq_restart\n");
    QTest::newRow("60") << QStringLiteral("60 минут") << QByteArray("0 * * * * root /usr/bin/zq_restart\n");
}

void TestWatchdog::startWritesTheIntervalsLine()
{
    QFETCH(QString, interval);
    QFETCH(QByteArray, cron);
    Manager m;
    pick(*m.w, interval);
    m.mark();
    m.dialogs.then(QStringLiteral("yes"));
    m.w->startzqrestart();

    // The cron line ends in a newline, while the status file holds the interval text with none.
    QCOMPARE(bytesOf(CronFile), cron);
    QCOMPARE(bytesOf(StatusFile), interval.toUtf8());
    QCOMPARE(modeOf(CronFile), 0644); // created by the manager, whatever the umask
    QCOMPARE(m.boxes(), QStringList({QStringLiteral("question: Запустить контроль работы Melvaris?"),
                                     QStringLiteral("information: Контроль работы Melvaris запущен!")}));
    QCOMPARE(m.dialogs.enabledAtBox, QList<bool>({false, false}));
    QVERIFY(m.w->centralwidget->isEnabled());
    // Cron is not restarted, nothing else runs.
    QCOMPARE(m.runner.commands, QStringList());
    // No call reached the host either, so both files are written by the manager itself.
    QCOMPARE(host::calls(m.callsFrom), QStringList());
    // The label shows the picked interval in parentheses, for example "Контроль активен (15
    // минут)".
    QCOMPARE(m.changed(), sorted({QStringLiteral("LabelZQrestartStatus = Контроль активен (") + interval + QLatin1Char(')'),
                                  QStringLiteral("ComboBoxTimeLimit off"), QStringLiteral("BtnStartZQrestart off"),
                                  QStringLiteral("BtnStopZQrestart on")}));
}

void TestWatchdog::offAndOnWithAnotherIntervalLeavesOneLine()
{
    Manager m;
    pick(*m.w, QStringLiteral("05 минут"));
    // Three answers are queued, for the start, the stop and the second start.
    m.dialogs.then(QStringLiteral("yes")).then(QStringLiteral("yes")).then(QStringLiteral("yes"));
    m.w->startzqrestart();
    QCOMPARE(bytesOf(CronFile), QByteArray("*/5 * * * * root /usr/bin/zq_restart\n"));

    m.w->stopzqrestart();
    QCOMPARE(text(m.boxes().last()), text(QStringLiteral("information: Контроль работы Melvaris отсановлен!")));
    // The stop empties both files instead of deleting them.
    QCOMPARE(bytesOf(CronFile), QByteArray());
    QCOMPARE(bytesOf(StatusFile), QByteArray());
    // After the stop the interval chooser is enabled again, so another interval can be picked.
    QVERIFY(m.w->ComboBoxTimeLimit->isEnabled());

    pick(*m.w, QStringLiteral("60 минут"));
    m.w->startzqrestart();
    // The second start replaces the whole cron file, so the 5-minute line is gone and only one
    // line is left.
    QCOMPARE(bytesOf(CronFile), QByteArray("0 * * * * root /usr/bin/zq_restart\n"));
    QCOMPARE(bytesOf(StatusFile), QByteArray("60 минут"));
    QCOMPARE(text(m.w->LabelZQrestartStatus->text()), text(QStringLiteral("Контроль активен (60 минут)")));
    QCOMPARE(m.dialogs.missing, 0);
}

void TestWatchdog::startWithoutIntervalChangesNothing()
{
    Manager m;
    QCOMPARE(m.w->ComboBoxTimeLimit->currentText(), QString()); // start-up picks none
    m.dialogs.then(QStringLiteral("yes"));
    m.w->startzqrestart();

    QCOMPARE(m.boxes(), QStringList({QStringLiteral("question: Запустить контроль работы Melvaris?"),
                                     QStringLiteral("warning: Задайте временной интервал проверки!")}));
    QCOMPARE(text(m.dialogs.shown.last().title), text(QStringLiteral("Внимание!")));
    QCOMPARE(m.dialogs.enabledAtBox, QList<bool>({false, false}));
    QVERIFY(m.w->centralwidget->isEnabled());
    QCOMPARE(m.changed(), QStringList());
    // With no interval picked, the cron file is not even created and the status stays empty.
    QVERIFY(!QFileInfo::exists(QString::fromLatin1(CronFile)));
    QCOMPARE(bytesOf(StatusFile), QByteArray());
}

// A file that cannot be written is named in the warning with the system's reason, the
// watchdog is not reported as running, and nothing of it is left on.
void TestWatchdog::failedWriteIsReported_data()
{
    // make lays the fault through the shell after start-up, and undo reverses it.
    QTest::addColumn<QString>("make");
    QTest::addColumn<QString>("undo");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QByteArray>("cron"); // what is left of the cron file
    // No cron on the machine: the cron file cannot be made.
    QTest::newRow("no /etc/cron.d")
        << QStringLiteral("mv /etc/cron.d /root/away/cron.d")
        << QStringLiteral("if [ -d /root/away/cron.d ]; then rm -rf /etc/cron.d && mv /root/away/cron.d /etc/; fi")
        << QStringLiteral("Контроль работы Melvaris не запущен!\nНе удалось записать /etc/cron.d/zq_restart: "
                          "нет такого файла или каталога\nПроверьте этот файл и его каталог, затем повторите запуск.")
        << QByteArray("<unreadable>");
    // The disk of the settings full to its last block, its files all there: the interval is not
    // recorded, so the line is not written; the status is emptied again.
    QTest::newRow("settings full")
        << QStringLiteral("s=/root/keldorn/settings; cp -a $s /root/away/settings &&"
                          "mount -t tmpfs -o size=256k,mode=$(stat -c %a $s) tmpfs $s &&"
                          "cp -a /root/away/settings/. $s/ && { cat /dev/zero > $s/.full 2>/dev/null; [ $? = 1 ]; }")
        << QStringLiteral("s=/root/keldorn/settings; if mountpoint -q $s; then umount $s; fi && rm -rf /root/away/settings")
        << QStringLiteral("Контроль работы Melvaris не запущен!\nНе удалось записать "
                          "/root/keldorn/settings/zq_restart_status: на диске нет места\n"
                          "Проверьте этот файл и его каталог, затем повторите запуск.")
        << QByteArray();
}

void TestWatchdog::failedWriteIsReported()
{
    QFETCH(QString, make);
    QFETCH(QString, undo);
    QFETCH(QString, warning);
    QFETCH(QByteArray, cron);
    Manager m;
    // Made after the Manager, so start-up sees a normal host. The const local keeps the change
    // alive until the function returns.
    const HostChange change(make, undo);
    // A failed setup stops the row here, with the make line as the message.
    QVERIFY2(change.made(), qPrintable(make));
    pick(*m.w, QStringLiteral("15 минут"));
    m.mark();
    m.dialogs.then(QStringLiteral("yes"));
    m.w->startzqrestart();

    QCOMPARE(m.boxes(), QStringList({QStringLiteral("question: Запустить контроль работы Melvaris?"),
                                     QStringLiteral("warning: ") + warning}));
    QCOMPARE(m.dialogs.enabledAtBox, QList<bool>({false, false}));
    QCOMPARE(m.changed(), QStringList());
    QVERIFY(m.w->centralwidget->isEnabled());
    // The status file is left empty whichever file failed, so the watchdog does not show as
    // running at the next start-up.
    QCOMPARE(bytesOf(StatusFile), QByteArray());
    // Compared with what the row says is left of the cron file.
    QCOMPARE(bytesOf(CronFile), cron);
}

// Only start-up enables the log button, when the log has something in it.
void TestWatchdog::stopDisablesLogButtonUntilNextStart()
{
    // The watchdog is on at 15 minutes and the log has a line, so start-up enables the log button.
    QCOMPARE(host::sh(QStringLiteral("printf '15 минут' > /root/keldorn/settings/zq_restart_status && "
                                     "echo '*/15 * * * * root /usr/bin/zq_restart' > /etc/cron.d/zq_restart && "
                                     "echo '14.01.2025 03:15:01 Служба Melvaris не работает' > /var/log/zq_restart.log")),
             0);
    {
        Manager m;
        QVERIFY(m.w->BtnLookZQrestartLog->isEnabled());
        m.dialogs.then(QStringLiteral("yes"));
        m.w->stopzqrestart();
        QCOMPARE(m.boxes(), QStringList({QStringLiteral("question: Остановить контроль работы Melvaris?"),
                                         QStringLiteral("information: Контроль работы Melvaris отсановлен!")}));
        // The stop switches the log button off along with the other watchdog widgets.
        QCOMPARE(m.changed(), sorted({QStringLiteral("LabelZQrestartStatus = Контроль остановлен"),
                                      QStringLiteral("ComboBoxTimeLimit on"), QStringLiteral("BtnStartZQrestart on"),
                                      QStringLiteral("BtnStopZQrestart off"), QStringLiteral("BtnLookZQrestartLog off")}));
        QCOMPARE(bytesOf(CronFile), QByteArray());
        QCOMPARE(bytesOf(StatusFile), QByteArray());
        // The stop runs no command: the files are emptied by the manager itself.
        QCOMPARE(m.runner.commands, QStringList());

        pick(*m.w, QStringLiteral("30 минут"));
        m.dialogs.then(QStringLiteral("yes"));
        m.w->startzqrestart();
        QCOMPARE(text(m.w->LabelZQrestartStatus->text()), text(QStringLiteral("Контроль активен (30 минут)")));
        // A later start leaves the log button off, even though the log still has its line.
        QVERIFY(!m.w->BtnLookZQrestartLog->isEnabled());
    }
    Manager next;
    // A fresh start-up enables it again, since the stop left the log's content in place.
    QVERIFY(next.w->BtnLookZQrestartLog->isEnabled());
}

void TestWatchdog::logIsOpenedWithoutMessage()
{
    // echo writes "x" with a newline, which the last check expects unchanged.
    QCOMPARE(host::sh(QStringLiteral("echo 'x' > /var/log/zq_restart.log")), 0);
    Manager m;
    bool locked = false;
    // Records, for every command, whether the window was locked at that moment.
    m.runner.beforeRun = [&](const QString &) { locked = !m.w->centralwidget->isEnabled(); };
    m.dialogs.then(QStringLiteral("yes"));
    m.w->zqrestartlog();

    QCOMPARE(m.runner.commands, QStringList{QStringLiteral("gedit /var/log/zq_restart.log")});
    QCOMPARE(host::calls(m.callsFrom), QStringList{QStringLiteral("gedit /var/log/zq_restart.log")});
    // Only the question box appears; no information box follows the editor.
    QCOMPARE(m.boxes(), QStringList{QStringLiteral("question: Открыть лог файл?")});
    QVERIFY(locked);
    QVERIFY(m.w->centralwidget->isEnabled());
    QCOMPARE(m.changed(), QStringList());
    // Opening the log did not change it.
    QCOMPARE(bytesOf("/var/log/zq_restart.log"), QByteArray("x\n"));
}

QTEST_MAIN(TestWatchdog)
#include "test_watchdog.moc"
