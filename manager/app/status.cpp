// The state of the system and of the settings tree, put into the widgets before the window
// is first shown, and the connections of the handlers.
#include "exampleapp.h"
#include "unchecked.h"
#include "fileops.h"
#include "firebird.h"
#include "melvaris.h"
#include "schedule.h"
#include "settingstree.h"
#include "watchdog.h"

#include <QFileInfo>

namespace {

// Selects the button whose code (1-based, as `codeOf` gives it) is `stored`, and fixes the group.
template <std::size_t N>
void showStoredCode(const std::array<QRadioButton *, N> &buttons, const QString &stored, QString (*codeOf)(int))
{
    for (std::size_t i = 0; i < N; ++i) {
        if (stored != codeOf(int(i) + 1))
            continue;
        buttons[i]->setChecked(true);
        for (QRadioButton *b : buttons)
            b->setEnabled(false);
        return;
    }
}

QString orDefault(const QString &value, const char *whenEmpty)
{
    return value.isEmpty() ? QString::fromUtf8(whenEmpty) : value;
}

} // namespace

void ExampleApp::statusFirstGroup()
{
    // 1. The interval choices; the placeholder stays shown, none becomes current.
    ComboBoxTimeLimit->addItems(watchdog::intervals());
    ComboBoxTimeLimit->setCurrentIndex(-1);

    // 2. Watchdog state.
    const QString interval = readSetting(tree::ZqRestartStatus, 8);
    if (!interval.isEmpty()) {
        // An operation that did not end (the manager killed) leaves the watchdog suspended:
        // it is on, so it gets its execute permission back.
        if (melvaris::watchdogSuspended())
            notExamined(switches_.resumeWatchdog());
        LabelZQrestartStatus->setText(watchdog::labelOn(interval));
        ComboBoxTimeLimit->setEnabled(false);
        BtnStopZQrestart->setEnabled(true);
    } else {
        LabelZQrestartStatus->setText(watchdog::LabelOff);
        ComboBoxTimeLimit->setEnabled(true);
        BtnStartZQrestart->setEnabled(true);
    }

    // 3. Watchdog log: only a log with something in it can be looked at.
    const QFileInfo log(melvaris::WatchdogLog);
    BtnLookZQrestartLog->setEnabled(log.exists() && log.size() > 0);

    // 4. Probe of the update server.
    const QString host = readSetting(tree::UpdateHost);
    const bool reachable = runner_.capture({QStringLiteral("ping"), {host, QStringLiteral("-c4")}}, true).ok();
    LabelNetworkStatus->setText(reachable ? QStringLiteral("Сеть доступна") : QStringLiteral("Нет доступа к сети"));
    BtnUpdateApp->setEnabled(reachable);
}

void ExampleApp::statusSecondGroup()
{
    // 5-7. Firebird: running first, then the version.
    const bool fbRunning = firebird::running(runner_);
    const QString fbVersion = orDefault(firebird::version(runner_), "-");
    LabelFBVersion->setText(fbVersion);
    LabelFBVersion2->setText(fbVersion);
    showFirebirdState(fbRunning);

    // 8 and 16. Melvaris: its state and what can be done with it (the same rules as after a
    // stop or start).
    showMelvarisState(seeMelvaris());

    // 9-10.
    connectHandlers();
    check = 4;

    // 11. Fields; the change handlers are connected, so a stored value that differs from the
    // form's text enables its save button.
    EditBaseWay->setText(readSetting(tree::DbAddress));
    EditSysdbaPassword->setText(readSetting(tree::DbPassword));
    EditAdminPassword->setText(loginText_);

    // 12. Operating system release.
    OSversion->setText(QStringLiteral("ОС: Astra Linux ") + readSetting(tree::AstraVersion, 5) +
                       QStringLiteral(" x86_64"));

    // 13. Automatic backup: only "0" is off; anything else, empty included, is on.
    if (readSetting(tree::AutoStatus, 1) == QLatin1String("0")) {
        TextStatusAutoBackup->setText(QStringLiteral("Сервис остановлен"));
    } else {
        TextStatusAutoBackup->setText(QStringLiteral("Сервис запущен"));
        LabelStatusAutoBackup->setText(QStringLiteral("Сервис запущен"));
        BtnChangeAutoBackUp->setEnabled(false);
        BtnStartAutoBackup->setEnabled(false);
        BtnStopAutoBackup->setEnabled(true);
    }

    // 14.
    const QString autoDir = orDefault(readSetting(tree::AutoDir), "-");
    TextWayAutoBackup->setText(autoDir);
    LabelAutoDir->setText(autoDir);

    // 15. The fixed folder, not the configured one.
    BtnChangeArchQvt->setEnabled(files::exists(firebird::BasesDir + QStringLiteral("BASE.FDB")));

    BtnChangeArchZQ->setEnabled(melvaris::installed());

    // 17-20. Last backup and updates.
    QString backupDate = readSetting(tree::BackupDate);
    backupDate.replace(QLatin1Char('-'), QLatin1Char(' '));
    TextDateManualBackup->setText(orDefault(backupDate, "Не выполнялось"));
    TextWayManualBackup->setText(orDefault(readSetting(tree::BackupDir), "-"));
    const QString qvtUpdate = orDefault(readSetting(tree::UpdateQvt), "Не выполнялось");
    LabelLastUpdateQvt->setText(qvtUpdate);
    LabelLastUpdateQvt2->setText(qvtUpdate);
    const QString zqUpdate = orDefault(readSetting(tree::UpdateZq), "Не выполнялось");
    LabelLastUpdateZQ->setText(zqUpdate);
    LabelLustUpdateZQ2->setText(zqUpdate);

    // 21-22. Versions, shown also when empty.
    const QString dbVersion = readSetting(tree::JournalQvtVersion);
    LabeDBVersion->setText(dbVersion);
    LabeDBVersion2->setText(dbVersion);
    const QString zqVersion = readSetting(tree::JournalZqVersion);
    LabelZQVersion->setText(zqVersion);
    LabelZQVersion2->setText(zqVersion);

    // 23-24. Day and hour of the automatic backup: a stored code selects its button and fixes
    // the choice; anything else leaves the form's.
    showStoredCode(schedule::dayButtons(*this), readSetting(tree::AutoDay, 1), &autobackup::dayCode);
    showStoredCode(schedule::timeButtons(*this), readSetting(tree::AutoTime, 2), &autobackup::hourCode);

    // 25. Journals, as plain text.
    EditBackup->setPlainText(readSetting(tree::JournalBackup));
    EditReserve->setPlainText(readSetting(tree::JournalRestore));

    // 26.
    connect(BtnUpdateApp, &QPushButton::clicked, this, &ExampleApp::upgrade);

    // 27.
    LblLastUpdate->setText(QStringLiteral("Последняя проверка: ") + readSettingLine(tree::JournalUpgrade));
}

