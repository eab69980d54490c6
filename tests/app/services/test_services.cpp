// Stop and start of Melvaris and Firebird, the settings edit and the log export, driven through
// the real window inside the sandbox host.
#include "servicehost.h"

#include <QFileInfo>
#include <atomic>
#include <sys/stat.h>
#include <thread>

namespace {

using Handler = void (ExampleApp::*)();

// The recording runner's lines.
const QString Show = QStringLiteral("& /usr/bin/kelbusy");
// Show and End bracket the service commands of every row in the table below. In the settings edit
// rows, Suspend and Edit come before Show, so Show starts only after the editor has returned.
const QString End = QStringLiteral("pkill kelbusy");
// Every stop in the table runs InitStop and then Fuser, even in the rows where InitStop fails. A
// start runs InitStart alone, and the settings edit runs the stop pair followed by InitStart.
const QString InitStop = QStringLiteral("/etc/init.d/rc-melvaris-default stop");
const QString Fuser = QStringLiteral("fuser -k /home/melvaris/melvaris/melvaris");
const QString InitStart = QStringLiteral("/etc/init.d/rc-melvaris-default start");
const QString FbStop = QStringLiteral("service firebird stop");
const QString FbStart = QStringLiteral("service firebird start");
// FbProbe appears only in the rows where a database command fails. After a failed stop or start,
// the widgets follow the state the system really shows: in the "down anyway" row they switch to
// stopped, and in the "still running" row none change.
const QString FbProbe = QStringLiteral("systemctl is-active --quiet firebird");
// Suspend takes the execute bits off the watchdog script while the settings are edited, and Resume
// gives them back. editorIsWaitedFor expects mode 0644 while the editor is open, and every edit
// row expects 755 afterwards, including the ones where the restart or the editor fails.
const QString Suspend = QStringLiteral("chmod ugo-x /usr/bin/zq_restart");
const QString Resume = QStringLiteral("chmod ugo+x /usr/bin/zq_restart");
const QString Edit = QStringLiteral("gedit /home/melvaris/melvaris-default/settings.ini");

// Ways to lay a case with shell lines.
const char *const MelvarisStopped = "/etc/init.d/rc-melvaris-default stop >/dev/null";
// The status text and cron line written here are exactly what WatchdogFilesKept compares. A row
// can therefore lay this state and later prove it survived unchanged.
const char *const WatchdogOn = "printf '10 минут' > /root/keldorn/settings/zq_restart_status && "
                               "echo '*/10 * * * * root /usr/bin/zq_restart' > /etc/cron.d/zq_restart";
// A non-empty watchdog log. Start-up enables the log button only when this file has content, as
// stopDisablesLogButtonUntilNextStart relies on.
const char *const WatchdogLog = "echo '14.01.2025 03:15:01 Служба Melvaris не работает' > /var/log/zq_restart.log";
// The database rows judge the service by this file alone. Its absence is the stopped state in
// their holds conditions, and its presence is the running one.
const char *const FirebirdDown = "rm -f /run/kelhost/firebird.running";
const char *const FirebirdUp = "touch /run/kelhost/firebird.running";
// Used as drift in the "service gone" row. The pid file disappears after start-up, and that row
// expects the stopped widgets after the failed stop.
const char *const ServiceGone = "rm /home/melvaris/melvaris-default/process.id";

// Both files must exist and be empty: a stop empties the watchdog files instead of deleting them,
// and a deleted file fails this check.
const char *const WatchdogFilesEmpty =
    "[ -f /root/keldorn/settings/zq_restart_status ] && [ ! -s /root/keldorn/settings/zq_restart_status ] && "
    "[ -f /etc/cron.d/zq_restart ] && [ ! -s /etc/cron.d/zq_restart ]";
const char *const WatchdogFilesKept =
    "[ \"$(cat /root/keldorn/settings/zq_restart_status)\" = '10 минут' ] && "
    "[ \"$(cat /etc/cron.d/zq_restart)\" = '*/10 * * * * root /usr/bin/zq_restart' ]";
// Running and Stopped both require the pid file and the process list to agree. A half state, such
// as a pid file with no process behind it, satisfies neither condition.
const char *const Running = "[ -e /home/melvaris/melvaris-default/process.id ] && pgrep -x melvaris >/dev/null";
const char *const Stopped = "[ ! -e /home/melvaris/melvaris-default/process.id ] && ! pgrep -x melvaris >/dev/null";

// Builds a warning box's text: "warning: ", the heading, a newline, then how with %1 replaced by
// the command. All three are read as UTF-8 so the Cyrillic literals compare equal to what the
// window shows.
QString warningOf(const char *heading, const char *command, const char *how)
{
    return QStringLiteral("warning: ") + QString::fromUtf8(heading) + QLatin1Char('\n') +
        QString::fromUtf8(how).arg(QString::fromUtf8(command));
}
QString exitedWith(const char *heading, const char *command, int status)
{
    // Appends the exit status and a full stop to the "exited with code" sentence. For example,
    // exitedWith(h, c, 4) gives "warning: h", a newline, and the sentence with c between the
    // quotes, ending in "кодом 4.".
    return warningOf(heading, command, "Команда «%1» завершилась с кодом ").append(QString::number(status) + QLatin1Char('.'));
}

// One row of the handlers test. Its parts are used in the order lay, prep, drift, fail, handler,
// then the checks. An empty lay, drift or fail string skips that step.
struct Case {
    const char *name;
    Handler handler;
    // Run through the host shell before the Manager is built, so start-up reads the state it lays.
    // It must exit 0.
    const char *lay;   // before start-up
    const char *drift; // after start-up, before the handler: the system changed behind the window
    // Passed to host::failCall. The text is the command, optionally followed by a tab and an exit
    // status. Without the tab the rows expect status 1: "stop" yields code 1, while "stop\t7"
    // yields code 7.
    const char *fail;  // a line of the fail file
    // Run on the new window after start-up, to put widgets into states that start-up alone would
    // not give them.
    std::function<void(ExampleApp &)> prep;
    // Compared exactly with what the recording runner saw, order and repeats included.
    QStringList commands; // as the recording runner writes them
    // Compared with every box after the first one, which is the yes/no question each handler asks.
    QStringList boxes;    // after the question
    // Sorted before comparing, so order does not matter. Each entry reads "Widget = text" for a
    // label or "Widget on/off" for its enabled state.
    QStringList changed;
    // A shell condition that must exit 0 once the handler has returned. It is also printed as the
    // failure message.
    const char *holds;    // afterwards
    // When false, the host's calls log must hold none of the row's commands, because they never
    // started.
    bool reachesHost = true; // false: the program is missing, so the calls log has none of it
};

// Widget states after a stop. The rows append the watchdog widgets, which depend on the watchdog
// state each row lays.
const QStringList StoppedWidgets{
    QStringLiteral("LabelZQStatus = Служба остановлена"), QStringLiteral("BtnStopMelvaris off"),
    QStringLiteral("BtnStartMelvaris on"), QStringLiteral("BtnEditZQ off"), QStringLiteral("BtnLogZQ off")};
// After a start, the interval chooser and the watchdog's start button are enabled together with
// the service buttons.
const QStringList StartedWidgets{
    QStringLiteral("LabelZQStatus = Служба активна"), QStringLiteral("BtnStopMelvaris on"),
    QStringLiteral("BtnStartMelvaris off"), QStringLiteral("BtnEditZQ on"), QStringLiteral("BtnLogZQ on"),
    QStringLiteral("ComboBoxTimeLimit on"), QStringLiteral("BtnStartZQrestart on")};
// After a database stop, the archive chooser is disabled along with the stop button.
const QStringList FbStoppedWidgets{QStringLiteral("LabelFBStatus = СУБД остановлена"), QStringLiteral("BtnStopFB off"),
                                   QStringLiteral("BtnStartFB on"), QStringLiteral("BtnChangeArchQvt off")};

// Lets the rows write StoppedWidgets + "a" + "b". Since a is taken by value, the shared constant
// lists stay untouched.
QStringList operator+(QStringList a, const char *b)
{
    a << QString::fromUtf8(b);
    return a;
}

const std::vector<Case> &cases()
{
    // Built once, on the first call. handlers_data stores only each row's index, and handlers
    // looks the row up again through the same function, so both see one vector in one order.
    static const std::vector<Case> all{
        // What the handlers do when their commands succeed.
        {"stopmelvaris, watchdog off", &ExampleApp::stopmelvaris, "", "", "", {},
         {Show, InitStop, Fuser, End},
         {QStringLiteral("information: Служба Melvaris остановлена!")},
         StoppedWidgets + "ComboBoxTimeLimit off" + "BtnStartZQrestart off",
         // The cron file it creates has the mode cron wants, whatever the umask.
         "[ ! -e /home/melvaris/melvaris-default/process.id ] && ! pgrep -x melvaris >/dev/null && "
         "[ -f /etc/cron.d/zq_restart ] && [ ! -s /etc/cron.d/zq_restart ] && "
         "[ $(stat -c %a /etc/cron.d/zq_restart) = 644 ]"},
        {"stopmelvaris, watchdog on", &ExampleApp::stopmelvaris, "printf '10 минут' > /root/keldorn/settings/zq_restart_status && "
         "echo '*/10 * * * * root /usr/bin/zq_restart' > /etc/cron.d/zq_restart && "
         "echo 'x' > /var/log/zq_restart.log", "", "", {},
         {Show, InitStop, Fuser, End},
         {QStringLiteral("information: Служба Melvaris остановлена!")},
         StoppedWidgets + "LabelZQrestartStatus = Контроль остановлен" + "BtnStopZQrestart off" + "BtnLookZQrestartLog off",
         WatchdogFilesEmpty},
        {"startmelvaris", &ExampleApp::startmelvaris, MelvarisStopped, "", "", {},
         {Show, InitStart, End},
         {QStringLiteral("information: Служба Melvaris запущена!")},
         StartedWidgets, Running},
        // Start-up showed the stored interval while the service was down; the cron line stays.
        {"startmelvaris, interval stored", &ExampleApp::startmelvaris,
         "/etc/init.d/rc-melvaris-default stop >/dev/null && printf '10 минут' > /root/keldorn/settings/zq_restart_status && "
         "echo '*/10 * * * * root /usr/bin/zq_restart' > /etc/cron.d/zq_restart", "", "", {},
         {Show, InitStart, End},
         {QStringLiteral("information: Служба Melvaris запущена!")},
         StartedWidgets + "LabelZQrestartStatus = Контроль остановлен", WatchdogFilesKept},
        // An archive already chosen for the database update can still be installed.
        {"stopfirebird", &ExampleApp::stopfirebird, "", "", "",
         [](ExampleApp &w) {
             // Neither of these buttons appears in the row's expected changes, so stopping the
             // database must leave both enabled as set here.
             w.BtnResetArchQvt->setEnabled(true);
             w.BtnStartUpdateQvt->setEnabled(true);
         },
         {Show, FbStop, End},
         {QStringLiteral("information: СУБД FireBird остановлена!")},
         FbStoppedWidgets, "[ ! -e /run/kelhost/firebird.running ]"},
        // Start-up disabled the archive chooser for want of BASE.FDB; the start enables it.
        {"startfirebird without BASE.FDB", &ExampleApp::startfirebird,
         "rm -f /run/kelhost/firebird.running && mv /var/bases/qvt3/BASE.FDB /root/away/", "", "", {},
         {Show, FbStart, End},
         {QStringLiteral("information: СУБД FireBird запущена!")},
         {QStringLiteral("BtnChangeArchQvt on"), QStringLiteral("BtnStartFB off"), QStringLiteral("BtnStopFB on"),
          QStringLiteral("LabelFBStatus = СУБД активна")},
         "[ -e /run/kelhost/firebird.running ]"},
        {"editzqsetting", &ExampleApp::editzqsetting, "", "", "",
         [](ExampleApp &w) { w.LabelZQStatus->setText(QStringLiteral("-")); },
         {Suspend, Edit, Show, InitStop, Fuser, InitStart, Resume, End},
         {QStringLiteral("information: Внесенные изменения записаны!")},
         {QStringLiteral("LabelZQStatus = Служба активна")},
         "[ -e /home/melvaris/melvaris-default/process.id ] && pgrep -x melvaris >/dev/null && "
         "[ $(stat -c %a /usr/bin/zq_restart) = 755 ]"},

        // A service command that fails: a warning naming it, and the state the system shows.
        {"stopmelvaris fails, still running", &ExampleApp::stopmelvaris, WatchdogOn, "",
         "/etc/init.d/rc-melvaris-default stop", {},
         {Show, InitStop, Fuser, End},
         {exitedWith("Ошибка при остановке службы Melvaris!", "/etc/init.d/rc-melvaris-default stop", 1)},
         {QStringLiteral("LabelZQrestartStatus = Контроль остановлен"), QStringLiteral("ComboBoxTimeLimit on"),
          QStringLiteral("BtnStartZQrestart on"), QStringLiteral("BtnStopZQrestart off")},
         WatchdogFilesEmpty},
        {"stopmelvaris fails, service gone", &ExampleApp::stopmelvaris, WatchdogOn, ServiceGone,
         "/etc/init.d/rc-melvaris-default stop\t7", {},
         {Show, InitStop, Fuser, End},
         {exitedWith("Ошибка при остановке службы Melvaris!", "/etc/init.d/rc-melvaris-default stop", 7)},
         StoppedWidgets + "LabelZQrestartStatus = Контроль остановлен" + "BtnStopZQrestart off",
         WatchdogFilesEmpty},
        {"startmelvaris fails", &ExampleApp::startmelvaris, MelvarisStopped, "",
         "/etc/init.d/rc-melvaris-default start", {},
         {Show, InitStart, End},
         {exitedWith("Ошибка при запуске службы Melvaris!", "/etc/init.d/rc-melvaris-default start", 1)},
         {}, Stopped},
        // The probe looks at the files, as start-up does.
        {"startmelvaris fails, service up anyway", &ExampleApp::startmelvaris, MelvarisStopped,
         "/etc/init.d/rc-melvaris-default start >/dev/null && rm /home/melvaris/melvaris-default/settings.ini",
         "/etc/init.d/rc-melvaris-default start", {},
         {Show, InitStart, End},
         {exitedWith("Ошибка при запуске службы Melvaris!", "/etc/init.d/rc-melvaris-default start", 1)},
         {QStringLiteral("LabelZQStatus = Служба активна"), QStringLiteral("BtnStopMelvaris on"),
          QStringLiteral("BtnStartMelvaris off"), QStringLiteral("BtnLogZQ on"), QStringLiteral("ComboBoxTimeLimit on"),
          QStringLiteral("BtnStartZQrestart on")},
         Running},
        {"startmelvaris without init script", &ExampleApp::startmelvaris, MelvarisStopped,
         "mv /etc/init.d/rc-melvaris-default /root/away/", "", {},
         {Show, InitStart, End},
         {warningOf("Ошибка при запуске службы Melvaris!", "/etc/init.d/rc-melvaris-default start",
                    "Команду «%1» не удалось запустить.")},
         {}, Stopped, false},
        {"stopfirebird fails, still running", &ExampleApp::stopfirebird, "", "", "service firebird stop", {},
         {Show, FbStop, FbProbe, End},
         {exitedWith("Ошибка при остановке СУБД FireBird!", "service firebird stop", 1)},
         {}, "[ -e /run/kelhost/firebird.running ]"},
        {"stopfirebird fails, down anyway", &ExampleApp::stopfirebird, "", FirebirdDown, "service firebird stop\t4", {},
         {Show, FbStop, FbProbe, End},
         {exitedWith("Ошибка при остановке СУБД FireBird!", "service firebird stop", 4)},
         {QStringLiteral("LabelFBStatus = СУБД остановлена"), QStringLiteral("BtnStopFB off"),
          QStringLiteral("BtnStartFB on"), QStringLiteral("BtnChangeArchQvt off")},
         "true"},
        {"startfirebird fails", &ExampleApp::startfirebird, FirebirdDown, "", "service firebird start", {},
         {Show, FbStart, FbProbe, End},
         {exitedWith("Ошибка при запуске СУБД FireBird!", "service firebird start", 1)},
         {QStringLiteral("BtnChangeArchQvt off")}, "[ ! -e /run/kelhost/firebird.running ]"},
        {"startfirebird fails, up anyway", &ExampleApp::startfirebird, FirebirdDown, FirebirdUp,
         "service firebird start", {},
         {Show, FbStart, FbProbe, End},
         {exitedWith("Ошибка при запуске СУБД FireBird!", "service firebird start", 1)},
         {QStringLiteral("BtnStartFB off"), QStringLiteral("BtnStopFB on"), QStringLiteral("LabelFBStatus = СУБД активна")},
         "true"},
        {"editzqsetting, start fails", &ExampleApp::editzqsetting, "", "", "/etc/init.d/rc-melvaris-default start", {},
         {Suspend, Edit, Show, InitStop, Fuser, InitStart, Resume, End},
         {exitedWith("Ошибка при перезапуске службы Melvaris!", "/etc/init.d/rc-melvaris-default start", 1)},
         StoppedWidgets + "ComboBoxTimeLimit off" + "BtnStartZQrestart off",
         "[ ! -e /home/melvaris/melvaris-default/process.id ] && [ $(stat -c %a /usr/bin/zq_restart) = 755 ]"},
        // fuser -k still ends the program, and the start brings it back.
        {"editzqsetting, stop fails", &ExampleApp::editzqsetting, "", "", "/etc/init.d/rc-melvaris-default stop\t3", {},
         {Suspend, Edit, Show, InitStop, Fuser, InitStart, Resume, End},
         {exitedWith("Ошибка при перезапуске службы Melvaris!", "/etc/init.d/rc-melvaris-default stop", 3)},
         {}, Running},
    };
    return all;
}

} // namespace

