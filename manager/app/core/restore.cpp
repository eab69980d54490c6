#include "restore.h"
#include "connection.h"
#include "fileops.h"
#include "firebird.h"
#include "localtime.h"
#include "operationslog.h"
#include "places.h"
#include "settingstree.h"
#include "switches.h"
#include "syserror.h"
#include "unchecked.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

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

// A backup found in the chosen folder, opened once before anything was stopped.
struct Held {
    QString database;                 // "BASE"
    QString path;                     // the name it was found under, for messages
    std::shared_ptr<places::Fd> file; // empty when it was refused
    QString refused;                  // then: what stood at the name
};

// gbak's private folder in the database folder, one for each database restored.
const QString WorkPrefix = QStringLiteral(".keldorn-restore.");

NotRestored failure(NotRestored::Reason reason, const Outcome &gbak = Outcome(), const QString &why = QString())
{
    return {QString(), reason, gbak, why};
}

// The chosen folder may be another account's: each backup found there is opened once, before
// anything is stopped, and read through that descriptor alone. A link, a pipe, a device or a
// folder at its name is refused.
QList<Held> holdBackups(const QString &source)
{
    QList<Held> held;
    const std::optional<places::Folder> folder = places::Folder::open(source);
    if (!folder)
        return held;
    for (const QString &x : firebird::Databases) {
        const QString name = backupNameIn(*folder, x);
        if (name.isEmpty())
            continue;
        Held h {x, source + QLatin1Char('/') + name, {}, QString()};
        h.file = std::make_shared<places::Fd>(places::openRegular(*folder, name, &h.refused));
        held << h;
    }
    return held;
}

// What gbak made in its private folder is the new database only when it is a regular file of
// gbak's account with one name: then root gives it to firebird (0660), flushes it, and puts it
// over the live file by one rename between the two folders root holds.
std::optional<QString> putInPlace(const places::Folder &work, const places::Folder &into, const QString &name,
                                  const firebird::Account &gbak, const firebird::Account &firebird)
{
    QString why;
    const QString shown = work.path() + QLatin1Char('/') + name;
    const places::Fd made = places::openRegular(work, name, &why);
    if (!made)
        return why;
    struct stat st;
    if (::fstat(made.get(), &st) != 0)
        return shown + QStringLiteral(": ") + sysError(errno);
    if (st.st_nlink != 1 || st.st_uid != gbak.uid)
        return shown + QStringLiteral(": файл создан не gbak");
    if (::fchown(made.get(), firebird.uid, firebird.gid) != 0 || ::fchmod(made.get(), 0660) != 0)
        return shown + QStringLiteral(": ") + sysError(errno);
    if (!places::flush(made.get(), &why, shown))
        return why;
    if (::renameat(work.fd(), name.toUtf8().constData(), into.fd(), name.toUtf8().constData()) != 0)
        return into.path() + QLatin1Char('/') + name + QStringLiteral(": ") + sysError(errno);
    if (!places::flush(into.fd(), &why, into.path()))
        return why;
    return std::nullopt;
}

// gbak, under its own account, makes the new database in a folder of its own that root makes
// for it inside the database folder: the folder may be root's and closed to firebird, and the
// new file must lie on the live file's disk to replace it by a rename. Only a restore that gbak
// finished with the database online, and that reached the disk, replaces the live file, as a
// whole. Otherwise the live database stays as it was. The private folder goes on every path.
std::optional<NotRestored> restoreInto(CommandRunner &runner, const connection::Settings &settings, const Held &backup,
                                       const firebird::Accounts &accounts, const places::Folder &into, const QString &name)
{
    QString why, work;
    const std::optional<places::Folder> made =
        into.makePrivate(WorkPrefix, accounts.gbak.uid, accounts.gbak.gid, &work, &why);
    if (!made)
        return failure(NotRestored::Reason::FolderUnavailable, Outcome(), why);
    const Outcome gbak = firebird::restoreFrom(runner, accounts.gbak, settings.password,
                                               {backup.file->get(), backup.path}, made->path() + QLatin1Char('/') + name,
                                               tree::Logs);
    std::optional<NotRestored> failed;
    if (!gbak.ok())
        failed = failure(NotRestored::Reason::GbakFailed, gbak);
    else if (leftOffline(gbak.output))
        failed = failure(NotRestored::Reason::LeftOffline, gbak);
    else if (const std::optional<QString> notPut = putInPlace(*made, into, name, accounts.gbak, accounts.firebird))
        failed = failure(NotRestored::Reason::NotReplaced, gbak, *notPut);
    // What gbak left there, and the folder, while the name still holds the folder root made.
    notExamined(places::removeMade(into, work, made->fd()));
    return failed;
}

