#pragma once
#include "commandrunner.h"
#include "report.h"
#include "settingstree.h"
#include "unpacked.h"
#include "updates.h"

#include <QString>
#include <optional>
#include <variant>

// The database update and the Melvaris update: one job that takes the host down, installs
// from the chosen archive, records the version and the time, and brings the host back. What
// the two do differently is an Update (DatabaseUpdate, MelvarisUpdate); what happened is a
// Report, which boxes::of puts into words.
namespace updatejob {

// Where the job's own file work lies: the system's paths, or the same paths below a test's
// folder. The commands of the switches and the update scripts keep their fixed paths.
struct Paths {
    QString root; // empty: the system itself
    QString of(const QString &fixed) const { return root + fixed; }
};

// ---- What can end an update before it is made -------------------------------------------
// Each is reported with the version and time left as they were.

struct ArchiveRefused { // the chosen archive is no regular file that opened; nothing was stopped
    QString archive;
    QString why; // the path and what stands there
};
struct PasswordUnread { // the SYSDBA password file; nothing was unpacked
    QString file;
    QString why;
};
struct NoPrivateFolder { // the database archive's unpack folder could not be made in `parent`
    QString parent;
};
struct ScratchRefused { // the Melvaris scratch folder is no folder of root's; nothing was copied
    QString scratch;
    unpacked::Settled found; // Missing: after `mkdir` (its outcome), Foreign or Failed
    Outcome mkdir;
};
struct UnzipFailed {
    QString archive;
    Outcome outcome;
};
struct CopyFailed { // the archive's copy into root's own folder
    QString archive;
    QString folder;
    QString why;
};
struct TarFailed {
    QString scratch;
    Outcome outcome;
};
struct NotMovedHome { // an edition folder could not be moved out of the unpack folder
    QString unpackFolder;
    QString home;
};
struct NoEdition {
    QString archive;
};
struct NotSettled { // the edition folder
    QString folder;
    unpacked::Settled found;
};
struct UnpackedNotClosed { // what tar unpacked into the scratch folder
    QString scratch;
};
struct NotPatched {
    QString installer;
};
struct ScriptFailed {
    QString script;
    Outcome outcome;
};
using Failure = std::variant<ArchiveRefused, PasswordUnread, NoPrivateFolder, ScratchRefused, UnzipFailed, CopyFailed,
                             TarFailed, NotMovedHome, NoEdition, NotSettled, UnpackedNotClosed, NotPatched,
                             ScriptFailed>;

// ---- What the update ends with ------------------------------------------------------------

enum class Which { Database, Melvaris };

// Written to the journal and the update time file, once the update has been made.
struct Recorded {
    QString version;
    QString time; // %d.%m.%Y %H:%M
};

// A service that did not come back, as the system showed it right after.
struct MelvarisFound {
    bool installed;   // the program exists
    bool running;     // process.id exists
    bool settingsIni; // settings.ini exists
    bool logs;        // the log folder exists
};
struct Found {
    std::optional<bool> firebirdRunning;   // Firebird was restarted and did not come back
    std::optional<MelvarisFound> melvaris; // Melvaris did not come back
};

// What the update noticed beside its outcome.
struct Notes {
    // The new database files could not all be given to firebird: why (the database folder
    // not reached without a link, a file that could not be changed).
    std::optional<QString> ownersNotGiven;
};

struct Report {
    Which which = Which::Database;
    std::optional<Failure> failure;   // nothing: the update was made
    Notes notes;
    std::optional<Recorded> recorded; // only when it was made
    bool choiceEnds = false;          // the archive was taken up, so its choice is reset
    NotBack notBack;
    Found found;
};

// ---- Where the two updates differ ---------------------------------------------------------

// The chosen archive, opened once before anything was stopped: read through `fd` alone, never
// by its path again, which only names it (and gives the version and the copy's name).
struct Archive {
    QString path;
    int fd = -1;
};

class Update {
public:
    enum class StopOrder { MelvarisThenNetwork, NetworkThenMelvaris };
    // The version and the time are written once every service is back, or before Melvaris
    // starts again.
    enum class RecordAt { ServicesBack, BeforeMelvarisStarts };

