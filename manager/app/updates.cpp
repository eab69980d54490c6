// The database update and the Melvaris update from their downloaded archives. Both run one
// flow; the plan of each names the points where they differ.
#include "exampleapp.h"
#include "fileops.h"
#include "firebird.h"
#include "localtime.h"
#include "settingstree.h"
#include "unpacked.h"
#include "updates.h"

namespace {

QString text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

QString notChosen()
{
    return QStringLiteral("Не выбран");
}

// How a command ended, for the warning that names it.
QString ending(const Outcome &o)
{
    return o.started ? QStringLiteral("код завершения %1").arg(o.status) : QStringLiteral("программа не запущена");
}

QString unchanged()
{
    return QStringLiteral("\nВерсия и время последнего обновления не изменены.");
}

// Why a folder that was to be root's alone was not used.
QString notSettled(const QString &folder, unpacked::Settled settled)
{
    if (settled == unpacked::Settled::Foreign)
        return folder + QStringLiteral(" — ссылка, файл или каталог другой учётной записи");
    return QStringLiteral("Не удалось закрыть каталог ") + folder + QStringLiteral(" от других учётных записей");
}

// Why the scratch folder was not used; nothing has been copied into it.
QString scratchRefused(unpacked::Settled claimed, const Outcome &made)
{
    const QString scratch = updates::ScratchFolder;
    if (claimed == unpacked::Settled::Missing)
        return QStringLiteral("Не удалось создать каталог ") + scratch + QStringLiteral(" (mkdir: ") + ending(made) +
            QStringLiteral("); архив не копировался.");
    if (claimed == unpacked::Settled::Foreign)
        return notSettled(scratch, claimed) +
            QStringLiteral("; в него ничего не копировалось. Проверьте и удалите /home/ZQ, "
                           "затем повторите обновление.");
    return notSettled(scratch, claimed) + QStringLiteral("; архив не копировался.");
}

// The update scripts get an empty standard input: a question that the patches did not
// answer ends the installer at once instead of waiting for an answer nobody can give.
Outcome runUpdateScript(CommandRunner &runner, const QString &script)
{
    static const QByteArray noAnswers;
    return runner.runIntoLog({QStringLiteral("bash"), {script}}, tree::Logs, &noAnswers);
}

} // namespace

struct ExampleApp::UpdatePlan {
    QString archive;
    QString question;
    QString prepared; // operations log, before the work
    QString finished; // operations log, at the end
    QString success;
    QString (*version)(const QString &archive);
    // Unpacks, makes the installer ask nothing, runs the update script: empty, or what failed.
    QString (ExampleApp::*install)(const QString &archive, const QString &password);
    void (ExampleApp::*record)(const QString &version, const QString &time);
    void (ExampleApp::*endChoice)();
    // Where the Melvaris update differs: the network goes off before the service stops,
    // Firebird is left alone, and the record comes before the services are back.
    bool networkOffFirst;
    bool restartsFirebird;
    bool recordsBeforeRestart;
    QString failed; // the heading of its warnings
    bool needsPassword; // the SYSDBA password, read once the services are down
};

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
    runUpdate({archqvt,
               QStringLiteral("Запустить процесс обновления баз данных Тавринел 3?"),
               QStringLiteral("Подготовка операций обновления Тавринела..."),
               QStringLiteral("Завершение операций обновления Тавринела..."),
               QStringLiteral("Обновление баз данных выполнено успешно!"),
               &updates::databaseVersion,
               &ExampleApp::installDatabases,
               &ExampleApp::recordDatabaseUpdate,
               &ExampleApp::resetchangearchqvt,
               false, true, false,
               QStringLiteral("Обновление баз данных не выполнено!\n"), true});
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
    runUpdate({archzq,
               QStringLiteral("Запустить процесс обновления службы Melvaris?"),
               QStringLiteral("Подготовка операций обновления Melvaris..."),
               QStringLiteral("Завершение операций бновления Melvaris..."),
               QStringLiteral("Обновление службы Melvaris выполнено успешно!"),
               &updates::melvarisVersion,
               &ExampleApp::installMelvaris,
               &ExampleApp::recordMelvarisUpdate,
               &ExampleApp::endMelvarisChoice,
               true, false, true,
               QStringLiteral("Обновление службы Melvaris не выполнено!\n"), false});
}