// Lets QTest::addColumn<Handler> and QFETCH carry pointers to the window's member functions.
Q_DECLARE_METATYPE(Handler)

class TestServices : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The host is prepared once for the whole class. init then resets it before each test
        // function and before each data row, so every row starts from the same files and
        // processes.
        prepareHost();
    }
    void init() { resetHost(); }

    void refusalChangesNothing_data();
    void refusalChangesNothing();
    void handlers_data();
    void handlers();
    void stopThenStartKeepsWatchdogOff();
    void editorIsWaitedFor_data();
    void editorIsWaitedFor();
    void editorMissing();
    void savelogsIntoFolderWithBlanksMerges();
    void savelogsCancelled();
    void savelogsCopyFails();
};

void TestServices::refusalChangesNothing_data()
{
    QTest::addColumn<Handler>("handler");
    QTest::addColumn<QString>("question");
    const struct {
        const char *name;
        Handler handler;
        const char *question;
    } rows[] = {
        {"stopmelvaris", &ExampleApp::stopmelvaris, "Остановить службу Melvaris?"},
        {"startmelvaris", &ExampleApp::startmelvaris, "Запустить службу Melvaris?"},
        {"stopfirebird", &ExampleApp::stopfirebird, "Остановить СУБД FireBird?"},
        {"startfirebird", &ExampleApp::startfirebird, "Запустить СУБД FireBird?"},
        {"editzqsetting", &ExampleApp::editzqsetting, "Открыть файл настроек?"},
        {"savelogs", &ExampleApp::savelogs, "Выгрузить логи работы Melvaris?"},
        {"startzqrestart", &ExampleApp::startzqrestart, "Запустить контроль работы Melvaris?"},
        {"stopzqrestart", &ExampleApp::stopzqrestart, "Остановить контроль работы Melvaris?"},
        {"zqrestartlog", &ExampleApp::zqrestartlog, "Открыть лог файл?"},
    };
    for (const auto &r : rows)
        QTest::newRow(r.name) << r.handler << QString::fromUtf8(r.question);
}

