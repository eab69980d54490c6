// The schedule tab's automatic backup: the folder for its archives, and switching it on and off.
#include "autobackup.h"
#include "boxes.h"
#include "exampleapp.h"
#include "schedule.h"

#include <array>

namespace {

// The number of the selected button (1-based); the group's own exclusion keeps one selected.
template <std::size_t N>
int selected(const std::array<QRadioButton *, N> &buttons, int formDefault)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (buttons[i]->isChecked())
            return int(i) + 1;
    }
    return formDefault;
}

// The tab's buttons in each state of the service; the radio buttons keep their selection.
struct TabState {
    bool change;
    bool start;
    bool stop;
    bool radios;
};
constexpr TabState OffNoFolder {true, false, false, true};
constexpr TabState On {false, false, true, false};

void showState(gui::Ui_MainWindow &w, const TabState &s)
{
    w.BtnChangeAutoBackUp->setEnabled(s.change);
    w.BtnStartAutoBackup->setEnabled(s.start);
    w.BtnStopAutoBackup->setEnabled(s.stop);
    for (QRadioButton *b : schedule::dayButtons(w))
        b->setEnabled(s.radios);
    for (QRadioButton *b : schedule::timeButtons(w))
        b->setEnabled(s.radios);
}

// The tab as the switch left the service. A start that failed has left the service off as it
// was, so the tab stays as it was too, the folder still chosen, for another try.
void showReport(gui::Ui_MainWindow &w, const autobackup::Report &r, const QString &folder)
{
    using Result = autobackup::Report::Result;
    switch (r.result) {
    case Result::On:
        w.LabelStatusAutoBackup->setText(QStringLiteral("Сервис запущен"));
        w.TextStatusAutoBackup->setText(QStringLiteral("Сервис запущен"));
        w.TextWayAutoBackup->setText(folder);
        showState(w, On);
        break;
    case Result::Off:
        w.LabelStatusAutoBackup->setText(QStringLiteral("Сервис остановлен"));
        w.LabelAutoDir->setText(QStringLiteral("-"));
        w.TextWayAutoBackup->setText(QStringLiteral("-"));
        w.TextStatusAutoBackup->setText(QStringLiteral("Сервис остановлен"));
        showState(w, OffNoFolder);
        break;
    case Result::NotRead:
    case Result::NotWritten:
        break;
    }
}

} // namespace

void ExampleApp::autodirchange()
{
    const QString folder = dialogs_.existingFolder(QStringLiteral("Выберите каталог для хранения резервных копий баз данных"));
    if (folder.isEmpty())
        return;
    autofileway = folder + QLatin1Char('/');
    BtnStartAutoBackup->setEnabled(true);
    LabelAutoDir->setText(autofileway);
}

void ExampleApp::startautobackup()
{
    Operation op = operation();
    if (!op.confirm(QStringLiteral("Запустить процесс авто архивации баз данных Тавринел 3?")))
        return;
    const autobackup::Report report = autobackup::switchOn(runner_, autofileway, selected(schedule::dayButtons(*this), 3),
                                                           selected(schedule::timeButtons(*this), 4));
    showReport(*this, report, autofileway);
    op.show(boxes::of(report));
}

void ExampleApp::stopautobackup()
{
    Operation op = operation();
    if (!op.confirm(QStringLiteral("Остановить процесс авто архивации баз данных Тавринел?")))
        return;
    const autobackup::Report report = autobackup::switchOff(runner_);
    showReport(*this, report, autofileway);
    op.show(boxes::of(report));
}
