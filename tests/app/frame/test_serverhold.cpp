// One long piece of the server's work at a time, and what a dead one left off. In the sandbox
// host: the real lock file of the settings tree, the real nightly script run as cron runs it,
// and the manager's operations in a second process of this test (`--operation`) that can be
// killed as a crash would kill it.
#include "autobackup.h"
#include "boxes.h"
#include "fileops.h"
#include "fixture.h"
#include "hosttest.h"
#include "serverhold.h"
#include "settingstree.h"
#include "shellquote.h"
#include "switches.h"
#include "unchecked.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

const QString Lock = tree::OperationLock;
const QString Record = tree::SwitchedOff;
const QString Delay = QStringLiteral("/etc/kelhost/gbak-delay");
// Where the host's `service` notes a server start that was handed the lock's descriptor.
const QString Leak = QStringLiteral("/run/kelhost/holds-operation-lock");
const QString NightScript = QStringLiteral("/root/night.sh");
const QString NightFolder = QStringLiteral("/home/admin/night/");
// A refused operation's box opens with what was not done, as every other warning does.
const QString NotDone = QStringLiteral("Архивация баз данных не выполнена!\n");
const QString NightBox = NotDone + QStringLiteral("Выполняется автоматическая архивация баз данных.\n"
                                                  "Повторите операцию после ее завершения; службы не останавливались.");
const QString ManagerBox = NotDone + QStringLiteral("Другой запущенный экземпляр приложения выполняет операцию с сервером.\n"
                                                    "Повторите операцию после ее завершения; службы не останавливались.");

QString contentOf(const QString &path)
{
    return QFileInfo::exists(path) ? QString::fromUtf8(host::read(path)) : QStringLiteral("<none>");
}

// Waits for a condition that another process brings about; false after `seconds`.
template <typename F>
bool waitFor(F done, int seconds = 120)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > seconds * 1000)
            return false;
        QTest::qWait(50);
    }
    return true;
}

// Whether some process holds the lock now (flock(1) cannot take it at once).
bool lockHeld()
{
    return host::sh(QStringLiteral("flock -n ") + singleQuoted(Lock) + QStringLiteral(" true")) != 0;
}

// Interrupts a call that blocks (a lock taken with a wait instead of at once) after a few
// seconds, so that it fails with its refusal instead of hanging the suite.
struct NoWait {
    struct sigaction was {};
    NoWait()
    {
        struct sigaction a {};
        a.sa_handler = [](int) {};
        ::sigaction(SIGALRM, &a, &was); // no SA_RESTART: the blocked call ends with EINTR
        ::alarm(5);
    }
    ~NoWait()
    {
        ::alarm(0);
        ::sigaction(SIGALRM, &was, nullptr);
    }
};

// A holder of the lock as the night script or another manager leaves it: flock(1) holding it
// with `holder` written in, until killed.
struct Holder {
    QProcess p;
    QString holder;
    explicit Holder(const QString &name) : holder(name)
    {
        // -o: the lock stays with flock(1) itself, so that killing it lets the lock go.
        p.start(QStringLiteral("flock"), {QStringLiteral("-o"), Lock, QStringLiteral("-c"),
                                          QStringLiteral("printf '%s\\n' ") + singleQuoted(holder) + QStringLiteral(" > ") +
                                              singleQuoted(Lock) + QStringLiteral("; exec sleep 600")});
    }
    // Up once it holds the lock and has written its name in.
    bool up()
    {
        const QString mine = holder + QLatin1Char('\n');
        return p.waitForStarted() && waitFor([&] { return lockHeld() && contentOf(Lock) == mine; }, 30);
    }
    void kill()
    {
        if (p.state() != QProcess::NotRunning) {
            ::kill(pid_t(p.processId()), SIGKILL);
            p.waitForFinished();
        }
    }
    ~Holder() { kill(); }
};

// The service and networking calls of the calls log from `from` on.
QStringList switchCalls(int from)
{
    return host::callsOf({QStringLiteral("service firebird"), QStringLiteral("nmcli"), QStringLiteral("chmod"),
                          QStringLiteral("/etc/init.d/rc-melvaris-default")},
                         from);
}

bool seen(const QString &call, int from)
{
    return host::calls(from).contains(call);
}

