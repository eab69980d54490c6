// Stopping and starting Melvaris and Firebird, the edit of Melvaris's settings file and the
// export of its logs. A service command that fails is reported by name, and the widgets then
// show what the system says, not what was asked for.
#include "exampleapp.h"
#include "fileops.h"
#include "firebird.h"
#include "melvaris.h"
#include "places.h"
#include "unchecked.h"
#include "watchdog.h"

#include <utility>
#include <vector>

namespace {

QString latin(const char *text)
{
    return QString::fromLatin1(text);
}

QString initScript(const char *action)
{
    return melvaris::InitScript + QLatin1Char(' ') + latin(action);
}

QString firebirdService(const char *action)
{
    return QStringLiteral("service firebird ") + latin(action);
}

// The warning for the commands that did not succeed, under its heading; empty when all did.
QString failures(const QString &heading, const std::vector<std::pair<QString, Outcome>> &commands)
{
    QStringList lines;
    for (const auto &[line, outcome] : commands) {
        if (outcome.ok())
            continue;
        lines << commandFailure(line, outcome);
    }
    if (lines.isEmpty())
        return QString();
    return heading + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

} // namespace

ExampleApp::MelvarisSeen ExampleApp::seeMelvaris() const
{
    return {melvaris::installed(), melvaris::running(), files::exists(melvaris::SettingsIni),
            files::exists(melvaris::LogsDir)};
}

// Stop and start need the program; the settings and log buttons need the service running;
// the watchdog cannot be switched while the service is down.
void ExampleApp::showMelvarisState(const MelvarisSeen &seen)
{
    const bool usable = seen.installed && seen.running;
    LabelZQStatus->setText(seen.running ? QStringLiteral("Служба активна") : QStringLiteral("Служба остановлена"));
    BtnStopMelvaris->setEnabled(usable);
    BtnStartMelvaris->setEnabled(seen.installed && !seen.running);
    BtnEditZQ->setEnabled(usable && seen.settingsIni);
    BtnLogZQ->setEnabled(usable && seen.logs);
    if (!seen.running) {
        ComboBoxTimeLimit->setEnabled(false);
        BtnStopZQrestart->setEnabled(false);
        BtnStartZQrestart->setEnabled(false);
    } else if (!seen.installed) {
        ComboBoxTimeLimit->setEnabled(false);
        BtnStartZQrestart->setEnabled(false);
    }
}

void ExampleApp::showFirebirdState(bool running)
{
    LabelFBStatus->setText(running ? QStringLiteral("СУБД активна") : QStringLiteral("СУБД остановлена"));
    BtnStopFB->setEnabled(running);
    BtnStartFB->setEnabled(!running);
}

void ExampleApp::stopmelvaris()
{
    Operation op = operation();
    if (!op.confirm(QStringLiteral("Остановить службу Melvaris?")))
        return;
    switches_.showProgress();
    const Outcome stopped = switches_.stopMelvaris();
    const MelvarisSeen seen = stopped.ok() ? MelvarisSeen{true, false, false, false} : seeMelvaris();
    showMelvarisState(seen);

    // Switched off whatever the stop did: the administrator wants the service down, and the
    // watchdog would start it again.
    notExamined(watchdog::switchOff());
    LabelZQrestartStatus->setText(QStringLiteral("Контроль остановлен"));
    BtnLookZQrestartLog->setEnabled(false);
    if (seen.running && seen.installed) {
        ComboBoxTimeLimit->setEnabled(true);
        BtnStartZQrestart->setEnabled(true);
        BtnStopZQrestart->setEnabled(false);
    }
    switches_.endProgress();

    const QString failed =
        failures(QStringLiteral("Ошибка при остановке службы Melvaris!"), {{initScript("stop"), stopped}});
    if (!failed.isEmpty()) {
        op.warn(failed);
        return;
    }
    op.inform(QStringLiteral("Служба Melvaris остановлена!"));
}

void ExampleApp::startmelvaris()
{
    Operation op = operation();
    if (!op.confirm(QStringLiteral("Запустить службу Melvaris?")))
        return;
    switches_.showProgress();
    const Outcome started = switches_.startMelvaris();
    // After a start that worked, the files are not looked at (start-up does that).
    const MelvarisSeen seen = started.ok() ? MelvarisSeen{true, true, true, true} : seeMelvaris();
    showMelvarisState(seen);

    // The watchdog files are neither read nor changed: it stays off until switched on.
    if (seen.running && seen.installed) {
        LabelZQrestartStatus->setText(QStringLiteral("Контроль остановлен"));
        ComboBoxTimeLimit->setEnabled(true);
        BtnStartZQrestart->setEnabled(true);
    }
    switches_.endProgress();

    const QString failed =
        failures(QStringLiteral("Ошибка при запуске службы Melvaris!"), {{initScript("start"), started}});
    if (!failed.isEmpty()) {
        op.warn(failed);
        return;
    }
    op.inform(QStringLiteral("Служба Melvaris запущена!"));
}

void ExampleApp::stopfirebird()
{
    Operation op = operation();
    if (!op.confirm(QStringLiteral("Остановить СУБД FireBird?")))
        return;
    switches_.showProgress();
    const Outcome stopped = switches_.stopFirebird();
    // The database update's archive chooser waits for a running DBMS.
    const bool running = stopped.ok() ? false : firebird::running(runner_);
    showFirebirdState(running);
    BtnChangeArchQvt->setEnabled(running);
    switches_.endProgress();

    const QString failed =
        failures(QStringLiteral("Ошибка при остановке СУБД FireBird!"), {{firebirdService("stop"), stopped}});
    if (!failed.isEmpty()) {
        op.warn(failed);
        return;
    }
    op.inform(QStringLiteral("СУБД FireBird остановлена!"));
}

void ExampleApp::startfirebird()
{
    Operation op = operation();
    if (!op.confirm(QStringLiteral("Запустить СУБД FireBird?")))
        return;
    switches_.showProgress();
    const Outcome started = switches_.startFirebird();
    // Also when BASE.FDB is missing or an archive is already chosen.
    const bool running = started.ok() ? true : firebird::running(runner_);
    showFirebirdState(running);
    BtnChangeArchQvt->setEnabled(running);
    switches_.endProgress();

    const QString failed =
        failures(QStringLiteral("Ошибка при запуске СУБД FireBird!"), {{firebirdService("start"), started}});
    if (!failed.isEmpty()) {
        op.warn(failed);
        return;
    }
    op.inform(QStringLiteral("СУБД FireBird запущена!"));
}

void ExampleApp::editzqsetting()
{
    Operation op = operation();
    if (!op.confirm(QStringLiteral("Открыть файл настроек?")))
        return;
    // The watchdog must not start the service while it is being restarted.
    switches_.suspendWatchdog();
    // Waits until the administrator has closed the editor; whether the file was saved is not
    // asked, and an editor that cannot be run only leaves its line on standard error.
    const Command editor{QStringLiteral("gedit"), {melvaris::SettingsIni}};
    const Outcome edited = runner_.run(editor);
    if (!edited.started) {
        // Nothing was edited: no restart, and no word of changes written.
        switches_.resumeWatchdog();
        op.warn(QStringLiteral("Файл настроек не открыт!\n") + commandFailure(editor.display(), edited));
        return;
    }
    switches_.showProgress();
    const Outcome stopped = switches_.stopMelvaris();
    const Outcome started = switches_.startMelvaris();
    const QString failed = failures(QStringLiteral("Ошибка при перезапуске службы Melvaris!"),
                                    {{initScript("stop"), stopped}, {initScript("start"), started}});
    if (failed.isEmpty())
        LabelZQStatus->setText(QStringLiteral("Служба активна"));
    else
        showMelvarisState(seeMelvaris());
    switches_.resumeWatchdog();
    switches_.endProgress();

    if (!failed.isEmpty()) {
        op.warn(failed);
        return;
    }
    op.inform(QStringLiteral("Внесенные изменения записаны!"));
}

void ExampleApp::savelogs()
{
    Operation op = operation();
    if (!op.confirm(QStringLiteral("Выгрузить логи работы Melvaris?")))
        return;
    const QString folder = op.chooseFolder(QStringLiteral("Выберите каталог для выгрузки"));
    if (folder.isEmpty())
        return;

    // The copy lands as the folder "logs" inside the chosen one, merged into an earlier copy.
    // The chosen folder may be another account's: the copy is made through descriptors, each
    // entry fresh and no link there followed, and only the copy is opened to everyone.
    QString why;
    const std::optional<places::Folder> into = places::Folder::open(folder, &why);
    if (!into || !places::copyTree(melvaris::LogsDir, *into, QStringLiteral("logs"), &why)) {
        op.warn(QStringLiteral("Логи работы не выгружены!\n") + why);
        return;
    }
    places::chmodTree(*into, QStringLiteral("logs"), 0777);
    op.inform(QStringLiteral("Логи работы выгружены!"));
}
