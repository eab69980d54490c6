// Manual backup of the chosen databases, the restore from a folder of backups, and the
// backup choice (the five check boxes) that both of them reset at their end.
#include "exampleapp.h"
#include "fileops.h"
#include "firebird.h"
#include "localtime.h"
#include "places.h"
#include "settingstree.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace {

QString text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

QString logPath()
{
    return tree::Logs;
}

// A marker line of the manager stands on a line of its own, also after a gbak that ended
// in mid-line (a cut-short backup file leaves "ERROR: Backup incomplete" without a line end).
void toLog(const QString &line)
{
    QFile log(logPath());
    bool openLine = false;
    if (log.open(QIODevice::ReadOnly) && log.size() > 0 && log.seek(log.size() - 1)) {
        char last = '\n';
        openLine = log.getChar(&last) && last != '\n';
    }
    files::append(logPath(), openLine ? QLatin1Char('\n') + line : line);
}

// Every warning of these operations sends the administrator to the same place.
QString seeLog()
{
    return QStringLiteral("Подробности в журнале операций ") + logPath();
}

QString fileName(const QString &database)
{
    return database + QStringLiteral(".FDB");
}

// The stored connection settings: the operations use these, never the unsaved fields.
struct Connection {
    QString folder;   // database folder; the file names follow it directly
    QString password; // SYSDBA
};

// A settings file that cannot be read is named in the log, which the warning points to.
std::optional<QString> readSettingFile(const QString &path)
{
    QString why;
    std::optional<QString> value = files::readWhole(path, &why);
    if (!value)
        toLog(QStringLiteral("Не удалось прочитать файл настроек ") + path + QStringLiteral(": ") + why);
    return value;
}

std::optional<Connection> readConnection()
{
    const std::optional<QString> folder = readSettingFile(tree::DbAddress);
    if (!folder)
        return std::nullopt;
    const std::optional<QString> password = readSettingFile(tree::DbPassword);
    if (!password)
        return std::nullopt;
    return Connection {*folder, *password};
}

QString gbakFailure(const Outcome &o)
{
    if (!o.started)
        return QStringLiteral("gbak не запущен");
    return QStringLiteral("gbak завершился с кодом ") + QString::number(o.status);
}

// Firebird may end a restore with exit status 0 and still leave the database shut down
// because an index could not be activated; gbak then says so in its verbose output:
//   gbak:cannot commit index IX
//   gbak:Database is not online due to failure to activate one or more indices.
// Only these messages at the start of a gbak line count, so that names in the data do not.
bool leftOffline(const QByteArray &output)
{
    for (QByteArray line : output.split('\n')) {
        if (!line.startsWith("gbak:"))
            continue;
        line = line.mid(5).trimmed();
        if (line.startsWith("Database is not online") || line.startsWith("cannot commit index")
            || (line.startsWith("Index ") && line.contains(" failed to activate")))
            return true;
    }
    return false;
}

// gbak writes the restored database into a staging folder that only root can reach (the
// database folder itself may be another account's, which could plant a link where the new
// file goes); only a restore that gbak finished with the database online replaces the live
// file, as a whole and by a rename where the file systems allow it, after the new file has
// been given to the user firebird. Otherwise the live database stays as it was.
std::optional<QString> restoreBeside(CommandRunner &runner, const QString &password, const QString &backupFile,
                                     const places::Folder &into, const places::Staging &staging, const QString &name)
{
    const Outcome o = firebird::restore(runner, password, backupFile, staging.path(name), logPath());
    if (!o.ok())
        return gbakFailure(o);
    if (leftOffline(o.output))
        return QStringLiteral("база данных осталась в нерабочем состоянии (не активированы индексы)");
    const std::optional<firebird::Account> owner = firebird::account();
    if (!owner || !places::chown(staging.folder(), name, owner->uid, owner->gid))
        return QStringLiteral("не удалось передать файл пользователю firebird");
    QString why;
    if (!places::moveInto(staging, name, into, name, true, &why))
        return QStringLiteral("не удалось заменить файл базы данных: ") + why;
    return std::nullopt;
}

// Where a database file lies: its folder and its name. The setting is followed directly by
// the file name, so a setting without its final "/" names another folder and file.
struct DatabasePath {
    QString folder;
    QString name;
};