void ExampleApp::runUpdate(const UpdatePlan &plan)
{
    Operation op = operation();
    if (!op.confirm(plan.question))
        return;

    switches_.showProgress();
    switches_.suspendWatchdog();
    if (plan.networkOffFirst) {
        switches_.networkingOff();
        switches_.stopMelvaris();
    } else {
        switches_.stopMelvaris();
        switches_.networkingOff();
    }

    QStringList notBack;
    Outcome firebirdBack, melvarisBack;
    const auto servicesBack = [&](bool firebirdToo) {
        if (firebirdToo) {
            switches_.stopFirebird();
            firebirdBack = switches_.startFirebird();
            notBack << Switches::firebirdNotBack(firebirdBack);
        }
        melvarisBack = switches_.startMelvaris();
        notBack << Switches::melvarisNotBack(melvarisBack);
        switches_.resumeWatchdog();
    };
    const auto alsoNotBack = [&] {
        notBack.removeAll(QString());
        return notBack.isEmpty() ? QString() : QLatin1Char('\n') + notBack.join(QLatin1Char('\n'));
    };

    // Without the password the installer would be given an empty one: nothing is unpacked.
    QString password;
    if (plan.needsPassword) {
        QString why;
        const std::optional<QString> read = files::readWhole(tree::DbPassword, &why);
        if (!read) {
            servicesBack(false);
            showServicesAfterUpdate(false, firebirdBack, melvarisBack);
            switches_.networkingOn();
            switches_.endProgress();
            op.warn(plan.failed + QStringLiteral("Не удалось прочитать файл настроек ") + tree::DbPassword
                    + QStringLiteral(": ") + why + unchanged() + alsoNotBack());
            return;
        }
        password = *read;
    }

    // The version is recorded only once the update has been made, never before.
    const QString version = plan.version(plan.archive);
    files::append(tree::Logs, plan.prepared);
    const QString failure = (this->*plan.install)(plan.archive, password);

    if (!plan.recordsBeforeRestart)
        servicesBack(plan.restartsFirebird);
    // After a failure the previous version and time stay, in the files and on the labels.
    if (failure.isEmpty())
        (this->*plan.record)(version, Moment::now().dayFirst());
    (this->*plan.endChoice)();
    if (plan.recordsBeforeRestart)
        servicesBack(plan.restartsFirebird);
    showServicesAfterUpdate(plan.restartsFirebird, firebirdBack, melvarisBack);

    switches_.networkingOn();
    switches_.endProgress();
    files::append(tree::Logs, plan.finished);

    // A service that did not come back is told whatever the update did.
    const QString services = alsoNotBack();
    if (!failure.isEmpty())
        op.warn(failure + services);
    else if (!services.isEmpty())
        op.warn(plan.success + services);
    else
        op.inform(plan.success);
}

// A service that did not come back is shown as the system has it now, as after the service
// handlers; one that came back keeps what the update set.
void ExampleApp::showServicesAfterUpdate(bool firebirdRestarted, const Outcome &firebirdBack, const Outcome &melvarisBack)
{
    if (firebirdRestarted && !firebirdBack.ok()) {
        const bool running = firebird::running(runner_);
        showFirebirdState(running);
        BtnChangeArchQvt->setEnabled(running);
    }
    if (!melvarisBack.ok())
        showMelvarisState(seeMelvaris());
}

QString ExampleApp::installDatabases(const QString &archive, const QString &password)
{
    const QString failed = QStringLiteral("Обновление баз данных не выполнено!\n");

    // unzip gives back the modes the archive recorded, 0777 and links included: it unpacks
    // where only root can enter, and only the edition folders, made root's alone, come out.
    const QString home = updates::DistributionTarget;
    const QString unpackFolder = unpacked::makePrivateFolder(home);
    if (unpackFolder.isEmpty())
        return failed + QStringLiteral("Не удалось создать в ") + home +
            QStringLiteral(" каталог для распаковки архива; архив не распаковывался.") + unchanged();
    // -o: whatever the archive holds (a name twice), unzip asks nobody a question.
    const Outcome unzipped =
        runner_.run({QStringLiteral("unzip"), {QStringLiteral("-o"), archive, QStringLiteral("-d"), unpackFolder}});
    // unzip's 1 means warnings only, with everything unpacked.
    const bool unzipOk = unzipped.started && unzipped.status <= 1;
    const bool moved = unzipOk && updates::moveEditionsHome(unpackFolder, home);
    runner_.run({QStringLiteral("rm"), {QStringLiteral("-r"), unpackFolder}});
    if (!unzipOk)
        return failed + QStringLiteral("Не удалось распаковать архив ") + archive + QStringLiteral(" (unzip: ") +
            ending(unzipped) + QStringLiteral(").") + unchanged();
    if (!moved)
        return failed + QStringLiteral("Не удалось перенести каталог дистрибутива из ") + unpackFolder +
            QStringLiteral(" в ") + home + QStringLiteral("; скрипт обновления не запускался.") + unchanged();

    const updates::Edition *edition = updates::firstUnpackedEdition();
    if (!edition)
        return failed + QStringLiteral("В архиве ") + archive +
            QStringLiteral(" нет каталога tavrinel_linux, tavrinel_brek_linux или tavrinel_suvan_linux; "
                           "скрипт обновления не запускался.") + unchanged();

    // The patched installer holds the SYSDBA password: only root may look into its folder.
    // A folder left by an interrupted update is settled like a new one.
    const QString folder = edition->folder;
    const unpacked::Settled closed = unpacked::settle(folder);
    const bool settled = closed == unpacked::Settled::Done;
    const QString installer = folder + updates::DatabaseInstaller;
    Outcome script;
    const bool patched = settled && updates::patchDatabaseInstaller(installer, password);
    if (patched)
        script = runUpdateScript(runner_, edition->script);
    firebird::giveUpdatedBasesToFirebird(runner_);
    // Never through a link: rm -r of "link/" empties the folder the link points to.
    if (closed != unpacked::Settled::Foreign)
        runner_.run({QStringLiteral("rm"), {QStringLiteral("-r"), folder}});

    if (!settled)
        return failed + notSettled(folder, closed) + QStringLiteral("; скрипт обновления не запускался.") + unchanged();
    if (!patched)
        return failed + QStringLiteral("Не удалось изменить установщик ") + installer +
            QStringLiteral("; скрипт обновления не запускался.") + unchanged();
    if (!script.ok())
        return failed + QStringLiteral("Скрипт обновления ") + edition->script +
            QStringLiteral(" завершился с ошибкой (") + ending(script) +
            QStringLiteral("). Подробности в журнале операций ") + tree::Logs + QLatin1Char('.') + unchanged();
    return QString();
}