// An operation of the manager in another process of this test, as the administrator starts it.
struct OperationProcess {
    QProcess p;
    OperationProcess(const QString &what, const QString &folder)
    {
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--operation"), what, folder});
    }
    QString transcript()
    {
        p.waitForFinished(300000);
        return QString::fromUtf8(p.readAll()).trimmed();
    }
    ~OperationProcess()
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
    }
};

// A manual backup of all databases into `folder`, as the administrator clicks it.
void backUpAll(ExampleApp &w, ScriptedDialogs &d, const QString &folder)
{
    d.then(folder);
    QTest::mouseClick(w.CheckAllBase, Qt::LeftButton);
    QTest::mouseClick(w.BtnCreateBackup, Qt::LeftButton);
}

// The runner of the switches that notes, at each command, what the record held then.
struct NotingRunner : RecordingRunner {
    QStringList records;
    void seen(const Call &) override { records << contentOf(Record); }
};

// A manual backup of all databases into /home/admin in another process of this test, under
// `strace -f`: the manager's opens, writes, flushes and renames and every program it starts,
// one call a line, each descriptor with its path. strace splits a call that another process
// interrupts into "<unfinished ...>" and "<... name resumed>"; each is joined back where the
// call began, so that the order of the lines is the order in which the calls began. The blanks
// that strace pads a result with are one.
QStringList tracedBackup(QString *transcript)
{
    const QString file = QStringLiteral("/run/kelhost/backup-trace.log");
    QFile::remove(file);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QString calls = QStringLiteral("trace=openat,write,fsync,fdatasync,rename,renameat,renameat2,execve");
    p.start(QStringLiteral("strace"), {"-f", "-qq", "-y", "-s", "256", "-e", calls, "-o", file, "--",
                                       QCoreApplication::applicationFilePath(), "--operation", "backup", "/home/admin"});
    p.waitForFinished(300000);
    *transcript = QString::fromUtf8(p.readAll()).trimmed();

    const QString unfinished = QStringLiteral(" <unfinished ...>");
    const QString resumed = QStringLiteral(" resumed>");
    QStringList lines;
    QHash<QString, int> open; // a process's call that is not finished yet: its line
    for (const QString &line : QString::fromUtf8(host::read(file)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString pid = line.section(QLatin1Char(' '), 0, 0);
        const int at = line.indexOf(resumed);
        if (at >= 0 && line.contains(QStringLiteral("<... ")) && open.contains(pid)) {
            QString &begun = lines[open.take(pid)];
            begun = begun.chopped(unfinished.size()) + line.mid(at + resumed.size());
            continue;
        }
        if (line.endsWith(unfinished))
            open.insert(pid, lines.size());
        lines << line;
    }
    static const QRegularExpression padded(QStringLiteral("\\) += "));
    for (QString &line : lines)
        line.replace(padded, QStringLiteral(") = "));
    return lines;
}

// The index of the first line at or after `from` that holds all of `parts`; -1 if none.
int lineWith(const QStringList &lines, const QStringList &parts, int from = 0)
{
    for (int i = from; i < lines.size(); ++i) {
        if (std::all_of(parts.begin(), parts.end(), [&](const QString &part) { return lines[i].contains(part); }))
            return i;
    }
    return -1;
}

// The same, the last one before `before`.
int lastLineWith(const QStringList &lines, const QStringList &parts, int before)
{
    for (int i = before - 1; i >= 0; --i) {
        if (std::all_of(parts.begin(), parts.end(), [&](const QString &part) { return lines[i].contains(part); }))
            return i;
    }
    return -1;
}

} // namespace

class TestServerHold : public QObject {
    Q_OBJECT

    SystemRunner runner;

    // The night's script as the manager writes it, with the host's settings.
    void writeNight()
    {
        const QString script = autobackup::script(NightFolder, QStringLiteral("/var/bases/qvt3/"),
                                                  contentOf(tree::DbPassword).trimmed());
        QVERIFY(files::writeWhole(NightScript, script.toUtf8(), 0700));
    }

