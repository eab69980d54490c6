// The archive choosers of the database update and the Melvaris update, and the two updates:
// the job runs in the core (updatejob.h), the handlers show what it reports.
#include "boxes.h"
#include "exampleapp.h"
#include "updatejob.h"

namespace {

QString notChosen()
{
    return QStringLiteral("Не выбран");
}

} // namespace

void ExampleApp::changeqvtdist()
{
    const QString chosen = dialogs_.openFile(QStringLiteral("Выберите каталог с архивом вида tavrinel*.linux.zip"),
                                             QStringLiteral("Архив (*.zip)"));
    // A cancelled dialog keeps the previous choice, so that the value and its label agree.
    if (chosen.isEmpty())
        return;
    archqvt = chosen;
    BtnResetArchQvt->setEnabled(true);
    LabelWayArchQvt->setText(archqvt);
    BtnChangeArchQvt->setEnabled(false);
    BtnStartUpdateQvt->setEnabled(true);
}

void ExampleApp::resetchangearchqvt()
{
    archqvt.clear();
    BtnResetArchQvt->setEnabled(false);
    LabelWayArchQvt->setText(notChosen());
    BtnChangeArchQvt->setEnabled(true);
    BtnStartUpdateQvt->setEnabled(false);
}

void ExampleApp::startqvtupdate()
{
    Operation op = operation();
    if (!op.confirm(QStringLiteral("Запустить процесс обновления баз данных Тавринел 3?")))
        return;
    if (!op.holdServer(QStringLiteral("Обновление баз данных не выполнено!")))
        return;
    const updatejob::Report report = updatejob::run(runner_, updatejob::DatabaseUpdate(), archqvt);
    if (report.recorded) {
        LabelLastUpdateQvt->setText(report.recorded->time);
        LabelLastUpdateQvt2->setText(report.recorded->time);
        LabeDBVersion->setText(report.recorded->version);
        LabeDBVersion2->setText(report.recorded->version);
    }
    if (report.choiceEnds)
        resetchangearchqvt();
    showServicesAfterUpdate(report.found);
    op.show(boxes::of(report));
}

void ExampleApp::changezqdist()
{
    const QString chosen = dialogs_.openFile(QStringLiteral("Выберите каталог с архивом вида melvaris-install-*.tar.bz2"),
                                             QStringLiteral("Архив (*.tar.bz2)"));
    if (chosen.isEmpty())
        return;
    archzq = chosen;
    BtnResetArchZQ->setEnabled(true);
    LabelWayArchZQ->setText(archzq);
    BtnChangeArchZQ->setEnabled(false);
    BtnStartUpdateZQ->setEnabled(true);
}

void ExampleApp::resetchangearchzq()
{
    archzq.clear();
    BtnResetArchZQ->setEnabled(false);
    LabelWayArchZQ->setText(notChosen());
    BtnChangeArchZQ->setEnabled(true);
    BtnStartUpdateZQ->setEnabled(false);
}

void ExampleApp::startzqupdate()
{
    Operation op = operation();
    if (!op.confirm(QStringLiteral("Запустить процесс обновления службы Melvaris?")))
        return;
    if (!op.holdServer(QStringLiteral("Обновление службы Melvaris не выполнено!")))
        return;
    const updatejob::Report report = updatejob::run(runner_, updatejob::MelvarisUpdate(), archzq);
    if (report.recorded) {
        LabelLastUpdateZQ->setText(report.recorded->time);
        LabelLustUpdateZQ2->setText(report.recorded->time);
        LabelZQVersion->setText(report.recorded->version);
        LabelZQVersion2->setText(report.recorded->version);
    }
    if (report.choiceEnds) {
        resetchangearchzq();
        LabelZQStatus->setText(QStringLiteral("Служба активна"));
    }
    showServicesAfterUpdate(report.found);
    op.show(boxes::of(report));
}

// A service that did not come back is shown as the system had it right after, as after the
// service handlers; one that came back keeps what the update set.
void ExampleApp::showServicesAfterUpdate(const updatejob::Found &found)
{
    if (found.firebirdRunning) {
        showFirebirdState(*found.firebirdRunning);
        BtnChangeArchQvt->setEnabled(*found.firebirdRunning);
    }
    if (const std::optional<updatejob::MelvarisFound> &m = found.melvaris)
        showMelvarisState({m->installed, m->running, m->settingsIni, m->logs});
}
