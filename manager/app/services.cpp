// Stopping and starting Melvaris and Firebird, the edit of Melvaris's settings file and the
// export of its logs: the jobs run in the core (servicecontrol.h, logexport.h); a command that
// failed is reported by name, and the widgets then show what the system says.
#include "boxes.h"
#include "exampleapp.h"
#include "logexport.h"
#include "servicecontrol.h"

ExampleApp::MelvarisSeen ExampleApp::seeMelvaris() const
{
    return melvaris::see();
}

void ExampleApp::showMelvarisState(const MelvarisSeen &seen)
{
    showMelvarisControls(servicecontrol::controlsFor(seen));
}

void ExampleApp::showMelvarisControls(const servicecontrol::MelvarisControls &c)
{
    LabelZQStatus->setText(c.status);
    BtnStopMelvaris->setEnabled(c.stop);
    BtnStartMelvaris->setEnabled(c.start);
    BtnEditZQ->setEnabled(c.editSettings);
    BtnLogZQ->setEnabled(c.exportLogs);
    if (c.watchdogStatus)
        LabelZQrestartStatus->setText(*c.watchdogStatus);
    const std::pair<QWidget *, std::optional<bool>> watchdogControls[] = {
        {ComboBoxTimeLimit, c.interval},
        {BtnStartZQrestart, c.watchdogStart},
        {BtnStopZQrestart, c.watchdogStop},
        {BtnLookZQrestartLog, c.watchdogLog},
    };
    for (const auto &[widget, enabled] : watchdogControls) {
        if (enabled)
            widget->setEnabled(*enabled);
    }
}

void ExampleApp::showFirebirdState(bool running)
{
    LabelFBStatus->setText(running ? QStringLiteral("СУБД активна") : QStringLiteral("СУБД остановлена"));
    BtnStopFB->setEnabled(running);
    BtnStartFB->setEnabled(!running);
}

void ExampleApp::showFirebirdAfter(const servicecontrol::FirebirdReport &report)
{
    showFirebirdState(report.running);
    // The database update's archive chooser waits for a running DBMS; after a start also
    // when BASE.FDB is missing or an archive is already chosen.
    BtnChangeArchQvt->setEnabled(report.running);
}

void ExampleApp::stopmelvaris()
{
    Operation op = operation();
    if (!op.confirm(QStringLiteral("Остановить службу Melvaris?")))
        return;
    if (!op.holdServer(QStringLiteral("Служба Melvaris не остановлена!")))
        return;
    const servicecontrol::MelvarisReport report = servicecontrol::stopMelvaris(runner_);
    showMelvarisControls(servicecontrol::afterStop(report.seen));
    op.show(boxes::of(report));
}

void ExampleApp::startmelvaris()
{
    Operation op = operation();
    if (!op.confirm(QStringLiteral("Запустить службу Melvaris?")))
        return;
    if (!op.holdServer(QStringLiteral("Служба Melvaris не запущена!")))
        return;
    const servicecontrol::MelvarisReport report = servicecontrol::startMelvaris(runner_);
    showMelvarisControls(servicecontrol::afterStart(report.seen));
    op.show(boxes::of(report));
}

void ExampleApp::stopfirebird()
{
    Operation op = operation();
    if (!op.confirm(QStringLiteral("Остановить СУБД FireBird?")))
        return;
    if (!op.holdServer(QStringLiteral("СУБД FireBird не остановлена!")))
        return;
    const servicecontrol::FirebirdReport report = servicecontrol::stopFirebird(runner_);
    showFirebirdAfter(report);
    op.show(boxes::of(report));
}

void ExampleApp::startfirebird()
{
    Operation op = operation();
    if (!op.confirm(QStringLiteral("Запустить СУБД FireBird?")))
        return;
    if (!op.holdServer(QStringLiteral("СУБД FireBird не запущена!")))
        return;
    const servicecontrol::FirebirdReport report = servicecontrol::startFirebird(runner_);
    showFirebirdAfter(report);
    op.show(boxes::of(report));
}

void ExampleApp::editzqsetting()
{
    Operation op = operation();
    if (!op.confirm(QStringLiteral("Открыть файл настроек?")))
        return;
    // The server is held only for the restart, never while the editor is open.
    const servicecontrol::SettingsEditReport report =
        servicecontrol::editSettings(runner_, [&op] { return op.takeServer(); });
    // Restarted: the service runs. A restart that failed shows the service as the system has
    // it; without an editor nothing was restarted, and nothing changes.
    if (report.seen)
        showMelvarisState(*report.seen);
    else if (!report.editorNotStarted && !report.refused)
        LabelZQStatus->setText(servicecontrol::melvarisStatus(true));
    op.show(boxes::of(report));
}

void ExampleApp::savelogs()
{
    Operation op = operation();
    if (!op.confirm(QStringLiteral("Выгрузить логи работы Melvaris?")))
        return;
    const QString folder = op.chooseFolder(QStringLiteral("Выберите каталог для выгрузки"));
    if (folder.isEmpty())
        return;
    op.show(boxes::of(logexport::exportLogs(folder)));
}