void TestServices::refusalChangesNothing()
{
    QFETCH(Handler, handler);
    QFETCH(QString, question);
    // The watchdog is on and its log has a line, so every handler below would have something to
    // change if it went past its question.
    QCOMPARE(host::sh(QString::fromUtf8(WatchdogOn) + QStringLiteral(" && ") + QString::fromUtf8(WatchdogLog)), 0);
    Manager m;
    m.w->ComboBoxTimeLimit->setCurrentIndex(2); // an interval picked, so that a start would write
    m.mark();

    // The single "no" refuses. The checks below then expect only the question box, shown while the
    // window was disabled, and the window unlocked again afterwards.
    m.dialogs.then(QStringLiteral("no"));
    (m.w.get()->*handler)();

    QCOMPARE(m.boxes(), QStringList{QStringLiteral("question: ") + question});
    QCOMPARE(m.dialogs.enabledAtBox, QList<bool>{false});
    QVERIFY(m.w->centralwidget->isEnabled());
    // Nothing was run by the runner, nothing reached the host, and no widget changed.
    QCOMPARE(m.runner.commands, QStringList());
    QCOMPARE(host::calls(m.callsFrom), QStringList());
    QCOMPARE(m.changed(), QStringList());
    // The laid watchdog files, the pid file, the database file and the script's 755 mode are all
    // as they were.
    HOST_HOLDS("[ \"$(cat /root/keldorn/settings/zq_restart_status)\" = '10 минут' ] && "
               "[ \"$(cat /etc/cron.d/zq_restart)\" = '*/10 * * * * root /usr/bin/zq_restart' ] && "
               "[ -e /home/melvaris/melvaris-default/process.id ] && [ -e /run/kelhost/firebird.running ] && "
               "[ $(stat -c %a /usr/bin/zq_restart) = 755 ]");
}

