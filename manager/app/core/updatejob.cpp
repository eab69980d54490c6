#include "updatejob.h"
#include "fileops.h"
#include "firebird.h"
#include "localtime.h"
#include "melvaris.h"
#include "places.h"
#include "settingstree.h"
#include "switches.h"
#include "unchecked.h"
#include "updates.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace updatejob {
namespace {

void takeDown(Switches &switches, Update::StopOrder order)
{
    // Nothing the update does depends on how the stops went: they are not examined.
    if (order == Update::StopOrder::NetworkThenMelvaris) {
        notExamined(switches.networkingOff());
        notExamined(switches.stopMelvaris());
    } else {
        notExamined(switches.stopMelvaris());
        notExamined(switches.networkingOff());
    }
}

// What the update stopped starts again; the report notes each service that did not come back.
NotBack bringBack(Switches &switches, bool firebirdToo)
{
    NotBack notBack;
    if (firebirdToo) {
        notExamined(switches.stopFirebird());
        notBack.firebird = failureOf(Switches::firebirdCommand("start"), switches.startFirebird());
    }
    notBack.melvaris = failureOf(Switches::melvarisCommand("start"), switches.startMelvaris());
    notExamined(switches.resumeWatchdog());
    return notBack;
}

// A service that did not come back is shown as the system has it now, as after the service
// handlers; one that came back keeps what the update set.
Found probe(CommandRunner &runner, const NotBack &notBack, const Paths &at)
{
    Found found;
    if (notBack.firebird)
        found.firebirdRunning = firebird::running(runner);
    if (notBack.melvaris)
        found.melvaris = MelvarisFound {files::exists(at.of(melvaris::Program)),
                                        files::exists(at.of(melvaris::ProcessId)),
                                        files::exists(at.of(melvaris::SettingsIni)),
                                        files::exists(at.of(melvaris::LogsDir))};
    return found;
}

Recorded record(const Update &update, const QString &version)
{
    const Recorded recorded {version, Moment::now().dayFirst()};
    // Never examined: the labels show the version installed, whatever became of the files.
    notExamined(files::replace(update.paths().of(update.versionFile()), recorded.version));
    notExamined(files::replace(update.paths().of(update.timeFile()), recorded.time));
    return recorded;
}

// A marker that could not be appended costs the log's reader a line, not the update.
void mark(const Update &update, const QString &line)
{
    notExamined(files::append(update.paths().of(tree::Logs), line));
}

// The update scripts get an empty standard input: a question that the patches did not
// answer ends the installer at once instead of waiting for an answer nobody can give.
Outcome runUpdateScript(CommandRunner &runner, const Paths &at, const QString &script)
{
    static const QByteArray noAnswers;
    return runner.runIntoLog({QStringLiteral("bash"), {script}}, at.of(tree::Logs), &noAnswers);
}

// Cleaning up is never examined: a folder left behind is settled again by the next update.
void remove(CommandRunner &runner, const QString &folder)
{
    notExamined(runner.run({QStringLiteral("rm"), {QStringLiteral("-r"), folder}}));
}

QString withoutSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// A folder that root has just made or settled as its own alone, opened to be worked in
// through its descriptor. Its parent /home/ is root's: nobody else can put another entry at
// its name, and the check says it is still closed to everybody else.
std::optional<places::Folder> openOwn(const QString &path, QString *why)
{
    const QString entry = withoutSlash(path);
    std::optional<places::Folder> folder = places::Folder::open(entry, why);
    struct stat st;
    if (folder && (::fstat(folder->fd(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)) {
        if (why)
            *why = entry + QStringLiteral(": доступ к каталогу для других учетных записей не закрыт");
        return std::nullopt;
    }
    return folder;
}

// In the database update's own folder: the archive's copy, and beside it the folder unzip
// unpacks into, so that no name the archive holds can meet the copy being read.
const QString ArchiveCopy = QStringLiteral("archive.zip");
const QString UnzipFolder = QStringLiteral("unpacked");

} // namespace

Report run(CommandRunner &runner, const Update &update, const QString &archive)
{
    Report report;
    report.which = update.which();
    const Paths &at = update.paths();

    // Another account may own the chosen file, or the folder it lies in: it is opened once,
    // and read through this descriptor alone, before anything is stopped, so that a pipe, a
    // link or a folder at its name stops nothing and leaves nothing to bring back.
    QString refused;
    const places::Fd held = places::openRegular(archive, &refused);
    if (!held) {
        report.failure = ArchiveRefused {archive, refused};
        return report;
    }
    const Archive chosen {archive, held.get()};
    Switches switches(runner);

    switches.showProgress();
    notExamined(switches.suspendWatchdog());
    takeDown(switches, update.stopOrder());

    // Without the password the installer would be given an empty one: nothing is unpacked,
    // the archive stays chosen.
    QString password;
    if (update.readsPassword()) {
        const QString file = at.of(tree::DbPassword);
        QString why;
        const std::optional<QString> read = files::readWhole(file, &why);
        if (!read) {
            report.failure = PasswordUnread {file, why};
            report.notBack = bringBack(switches, false);
            report.found = probe(runner, report.notBack, at);
            notExamined(switches.networkingOn());
            switches.endProgress();
            return report;
        }
        password = *read;
    }

    // The version is recorded only once the update has been made, never before.
    const QString version = update.version(archive);
    mark(update, update.preparedMarker());
    report.failure = update.install(runner, chosen, password, report.notes);
    report.choiceEnds = true;

    if (update.recordAt() == Update::RecordAt::ServicesBack)
        report.notBack = bringBack(switches, update.restartsFirebird());
    // After a failure the previous version and time stay, in the files and on the labels.
    if (!report.failure)
        report.recorded = record(update, version);
    if (update.recordAt() == Update::RecordAt::BeforeMelvarisStarts)
        report.notBack = bringBack(switches, update.restartsFirebird());
    report.found = probe(runner, report.notBack, at);

    notExamined(switches.networkingOn());
    switches.endProgress();
    mark(update, update.finishedMarker());
    return report;
}

// ---- The database update ------------------------------------------------------------------

std::optional<Failure> DatabaseUpdate::install(CommandRunner &runner, const Archive &archive, const QString &password,
                                               Notes &notes) const
{
    // unzip gives back the modes the archive recorded, 0777 and links included: it unpacks
    // where only root can enter, and only the edition folders, made root's alone, come out.
    const QString home = paths().of(updates::DistributionTarget);
    const QString unpackFolder = unpacked::makePrivateFolder(home);
    if (unpackFolder.isEmpty())
        return NoPrivateFolder {home};
    // unzip is given root's own copy of the archive, never the chosen file's name.
    QString why;
    const std::optional<places::Folder> own = openOwn(unpackFolder, &why);
    const bool copied = own && places::copyInto(archive.fd, *own, ArchiveCopy, &why);
    const bool spaced = copied && own->makeFresh(UnzipFolder, 0700);
    if (!spaced) {
        remove(runner, unpackFolder);
        if (!copied)
            return CopyFailed {archive.path, unpackFolder, why};
        return NoPrivateFolder {unpackFolder};
    }
    const QString into = unpackFolder + QLatin1Char('/') + UnzipFolder;
    // -o: whatever the archive holds (a name twice), unzip asks nobody a question.
    const Outcome unzipped = runner.run({QStringLiteral("unzip"),
                                         {QStringLiteral("-o"), unpackFolder + QLatin1Char('/') + ArchiveCopy,
                                          QStringLiteral("-d"), into}});
    // unzip's 1 means warnings only, with everything unpacked.
    const bool unzipOk = unzipped.started && unzipped.status <= 1;
    const bool moved = unzipOk && updates::moveEditionsHome(into, home);
    remove(runner, unpackFolder);
    if (!unzipOk)
        return UnzipFailed {archive.path, unzipped};
    if (!moved)
        return NotMovedHome {into, home};

    const updates::Edition *edition = updates::firstUnpackedEdition(home);
    if (!edition)
        return NoEdition {archive.path};

    // The patched installer holds the SYSDBA password: only root may look into its folder.
    // A folder left by an interrupted update is settled like a new one.
    const QString folder = edition->folderIn(home);
    const unpacked::Settled closed = unpacked::settle(folder);
    const bool settled = closed == unpacked::Settled::Done;
    const QString installer = folder + updates::DatabaseInstaller;
    Outcome script;
    const bool patched = settled && updates::patchDatabaseInstaller(installer, password);
    if (patched) {
        // The database folder, reached without a link another account could have put on the
        // way, and what it holds before the script: afterwards only the files the script made
        // go to firebird, whatever else (root's own files among them) lies there.
        // A folder that is not there yet is the script's to make: all it holds then is new.
        QString why;
        const QString basesDir = withoutSlash(paths().of(firebird::BasesDir));
        std::optional<places::Folder> bases = places::Folder::reach(basesDir, &why);
        const bool missing = !bases && errno == ENOENT;
        const firebird::Present before = bases ? firebird::databasesIn(*bases) : firebird::Present();
        script = runUpdateScript(runner, paths(), edition->script);
        if (missing)
            bases = places::Folder::reach(basesDir, &why);
        // Whatever the script did, as the update always has: its own outcome is the one reported.
        if (!bases && !(missing && errno == ENOENT))
            notes.ownersNotGiven = why;
        else if (bases && !firebird::giveNewToFirebird(*bases, before, &why))
            notes.ownersNotGiven = why;
    }
    // Never through a link: rm -r of "link/" empties the folder the link points to.
    if (closed != unpacked::Settled::Foreign)
        remove(runner, folder);

    if (!settled)
        return NotSettled {folder, closed};
    if (!patched)
        return NotPatched {installer};
    if (!script.ok())
        return ScriptFailed {edition->script, script};
    return std::nullopt;
}

// ---- The Melvaris update ------------------------------------------------------------------

std::optional<Failure> MelvarisUpdate::install(CommandRunner &runner, const Archive &archive, const QString &,
                                               Notes &) const
{
    const QString scratch = paths().of(updates::ScratchFolder);
    const QString installer = paths().of(updates::MelvarisInstaller);

    // For root alone. A folder left by an interrupted update is reused (mkdir's complaint
    // about it is harmless), but only a real folder of root's: never a link or another's.
    const Outcome made =
        runner.run({QStringLiteral("mkdir"), {QStringLiteral("-m"), QStringLiteral("0700"), scratch}});
    const unpacked::Settled claimed = unpacked::settle(scratch);
    if (claimed != unpacked::Settled::Done)
        return ScratchRefused {scratch, claimed, made};

    // Copied under its own name from the descriptor opened at the start. A file of that name
    // left by an interrupted update gives way to it; the folder is root's alone by now.
    QString why;
    const QString name = archive.path.section(QLatin1Char('/'), -1);
    const std::optional<places::Folder> own = openOwn(scratch, &why);
    if (own)
        ::unlinkat(own->fd(), name.toUtf8().constData(), 0);
    const bool copied = own && places::copyInto(archive.fd, *own, name, &why);
    Outcome extracted;
    bool settled = false;
    bool patched = false;
    Outcome script;
    // Without the copy the pattern would unpack whatever an earlier update left behind.
    // Root's tar would keep the archive's owners and modes, and its "./" would reopen the
    // scratch folder itself. The scratch folder is the program's own path (a test's folder
    // in the tests), never a value given to it, so the line stays fixed text.
    if (copied)
        extracted = runner.run(Command::shellLine(
            QStringLiteral("tar --no-same-owner --no-same-permissions --no-overwrite-dir -xvf ") + scratch +
            QStringLiteral("*.bz2 -C ") + scratch));
    // The modes tar leaves follow the umask the manager was started with.
    if (extracted.ok())
        settled = unpacked::settle(scratch) == unpacked::Settled::Done;
    if (settled)
        patched = updates::patchMelvarisInstaller(installer);
    if (patched)
        script = runUpdateScript(runner, paths(), tree::UpdateScriptZq);
    remove(runner, scratch);

    if (!copied)
        return CopyFailed {archive.path, scratch, why};
    if (!extracted.ok())
        return TarFailed {scratch, extracted};
    if (!settled)
        return UnpackedNotClosed {scratch};
    if (!patched)
        return NotPatched {installer};
    if (!script.ok())
        return ScriptFailed {tree::UpdateScriptZq, script};
    return std::nullopt;
}

} // namespace updatejob