// Private folders that a restore killed on its way left in the database folder: only folders
// of gbak's account or root's, which no other account can make.
void removeLeftovers(const places::Folder &into, const firebird::Account &gbak)
{
    for (const QByteArray &n : places::namesIn(into)) {
        struct stat st;
        if (n.startsWith(WorkPrefix.toUtf8()) && ::fstatat(into.fd(), n.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISDIR(st.st_mode) && (st.st_uid == gbak.uid || st.st_uid == 0)) {
            if (const std::optional<places::Folder> left = into.sub(QString::fromUtf8(n)))
                notExamined(places::removeMade(into, QString::fromUtf8(n), left->fd()));
        }
    }
}

// The operations log's words for a database left as it was.
QString said(const NotRestored &n)
{
    switch (n.reason) {
    case NotRestored::Reason::NotARegularFile:
        return QStringLiteral("архивная копия не прочитана: ") + n.why;
    case NotRestored::Reason::GbakFailed:
        return firebird::gbakFailure(n.gbak);
    case NotRestored::Reason::LeftOffline:
        return QStringLiteral("база данных осталась в нерабочем состоянии (не активированы индексы)");
    case NotRestored::Reason::NotReplaced:
        return QStringLiteral("не удалось заменить файл базы данных: ") + n.why;
    case NotRestored::Reason::FolderUnavailable:
        return QStringLiteral("каталог базы данных недоступен: ") + n.why;
    }
    return QString();
}

// Each backup held, in the order BASE, BLOB, BIN, DOC, into the database folder.
void restoreFound(CommandRunner &runner, const connection::Settings &settings, const firebird::Accounts &accounts,
                  const QList<Held> &held, Report &report)
{
    // The database folder, reached without a link another account could have put on the way,
    // and held from here on.
    QString why;
    const DatabasePath first = splitPath(settings.folder + firebird::databaseFileName(firebird::Databases[0]));
    const std::optional<places::Folder> dbFolder = places::Folder::reach(first.folder, &why);
    if (dbFolder)
        removeLeftovers(*dbFolder, accounts.gbak);
    for (const Held &backup : held) {
        const QString name = firebird::databaseFileName(backup.database);
        std::optional<NotRestored> failed;
        if (!*backup.file)
            failed = failure(NotRestored::Reason::NotARegularFile, Outcome(), backup.refused);
        else if (!dbFolder)
            failed = failure(NotRestored::Reason::FolderUnavailable, Outcome(), why);
        else
            failed = restoreInto(runner, settings, backup, accounts, *dbFolder, splitPath(settings.folder + name).name);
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

QString backupNameIn(const places::Folder &folder, const QString &database)
{
    const QString upper = firebird::backupFileName(database);
    if (folder.has(upper))
        return upper;
    for (const Line &line : Renames) {
        if (line.to == upper && folder.has(line.from))
            return line.from;
    }
    return QString();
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

Report run(CommandRunner &runner, const QString &source, const AccountsOf &accountsOf)
{
    Report report;
    // Without its accounts gbak could not run, nor its files be given to firebird: nothing is
    // stopped then.
    const std::optional<firebird::Accounts> found = accountsOf(&report.unread);
    if (!found) {
        report.ended = Report::Ended::NoAccounts;
        return report;
    }
    const firebird::Accounts &accounts = *found;
    const QList<Held> held = holdBackups(source);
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

    const std::optional<connection::Settings> settings = connection::read(&report.unread);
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
    restoreFound(runner, *settings, accounts, held, report);

    switches.endProgress();
    notExamined(switches.networkingOn());
    // Each restored file was given to firebird before it replaced the live one.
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