void ExampleApp::connectHandlers()
{
    connect(BtnShowSysdba, &QPushButton::clicked, this, &ExampleApp::showsysdbapassword);
    connect(EditBaseWay, &QLineEdit::textChanged, this, &ExampleApp::editbasechange);
    connect(EditSysdbaPassword, &QLineEdit::textChanged, this, &ExampleApp::editbasepassword);
    connect(BtnSaveData, &QPushButton::clicked, this, &ExampleApp::savebaseadata);
    connect(CheckAllBase, &QCheckBox::clicked, this, &ExampleApp::backupallbases);
    connect(BtnCreateBackup, &QPushButton::clicked, this, &ExampleApp::createbackup);
    connect(BtnShowAdminPassword, &QPushButton::clicked, this, &ExampleApp::showadminpassword);
    connect(EditAdminPassword, &QLineEdit::textChanged, this, &ExampleApp::editadminchange);
    connect(BtnSaveAdmin, &QPushButton::clicked, this, &ExampleApp::saveadminpassword);
    connect(CheckBaseFDB, &QCheckBox::clicked, this, &ExampleApp::backupbasefdb);
    connect(CheckBlobFDB, &QCheckBox::clicked, this, &ExampleApp::backupblobfdb);
    connect(CheckBinFDB, &QCheckBox::clicked, this, &ExampleApp::backupbinfdb);
    connect(CheckDocFDB, &QCheckBox::clicked, this, &ExampleApp::backupdocfdb);
    connect(BtnRestoreBackup, &QPushButton::clicked, this, &ExampleApp::restorebackup);
    connect(BtnChangeArchQvt, &QPushButton::clicked, this, &ExampleApp::changeqvtdist);
    connect(BtnResetArchQvt, &QPushButton::clicked, this, &ExampleApp::resetchangearchqvt);
    connect(BtnStartUpdateQvt, &QPushButton::clicked, this, &ExampleApp::startqvtupdate);
    connect(BtnChangeArchZQ, &QPushButton::clicked, this, &ExampleApp::changezqdist);
    connect(BtnResetArchZQ, &QPushButton::clicked, this, &ExampleApp::resetchangearchzq);
    connect(BtnStartUpdateZQ, &QPushButton::clicked, this, &ExampleApp::startzqupdate);
    connect(BtnChangeAutoBackUp, &QPushButton::clicked, this, &ExampleApp::autodirchange);
    connect(BtnStartAutoBackup, &QPushButton::clicked, this, &ExampleApp::startautobackup);
    connect(BtnStopAutoBackup, &QPushButton::clicked, this, &ExampleApp::stopautobackup);
    connect(BtnEditZQ, &QPushButton::clicked, this, &ExampleApp::editzqsetting);
    connect(BtnStopMelvaris, &QPushButton::clicked, this, &ExampleApp::stopmelvaris);
    connect(BtnStartMelvaris, &QPushButton::clicked, this, &ExampleApp::startmelvaris);
    connect(BtnStopFB, &QPushButton::clicked, this, &ExampleApp::stopfirebird);
    connect(BtnStartFB, &QPushButton::clicked, this, &ExampleApp::startfirebird);
    connect(BtnLogZQ, &QPushButton::clicked, this, &ExampleApp::savelogs);
    connect(BtnStopZQrestart, &QPushButton::clicked, this, &ExampleApp::stopzqrestart);
    connect(BtnStartZQrestart, &QPushButton::clicked, this, &ExampleApp::startzqrestart);
    connect(BtnLookZQrestartLog, &QPushButton::clicked, this, &ExampleApp::zqrestartlog);
}