    // Kills `p` (a manager's operation or the night) once its gbak runs, as a crash or a power
    // cut would, and the gbak with it unless `gbakToo` is false; networking and Firebird are
    // written down as off.
    void killDuringGbak(QProcess &p, int from, bool gbakToo = true)
    {
        QVERIFY2(waitFor([&] { return host::calls(from).join('\n').contains(QStringLiteral("/opt/firebird/bin/gbak")); }),
                 qPrintable(host::calls(from).join('\n')));
        QCOMPARE(contentOf(Record), QStringLiteral("networking\nfirebird\n"));
        ::kill(pid_t(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished());
        if (gbakToo)
            host::sh(QStringLiteral("pkill -9 -f [/]opt/firebird/bin/gbak"));
    }

    // The next start after such a kill: once the window is up it says what it put back,
    // Firebird started before networking, and the record is gone.
    void nextStartPutsBack()
    {
        const int start = host::calls().size();
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d);
        QTRY_COMPARE(d.transcript().size(), 2);
        QVERIFY2(d.transcript().last().startsWith(QStringLiteral("information: Предыдущая операция была прервана")),
                 qPrintable(d.transcript().last()));
        QStringList put = switchCalls(start);
        put.removeAll(QStringLiteral("service firebird status"));
        QCOMPARE(texts(put.mid(0, 2)), texts({"service firebird start", "nmcli networking on"}));
        QCOMPARE(contentOf(Record), QStringLiteral("<none>"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(host::inside(), "runs only inside the sandbox host");
        QCOMPARE(host::sh(QStringLiteral("mkdir -p /home/admin/night")), 0);
        writeNight();
    }

    void init()
    {
        // Each case starts with no holder, no record, gbak at its own pace, nothing failing.
        QCOMPARE(host::sh(QStringLiteral("pkill -9 -f 'slee[p] 600'; rm -f ") + singleQuoted(Record) + QLatin1Char(' ') + Leak + QLatin1Char(' ') +
                          singleQuoted(Lock) + QLatin1Char(' ') + singleQuoted(Delay) +
                          QStringLiteral("; rm -rf /home/admin/night/* /home/admin/qvt_backup_*; chmod ugo+x /usr/bin/zq_restart; service firebird start; "
                                         "nmcli networking on")),
                 0);
        host::clearFails();
    }

    void cleanup()
    {
        host::sh(QStringLiteral("pkill -9 -f [/]opt/firebird/bin/gbak; rm -f ") + singleQuoted(Delay));
        host::clearFails();
        // No Firebird started by the manager or the night was given the lock.
        QCOMPARE(contentOf(Leak), QStringLiteral("<none>"));
    }

    // Who holds the lock decides the warning; a holder that was killed holds nothing; the lock
    // file is never a link.
    void refusals_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<bool>("killed");
        QTest::addColumn<QString>("box"); // empty: the hold is taken
        QTest::newRow("nobody") << QString() << false << QString();
        QTest::newRow("the night") << "night 4242" << false << NightBox;
        QTest::newRow("another manager") << "keldorn 4242" << false << ManagerBox;
        QTest::newRow("the night, killed") << "night 4242" << true << QString();
        QTest::newRow("another manager, killed") << "keldorn 4242" << true << QString();
    }
    void refusals()
    {
        QFETCH(QString, holder);
        QFETCH(bool, killed);
        QFETCH(QString, box);
        std::unique_ptr<Holder> h;
        if (!holder.isEmpty()) {
            h = std::make_unique<Holder>(holder);
            QVERIFY(h->up());
            if (killed)
                h->kill();
        }
        const NoWait noWait;
        serverhold::Refusal refusal;
        std::optional<serverhold::Hold> hold = serverhold::Hold::take(&refusal);
        if (box.isEmpty()) {
            QVERIFY2(hold, qPrintable(refusal.detail));
            QCOMPARE(contentOf(Lock), QStringLiteral("keldorn %1\n").arg(QCoreApplication::applicationPid()));
            // The process's own hold also keeps its second try out.
            serverhold::Refusal again;
            QVERIFY(!serverhold::Hold::take(&again));
            QCOMPARE(text(boxes::of(again, NotDone.trimmed()).text), text(ManagerBox));
        } else {
            QVERIFY(!hold);
            QCOMPARE(boxes::of(refusal, NotDone.trimmed()).kind, Box::Kind::Warning);
            QCOMPARE(text(boxes::of(refusal, NotDone.trimmed()).text), text(box));
        }
    }

    void lockFileIsNeverALink()
    {
        QCOMPARE(host::sh(QStringLiteral("rm -f /tmp/elsewhere && ln -s /tmp/elsewhere ") + singleQuoted(Lock)), 0);
        serverhold::Refusal refusal;
        QVERIFY(!serverhold::Hold::take(&refusal));
        QCOMPARE(refusal.why, serverhold::Refusal::Why::Unopened);
        QCOMPARE(text(boxes::of(refusal, NotDone.trimmed()).text),
                 text(NotDone + QStringLiteral("Не удалось открыть файл блокировки ") + Lock +
                      QStringLiteral(": символическая ссылка.\nПроверьте каталог /root/keldorn/settings, затем "
                                     "повторите операцию.")));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/elsewhere")));
    }

    // Each switch around an operation is in the record before its command runs and out of it
    // once the switch back ran; the service buttons' lasting switches and switches outside a
    // hold are never recorded; the end of the hold takes the record away.
    void recordFollowsTheSwitches()
    {
        NotingRunner noting;
        {
            serverhold::Refusal refusal;
            std::optional<serverhold::Hold> hold = serverhold::Hold::take(&refusal);
            QVERIFY(hold);
            Switches around(noting);
            notExamined(around.networkingOff());
            notExamined(around.stopFirebird());
            notExamined(around.stopMelvaris());
            notExamined(around.suspendWatchdog());
            notExamined(around.startFirebird());
            notExamined(around.startMelvaris());
            notExamined(around.resumeWatchdog());
            Switches lasting(noting, Switches::Kind::Lasting);
            notExamined(lasting.stopFirebird());
            QCOMPARE(contentOf(Record), QStringLiteral("networking\n"));
            notExamined(around.stopFirebird()); // a dead operation after this left Firebird off
            QCOMPARE(contentOf(Record), QStringLiteral("networking\nfirebird\n"));
        }
        QCOMPARE(noting.records, QStringList({"networking\n",                                   // nmcli off
                                              "networking\nfirebird\n",                         // service stop
                                              "networking\nfirebird\nmelvaris\n",               // init script stop
                                              "networking\nfirebird\nmelvaris\n",               // fuser -k
                                              "networking\nfirebird\nmelvaris\nwatchdog\n",     // chmod ugo-x
                                              "networking\nfirebird\nmelvaris\nwatchdog\n",     // service start
                                              "networking\nmelvaris\nwatchdog\n",               // init script start
                                              "networking\nwatchdog\n",                         // chmod ugo+x
                                              "networking\n",                                   // lasting stop
                                              "networking\nfirebird\n"}));                     // stop again
        QCOMPARE(contentOf(Record), QStringLiteral("<none>"));

        // Without a hold nothing is written down.
        Switches outside(noting);
        notExamined(outside.networkingOff());
        QCOMPARE(contentOf(Record), QStringLiteral("<none>"));
    }

    // A power cut right after a record was written and before its switch must still leave the
    // whole record on the disk: before each switch's command starts, the record's new content
    // went into a fresh file that was flushed and renamed over the record, and the folder of
    // the rename was flushed too. The backup is traced once for every row.
    void recordIsOnTheDiskBeforeItsSwitch_data()
    {
        QTest::addColumn<QString>("argv");   // the switch's command as strace shows it
        QTest::addColumn<QString>("record"); // the record's content then
        QTest::newRow("networking off") << R"(["nmcli", "networking", "off"])" << "networking\n";
        QTest::newRow("firebird stop") << R"(["service", "firebird", "stop"])" << "networking\nfirebird\n";
    }
    void recordIsOnTheDiskBeforeItsSwitch()
    {
        QFETCH(QString, argv);
        QFETCH(QString, record);
        static QStringList lines;
        if (lines.isEmpty()) {
            QString transcript;
            const QStringList traced = tracedBackup(&transcript);
            QCOMPARE(text(transcript.split('\n').last()),
                     text(QStringLiteral("information: Архивация баз данных выполнена успешно!")));
            lines = traced;
        }
        const QString folder = QFileInfo(Record).path();
        const QString size = QString::number(record.toUtf8().size());
        const QString content = "\"" + QString(record).replace('\n', "\\n") + "\", " + size + ") = " + size;

        const int started = lineWith(lines, {"execve(", argv});
        const int renamed = started < 0 ? -1 : lastLineWith(lines, {"rename", ", \"" + Record + "\") = 0"}, started);
        const QString temp = renamed < 0 ? QString() : lines[renamed].section('"', 1, 1);
        const int created =
            renamed < 0 ? -1 : lastLineWith(lines, {"openat(", "\"" + temp + "\"", "O_CREAT|O_EXCL"}, renamed);
        const int written = lineWith(lines, {"write(", "<" + temp + ">, " + content}, created + 1);
        const int flushed = lineWith(lines, {"fsync(", "<" + temp + ">) = 0"}, written + 1);
        const int folderFlushed = lineWith(lines, {"fsync(", "<" + folder + ">) = 0"}, renamed + 1);
        if (!(created >= 0 && written > created && flushed > written && renamed > flushed && folderFlushed > renamed &&
              folderFlushed < started)) {
            // The record's lines, its folder's flushes and the switches, to see what happened instead.
            for (const QString &line : lines) {
                if (line.contains(QFileInfo(Record).fileName()) || line.contains("<" + folder + ">)") ||
                    line.contains(QStringLiteral("[\"nmcli\"")) || line.contains(QStringLiteral("[\"service\"")))
                    qInfo().noquote() << line;
            }
        }
        QVERIFY2(started >= 0, "the switch's command was never started");
        QVERIFY2(renamed >= 0, "nothing was renamed onto the record before the switch");
        QCOMPARE(QFileInfo(temp).path(), folder);
        QVERIFY2(created >= 0, qPrintable(temp + " was not made anew by the manager"));
        QVERIFY2(written > created, qPrintable(temp + " was not given the record's new content"));
        QVERIFY2(flushed > written && renamed > flushed, qPrintable(temp + " was not flushed before the rename"));
        QVERIFY2(folderFlushed > renamed && folderFlushed < started, "the rename was not flushed before the switch");
    }

    // What a record names comes back, Firebird first and networking last, each logged; a
    // failed one is a warning that says what to run.
    void bringBack_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("logged"); // what the log says the dead operation left
        const QString head = QStringLiteral("Предыдущая операция была прервана: %1.\nПри запуске приложения:\n");
        const QString log = QStringLiteral("\nПодробности в журнале операций /root/keldorn/settings/logs");
        QTest::newRow("manual backup killed")
            << "networking\nfirebird\n" << QString() << QStringList({"service firebird start", "nmcli networking on"})
            << "information: " + head.arg("сеть отключена; СУБД FireBird остановлена") + "СУБД FireBird запущена\nсеть включена" + log
            << "сеть отключена; СУБД FireBird остановлена";
        QTest::newRow("update killed")
            << "watchdog\nmelvaris\nnetworking\n" << QString()
            << QStringList({"/etc/init.d/rc-melvaris-default start", "nmcli networking on"})
            << "information: " +
                   head.arg("сеть отключена; служба Melvaris остановлена; контроль службы Melvaris приостановлен") +
                   "служба Melvaris запущена\nконтроль службы Melvaris возобновлен\nсеть включена" + log
            << "сеть отключена; служба Melvaris остановлена; контроль службы Melvaris приостановлен";
        QTest::newRow("everything off")
            << "networking\nfirebird\nmelvaris\nwatchdog\n" << QString()
            << QStringList({"service firebird start", "/etc/init.d/rc-melvaris-default start", "nmcli networking on"})
            << "information: " +
                   head.arg("сеть отключена; СУБД FireBird и служба Melvaris остановлены; контроль службы Melvaris приостановлен") +
                   "СУБД FireBird запущена\nслужба Melvaris запущена\nконтроль службы Melvaris возобновлен\nсеть включена" + log
            << "сеть отключена; СУБД FireBird и служба Melvaris остановлены; контроль службы Melvaris приостановлен";
        QTest::newRow("firebird does not start")
            << "networking\nfirebird\n" << "service firebird start"
            << QStringList({"service firebird start", "nmcli networking on"})
            << "warning: " + head.arg("сеть отключена; СУБД FireBird остановлена") +
                   "СУБД FireBird не запущена: команда «service firebird start» завершилась с кодом 1. Выполните ее вручную.\n"
                   "сеть включена" + log << "сеть отключена; СУБД FireBird остановлена";
    }
    void bringBack()
    {
        QFETCH(QString, record);
        QFETCH(QString, failing);
        QFETCH(QStringList, calls);
        QFETCH(QString, box);
        QFETCH(QString, logged);
        host::write(Record, record.toUtf8());
        if (record.contains(QStringLiteral("watchdog")))
            QCOMPARE(host::sh(QStringLiteral("chmod ugo-x /usr/bin/zq_restart")), 0);
        if (!failing.isEmpty())
            host::failCall(failing);
        const int from = host::calls().size();
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d);
        // Said after the window is up, not during the start.
        QCOMPARE(texts(d.transcript()), texts(QStringList({"login: "})));
        QTRY_COMPARE(d.transcript().size(), 2);
        QCOMPARE(text(d.transcript().last()), text(box));
        QStringList put = switchCalls(from);
        put.removeAll(QStringLiteral("service firebird status"));
        QVERIFY2(put.mid(0, calls.size()) == calls, qPrintable(put.join(QStringLiteral(" | "))));
        QCOMPARE(contentOf(Record), QStringLiteral("<none>"));
        QVERIFY(QFileInfo(QStringLiteral("/usr/bin/zq_restart")).isExecutable());
        QVERIFY2(contentOf(tree::Logs).contains(QStringLiteral("Запуск приложения: прерванная операция оставила: ") + logged),
                 qPrintable(contentOf(tree::Logs)));
        QVERIFY(!lockHeld());
    }

    // A night that is still running is no dead operation: nothing is switched on under it.
    void runningNightIsLeftAlone()
    {
        Holder night(QStringLiteral("night 4242"));
        QVERIFY(night.up());
        host::write(Record, "networking\nfirebird\n");
        const int from = host::calls().size();
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d);
        QTest::qWait(200);
        QCOMPARE(texts(d.transcript()), texts(QStringList({"login: "})));
        QVERIFY(!host::calls(from).contains(QStringLiteral("nmcli networking on")));
        QVERIFY(!host::calls(from).contains(QStringLiteral("service firebird start")));
        QCOMPARE(contentOf(Record), QStringLiteral("networking\nfirebird\n"));
    }

    // The manager killed in the middle of a manual backup (gbak slowed down): the next start
    // puts networking and Firebird back, and says so.
    void killedBackupIsPutBack()
    {
        host::write(Delay, "30");
        const int from = host::calls().size();
        OperationProcess op(QStringLiteral("backup"), QStringLiteral("/home/admin"));
        killDuringGbak(op.p, from);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!lockHeld());
        nextStartPutsBack();
    }

    // A night cut off half-way (its shell killed by hand or as a power cut would end it), its
    // gbak and dd left running: none of them holds the lock, so the next start puts back
    // networking and Firebird, and the next operation is not refused.
    void cutOffNightIsPutBack()
    {
        host::write(Delay, "60");
        const int from = host::calls().size();
        QProcess night;
        night.start(QStringLiteral("/bin/bash"), {NightScript});
        QVERIFY(night.waitForStarted());
        killDuringGbak(night, from, false);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(waitFor([] { return !lockHeld(); }, 3), "a program the killed night started keeps the lock");
        QCOMPARE(host::sh(QStringLiteral("pgrep -u kelgbak > /dev/null && pgrep -x dd > /dev/null")), 0);
        QFile::remove(Delay);
        nextStartPutsBack();
        if (QTest::currentTestFailed())
            return;
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        backUpAll(*w, d, QStringLiteral("/home/admin"));
        QCOMPARE(text(d.transcript().last()), text(QStringLiteral("information: Архивация баз данных выполнена успешно!")));
        host::sh(QStringLiteral("pkill -9 -u kelgbak; pkill -9 -x dd"));
    }

    // The night comes while an operation's final box is still on the screen (the administrator
    // went home): the operation let the server go when it had switched everything back, and
    // the night makes its archive at once.
    void nightRunsUnderAFinalBox_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("box");
        QTest::newRow("manual backup") << "backup" << "information: Архивация баз данных выполнена успешно!";
        QTest::newRow("restore") << "restore" << "information: Восстановление указанных баз данных\nвыполнено успешно!";
        QTest::newRow("refused restore") << "restore nothing" << "warning: Архивные копии баз данных .FBK не обнаружены!\n"
                                                                 "Восстановление отменено!";
    }
    void nightRunsUnderAFinalBox()
    {
        QFETCH(QString, operation);
        QFETCH(QString, box);
        QCOMPARE(host::sh(QStringLiteral("rm -rf /home/admin/restore && mkdir -p /home/admin/restore && "
                                         "/usr/bin/gbak -b -t -USER SYSDBA -PASS x /var/bases/qvt3/BIN.FDB /home/admin/restore/BIN.FBK")),
                 0);
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        int nightStatus = -1;
        QStringList archives;
        d.beforeShown = [&](const QString &kind) {
            if (kind != QLatin1String("information") && kind != QLatin1String("warning"))
                return;
            QProcess night;
            night.start(QStringLiteral("/bin/bash"), {NightScript});
            if (night.waitForFinished(60000))
                nightStatus = night.exitCode();
            else
                night.kill();
            night.waitForFinished();
            archives = fixture::entries(NightFolder);
        };
        if (operation == QLatin1String("backup")) {
            backUpAll(*w, d, QStringLiteral("/home/admin"));
        } else {
            if (operation.endsWith(QLatin1String("nothing")))
                QCOMPARE(host::sh(QStringLiteral("rm -f /home/admin/restore/*")), 0);
            d.then(QStringLiteral("/home/admin/restore"));
            QTest::mouseClick(w->BtnRestoreBackup, Qt::LeftButton);
        }
        d.beforeShown = nullptr;
        QCOMPARE(text(d.transcript().last()), text(box));
        QCOMPARE(nightStatus, 0);
        QCOMPARE(archives.size(), 1);
        QVERIFY2(archives.value(0).endsWith(QStringLiteral(".tar.gz")), qPrintable(archives.join(' ')));
        QVERIFY(!lockHeld());
    }

    // The settings editor may stay open all night: only the restart that follows it holds the
    // server, and the night makes its archive meanwhile.
    void nightRunsWhileTheEditorIsOpen()
    {
        const host::Change waiting(QStringLiteral("touch /etc/kelhost/gedit-wait"),
                                   QStringLiteral("rm -f /etc/kelhost/gedit-wait; touch /run/kelhost/gedit.release"));
        OperationProcess edit(QStringLiteral("edit"), QStringLiteral("-"));
        QVERIFY(waitFor([] { return QFileInfo::exists(QStringLiteral("/run/kelhost/gedit.open")); }));
        QVERIFY(!lockHeld());
        QProcess night;
        night.start(QStringLiteral("/bin/bash"), {NightScript});
        QVERIFY2(night.waitForFinished(60000), "the night waited for the open editor");
        QCOMPARE(night.exitCode(), 0);
        QCOMPARE(fixture::entries(NightFolder).size(), 1);
        host::write(QStringLiteral("/run/kelhost/gedit.release"), QByteArray());
        QCOMPARE(text(edit.transcript().split('\n').last()), text(QStringLiteral("information: Внесенные изменения записаны!")));
    }

    // The automatic backup switched off while a night runs: the night reads its own script to
    // its end, brings Firebird and networking back and ends with its own status (1 here: one
    // database could not be saved).
    void switchedOffDuringANight()
    {
        const QString folder = QStringLiteral("/home/admin/auto/");
        QCOMPARE(host::sh(QStringLiteral("rm -rf /home/admin/auto && mkdir -p /home/admin/auto")), 0);
        const autobackup::Report on = autobackup::switchOn(runner, folder, 3, 4);
        QVERIFY(on.result == autobackup::Report::Result::On);
        host::write(Delay, "3");
        host::failCall(QStringLiteral("/opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin /var/bases/qvt3/BLOB.FDB"));
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        QVERIFY(w->BtnStopAutoBackup->isEnabled());
        const int from = host::calls().size();
        QProcess night;
        night.start(QStringLiteral("/bin/bash"), {tree::AutoScript});
        QVERIFY(night.waitForStarted());
        QVERIFY(waitFor([&] { return host::calls(from).join('\n').contains(QStringLiteral("/opt/firebird/bin/gbak")); }));
        d.then(QStringLiteral("yes"));
        QTest::mouseClick(w->BtnStopAutoBackup, Qt::LeftButton);
        QCOMPARE(text(d.transcript().last()), text(QStringLiteral("information: Служба авто архивации успешно остановлена!")));
        QCOMPARE(host::read(tree::AutoScript), QByteArray());
        QVERIFY(night.waitForFinished(120000));
        const QString said = QString::fromUtf8(night.readAllStandardError());
        QVERIFY2(night.exitCode() == 1, qPrintable(QStringLiteral("status %1: %2").arg(night.exitCode()).arg(said)));
        const QStringList switched = host::callsOf({QStringLiteral("service firebird"), QStringLiteral("nmcli networking")}, from);
        QVERIFY2(switched == QStringList({"nmcli networking off", "service firebird stop", "service firebird start", "nmcli networking on"}),
                 qPrintable(switched.join(QStringLiteral(" | "))));
        QVERIFY(QFileInfo::exists(QStringLiteral("/run/kelhost/firebird.running")));
        QCOMPARE(host::read(QStringLiteral("/run/kelhost/networking")), QByteArray("on\n"));
        QCOMPARE(contentOf(Record), QStringLiteral("<none>"));
        QCOMPARE(fixture::entries(folder).filter(QStringLiteral(".tar.gz")).size(), 1);
    }

    // A night that finds an operation under way waits for it; an operation started while the
    // night runs is refused before anything is stopped. Firebird's stops and starts of the two
    // never interleave.
    void nightWaitsForAnOperation()
    {
        // Slow enough that the second manager below comes while the first still holds it.
        host::write(Delay, "5");
        const int from = host::calls().size();
        OperationProcess op(QStringLiteral("backup"), QStringLiteral("/home/admin"));
        QVERIFY(waitFor([&] { return seen(QStringLiteral("service firebird stop"), from); }));
        QProcess night;
        night.start(QStringLiteral("/bin/bash"), {NightScript});
        QVERIFY(night.waitForStarted());

        // A second manager meanwhile.
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        const int second = host::calls().size();
        backUpAll(*w, d, QStringLiteral("/home/admin"));
        QCOMPARE(text(d.transcript().last()), text(QStringLiteral("warning: ") + ManagerBox));
        QVERIFY(w->centralwidget->isEnabled());

        QCOMPARE(text(op.transcript().split('\n').last()),
                 text(QStringLiteral("information: Архивация баз данных выполнена успешно!")));
        QVERIFY(night.waitForFinished(300000));
        QCOMPARE(night.exitCode(), 0);
        const QStringList fb = host::callsOf({QStringLiteral("service firebird stop"), QStringLiteral("service firebird start")}, from);
        QCOMPARE(fb, QStringList({"service firebird stop", "service firebird start", "service firebird stop",
                                  "service firebird start"}));
        QVERIFY(host::callsOf({QStringLiteral("service firebird stop")}, second).size() == 1); // the night's only
        QCOMPARE(fixture::entries(NightFolder).size(), 1);
        QCOMPARE(contentOf(Record), QStringLiteral("<none>"));
    }

    void operationRefusedWhileTheNightRuns()
    {
        host::write(Delay, "2");
        const int from = host::calls().size();
        QProcess night;
        night.start(QStringLiteral("/bin/bash"), {NightScript});
        QVERIFY(night.waitForStarted());
        QVERIFY(waitFor([&] { return seen(QStringLiteral("service firebird stop"), from); }));
        QCOMPARE(contentOf(Record), QStringLiteral("networking\nfirebird\n"));

        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        const int mine = host::calls().size();
        backUpAll(*w, d, QStringLiteral("/home/admin"));
        QCOMPARE(texts(d.transcript()), texts(QStringList({"folder: Выберите каталог для архивных копий баз данных", "warning: " + NightBox})));
        // Nothing of the server was touched by the refused operation, and the night's record
        // is the night's.
        QCOMPARE(switchCalls(mine).filter(QStringLiteral("service firebird st")).size(), 0);
        QVERIFY(fixture::entries(QStringLiteral("/home/admin")).filter(QStringLiteral("qvt_backup_")).isEmpty());

        QVERIFY(night.waitForFinished(300000));
        QCOMPARE(night.exitCode(), 0);
        QCOMPARE(host::callsOf({QStringLiteral("service firebird stop"), QStringLiteral("service firebird start")}, from),
                 QStringList({"service firebird stop", "service firebird start"}));
        QCOMPARE(contentOf(Record), QStringLiteral("<none>"));
        // The night's lock went with it: no server it started holds it.
        QVERIFY(!lockHeld());
    }
};

// `--operation backup|restore|edit FOLDER`: one operation through the window, as the administrator
// would run it; prints what it showed.
static int operation(const QString &what, const QString &folder)
{
    return fixture::operationInChild([&](ExampleApp &w, ScriptedDialogs &d) {
        if (what == QLatin1String("backup")) {
            backUpAll(w, d, folder);
        } else if (what == QLatin1String("edit")) {
            d.then(QStringLiteral("yes"));
            QTest::mouseClick(w.BtnEditZQ, Qt::LeftButton);
        } else {
            d.then(folder);
            QTest::mouseClick(w.BtnRestoreBackup, Qt::LeftButton);
        }
    });
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--operation") == 0)
        return operation(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestServerHold t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_serverhold.moc"
