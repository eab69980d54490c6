#include "manualbackup.h"
#include "connection.h"
#include "fileops.h"
#include "firebird.h"
#include "localtime.h"
#include "operationslog.h"
#include "places.h"
#include "settingstree.h"
#include "switches.h"
#include "unchecked.h"

#include <unistd.h>

namespace manualbackup {
namespace {

// On every path, in this order. Networking is not examined: the backup's report is about the
// databases, and a host left offline shows itself at once.
Outcome switchBack(Switches &switches)
{
    const Outcome started = switches.startFirebird();
    switches.endProgress();
    notExamined(switches.networkingOn());
    return started;
}

// The target may be another account's folder: the backup's folder must be new there, and gbak
// writes it in a staging folder that only root can reach; it goes into the target as a whole
// once it is made.
struct Place {
    places::Folder target;
    places::Staging staging; // holds the new folder `name`
};

std::optional<Place> makeFolder(const QString &target, const QString &name, QString *why)
{
    std::optional<places::Folder> into = places::Folder::open(target, why);
    if (!into)
        return std::nullopt;
    if (into->has(name)) {
        *why = QStringLiteral("каталог «") + target + QLatin1Char('/') + name + QStringLiteral("» уже существует");
        return std::nullopt;
    }
    std::optional<places::Staging> staging = places::Staging::near(*into, QStringLiteral("backup"), why);
    if (!staging || !staging->folder().makeFresh(name, 0700, why))
        return std::nullopt;
    return Place {std::move(*into), std::move(*staging)};
}

} // namespace

Report run(CommandRunner &runner, const QString &target, const QStringList &chosen)
{
    Report report;
    Switches switches(runner);
    switches.showProgress();
    notExamined(switches.networkingOff());
    // Not examined: gbak reads a database in one snapshot, also one that a running server holds.
    notExamined(switches.stopFirebird());

    const std::optional<connection::Settings> settings = connection::read();
    if (!settings) {
        // The warning is about the settings; Firebird's start is not looked at on this path.
        notExamined(switchBack(switches));
        report.ended = Report::Ended::SettingsUnreadable;
        return report;
    }
    report.databaseFolder = settings->folder;

    const Moment moment = Moment::now();
    const QString name = QStringLiteral("qvt_backup_") + moment.folderStamp();
    report.folder = target + QLatin1Char('/') + name + QLatin1Char('/');
    report.when = moment.yearFirst();

    std::optional<Place> place = makeFolder(target, name, &report.notMade);
    if (!place) {
        oplog::add(QStringLiteral("Архивация не выполнена: ") + report.notMade);
        notExamined(switchBack(switches)); // as above: the warning is about the folder
        report.ended = Report::Ended::FolderNotMade;
        return report;
    }
    const QString staged = place->staging.path(name);
    oplog::add(QStringLiteral("Подготовка операций бэкапа..."));

    for (const QString &x : firebird::Databases) {
        if (!chosen.contains(x))
            continue;
        const QString database = settings->folder + firebird::databaseFileName(x);
        if (!files::exists(database)) {
            oplog::add(QStringLiteral("Файл базы данных не найден: ") + database);
            report.notFound << database;
            continue;
        }
        const QString backupFile = staged + QLatin1Char('/') + firebird::backupFileName(x);
        const Outcome gbak = firebird::backup(runner, settings->password, database, backupFile, tree::Logs);
        if (gbak.ok()) {
            report.saved << firebird::databaseFileName(x);
            continue;
        }
        // A half-written file would pass for a backup at the next restore.
        ::unlink(backupFile.toUtf8().constData());
        oplog::add(QStringLiteral("Ошибка архивации ") + firebird::databaseFileName(x) + QStringLiteral(": ")
                   + firebird::gbakFailure(gbak));
        report.notSaved << NotSaved {firebird::databaseFileName(x), gbak};
    }

    // Everyone's rights on the new folder and its files, and nothing else; then into place.
    // A backup that saved nothing leaves no folder behind.
    if (!report.saved.isEmpty()) {
        // Not examined, as chmod never was: the copies are whole either way.
        notExamined(places::chmodTree(place->staging.folder(), name, 0777));
        QString why;
        if (!places::moveInto(place->staging, name, place->target, name, false, &why)) {
            report.notPlaced = why;
            oplog::add(QStringLiteral("Копии не помещены в ") + report.folder + QStringLiteral(": ") + why);
        }
    }
    place.reset();

    // Only a backup that saved something is recorded as the last one. The records are not
    // verified: the folder is there, and the next start shows what they hold.
    if (report.recorded()) {
        notExamined(files::replace(tree::BackupDate, report.when));
        notExamined(files::append(tree::JournalBackup, QStringLiteral("Дата и время бэкапа: ") + report.when));
        notExamined(files::replace(tree::BackupDir, report.folder));
        report.journal = files::readWhole(tree::JournalBackup);
    }
    report.notBack.firebird = failureOf(Switches::firebirdCommand("start"), switchBack(switches));
    oplog::add(QStringLiteral("Завершение операций бэкапа..."));
    return report;
}

} // namespace manualbackup
