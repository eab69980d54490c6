// The service jobs on this machine, against the fake runner (nothing is run): which commands
// they give in which order, which failure they report, which state of a service the widgets
// are then given; what the Melvaris tab shows for each state; and the box of every report.
// The stop of Melvaris empties the watchdog's files and the log export copies Melvaris's
// folder, so their runs are tested in the sandbox host only.
#include "boxes.h"
#include "printed.h"
#include "recordingrunner.h"
#include "servicecontrol.h"

#include <QtTest>
#include <functional>
#include <vector>

namespace {

using Controls = servicecontrol::MelvarisControls;

const QString Show = "& /usr/bin/kelbusy";
const QString End = "pkill kelbusy";
const QString InitStop = "/etc/init.d/rc-melvaris-default stop";
const QString InitStart = "/etc/init.d/rc-melvaris-default start";
const QString Fuser = "fuser -k /home/melvaris/melvaris/melvaris";
const QString FbStop = "service firebird stop";
const QString FbStart = "service firebird start";
const QString FbProbe = "systemctl is-active --quiet firebird";
const QString Suspend = "chmod ugo-x /usr/bin/zq_restart";
const QString Resume = "chmod ugo+x /usr/bin/zq_restart";
const QString Edit = "gedit /home/melvaris/melvaris-default/settings.ini";

Outcome exited(int status)
{
    return RecordingRunner::exited(status);
}

// A failure as "LINE: STATUS", or "LINE: not started".
QString shown(const CommandFailure &f)
{
    return f.line + ": " + (f.outcome.started ? QString::number(f.outcome.status) : QString("not started"));
}
QStringList shown(const std::optional<CommandFailure> &f)
{
    return f ? QStringList{shown(*f)} : QStringList();
}

// The widgets given a value, as the host tests of the window write them.
QStringList shown(const Controls &c)
{
    const auto onOff = [](bool on) { return QString(on ? " on" : " off"); };
    QStringList out{"LabelZQStatus = " + c.status, "BtnStopMelvaris" + onOff(c.stop),
                    "BtnStartMelvaris" + onOff(c.start), "BtnEditZQ" + onOff(c.editSettings),
                    "BtnLogZQ" + onOff(c.exportLogs)};
    if (c.watchdogStatus)
        out << "LabelZQrestartStatus = " + *c.watchdogStatus;
    const std::pair<const char *, std::optional<bool>> watchdogControls[] = {
        {"ComboBoxTimeLimit", c.interval},
        {"BtnStartZQrestart", c.watchdogStart},
        {"BtnStopZQrestart", c.watchdogStop},
        {"BtnLookZQrestartLog", c.watchdogLog},
    };
    for (const auto &[name, enabled] : watchdogControls) {
        if (enabled)
            out << name + onOff(*enabled);
    }
    out.sort();
    return out;
}

QStringList operator+(QStringList a, const char *b)
{
    a << QString(b);
    return a;
}

// The service part of the tab for the three kinds of state.
const QStringList Usable{"LabelZQStatus = Служба активна", "BtnStopMelvaris on", "BtnStartMelvaris off",
                         "BtnEditZQ on", "BtnLogZQ on"};
const QStringList Down{"LabelZQStatus = Служба остановлена", "BtnStopMelvaris off", "BtnStartMelvaris on",
                       "BtnEditZQ off", "BtnLogZQ off"};
const QStringList NoProgram{"LabelZQStatus = Служба активна", "BtnStopMelvaris off", "BtnStartMelvaris off",
                            "BtnEditZQ off", "BtnLogZQ off"};
const QStringList Gone{"LabelZQStatus = Служба остановлена", "BtnStopMelvaris off", "BtnStartMelvaris off",
                       "BtnEditZQ off", "BtnLogZQ off"};

// What a job's look at the service's files finds in these tests: none of the jobs' own guesses.
const melvaris::Seen Scripted{true, false, true, false};

enum class After { StartUp, Stop, Start };

struct ControlsRow {
    const char *name;
    After after;
    melvaris::Seen seen; // installed, running, settings.ini, logs
    QStringList controls;
};

const std::vector<ControlsRow> &controlsRows()
{
    static const std::vector<ControlsRow> rows{
        // Start-up's status, and after an update: the watchdog keeps what start-up gave it
        // while the service is usable.
        {"start-up: running", After::StartUp, {true, true, true, true}, Usable},
        {"start-up: no settings.ini", After::StartUp, {true, true, false, true},
         {"LabelZQStatus = Служба активна", "BtnStopMelvaris on", "BtnStartMelvaris off", "BtnEditZQ off",
          "BtnLogZQ on"}},
        {"start-up: no log folder", After::StartUp, {true, true, true, false},
         {"LabelZQStatus = Служба активна", "BtnStopMelvaris on", "BtnStartMelvaris off", "BtnEditZQ on",
          "BtnLogZQ off"}},
        {"start-up: stopped", After::StartUp, {true, false, true, true},
         Down + "ComboBoxTimeLimit off" + "BtnStartZQrestart off" + "BtnStopZQrestart off"},
        // process.id without the program: nothing can be done with it, and the watchdog,
        // while it may be on, can still be switched off.
        {"start-up: running, no program", After::StartUp, {false, true, true, true},
         NoProgram + "ComboBoxTimeLimit off" + "BtnStartZQrestart off"},
        {"start-up: not installed", After::StartUp, {false, false, false, false},
         Gone + "ComboBoxTimeLimit off" + "BtnStartZQrestart off" + "BtnStopZQrestart off"},

        // After a stop the watchdog is off in every case.
        {"stop worked", After::Stop, {true, false, false, false},
         Down + "LabelZQrestartStatus = Контроль остановлен" + "ComboBoxTimeLimit off" + "BtnStartZQrestart off" +
             "BtnStopZQrestart off" + "BtnLookZQrestartLog off"},
        {"stop failed, still running", After::Stop, {true, true, true, true},
         Usable + "LabelZQrestartStatus = Контроль остановлен" + "ComboBoxTimeLimit on" + "BtnStartZQrestart on" +
             "BtnStopZQrestart off" + "BtnLookZQrestartLog off"},
        {"stop failed, running without program", After::Stop, {false, true, true, true},
         NoProgram + "LabelZQrestartStatus = Контроль остановлен" + "ComboBoxTimeLimit off" +
             "BtnStartZQrestart off" + "BtnLookZQrestartLog off"},

        // After a start the watchdog shows off and can be switched on, once the service runs;
        // its stop and log buttons keep their states.
        {"start worked", After::Start, {true, true, true, true},
         Usable + "LabelZQrestartStatus = Контроль остановлен" + "ComboBoxTimeLimit on" + "BtnStartZQrestart on"},
        {"start failed, still down", After::Start, {true, false, true, true},
         Down + "ComboBoxTimeLimit off" + "BtnStartZQrestart off" + "BtnStopZQrestart off"},
        {"start failed, up without settings.ini", After::Start, {true, true, false, true},
         QStringList{"LabelZQStatus = Служба активна", "BtnStopMelvaris on", "BtnStartMelvaris off", "BtnEditZQ off",
                     "BtnLogZQ on"} +
             "LabelZQrestartStatus = Контроль остановлен" + "ComboBoxTimeLimit on" + "BtnStartZQrestart on"},
    };
    return rows;
}

struct FirebirdRow {
    const char *name;
    bool stop;
    std::vector<std::pair<QString, Outcome>> script;
    QStringList commands;
    QStringList failed;
    bool running; // what the product tab is given
};

struct EditRow {
    const char *name;
    std::vector<std::pair<QString, Outcome>> script;
    QStringList commands;
    QStringList editorNotStarted;
    QStringList restartFailed;
    bool probed;
    bool refused = false; // the night holds the server when the editor is closed
};

const std::vector<FirebirdRow> &firebirdRows()
{
    // A failed command is followed by the running test, before the progress window ends.
    static const std::vector<FirebirdRow> rows{
        {"stop", true, {}, {Show, FbStop, End}, {}, false},
        {"stop fails, still running", true, {{FbStop, exited(1)}}, {Show, FbStop, FbProbe, End},
         {"service firebird stop: 1"}, true},
        {"stop fails, down anyway", true, {{FbStop, exited(4)}, {FbProbe, exited(3)}}, {Show, FbStop, FbProbe, End},
         {"service firebird stop: 4"}, false},
        {"start", false, {}, {Show, FbStart, End}, {}, true},
        {"start not started, down", false, {{FbStart, RecordingRunner::notStarted()}, {FbProbe, exited(3)}},
         {Show, FbStart, FbProbe, End}, {"service firebird start: not started"}, false},
        {"start fails, up anyway", false, {{FbStart, exited(1)}}, {Show, FbStart, FbProbe, End},
         {"service firebird start: 1"}, true},
    };
    return rows;
}

const std::vector<EditRow> &editRows()
{
    const QStringList all{Suspend, Edit, Show, InitStop, Fuser, InitStart, Resume, End};
    static const std::vector<EditRow> rows{
        {"restarted", {}, all, {}, {}, false},
        // Whether the file was saved is not asked, nor how the editor ended.
        {"editor ends with 1", {{Edit, exited(1)}}, all, {}, {}, false},
        // Nothing edited: no restart, no progress window, the watchdog resumed.
        {"no editor", {{Edit, RecordingRunner::notStarted()}}, {Suspend, Edit, Resume},
         {"gedit /home/melvaris/melvaris-default/settings.ini: not started"}, {}, false},
        // The watchdog's switches and fuser finding nothing to kill are no failure.
        {"chmod and fuser fail", {{Suspend, exited(1)}, {Fuser, exited(1)}, {Resume, exited(1)}}, all, {}, {}, false},
        {"stop fails", {{InitStop, exited(3)}}, all, {}, {"/etc/init.d/rc-melvaris-default stop: 3"}, true},
        {"start fails", {{InitStart, exited(1)}}, all, {}, {"/etc/init.d/rc-melvaris-default start: 1"}, true},
        {"both fail", {{InitStop, exited(3)}, {InitStart, RecordingRunner::notStarted()}}, all, {},
         {"/etc/init.d/rc-melvaris-default stop: 3", "/etc/init.d/rc-melvaris-default start: not started"}, true},
        // Edited while the night ran: nothing restarted, the watchdog back.
        {"server held by the night", {}, {Suspend, Edit, Resume}, {}, {}, false, true},
    };
    return rows;
}

Box info(const char *text)
{
    return Box::information(text);
}
Box warning(const char *text)
{
    return Box::warning(text);
}

struct BoxRow {
    const char *name;
    Box got;
    Box want;
};

CommandFailure failure(const char *line, const Outcome &o)
{
    return {line, o};
}

const std::vector<BoxRow> &boxRows()
{
    using servicecontrol::Action;
    const melvaris::Seen any{true, true, true, true};
    static const std::vector<BoxRow> rows{
        {"Melvaris stopped", boxes::of(servicecontrol::MelvarisReport{Action::Stop, {}, any}),
         info("Служба Melvaris остановлена!")},
        {"Melvaris stop failed",
         boxes::of(servicecontrol::MelvarisReport{Action::Stop, failure("/etc/init.d/rc-melvaris-default stop", exited(7)), any}),
         warning("Ошибка при остановке службы Melvaris!\n"
                 "Команда «/etc/init.d/rc-melvaris-default stop» завершилась с кодом 7.")},
        {"Melvaris started", boxes::of(servicecontrol::MelvarisReport{Action::Start, {}, any}),
         info("Служба Melvaris запущена!")},
        {"Melvaris start not started",
         boxes::of(servicecontrol::MelvarisReport{Action::Start,
                                            failure("/etc/init.d/rc-melvaris-default start", RecordingRunner::notStarted()),
                                            any}),
         warning("Ошибка при запуске службы Melvaris!\n"
                 "Команду «/etc/init.d/rc-melvaris-default start» не удалось запустить.")},
        {"Firebird stopped", boxes::of(servicecontrol::FirebirdReport{Action::Stop, {}, false}),
         info("СУБД FireBird остановлена!")},
        {"Firebird stop failed",
         boxes::of(servicecontrol::FirebirdReport{Action::Stop, failure("service firebird stop", exited(4)), false}),
         warning("Ошибка при остановке СУБД FireBird!\nКоманда «service firebird stop» завершилась с кодом 4.")},
        {"Firebird started", boxes::of(servicecontrol::FirebirdReport{Action::Start, {}, true}),
         info("СУБД FireBird запущена!")},
        {"Firebird start failed",
         boxes::of(servicecontrol::FirebirdReport{Action::Start, failure("service firebird start", exited(1)), true}),
         warning("Ошибка при запуске СУБД FireBird!\nКоманда «service firebird start» завершилась с кодом 1.")},
        {"settings edited", boxes::of(servicecontrol::SettingsEditReport{}), info("Внесенные изменения записаны!")},
        {"editor not started",
         boxes::of(servicecontrol::SettingsEditReport{failure("gedit /home/melvaris/melvaris-default/settings.ini",
                                                        RecordingRunner::notStarted()),
                                                {}, {}, {}}),
         warning("Файл настроек не открыт!\n"
                 "Команду «gedit /home/melvaris/melvaris-default/settings.ini» не удалось запустить.")},
        {"restart: stop failed",
         boxes::of(servicecontrol::SettingsEditReport{{}, {failure("/etc/init.d/rc-melvaris-default stop", exited(3))}, any, {}}),
         warning("Ошибка при перезапуске службы Melvaris!\n"
                 "Команда «/etc/init.d/rc-melvaris-default stop» завершилась с кодом 3.")},
        {"restart: both failed",
         boxes::of(servicecontrol::SettingsEditReport{{},
                                                {failure("/etc/init.d/rc-melvaris-default stop", exited(3)),
                                                 failure("/etc/init.d/rc-melvaris-default start", RecordingRunner::notStarted())},
                                                any, {}}),
         warning("Ошибка при перезапуске службы Melvaris!\n"
                 "Команда «/etc/init.d/rc-melvaris-default stop» завершилась с кодом 3.\n"
                 "Команду «/etc/init.d/rc-melvaris-default start» не удалось запустить.")},
        // Edited while the night ran: what was not done first, why, and what becomes of the edit.
        {"restart refused: the night",
         boxes::of(servicecontrol::SettingsEditReport{{}, {}, {}, serverhold::Refusal{serverhold::Refusal::Why::Night, {}}}),
         warning("Служба Melvaris не перезапущена!\nВыполняется автоматическая архивация баз данных.\n"
                 "Повторите операцию после ее завершения; службы не останавливались.\n"
                 "Изменения файла настроек вступят в силу после перезапуска службы.")},
        {"logs exported", boxes::of(logexport::Report{true, {}}), info("Логи работы выгружены!")},
        {"logs not read",
         boxes::of(logexport::Report{false, "/home/melvaris/melvaris-default/logs: нет такого файла или каталога",
                                     "/home/melvaris/melvaris-default/logs", true}),
         warning("Логи работы не выгружены!\nНе удалось прочитать /home/melvaris/melvaris-default/logs: нет такого файла "
                 "или каталога\nПроверьте каталог /home/melvaris/melvaris-default/logs, затем повторите выгрузку.")},
        {"logs not written",
         boxes::of(logexport::Report{false, "/media/stick/logs/error.log: на диске нет места", "/media/stick", false}),
         warning("Логи работы не выгружены!\nНе удалось записать /media/stick/logs/error.log: на диске нет места\n"
                 "Проверьте каталог /media/stick, затем повторите выгрузку.")},
    };
    return rows;
}

// One data row per table row, by its name; the test takes the row by its index.
template <typename Row>
void addRows(const std::vector<Row> &rows)
{
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < rows.size(); ++i)
        QTest::newRow(rows[i].name) << int(i);
}

} // namespace

