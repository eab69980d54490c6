// The Melvaris watchdog: switched on by its cron line, off by emptying its files; its log is
// only opened for reading.
#include "exampleapp.h"
#include "melvaris.h"
#include "settingstree.h"
#include "watchdog.h"

void ExampleApp::startzqrestart()
{
    Operation op = operation();
    if (!op.confirm(QStringLiteral("Запустить контроль работы Melvaris?")))
        return;
    // Empty until the administrator has picked an interval.
    const QString interval = ComboBoxTimeLimit->currentText();
    if (watchdog::cronLine(interval).isEmpty()) {
        op.warn(QStringLiteral("Задайте временной интервал проверки!"));
        return;
    }
    // Cron notices the changed file by itself; it is not restarted.
    if (!watchdog::switchOn(interval)) {
        watchdog::switchOff();
        op.warn(QStringLiteral("Контроль работы Melvaris не запущен!\nНе удалось записать %1.")
                    .arg(tree::CronWatchdog));
        return;
    }
    LabelZQrestartStatus->setText(QStringLiteral("Контроль активен (") + interval + QLatin1Char(')'));
    ComboBoxTimeLimit->setEnabled(false);
    BtnStartZQrestart->setEnabled(false);
    BtnStopZQrestart->setEnabled(true);
    op.inform(QStringLiteral("Контроль работы Melvaris запущен!"));
}

void ExampleApp::stopzqrestart()
{
    Operation op = operation();
    if (!op.confirm(QStringLiteral("Остановить контроль работы Melvaris?")))
        return;
    if (!watchdog::switchOff()) {
        op.warn(QStringLiteral("Контроль работы Melvaris не остановлен!\nНе удалось очистить %1.")
                    .arg(tree::CronWatchdog));
        return;
    }
    LabelZQrestartStatus->setText(QStringLiteral("Контроль остановлен"));
    ComboBoxTimeLimit->setEnabled(true);
    BtnStartZQrestart->setEnabled(true);
    BtnStopZQrestart->setEnabled(false);
    // Only start-up enables it again, when the log has something in it.
    BtnLookZQrestartLog->setEnabled(false);
    op.inform(QStringLiteral("Контроль работы Melvaris отсановлен!"));
}

void ExampleApp::zqrestartlog()
{
    Operation op = operation();
    if (!op.confirm(QStringLiteral("Открыть лог файл?")))
        return;
    // Waits until the administrator has closed the editor; no message follows.
    runner_.run({QStringLiteral("gedit"), {melvaris::WatchdogLog}});
}
