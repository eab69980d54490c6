// The automatic backup: the folder for its archives, and switching the cron job on and off.
#include "autobackup.h"
#include "exampleapp.h"
#include "fileops.h"
#include "settingstree.h"

#include <array>

namespace {

QString text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

std::array<QRadioButton *, autobackup::DayButtons> dayButtons(const gui::Ui_MainWindow &w)
{
    return {w.RadioDay1, w.RadioDay2, w.RadioDay3, w.RadioDay4,
            w.RadioDay5, w.RadioDay6, w.RadioDay7, w.RadioDay8};
}

std::array<QRadioButton *, autobackup::TimeButtons> timeButtons(const gui::Ui_MainWindow &w)
{
    return {w.RadioTime1, w.RadioTime2, w.RadioTime3, w.RadioTime4, w.RadioTime5,
            w.RadioTime6, w.RadioTime7, w.RadioTime8, w.RadioTime9};
}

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

void setScheduleEnabled(const gui::Ui_MainWindow &w, bool enabled)
{
    for (QRadioButton *b : dayButtons(w))
        b->setEnabled(enabled);
    for (QRadioButton *b : timeButtons(w))
        b->setEnabled(enabled);
}

// Cron skips a file of /etc/cron.d/ that group or others may write; the manager runs as
// root, so one it creates is root's.
constexpr mode_t CronFileMode = 0644;
// The script holds the SYSDBA password, and cron needs it executable.
constexpr mode_t ScriptMode = 0700;

// The files of the service switched off, in the stop's order; a start that fails leaves them so.
void switchedOff()
{
    files::empty(tree::AutoDir);
    files::replace(tree::AutoStatus, QStringLiteral("0"));
    files::empty(tree::AutoScript);
    files::empty(tree::AutoDay);
    files::empty(tree::AutoTime);
    files::replace(tree::CronAutoBackup, QString(), CronFileMode);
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

    files::replace(tree::AutoDir, autofileway);
    files::replace(tree::AutoStatus, QStringLiteral("1"));
    const int day = selected(dayButtons(*this), 3);
    const int hour = selected(timeButtons(*this), 4);
    files::replace(tree::AutoDay, autobackup::dayCode(day));
    files::replace(tree::AutoTime, autobackup::hourCode(hour));

    QString why;
    const std::optional<QString> password = files::readWhole(tree::DbPassword, &why);
    const std::optional<QString> databaseFolder =
        password ? files::readWhole(tree::DbAddress, &why) : std::nullopt;
    if (!password || !databaseFolder) {
        switchedOff();
        op.warn(QStringLiteral("Служба авто архивации не запущена!\nНе удалось прочитать ") +
                (password ? tree::DbAddress : tree::DbPassword) + QStringLiteral(": ") + why);
        return;
    }

    // Each is written whole, so that cron never finds a cut script or line; the service is on
    // only with both.
    QString notWritten;
    if (!files::writeWhole(tree::AutoScript, autobackup::script(autofileway, *databaseFolder, *password).toUtf8(),
                           ScriptMode, &why))
        notWritten = tree::AutoScript;
    else if (!files::writeWhole(tree::CronAutoBackup, autobackup::cronLine(day, hour).toUtf8() + '\n', CronFileMode,
                                &why))
        notWritten = tree::CronAutoBackup;
    if (!notWritten.isEmpty()) {
        switchedOff();
        op.warn(QStringLiteral("Служба авто архивации не запущена!\nНе удалось записать ") + notWritten +
                QStringLiteral(": ") + why);
        return;
    }
    runner_.run({QStringLiteral("/etc/init.d/cron"), {QStringLiteral("restart")}});

    LabelStatusAutoBackup->setText(QStringLiteral("Сервис запущен"));
    TextStatusAutoBackup->setText(QStringLiteral("Сервис запущен"));
    op.inform(QStringLiteral("Служба авто архивации успешно запущена!"));

    TextWayAutoBackup->setText(autofileway);
    BtnChangeAutoBackUp->setEnabled(false);
    BtnStartAutoBackup->setEnabled(false);
    BtnStopAutoBackup->setEnabled(true);
    setScheduleEnabled(*this, false);
}

void ExampleApp::stopautobackup()
{
    Operation op = operation();
    if (!op.confirm(QStringLiteral("Остановить процесс авто архивации баз данных Тавринел?")))
        return;

    switchedOff();
    runner_.run({QStringLiteral("/etc/init.d/cron"), {QStringLiteral("restart")}});

    LabelStatusAutoBackup->setText(QStringLiteral("Сервис остановлен"));
    LabelAutoDir->setText(QStringLiteral("-"));
    TextWayAutoBackup->setText(QStringLiteral("-"));
    TextStatusAutoBackup->setText(QStringLiteral("Сервис остановлен"));
    op.inform(QStringLiteral("Служба авто архивации успешно остановлена!"));

    BtnChangeAutoBackUp->setEnabled(true);
    BtnStartAutoBackup->setEnabled(false);
    BtnStopAutoBackup->setEnabled(false);
    setScheduleEnabled(*this, true);
}