class TestServiceJobs : public QObject {
    Q_OBJECT

private slots:
    void controls_data();
    void controls();
    void firebirdJobs_data();
    void firebirdJobs();
    void startMelvaris();
    void editSettings_data();
    void editSettings();
    void reportBoxes_data();
    void reportBoxes();
};

void TestServiceJobs::controls_data()
{
    addRows(controlsRows());
}

void TestServiceJobs::controls()
{
    QFETCH(int, row);
    const ControlsRow &r = controlsRows()[size_t(row)];
    const Controls c = r.after == After::StartUp ? servicecontrol::controlsFor(r.seen)
        : r.after == After::Stop                 ? servicecontrol::afterStop(r.seen)
                                                 : servicecontrol::afterStart(r.seen);
    QStringList want = r.controls;
    want.sort();
    QCOMPARE(shown(c), want);
}

void TestServiceJobs::firebirdJobs_data()
{
    addRows(firebirdRows());
}

void TestServiceJobs::firebirdJobs()
{
    QFETCH(int, row);
    const FirebirdRow &r = firebirdRows()[size_t(row)];
    RecordingRunner runner = RecordingRunner::fake();
    for (const auto &[prefix, o] : r.script)
        runner.outcome(prefix, o);
    const servicecontrol::FirebirdReport got = r.stop ? servicecontrol::stopFirebird(runner) : servicecontrol::startFirebird(runner);
    QCOMPARE(runner.commands, r.commands);
    QCOMPARE(shown(got.failed), r.failed);
    QCOMPARE(got.running, r.running);
}

