#include "restore.h"
#include "connection.h"
#include "fileops.h"
#include "firebird.h"
#include "localtime.h"
#include "operationslog.h"
#include "places.h"
#include "settingstree.h"
#include "switches.h"
#include "unchecked.h"

namespace restore {
namespace {

struct Line {
    QString from;
    QString to;
};
const Line Renames[] = {
    {QStringLiteral("base.FBK"), QStringLiteral("BASE.FBK")}, {QStringLiteral("Base.FBK"), QStringLiteral("BASE.FBK")},
    {QStringLiteral("bin.FBK"), QStringLiteral("BIN.FBK")},   {QStringLiteral("Bin.FBK"), QStringLiteral("BIN.FBK")},
    {QStringLiteral("blob.FBK"), QStringLiteral("BLOB.FBK")}, {QStringLiteral("Blob.FBK"), QStringLiteral("BLOB.FBK")},
    {QStringLiteral("doc.FBK"), QStringLiteral("DOC.FBK")},   {QStringLiteral("Doc.FBK"), QStringLiteral("DOC.FBK")},
};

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

NotRestored failure(NotRestored::Reason reason, const Outcome &gbak = Outcome(), const QString &why = QString())
{
    return {QString(), reason, gbak, why};
}

// gbak writes the restored database into a staging folder that only root can reach (the
// database folder itself may be another account's, which could plant a link where the new
// file goes); only a restore that gbak finished with the database online replaces the live
// file, as a whole and by a rename where the file systems allow it, after the new file has
// been given to the user firebird. Otherwise the live database stays as it was.
std::optional<NotRestored> restoreBeside(CommandRunner &runner, const QString &password, const QString &backupFile,
                                         const places::Folder &into, const places::Staging &staging,
                                         const QString &name)
{
    const Outcome gbak = firebird::restore(runner, password, backupFile, staging.path(name), tree::Logs);
    if (!gbak.ok())
        return failure(NotRestored::Reason::GbakFailed, gbak);
    if (leftOffline(gbak.output))
        return failure(NotRestored::Reason::LeftOffline, gbak);
    const std::optional<firebird::Account> owner = firebird::account();
    if (!owner || !places::chown(staging.folder(), name, owner->uid, owner->gid))
        return failure(NotRestored::Reason::NotGivenToFirebird, gbak);
    QString why;
    if (!places::moveInto(staging, name, into, name, true, &why))
        return failure(NotRestored::Reason::NotReplaced, gbak, why);
    return std::nullopt;
}

// The operations log's words for a database left as it was.
QString said(const NotRestored &n)
{
    switch (n.reason) {
    case NotRestored::Reason::GbakFailed:
        return firebird::gbakFailure(n.gbak);
    case NotRestored::Reason::LeftOffline:
        return QStringLiteral("база данных осталась в нерабочем состоянии (не активированы индексы)");
    case NotRestored::Reason::NotGivenToFirebird:
        return QStringLiteral("не удалось передать файл пользователю firebird");
    case NotRestored::Reason::NotReplaced:
        return QStringLiteral("не удалось заменить файл базы данных: ") + n.why;
    case NotRestored::Reason::FolderUnavailable:
        return QStringLiteral("каталог базы данных недоступен: ") + n.why;
    }
    return QString();
}

// Each backup found in `source`, in the order BASE, BLOB, BIN, DOC, into the database folder.
void restoreFound(CommandRunner &runner, const connection::Settings &settings, const QString &source, Report &report)
{
    // The database folder, held from here on, and the staging folder for its new files.
    QString why;
    const DatabasePath first = splitPath(settings.folder + firebird::databaseFileName(firebird::Databases[0]));
    std::optional<places::Folder> dbFolder = places::Folder::open(first.folder, &why);
    std::optional<places::Staging> staging;
    if (dbFolder)
        staging = places::Staging::near(*dbFolder, QStringLiteral("restore"), &why);
    for (const QString &x : firebird::Databases) {
        const QString backup = backupOf(source, x, report.renames);
        if (!files::exists(backup))
            continue;
        const QString name = firebird::databaseFileName(x);
        std::optional<NotRestored> failed = staging
            ? restoreBeside(runner, settings.password, backup, *dbFolder, *staging, splitPath(settings.folder + name).name)
            : failure(NotRestored::Reason::FolderUnavailable, Outcome(), why);
        if (!failed) {
            report.restored << name;
            continue;
        }
        failed->database = name;
        oplog::add(QStringLiteral("Ошибка восстановления ") + name + QStringLiteral(": ") + said(*failed)
                   + QStringLiteral("; база данных оставлена без изменений"));
        report.notRestored << *failed;
    }
}

} // namespace

QList<Rename> renameBackups(const places::Folder &folder)
{
    QList<Rename> renames;
    for (const Line &line : Renames) {
        if (!folder.has(line.from))
            continue;
        Rename::Result result = Rename::Result::UpperCaseThere;
        if (!folder.has(line.to))
            result = places::renameFree(folder, line.from, line.to) ? Rename::Result::Renamed : Rename::Result::NotRenamed;
        renames << Rename {line.from, line.to, result};
    }
    return renames;
}

QString backupOf(const QString &source, const QString &database, const QList<Rename> &renames)
{
    const QString upper = firebird::backupFileName(database);
    for (const Rename &r : renames) {
        if (r.to == upper && r.result == Rename::Result::NotRenamed)
            return source + QLatin1Char('/') + r.from;
    }
    return source + QLatin1Char('/') + upper;
}

// For example
//   gbak:cannot commit index IX
//   gbak:Database is not online due to failure to activate one or more indices.
// Only these messages at the start of a gbak line count, so that names in the data do not.
bool leftOffline(const QByteArray &gbakOutput)
{
    for (QByteArray line : gbakOutput.split('\n')) {
        if (!line.startsWith("gbak:"))
            continue;
        line = line.mid(5).trimmed();
        if (line.startsWith("Database is not online") || line.startsWith("cannot commit index")
            || (line.startsWith("Index ") && line.contains(" failed to activate")))
            return true;
    }
    return false;
}

Report run(CommandRunner &runner, const QString &source)
{
    Report report;
    Switches switches(runner);
    switches.showProgress();
    notExamined(switches.networkingOff());
    const Outcome stopped = switches.stopFirebird();

    // A restore replaces the files that a running server holds open: what its clients write
    // afterwards would be lost. Only a server that is really down lets it begin.
    if (!stopped.ok() || firebird::running(runner)) {
        switches.endProgress();
        notExamined(switches.networkingOn());
        report.notBack.firebird = failureOf(Switches::firebirdCommand("start"), switches.startFirebird());
        if (!stopped.ok())
            report.stopFailed = CommandFailure {QStringLiteral("service firebird stop"), stopped};
        report.ended = Report::Ended::FirebirdNotStopped;
        return report;
    }

    const std::optional<connection::Settings> settings = connection::read();
    if (!settings) {
        switches.endProgress();
        notExamined(switches.networkingOn());
        // The warning is about the settings; Firebird's start is not looked at on this path.
        notExamined(switches.startFirebird());
        report.ended = Report::Ended::SettingsUnreadable;
        return report;
    }

    // A backup whose rename fails is read under its own name.
    if (const std::optional<places::Folder> folder = places::Folder::open(source))
        report.renames = renameBackups(*folder);

    oplog::add(QStringLiteral("Подготовка операций восстановления..."));
    restoreFound(runner, *settings, source, report);

    switches.endProgress();
    notExamined(switches.networkingOn());
    // Not examined: every file the restore put in place was given to firebird before it went there.
    notExamined(firebird::giveBasesToFirebird(runner));
    report.notBack.firebird = failureOf(Switches::firebirdCommand("start"), switches.startFirebird());

    if (report.restores() > 0) {
        const QString when = Moment::now().dayFirst();
        // Only a restore that replaced something is journalled; the journal is not verified.
        if (!report.restored.isEmpty()) {
            notExamined(files::append(tree::JournalRestore, QStringLiteral("Дата и время рестора: ") + when));
            report.journal = files::readWhole(tree::JournalRestore);
        }
        oplog::add(QStringLiteral("Завершение операций восстановления..."));
    }
    return report;
}

} // namespace restore