DatabasePath splitPath(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {QStringLiteral("."), path};
    return {slash == 0 ? QStringLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

// Lower-case and capitalised backup names get their upper-case form, in this order.
const char *const Renames[][2] = {
    {"base.FBK", "BASE.FBK"}, {"Base.FBK", "BASE.FBK"}, {"bin.FBK", "BIN.FBK"}, {"Bin.FBK", "BIN.FBK"},
    {"blob.FBK", "BLOB.FBK"}, {"Blob.FBK", "BLOB.FBK"}, {"doc.FBK", "DOC.FBK"}, {"Doc.FBK", "DOC.FBK"},
};

} // namespace

// ---- Backup choice ----------------------------------------------------------------------

void ExampleApp::backupallbases()
{
    const bool all = CheckAllBase->isChecked();
    BtnCreateBackup->setEnabled(all);
    for (QCheckBox *box : {CheckBaseFDB, CheckBlobFDB, CheckBinFDB, CheckDocFDB}) {
        box->setEnabled(!all);
        box->setChecked(false);
    }
}

void ExampleApp::backupbasefdb()
{
    singlebox(CheckBaseFDB);
}

void ExampleApp::backupblobfdb()
{
    singlebox(CheckBlobFDB);
}

void ExampleApp::backupbinfdb()
{
    singlebox(CheckBinFDB);
}

void ExampleApp::backupdocfdb()
{
    singlebox(CheckDocFDB);
}

// The count, not the boxes, tells when the last ticked single box has been cleared.
void ExampleApp::singlebox(QCheckBox *box)
{
    if (box->isChecked()) {
        BtnCreateBackup->setEnabled(true);
        CheckAllBase->setEnabled(false);
        --check;
        return;
    }
    ++check;
    if (check == 4) {
        BtnCreateBackup->setEnabled(false);
        CheckAllBase->setEnabled(true);
    }
}

void ExampleApp::resetBackupChoice()
{
    check = 4;
    for (QCheckBox *box : {CheckBaseFDB, CheckBlobFDB, CheckBinFDB, CheckDocFDB, CheckAllBase}) {
        box->setEnabled(true);
        box->setChecked(false);
    }
    BtnCreateBackup->setEnabled(false);
}

// ---- Manual backup ----------------------------------------------------------------------

void ExampleApp::createbackup()
{
    Operation op = operation();
    const QString target = op.chooseFolder(QStringLiteral("Выберите каталог для архивных копий баз данных"));
    if (target.isEmpty())
        return;

    switches_.showProgress();
    switches_.networkingOff();
    switches_.stopFirebird();

    const std::optional<Connection> settings = readConnection();
    if (!settings) {
        switches_.startFirebird();
        resetBackupChoice();
        switches_.endProgress();
        switches_.networkingOn();
        op.warn(QStringLiteral("Архивация баз данных не выполнена!\n"
                               "Не удалось прочитать настройки подключения к базам данных.\n")
                + seeLog());
        return;
    }
    const QString &folder = settings->folder;

    const Moment moment = Moment::now();
    const QString name = QStringLiteral("qvt_backup_") + moment.folderStamp();
    const QString backupDir = target + QLatin1Char('/') + name;
    const QString shownDir = backupDir + QLatin1Char('/');
    const QString when = moment.yearFirst();

    // The target may be another account's folder: the backup's folder must be new there, and
    // gbak writes it in a staging folder that only root can reach; it goes into the target
    // as a whole once it is made.
    QString why;
    std::optional<places::Folder> into = places::Folder::open(target, &why);
    std::optional<places::Staging> staging;
    std::optional<places::Folder> made;
    if (into && into->has(name))
        why = QStringLiteral("каталог «") + backupDir + QStringLiteral("» уже существует");
    else if (into && (staging = places::Staging::near(*into, QStringLiteral("backup"), &why)))
        made = staging->folder().makeFresh(name, 0700, &why);
    if (!made) {
        toLog(QStringLiteral("Архивация не выполнена: ") + why);
        switches_.startFirebird();
        resetBackupChoice();
        switches_.endProgress();
        switches_.networkingOn();
        op.warn(QStringLiteral("Архивация баз данных не выполнена!\nНе удалось создать каталог для копий: ") + why
                + QLatin1Char('\n') + seeLog());
        return;
    }
    const QString stagedDir = staging->path(name);
    toLog(QStringLiteral("Подготовка операций бэкапа..."));

    QCheckBox *const single[] = {CheckBaseFDB, CheckBlobFDB, CheckBinFDB, CheckDocFDB};
    QStringList saved, failed;
    for (int i = 0; i < 4; ++i) {
        const QString &x = firebird::Databases[i];
        if (!CheckAllBase->isChecked() && !single[i]->isChecked())
            continue;
        const QString database = folder + fileName(x);
        if (!files::exists(database)) {
            toLog(QStringLiteral("Файл базы данных не найден: ") + database);
            continue;
        }
        const QString backupFile = stagedDir + QLatin1Char('/') + x + QStringLiteral(".FBK");
        const Outcome o = firebird::backup(runner_, settings->password, database, backupFile, logPath());
        if (o.ok()) {
            saved << fileName(x);
            continue;
        }
        // A half-written file would pass for a backup at the next restore.
        ::unlink(backupFile.toUtf8().constData());
        toLog(QStringLiteral("Ошибка архивации ") + fileName(x) + QStringLiteral(": ") + gbakFailure(o));
        failed << fileName(x);
    }

    // Everyone's rights on the new folder and its files, and nothing else; then into place.
    // A backup that saved nothing leaves no folder behind.
    QString notPlaced;
    if (!saved.isEmpty()) {
        places::chmodTree(staging->folder(), name, 0777);
        if (!places::moveInto(*staging, name, *into, name, false, &why)) {
            notPlaced = why;
            toLog(QStringLiteral("Копии не помещены в ") + shownDir + QStringLiteral(": ") + why);
        }
    }
    staging.reset();
    const bool placed = !saved.isEmpty() && notPlaced.isEmpty();

    // Only a backup that saved something is recorded as the last one.
    if (placed) {
        files::replace(tree::BackupDate, when);
        files::append(tree::JournalBackup, QStringLiteral("Дата и время бэкапа: ") + when);
        files::replace(tree::BackupDir, shownDir);
        if (const std::optional<QString> journal = files::readWhole(tree::JournalBackup))
            EditBackup->setPlainText(*journal);
    }
    const QString notBack = Switches::firebirdNotBack(switches_.startFirebird());

    if (placed) {
        TextDateManualBackup->setText(when);
        TextWayManualBackup->setText(shownDir);
    }
    resetBackupChoice();
    switches_.endProgress();
    switches_.networkingOn();
    toLog(QStringLiteral("Завершение операций бэкапа..."));

    const QString alsoNotBack = notBack.isEmpty() ? QString() : QLatin1Char('\n') + notBack;
    if (!notPlaced.isEmpty()) {
        op.warn(QStringLiteral("Архивация баз данных не выполнена!\nКопии не помещены в каталог «") + shownDir
                + QStringLiteral("»: ") + notPlaced + QLatin1Char('\n') + seeLog() + alsoNotBack);
    } else if (!failed.isEmpty()) {
        op.warn((saved.isEmpty() ? QStringLiteral("Архивация баз данных не выполнена!\n")
                                 : QStringLiteral("Архивация баз данных выполнена с ошибками!\n"))
                + QStringLiteral("Не созданы копии баз данных: ") + failed.join(QStringLiteral(", "))
                + QLatin1Char('\n') + seeLog() + alsoNotBack);
    } else if (saved.isEmpty()) {
        QString where = QStringLiteral("Файлы выбранных баз данных не найдены в каталоге «") + folder
            + QStringLiteral("».\n");
        if (!folder.endsWith(QLatin1Char('/')))
            where += QStringLiteral("Путь к базам данных должен оканчиваться символом «/».\n");
        op.warn(QStringLiteral("Архивация баз данных не выполнена!\n") + where + seeLog() + alsoNotBack);
    } else if (!notBack.isEmpty()) {
        op.warn(QStringLiteral("Архивация баз данных выполнена успешно!\n") + notBack);
    } else {
        op.inform(QStringLiteral("Архивация баз данных выполнена успешно!"));
    }
}

// ---- Restore ----------------------------------------------------------------------------

void ExampleApp::restorebackup()
{
    Operation op = operation();
    const QString source = op.chooseFolder(QStringLiteral("Выберите каталог с архивными копиями баз данных *.FBK"));
    if (source.isEmpty())
        return;

    int restores = 0;
    switches_.showProgress();
    switches_.networkingOff();
    const Outcome stopped = switches_.stopFirebird();

    // A restore replaces the files that a running server holds open: what its clients write
    // afterwards would be lost. Only a server that is really down lets it begin.
    if (!stopped.ok() || firebird::running(runner_)) {
        switches_.endProgress();
        switches_.networkingOn();
        const QString notBack = Switches::firebirdNotBack(switches_.startFirebird());
        op.warn(QStringLiteral("Восстановление баз данных не выполнено!\nСУБД FireBird не остановлена: ")
                + (stopped.ok() ? QStringLiteral("служба firebird всё ещё активна.")
                                : commandFailure(QStringLiteral("service firebird stop"), stopped))
                + QStringLiteral("\nБазы данных оставлены без изменений.")
                + (notBack.isEmpty() ? QString() : QLatin1Char('\n') + notBack));
        resetBackupChoice();
        return;
    }

    const std::optional<Connection> settings = readConnection();
    if (!settings) {
        switches_.endProgress();
        switches_.networkingOn();
        switches_.startFirebird();
        op.warn(QStringLiteral("Восстановление баз данных не выполнено!\n"
                               "Не удалось прочитать настройки подключения к базам данных.\n")
                + seeLog());
        resetBackupChoice();
        return;
    }

    // An upper-case file that is already there is kept: renaming onto it would destroy it.
    // A rename that fails (a read-only medium) leaves the backup to be read under its own name.
    const QString in = source + QLatin1Char('/');
    QString backupOf[4];
    for (int i = 0; i < 4; ++i)
        backupOf[i] = in + firebird::Databases[i] + QStringLiteral(".FBK");
    if (const std::optional<places::Folder> sourceFolder = places::Folder::open(source)) {
        for (const auto &r : Renames) {
            const QString from = text(r[0]);
            const QString to = text(r[1]);
            if (!sourceFolder->has(from) || sourceFolder->has(to))
                continue;
            if (!places::renameFree(*sourceFolder, from, to)) {
                for (QString &b : backupOf) {
                    if (b == in + to)
                        b = in + from;
                }
            }
        }
    }

    toLog(QStringLiteral("Подготовка операций восстановления..."));
    // The database folder, held from here on, and the staging folder for its new files.
    QString why;
    const DatabasePath first = splitPath(settings->folder + fileName(firebird::Databases[0]));
    std::optional<places::Folder> dbFolder = places::Folder::open(first.folder, &why);
    std::optional<places::Staging> staging;
    if (dbFolder)
        staging = places::Staging::near(*dbFolder, QStringLiteral("restore"), &why);
    QStringList restored, failed;
    for (int i = 0; i < 4; ++i) {
        if (!files::exists(backupOf[i]))
            continue;
        const QString name = fileName(firebird::Databases[i]);
        const DatabasePath target = splitPath(settings->folder + name);
        ++restores;
        const std::optional<QString> failure = staging
            ? restoreBeside(runner_, settings->password, backupOf[i], *dbFolder, *staging, target.name)
            : std::optional<QString>(QStringLiteral("каталог базы данных недоступен: ") + why);
        if (failure) {
            toLog(QStringLiteral("Ошибка восстановления ") + name + QStringLiteral(": ") + *failure
                  + QStringLiteral("; база данных оставлена без изменений"));
            failed << name;
        } else {
            restored << name;
        }
    }
    staging.reset();
    dbFolder.reset();
    switches_.endProgress();
    switches_.networkingOn();
    firebird::giveBasesToFirebird(runner_);
    const QString notBack = Switches::firebirdNotBack(switches_.startFirebird());
    const QString alsoNotBack = notBack.isEmpty() ? QString() : QLatin1Char('\n') + notBack;

    if (restores > 0) {
        const QString when = Moment::now().dayFirst();
        if (!restored.isEmpty()) {
            files::append(tree::JournalRestore, QStringLiteral("Дата и время рестора: ") + when);
            if (const std::optional<QString> journal = files::readWhole(tree::JournalRestore))
                EditReserve->setPlainText(*journal);
        }
        toLog(QStringLiteral("Завершение операций восстановления..."));
        if (failed.isEmpty() && notBack.isEmpty()) {
            op.inform(QStringLiteral("Восстановление указанных баз данных\nвыполнено успешно!"));
        } else if (failed.isEmpty()) {
            op.warn(QStringLiteral("Восстановление указанных баз данных\nвыполнено успешно!\n") + notBack);
        } else {
            op.warn((restored.isEmpty() ? QStringLiteral("Восстановление баз данных не выполнено!\n")
                                        : QStringLiteral("Восстановление баз данных выполнено с ошибками!\n"))
                    + QStringLiteral("Не восстановлены (оставлены без изменений): ")
                    + failed.join(QStringLiteral(", ")) + QLatin1Char('\n') + seeLog() + alsoNotBack);
        }
    } else {
        op.warn(QStringLiteral("Архивные копии баз данных .FBK не обнаружены!\nВосстановление отменено!") + alsoNotBack);
    }
    resetBackupChoice();
}