// A start that worked is taken at its word; one that failed is followed by a fresh look at
// the service's files, which the widgets are then given.
void TestServiceJobs::startMelvaris()
{
    int looks = 0;
    const servicecontrol::Look look = [&] {
        ++looks;
        return Scripted;
    };
    RecordingRunner worked = RecordingRunner::fake();
    const servicecontrol::MelvarisReport ok = servicecontrol::startMelvaris(worked, look);
    QCOMPARE(worked.commands, QStringList({Show, InitStart, End}));
    QCOMPARE(shown(ok.failed), QStringList());
    QCOMPARE(ok.seen, (melvaris::Seen{true, true, true, true}));
    QCOMPARE(looks, 0);
    QVERIFY(ok.action == servicecontrol::Action::Start);

    RecordingRunner failing = RecordingRunner::fake();
    failing.outcome(InitStart, exited(2));
    const servicecontrol::MelvarisReport failed = servicecontrol::startMelvaris(failing, look);
    QCOMPARE(failing.commands, QStringList({Show, InitStart, End}));
    QCOMPARE(shown(failed.failed), QStringList{"/etc/init.d/rc-melvaris-default start: 2"});
    QCOMPARE(failed.seen, Scripted);
    QCOMPARE(looks, 1);
}

void TestServiceJobs::editSettings_data()
{
    addRows(editRows());
}