void TestServices::handlers_data()
{
    QTest::addColumn<int>("index");
    // One row per table entry, named after it. The index is the only data the row carries.
    for (size_t i = 0; i < cases().size(); ++i)
        QTest::newRow(cases()[i].name) << int(i);
}

void TestServices::handlers()
{
    QFETCH(int, index);
    const Case &c = cases()[size_t(index)];
    // Testing the first character skips an empty lay string instead of running an empty shell
    // line.
    if (*c.lay)
        QCOMPARE(host::sh(QString::fromUtf8(c.lay)), 0);
    // Built after lay, so start-up reads the laid state. Drift below happens after start-up has
    // already looked.
    Manager m;
    if (c.prep)
        c.prep(*m.w);
    if (*c.drift)
        QCOMPARE(host::sh(QString::fromUtf8(c.drift)), 0);
    // Set after start-up and drift, so only the handler's own commands come after it.
    if (*c.fail)
        host::failCall(QString::fromUtf8(c.fail));
    m.mark();

    // Answers the question with yes. Any box after it is the handler's information or warning box.
    m.dialogs.then(QStringLiteral("yes"));
    (m.w.get()->*c.handler)();

    QCOMPARE(m.runner.commands, c.commands);
    // The expected host calls are derived from the recorded commands. In the row without the init
    // script, no command starts, so the log must stay empty.
    QCOMPARE(standInCallsSince(m.callsFrom), c.reachesHost ? standInCalls(c.commands) : QStringList());
    QCOMPARE(texts(m.boxes().mid(1)), texts(c.boxes));
    for (const ScriptedDialogs::Shown &s : m.dialogs.shown)
        QCOMPARE(text(s.title), text(QStringLiteral("Внимание!")));
    // Each row shows exactly two boxes, the question and one result, and the window was disabled
    // at both. A row with a different box count would fail here.
    QCOMPARE(m.dialogs.enabledAtBox, QList<bool>({false, false}));
    QVERIFY(m.w->centralwidget->isEnabled());
    QCOMPARE(m.changed(), sorted(c.changed));
    // The condition text doubles as the failure message, so the unmet state is printed.
    QVERIFY2(host::sh(QString::fromUtf8(c.holds)) == 0, c.holds);
}