    explicit Update(Paths paths) : paths_(std::move(paths)) {}
    virtual ~Update() = default;
    const Paths &paths() const { return paths_; }

    virtual Which which() const = 0;
    virtual StopOrder stopOrder() const = 0;
    virtual bool restartsFirebird() const = 0;
    virtual RecordAt recordAt() const = 0;
    // The installer is given the SYSDBA password, read once the services are down.
    virtual bool readsPassword() const = 0;
    virtual QString version(const QString &archive) const = 0;
    virtual QString preparedMarker() const = 0; // the operations log's lines around the work
    virtual QString finishedMarker() const = 0;
    virtual QString versionFile() const = 0;
    virtual QString timeFile() const = 0;
    // Unpacks, settles, makes the installer ask nothing, runs the update script, cleans up.
    virtual std::optional<Failure> install(CommandRunner &runner, const Archive &archive, const QString &password,
                                           Notes &notes) const = 0;

private:
    Paths paths_;
};

// The archive is copied into a fresh folder of root's alone under /home/ and unpacked there;
// the edition folder it yields moves into /home/, and its installer gets the SYSDBA password;
// the database files the update script made are given to firebird; Firebird is restarted on
// the new database files.
class DatabaseUpdate final : public Update {
public:
    explicit DatabaseUpdate(Paths paths = {}) : Update(std::move(paths)) {}
    Which which() const override { return Which::Database; }
    StopOrder stopOrder() const override { return StopOrder::MelvarisThenNetwork; }
    bool restartsFirebird() const override { return true; }
    RecordAt recordAt() const override { return RecordAt::ServicesBack; }
    bool readsPassword() const override { return true; }
    QString version(const QString &archive) const override { return updates::databaseVersion(archive); }
    QString preparedMarker() const override { return QStringLiteral("Подготовка операций обновления Тавринела..."); }
    QString finishedMarker() const override { return QStringLiteral("Завершение операций обновления Тавринела..."); }
    QString versionFile() const override { return tree::JournalQvtVersion; }
    QString timeFile() const override { return tree::UpdateQvt; }
    std::optional<Failure> install(CommandRunner &runner, const Archive &archive, const QString &password,
                                   Notes &notes) const override;
};

// The archive is copied into the scratch folder /home/ZQ/ and unpacked there; no password,
// and Firebird is left alone.
class MelvarisUpdate final : public Update {
public:
    explicit MelvarisUpdate(Paths paths = {}) : Update(std::move(paths)) {}
    Which which() const override { return Which::Melvaris; }
    StopOrder stopOrder() const override { return StopOrder::NetworkThenMelvaris; }
    bool restartsFirebird() const override { return false; }
    RecordAt recordAt() const override { return RecordAt::BeforeMelvarisStarts; }
    bool readsPassword() const override { return false; }
    QString version(const QString &archive) const override { return updates::melvarisVersion(archive); }
    QString preparedMarker() const override { return QStringLiteral("Подготовка операций обновления Melvaris..."); }
    QString finishedMarker() const override { return QStringLiteral("Завершение операций бновления Melvaris..."); }
    QString versionFile() const override { return tree::JournalZqVersion; }
    QString timeFile() const override { return tree::UpdateZq; }
    std::optional<Failure> install(CommandRunner &runner, const Archive &archive, const QString &password,
                                   Notes &notes) const override;
};

// The whole update from `archive`, the chosen file. The administrator has said Yes. The file
// is opened first, before anything is stopped: a link, a pipe, a device or a folder at its
// name ends the update there (ArchiveRefused), with nothing stopped and the choice kept.
Report run(CommandRunner &runner, const Update &update, const QString &archive);

} // namespace updatejob
