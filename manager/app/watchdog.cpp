// The Melvaris watchdog: switched on by its cron line, off by emptying its files; its log is
// only opened for reading. The switch runs in the core (watchdog.h).
#include "boxes.h"
#include "exampleapp.h"
#include "watchdog.h"

void ExampleApp::startzqrestart()
{
    Operation op = operation();
    if (!op.confirm(QStringLiteral("Запустить контроль работы Melvaris?")))
        return;
    // Empty until the administrator has picked an interval.
    const watchdog::StartReport report = watchdog::start(ComboBoxTimeLimit->currentText());
    if (report.result == watchdog::StartReport::Result::On) {
        LabelZQrestartStatus->setText(watchdog::labelOn(report.interval));
        ComboBoxTimeLimit->setEnabled(false);
        BtnStartZQrestart->setEnabled(false);
        BtnStopZQrestart->setEnabled(true);
    }
    op.show(boxes::of(report));
}

void ExampleApp::stopzqrestart()
{
    Operation op = operation();
    if (!op.confirm(QStringLiteral("Остановить контроль работы Melvaris?")))
        return;
    const watchdog::StopReport report = watchdog::stop();
    if (report.emptied()) {
        LabelZQrestartStatus->setText(watchdog::LabelOff);
        ComboBoxTimeLimit->setEnabled(true);
        BtnStartZQrestart->setEnabled(true);
        BtnStopZQrestart->setEnabled(false);
        // Only start-up enables it again, when the log has something in it.
        BtnLookZQrestartLog->setEnabled(false);
    }
    op.show(boxes::of(report));
}

void ExampleApp::zqrestartlog()
{
    Operation op = operation();
    if (!op.confirm(QStringLiteral("Открыть лог файл?")))
        return;
    watchdog::openLog(runner_);
}