// Stopping the service switches the watchdog off for good: a later start of the service, and
// the next start of the manager, find it off.
void TestServices::stopThenStartKeepsWatchdogOff()
{
    // After start-up the label shows the stored interval, which proves start-up read the files
    // laid here.
    QCOMPARE(host::sh(QString::fromUtf8(WatchdogOn)), 0);
    {
        Manager m;
        QCOMPARE(text(m.w->LabelZQrestartStatus->text()), text(QStringLiteral("Контроль активен (10 минут)")));
        // Two answers are queued, one for the question of the stop and one for the start below.
        m.dialogs.then(QStringLiteral("yes")).then(QStringLiteral("yes"));
        m.w->stopmelvaris();
        // The stop left both watchdog files present but empty.
        for (const char *path : {"/root/keldorn/settings/zq_restart_status", "/etc/cron.d/zq_restart"}) {
            const QFileInfo f(QString::fromUtf8(path));
            QVERIFY2(f.exists() && f.size() == 0, path);
        }
        // The start runs on the same window. The watchdog stays off: its label reads stopped, and
        // its chooser and start button are enabled while its stop button is not.
        m.w->startmelvaris();
        QCOMPARE(text(m.boxes().last()), text(QStringLiteral("information: Служба Melvaris запущена!")));
        QCOMPARE(text(m.w->LabelZQrestartStatus->text()), text(QStringLiteral("Контроль остановлен")));
        QVERIFY(m.w->ComboBoxTimeLimit->isEnabled());
        QVERIFY(m.w->BtnStartZQrestart->isEnabled());
        QVERIFY(!m.w->BtnStopZQrestart->isEnabled());
        QCOMPARE(bytesOf("/root/keldorn/settings/zq_restart_status"), QByteArray());
        QCOMPARE(bytesOf("/etc/cron.d/zq_restart"), QByteArray());
    }
    // A new Manager, built after the first went out of scope, reads the emptied files again and
    // still finds the watchdog off.
    Manager next;
    QCOMPARE(text(next.w->LabelZQrestartStatus->text()), text(QStringLiteral("Контроль остановлен")));
    QVERIFY(!next.w->BtnStopZQrestart->isEnabled());
}

