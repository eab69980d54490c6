// Manual backup of the chosen databases, the restore from a folder of backups, and the
// backup choice (the five check boxes) that both of them reset at their end.
#include "backupchoice.h"
#include "boxes.h"
#include "exampleapp.h"
#include "manualbackup.h"
#include "restore.h"

namespace {

// Index i is the database number that singlebox receives, 0 for CheckBaseFDB through 3 for
// CheckDocFDB. choiceShown and showChoice both rely on this order.
std::array<QCheckBox *, 4> singleBoxes(const ExampleApp &w)
{
    return {w.CheckBaseFDB, w.CheckBlobFDB, w.CheckBinFDB, w.CheckDocFDB};
}

backupchoice::Box boxShown(const QCheckBox *box)
{
    return {box->isEnabled(), box->isChecked()};
}

void showBox(QCheckBox *box, const backupchoice::Box &b)
{
    box->setEnabled(b.enabled);
    box->setChecked(b.ticked);
}

} // namespace

// ---- Backup choice ----------------------------------------------------------------------

// The boxes as the click left them, and the count.
backupchoice::State ExampleApp::choiceShown() const
{
    // A snapshot of the widgets and of check that the backupchoice functions change as plain data.
    // showChoice writes it back, so each click is read, change, write.
    backupchoice::State s;
    s.all = boxShown(CheckAllBase);
    for (int i = 0; i < 4; ++i)
        s.single[i] = boxShown(singleBoxes(*this)[i]);
    s.create = BtnCreateBackup->isEnabled();
    s.check = check;
    return s;
}

void ExampleApp::showChoice(const backupchoice::State &s)
{
    for (int i = 0; i < 4; ++i)
        showBox(singleBoxes(*this)[i], s.single[i]);
    showBox(CheckAllBase, s.all);
    BtnCreateBackup->setEnabled(s.create);
    check = s.check;
}

void ExampleApp::backupallbases()
{
    backupchoice::State s = choiceShown();
    backupchoice::allClicked(s);
    showChoice(s);
}

void ExampleApp::backupbasefdb()
{
    singlebox(0);
}

void ExampleApp::backupblobfdb()
{
    singlebox(1);
}

void ExampleApp::backupbinfdb()
{
    singlebox(2);
}

void ExampleApp::backupdocfdb()
{
    singlebox(3);
}

void ExampleApp::singlebox(int database)
{
    backupchoice::State s = choiceShown();
    backupchoice::singleClicked(s, database);
    showChoice(s);
}

void ExampleApp::resetBackupChoice()
{
    // Starts from a default State, not from the widgets, so the reset ignores what was shown.
    backupchoice::State s;
    backupchoice::reset(s);
    showChoice(s);
}

// ---- Manual backup ----------------------------------------------------------------------

void ExampleApp::createbackup()
{
    // The folder is asked first. An empty answer returns before the server is held, and a false
    // holdServer also ends the handler.
    Operation op = operation();
    const QString target = op.chooseFolder(QStringLiteral("Выберите каталог для архивных копий баз данных"));
    if (target.isEmpty())
        return;
    if (!op.holdServer(QStringLiteral("Архивация баз данных не выполнена!")))
        return;
    // The databases come from the boxes as they stand when the handler runs.
    const manualbackup::Report report = manualbackup::run(runner_, target, backupchoice::chosen(choiceShown()));
    // The journal, date and folder fields change only for a recorded report, and the journal only
    // when the report carries one.
    if (report.recorded()) {
        if (report.journal)
            EditBackup->setPlainText(*report.journal);
        TextDateManualBackup->setText(report.when);
        TextWayManualBackup->setText(report.folder);
    }
    // Reached on every path past holdServer, success or not, before the result box is shown.
    resetBackupChoice();
    op.show(boxes::of(report));
}

// ---- Restore ----------------------------------------------------------------------------

void ExampleApp::restorebackup()
{
    Operation op = operation();
    const QString source = op.chooseFolder(QStringLiteral("Выберите каталог с архивными копиями баз данных *.FBK"));
    if (source.isEmpty())
        return;
    if (!op.holdServer(QStringLiteral("Восстановление баз данных не выполнено!")))
        return;
    const restore::Report report = restore::run(runner_, source);
    // Unlike the backup, the journal is shown whenever the report has one, with no recorded check.
    if (report.journal)
        EditReserve->setPlainText(*report.journal);
    resetBackupChoice();
    op.show(boxes::of(report));
}
