#include "manualbackup.h"
#include "connection.h"
#include "fileops.h"
#include "firebird.h"
#include "localtime.h"
#include "operationslog.h"
#include "places.h"
#include "syserror.h"
#include "settingstree.h"
#include "switches.h"
#include "unchecked.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

// The target may be another account's folder or a USB stick: the backup's folder must be a
// new name there, made by root; every file in it is made fresh and written through the
// descriptor root holds, so nothing is staged on another disk and nothing written twice.
struct Place {
    places::Folder target;
    places::Folder folder; // the new folder `name` in the target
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
    std::optional<places::Folder> made = into->makeFresh(name, 0700, why);
    if (!made)
        return std::nullopt;
    return Place {std::move(*into), std::move(*made)};
}

// One database into its new file X.FBK of the backup's folder: gbak streams it there, the
// file is flushed to its disk and opened to everyone. Anything less is no backup: the file
// goes, and the report says why.
std::optional<NotSaved> saveInto(CommandRunner &runner, const places::Folder &folder, const firebird::Account &gbak,
                                 const QString &password, const QString &database, const QString &x)
{
    const QString file = firebird::backupFileName(x);
    NotSaved failed {firebird::databaseFileName(x), Outcome(), QString(), QString()};
    places::Fd out = folder.makeFile(file, &failed.why);
    if (!out)
        return failed;
    const QString shown = folder.path() + QLatin1Char('/') + file;
    failed.gbak = firebird::backupInto(runner, gbak, password, database, {out.get(), shown}, tree::Logs);
    if (failed.gbak.ok() && places::flush(out.get(), &failed.why, shown)) {
        // A file system that stores no modes refuses them; the copy is whole all the same.
        notExamined(::fchmod(out.get(), 0777));
        // A close that failed takes the file away itself.
        return places::closeMade(folder, file, out, &failed.why) ? std::nullopt : std::optional<NotSaved>(failed);
    }
    // A half-written file would pass for a backup at the next restore.
    notExamined(places::removeMade(folder, file, out.get()));
    return failed;
}

// What stands at a chosen database's path, before gbak is asked to read it: a regular file
// (followed through a link, as gbak follows it; a named pipe would keep gbak waiting for ever)
// that gbak's account may read and write through the group firebird, in a folder it may
// enter. Nothing when it is; otherwise why not, with `forGbak` set when only the rights lack.
std::optional<QString> unusable(const places::Folder &bases, const QString &name, const QString &database,
                                const firebird::Account &gbak, bool *forGbak)
{
    struct stat st, folder;
    if (::fstatat(bases.fd(), name.toUtf8().constData(), &st, 0) != 0)
        return database + QStringLiteral(": ") + sysError(errno);
    if (!S_ISREG(st.st_mode))
        return database + QStringLiteral(": ") + places::kindOf(st.st_mode);
    *forGbak = true;
    if (::fstat(bases.fd(), &folder) == 0 && !firebird::gbakMayEnter(folder, gbak))
        return bases.path() + QStringLiteral(": каталог закрыт для группы ") + firebird::Group;
    if (!firebird::gbakMayUse(st, gbak))
        return database + QStringLiteral(": файл закрыт для чтения и записи группе ") + firebird::Group;
    *forGbak = false;
    return std::nullopt;
}

} // namespace

Report run(CommandRunner &runner, const QString &target, const QStringList &chosen)
{
    Report report;
    // Without its account gbak could not run: nothing is stopped then.
    const std::optional<firebird::Account> gbak = firebird::gbakAccount(&report.unread);
    if (!gbak) {
        report.ended = Report::Ended::NoGbakAccount;
        return report;
    }
    Switches switches(runner);
    switches.showProgress();
    notExamined(switches.networkingOff());
    // Not examined: gbak reads a database in one snapshot, also one that a running server holds.
    notExamined(switches.stopFirebird());

    const std::optional<connection::Settings> settings = connection::read(&report.unread);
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
    oplog::add(QStringLiteral("Подготовка операций бэкапа..."));

    // The databases' folder, reached without a link that another account could have put on
    // the way; gbak's rights are looked at through it.
    QString unreached;
    const QString first = settings->folder + firebird::databaseFileName(firebird::Databases[0]);
    const std::optional<places::Folder> bases = places::Folder::reach(first.left(first.lastIndexOf(QLatin1Char('/'))),
                                                                      &unreached);
    if (!bases)
        report.unreached = unreached;
    for (const QString &x : firebird::Databases) {
        if (!chosen.contains(x))
            continue;
        const QString database = settings->folder + firebird::databaseFileName(x);
        if (!files::exists(database)) {
            oplog::add(QStringLiteral("Файл базы данных не найден: ") + database);
            report.notFound << database;
            continue;
        }
        bool forGbak = false;
        const std::optional<QString> why = bases
            ? unusable(*bases, database.mid(database.lastIndexOf(QLatin1Char('/')) + 1), database, *gbak, &forGbak)
            : unreached;
        std::optional<NotSaved> failed = why ? NotSaved {firebird::databaseFileName(x), Outcome(), *why, QString()}
                                             : saveInto(runner, place->folder, *gbak, settings->password, database, x);
        if (failed && forGbak)
            failed->closedToGbak = database;
        if (!failed) {
            report.saved << firebird::databaseFileName(x);
            continue;
        }
        oplog::add(QStringLiteral("Ошибка архивации ") + failed->database + QStringLiteral(": ")
                   + (failed->why.isEmpty() ? firebird::gbakFailure(failed->gbak) : failed->why));
        report.notSaved << *failed;
    }

    if (report.saved.isEmpty()) {
        // A backup that saved nothing leaves no folder behind.
        notExamined(places::removeMade(place->target, name, place->folder.fd()));
    } else {
        // Everyone's rights on the folder root made (its files have them), and nothing else.
        if (place->folder.rootsOwn())
            notExamined(::fchmod(place->folder.fd(), 0777));
        // The folder's entries and its own entry in the target reach the disk before the box
        // says so: a stick is pulled out the moment it does.
        QString why;
        if (!places::flush(place->folder.fd(), &why, report.folder) || !places::flush(place->target.fd(), &why, target)) {
            report.notPlaced = why;
            oplog::add(QStringLiteral("Копии не записаны на диск в ") + report.folder + QStringLiteral(": ") + why);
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