void TestServices::editorIsWaitedFor_data()
{
    QTest::addColumn<Handler>("handler");
    QTest::addColumn<QString>("file");
    // Whether the handler suspends the watchdog while editing, seen through the script's mode.
    QTest::addColumn<bool>("suspended");
    QTest::newRow("editzqsetting") << Handler(&ExampleApp::editzqsetting)
                                   << QStringLiteral("/home/melvaris/melvaris-default/settings.ini") << true;
    QTest::newRow("zqrestartlog") << Handler(&ExampleApp::zqrestartlog) << QStringLiteral("/var/log/zq_restart.log")
                                  << false;
}

// While the editor is open nothing else has happened yet: no service command, no progress
// window, the window locked, and for the settings the watchdog already suspended.
void TestServices::editorIsWaitedFor()
{
    QFETCH(Handler, handler);
    QFETCH(QString, file);
    QFETCH(bool, suspended);
    // The marker keeps the host's editor open until the closer thread releases it. The log line
    // gives the log handler a non-empty file to open.
    QCOMPARE(host::sh(QString::fromUtf8(WatchdogLog) + QStringLiteral(" && touch /etc/kelhost/gedit-wait")), 0);
    Manager m;
    bool lockedWhileOpen = false;
    int recordedWhenOpened = -1;
    // Called before each recorded command. At the editor line it notes whether the window is
    // locked and how many commands were recorded before it.
    m.runner.beforeRun = [&](const QString &line) {
        if (line.startsWith(QLatin1String("gedit "))) {
            lockedWhileOpen = !m.w->centralwidget->isEnabled();
            recordedWhenOpened = m.runner.commands.size();
        }
    };

    // The editor stays open until released; look at the host meanwhile, from another thread.
    std::atomic<bool> sawOpen{false};
    QByteArray openArgs;
    QStringList callsWhileOpen;
    int modeWhileOpen = -1;
    // The calls log size before the handler runs, so callsWhileOpen holds only calls made since.
    const int from = host::calls().size();
    std::thread closer([&] {
        // Polls up to 400 times at 25 ms, ten seconds in all, for the editor's open marker.
        for (int i = 0; i < 400 && !QFileInfo::exists(QStringLiteral("/run/kelhost/gedit.open")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        // Without the marker, sawOpen stays false and the check after join reports the failure.
        if (!QFileInfo::exists(QStringLiteral("/run/kelhost/gedit.open")))
            return;
        // Waits while the editor is open, so a command the handler ran too early has time to reach
        // the calls log before it is read.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        openArgs = host::read(QStringLiteral("/run/kelhost/gedit.open"));
        callsWhileOpen = host::calls(from);
        struct stat st {};
        // Masking with 07777 keeps the permission bits and drops the file type, giving 0644 or
        // 0755 as compared below.
        if (::stat("/usr/bin/zq_restart", &st) == 0)
            modeWhileOpen = int(st.st_mode & 07777);
        sawOpen = true;
        // Creating the release file lets the editor return. Until then the main thread is blocked
        // inside the handler.
        QFile release(QStringLiteral("/run/kelhost/gedit.release"));
        release.open(QIODevice::WriteOnly);
    });
    m.dialogs.then(QStringLiteral("yes"));
    (m.w.get()->*handler)();
    // Joined before any check reads the values the thread wrote. The join orders those plain
    // writes before the reads.
    closer.join();

    QVERIFY(sawOpen);
    // The editor received the file path followed by a newline.
    QCOMPARE(openArgs, file.toUtf8() + '\n');
    QCOMPARE(callsWhileOpen.last(), QStringLiteral("gedit ") + file);
    // No init script command had reached the host while the editor was open.
    QCOMPARE(callsWhileOpen.filter(QStringLiteral("rc-melvaris-default")), QStringList());
    // 0644 is 0755 without the execute bits, which is Suspend's effect. The log handler leaves the
    // script at 0755.
    QCOMPARE(modeWhileOpen, suspended ? 0644 : 0755);
    QVERIFY(lockedWhileOpen);
    // The commands recorded before the editor line must not include Show, so Show starts only
    // after the edit.
    QVERIFY(!m.runner.commands.mid(0, recordedWhenOpened).contains(Show));
    QVERIFY(m.w->centralwidget->isEnabled());
    HOST_HOLDS("[ $(stat -c %a /usr/bin/zq_restart) = 755 ]");
}

// The editor cannot be run: nothing was edited, so the service is not restarted and no
// change is reported; the watchdog gets its execute permission back.
void TestServices::editorMissing()
{
    // The editor's program is moved away, so the Edit command cannot start.
    QCOMPARE(host::sh(QStringLiteral("mv /usr/bin/gedit /root/away/")), 0);
    Manager m;
    m.dialogs.then(QStringLiteral("yes"));
    m.w->editzqsetting();

    // Resume still runs after the failed Edit, and neither Show nor any service command follows.
    QCOMPARE(m.runner.commands, QStringList({Suspend, Edit, Resume}));
    QCOMPARE(standInCallsSince(m.callsFrom), QStringList());
    QCOMPARE(m.boxes().mid(1),
             QStringList{QStringLiteral("warning: Файл настроек не открыт!\nКоманду «gedit "
                                        "/home/melvaris/melvaris-default/settings.ini» не удалось запустить.")});
    QVERIFY(m.w->centralwidget->isEnabled());
    HOST_HOLDS("[ -e /home/melvaris/melvaris-default/process.id ] && pgrep -x melvaris >/dev/null && "
               "[ $(stat -c %a /usr/bin/zq_restart) = 755 ]");
}

// The copy is made in process, through descriptors: no command at all; a second export merges
// into the first copy.
void TestServices::savelogsIntoFolderWithBlanksMerges()
{
    // The path mixes a Cyrillic word, a blank, an apostrophe and a literal $HOME. The export runs
    // no command, so the path must reach the file calls exactly as typed.
    const QString folder = QStringLiteral("/home/Выгрузка логов/it's $HOME");
    // keep.txt at 600 and the folder at 750 check that the export changes no other modes.
    // error.log gets another owner and an old time, so the copy can be compared on both.
    QCOMPARE(host::sh(QStringLiteral("d=/home/melvaris/melvaris-default/logs && mkdir -p \"/home/Выгрузка логов/it's \\$HOME\" && "
                                     "cd \"/home/Выгрузка логов/it's \\$HOME\" && echo keep > keep.txt && chmod 600 keep.txt && "
                                     "chmod 750 . && chown firebird:firebird $d/error.log && chmod 640 $d/error.log && "
                                     "touch -d '2024-03-01 10:00:00' $d/error.log")),
             0);
    Manager m;
    // Yes to the question, then the folder dialog returns this path.
    m.dialogs.then(QStringLiteral("yes")).then(folder);
    m.w->savelogs();

    QCOMPARE(m.runner.commands, QStringList());
    QCOMPARE(m.boxes(), QStringList({QStringLiteral("question: Выгрузить логи работы Melvaris?"),
                                     QStringLiteral("folder: Выберите каталог для выгрузки"),
                                     QStringLiteral("information: Логи работы выгружены!")}));
    // Three boxes, the question, the folder choice and the result, each shown while the window was
    // disabled.
    QCOMPARE(m.dialogs.enabledAtBox, QList<bool>({false, false, false}));
    QVERIFY(m.w->centralwidget->isEnabled());
    QCOMPARE(m.changed(), QStringList());
    // Copied whole with owners and times; the copy and all in it open to everyone; nothing else
    // in the chosen folder changes its rights.
    HOST_HOLDS("s=/home/melvaris/melvaris-default/logs; c=\"/home/Выгрузка логов/it's \\$HOME\"; "
               "diff -r $s \"$c/logs\" && [ $(stat -c %a \"$c/logs\") = 777 ] && "
               "[ $(stat -c %a \"$c/logs/error.log\") = 777 ] && [ $(stat -c %a \"$c/logs/melvaris.log\") = 777 ] && "
               "[ $(stat -c %U:%G \"$c/logs/error.log\") = firebird:firebird ] && "
               "[ $(stat -c %Y \"$c/logs/error.log\") = $(stat -c %Y $s/error.log) ] && "
               "[ $(stat -c %a \"$c/keep.txt\") = 600 ] && [ $(stat -c %a \"$c\") = 750 ]");

    // Second export: a changed file replaces its copy, a new one joins, an old copy stays.
    QCOMPARE(host::sh(QStringLiteral("s=/home/melvaris/melvaris-default/logs; c=\"/home/Выгрузка логов/it's \\$HOME\"; "
                                     "echo second > $s/error.log && echo new > $s/new.log && echo old > \"$c/logs/only-old.log\"")),
             0);
    // Marked again so the boxes and changes of the second export can be told apart from the first.
    m.mark();
    m.dialogs.then(QStringLiteral("yes")).then(folder);
    m.w->savelogs();
    QCOMPARE(m.runner.commands, QStringList());
    QCOMPARE(text(m.boxes().last()), text(QStringLiteral("information: Логи работы выгружены!")));
    // The second export merges into the existing logs folder instead of nesting a logs/logs inside
    // it. The changed file is replaced, only-old.log stays, and new.log gets mode 777.
    HOST_HOLDS("c=\"/home/Выгрузка логов/it's \\$HOME\"/logs; [ \"$(cat \"$c/error.log\")\" = second ] && "
               "[ \"$(cat \"$c/new.log\")\" = new ] && [ \"$(cat \"$c/only-old.log\")\" = old ] && "
               "[ ! -e \"$c/logs\" ] && [ $(stat -c %a \"$c/new.log\") = 777 ]");
}

void TestServices::savelogsCancelled()
{
    Manager m;
    // An empty folder answer counts as cancel: no result box follows, and nothing runs.
    m.dialogs.then(QStringLiteral("yes")).then(QString());
    m.w->savelogs();
    QCOMPARE(m.boxes(), QStringList({QStringLiteral("question: Выгрузить логи работы Melvaris?"),
                                     QStringLiteral("folder: Выберите каталог для выгрузки")}));
    QCOMPARE(m.runner.commands, QStringList());
    QVERIFY(m.w->centralwidget->isEnabled());
}

// No log folder: nothing is copied, no "exported" box, and the box names what was missing.
void TestServices::savelogsCopyFails()
{
    // The target folder exists, so only the missing log folder can make the copy fail.
    QCOMPARE(host::sh(QStringLiteral("mkdir -p /home/target")), 0);
    Manager m;
    // The logs are removed after start-up, so the window starts normally and the failure comes
    // from the copy itself.
    QCOMPARE(host::sh(QStringLiteral("rm -r /home/melvaris/melvaris-default/logs")), 0);
    m.dialogs.then(QStringLiteral("yes")).then(QStringLiteral("/home/target"));
    m.w->savelogs();
    QCOMPARE(m.runner.commands, QStringList());
    // mid(2) skips the question and folder boxes and leaves only the warning. The warning names
    // the unreadable path with the system's reason and says what to check.
    QCOMPARE(m.boxes().mid(2),
             QStringList{QStringLiteral("warning: Логи работы не выгружены!\n"
                                        "Не удалось прочитать /home/melvaris/melvaris-default/logs: нет такого файла или "
                                        "каталога\nПроверьте каталог /home/melvaris/melvaris-default/logs, затем "
                                        "повторите выгрузку.")});
    QCOMPARE(text(m.dialogs.shown.last().title), text(QStringLiteral("Внимание!")));
    QVERIFY(m.w->centralwidget->isEnabled());
    // No partial logs folder is left in the target.
    HOST_HOLDS("[ ! -e /home/target/logs ]");
}

QTEST_MAIN(TestServices)
#include "test_services.moc"