void TestServiceJobs::editSettings()
{
    QFETCH(int, row);
    const EditRow &r = editRows()[size_t(row)];
    RecordingRunner runner = RecordingRunner::fake();
    for (const auto &[prefix, o] : r.script)
        runner.outcome(prefix, o);
    int looks = 0;
    // The server is asked for once the editor is closed, before anything is restarted: the
    // commands run by then.
    QStringList beforeTaken {"<never asked>"};
    const auto take = [&]() -> std::optional<serverhold::Refusal> {
        beforeTaken = runner.commands;
        if (r.refused)
            return serverhold::Refusal {serverhold::Refusal::Why::Night, QString()};
        return std::nullopt;
    };
    const servicecontrol::SettingsEditReport report = servicecontrol::editSettings(runner, take, [&] {
        ++looks;
        return Scripted;
    });
    QCOMPARE(runner.commands, r.commands);
    QCOMPARE(beforeTaken, r.editorNotStarted.isEmpty() ? QStringList({Suspend, Edit}) : QStringList {"<never asked>"});
    QCOMPARE(report.refused.has_value(), r.refused);
    QCOMPARE(shown(report.editorNotStarted), r.editorNotStarted);
    QStringList restart;
    for (const CommandFailure &f : report.restartFailed)
        restart << shown(f);
    QCOMPARE(restart, r.restartFailed);
    QCOMPARE(looks, r.probed ? 1 : 0);
    QCOMPARE(report.seen.has_value(), r.probed);
    if (report.seen)
        QCOMPARE(*report.seen, Scripted);
}

void TestServiceJobs::reportBoxes_data()
{
    addRows(boxRows());
}

void TestServiceJobs::reportBoxes()
{
    QFETCH(int, row);
    const BoxRow &r = boxRows()[size_t(row)];
    QCOMPARE(text(r.got.text), text(r.want.text));
    QCOMPARE(int(r.got.kind), int(r.want.kind));
    QCOMPARE(text(r.got.title), text(QString("Внимание!")));
}

QTEST_MAIN(TestServiceJobs)
#include "test_core_services.moc"
