#pragma once
#include "backupchoice.h"
#include "chosenpaths.h"
#include "commandrunner.h"
#include "dialogs.h"
#include "gui.h"
#include "operation.h"
#include "serverhold.h"
#include "servicecontrol.h"
#include "switches.h"

#include <QMainWindow>
#include <QString>
#include <memory>

namespace updatejob {
struct Found;
}

// Thrown to end the program during start-up, before the event loop runs.
struct ProgramEnd {
    int status;
};

// The manager's main window. Its constructor is the whole start-up; its slots are the
// handlers of the widgets, one group of them per file.
class ExampleApp : public QMainWindow, public gui::Ui_MainWindow {
    Q_OBJECT
public:
    // Commands and dialogs go through the given seams; without dialogs, Qt's own are used.
    explicit ExampleApp(CommandRunner &runner, Dialogs *dialogs = nullptr);
    ~ExampleApp() override;

    // Exit status asked for after start-up (confirmed close, installed update); -1 while running.
    int endedWith() const { return ended_; }

protected:
    void closeEvent(QCloseEvent *event) override;

public slots:
    // Connection settings and admin password
    void showsysdbapassword();
    void editbasechange();
    void editbasepassword();
    void savebaseadata();
    void showadminpassword();
    void editadminchange();
    void saveadminpassword();
    // Manual backup and restore
    void backupallbases();
    void backupbasefdb();
    void backupblobfdb();
    void backupbinfdb();
    void backupdocfdb();
    void createbackup();
    void restorebackup();
    // Automatic backup
    void autodirchange();
    void startautobackup();
    void stopautobackup();
    // Service control
    void stopmelvaris();
    void startmelvaris();
    void stopfirebird();
    void startfirebird();
    void editzqsetting();
    void savelogs();
    // Watchdog
    void startzqrestart();
    void stopzqrestart();
    void zqrestartlog();
    // Database and Melvaris updates
    void changeqvtdist();
    void resetchangearchqvt();
    void startqvtupdate();
    void changezqdist();
    void resetchangearchzq();
    void startzqupdate();
    // Manager self-update
    void upgrade();

private:
    // Start-up
    void refuse(const QString &text);
    [[noreturn]] void endStartup(int status);
    void statusFirstGroup();
    void statusSecondGroup();
    void connectHandlers();
    QString readSetting(const QString &path);               // whole; ends the start-up if unreadable
    QString readSetting(const QString &path, int characters); // first N characters
    QString readSettingLine(const QString &path);          // first line

    // The frame of a long operation, bound to the central widget.
    Operation operation();
    // Ends the program after start-up, once the current handler returns.
    void endProgram(int status);

    // Backup choice: the rules work on what the window shows (backupchoice.h).
    backupchoice::State choiceShown() const;
    void showChoice(const backupchoice::State &s);
    void singlebox(int database); // 0 BASE, 1 BLOB, 2 BIN, 3 DOC
    void resetBackupChoice();

    // selfupdate.cpp helpers
    bool internet_on(); // the update server answers an HTTPS GET of its root address
    QString updateHost();
    // end of selfupdate.cpp helpers

    // services.cpp helpers: the service widgets, from a known state or from what the system
    // shows now (the same tests and widgets as the status at start-up, steps 7, 8 and 16).
    using MelvarisSeen = melvaris::Seen;
    MelvarisSeen seeMelvaris() const;
    void showMelvarisState(const MelvarisSeen &seen);
    void showMelvarisControls(const servicecontrol::MelvarisControls &controls);
    void showFirebirdState(bool running);
    void showFirebirdAfter(const servicecontrol::FirebirdReport &report);

    // updates.cpp helpers
    void showServicesAfterUpdate(const updatejob::Found &found);

    CommandRunner &runner_;
    std::unique_ptr<Dialogs> ownDialogs_;
    CheckedDialogs checkedDialogs_; // every path chosen in a dialog is checked there
    Dialogs &dialogs_;
    Switches switches_;

    bool splashUp_ = false;
    std::optional<serverhold::BroughtBack> broughtBack_; // what the start put back
    int ended_ = -1;
    QString loginText_; // the admin password typed at login, until the fields are filled

    bool sysdba_show = false;
    bool admin_show = false;
    int check = 4;
    QString archqvt;
    QString archzq;
    QString autofileway;
};