QString ExampleApp::installMelvaris(const QString &archive, const QString &)
{
    const QString failed = QStringLiteral("Обновление службы Melvaris не выполнено!\n");
    const QString scratch = updates::ScratchFolder;

    // For root alone. A folder left by an interrupted update is reused (mkdir's complaint
    // about it is harmless), but only a real folder of root's: never a link or another's.
    const Outcome made =
        runner_.run({QStringLiteral("mkdir"), {QStringLiteral("-m"), QStringLiteral("0700"), scratch}});
    const unpacked::Settled claimed = unpacked::settle(scratch);
    if (claimed != unpacked::Settled::Done)
        return failed + scratchRefused(claimed, made) + unchanged();

    const Outcome copied = runner_.run({QStringLiteral("cp"), {archive, scratch}});
    Outcome extracted;
    bool settled = false;
    bool patched = false;
    Outcome script;
    // Without the copy the pattern would unpack whatever an earlier update left behind.
    // Root's tar would keep the archive's owners and modes, and its "./" would reopen the
    // scratch folder itself.
    if (copied.ok())
        extracted = runner_.run(Command::shellLine(
            QStringLiteral("tar --no-same-owner --no-same-permissions --no-overwrite-dir -xvf /home/ZQ/*.bz2 "
                           "-C /home/ZQ/")));
    // The modes tar leaves follow the umask the manager was started with.
    if (extracted.ok())
        settled = unpacked::settle(scratch) == unpacked::Settled::Done;
    if (settled)
        patched = updates::patchMelvarisInstaller(updates::MelvarisInstaller);
    if (patched)
        script = runUpdateScript(runner_, tree::UpdateScriptZq);
    runner_.run({QStringLiteral("rm"), {QStringLiteral("-r"), scratch}});

    if (!copied.ok())
        return failed + QStringLiteral("Не удалось скопировать архив ") + archive + QStringLiteral(" в ") + scratch +
            QStringLiteral(" (cp: ") + ending(copied) + QStringLiteral(").") + unchanged();
    if (!extracted.ok())
        return failed + QStringLiteral("Не удалось распаковать архив в ") + scratch + QStringLiteral(" (tar: ") +
            ending(extracted) + QStringLiteral(").") + unchanged();
    if (!settled)
        return failed + QStringLiteral("Не удалось закрыть распакованные файлы в ") + scratch +
            QStringLiteral(" от других учётных записей; скрипт обновления не запускался.") + unchanged();
    if (!patched)
        return failed + QStringLiteral("Не удалось изменить установщик ") + updates::MelvarisInstaller +
            QStringLiteral("; скрипт обновления не запускался.") + unchanged();
    if (!script.ok())
        return failed + QStringLiteral("Скрипт обновления ") + tree::UpdateScriptZq +
            QStringLiteral(" завершился с ошибкой (") + ending(script) +
            QStringLiteral("). Подробности в журнале операций ") + tree::Logs + QLatin1Char('.') + unchanged();
    return QString();
}

void ExampleApp::recordDatabaseUpdate(const QString &version, const QString &time)
{
    files::replace(tree::JournalQvtVersion, version);
    files::replace(tree::UpdateQvt, time);
    LabelLastUpdateQvt->setText(time);
    LabelLastUpdateQvt2->setText(time);
    LabeDBVersion->setText(version);
    LabeDBVersion2->setText(version);
}

void ExampleApp::recordMelvarisUpdate(const QString &version, const QString &time)
{
    files::replace(tree::JournalZqVersion, version);
    files::replace(tree::UpdateZq, time);
    LabelLastUpdateZQ->setText(time);
    LabelLustUpdateZQ2->setText(time);
    LabelZQVersion->setText(version);
    LabelZQVersion2->setText(version);
}

void ExampleApp::endMelvarisChoice()
{
    resetchangearchzq();
    LabelZQStatus->setText(QStringLiteral("Служба активна"));
}
