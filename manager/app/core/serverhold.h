#pragma once
#include "commandrunner.h"
#include "report.h"

#include <QString>
#include <QStringList>
#include <optional>

// One long piece of the server's work at a time. The manager's operations and the nightly
// backup script take the same lock (flock on one file of the settings tree) for their whole
// length, so that a night never stops or starts Firebird under a restore or an update, and a
// second manager never under the first. The kernel drops the lock with its holder, so a
// killed program holds nothing.
//
// While the lock is held, what the holder switches off (networking, Firebird, Melvaris, the
// watchdog) is written down before the switch and struck off once it is back on. A record
// found with the lock free was left by a holder that died: the next start puts it back.
namespace serverhold {

struct Paths {
    QString lock;   // the lock file; the holder's name is written into it
    QString record; // what the holder has switched off, one word a line
};
Paths treePaths();

// The words of the record, shared with the nightly script.
enum class Thing { Networking, Firebird, Melvaris, Watchdog };
QString wordOf(Thing thing);

// Why a hold was not taken.
struct Refusal {
    enum class Why { Night, OtherManager, Unopened } why;
    QString detail; // for Unopened: the lock file and the system's reason
};

class Hold {
public:
    // Takes the lock without waiting; while the hold lives, switches are recorded.
    static std::optional<Hold> take(Refusal *refusal, const Paths &paths = treePaths());
    Hold(Hold &&other) noexcept;
    Hold &operator=(Hold &&) = delete;
    ~Hold(); // removes the record and lets the lock go

    const Paths &paths() const { return paths_; }

private:
    Hold(int fd, Paths paths);
    int fd_ = -1;
    Paths paths_;
};

// Noted by the switches, only while this process holds the lock; nothing otherwise.
void noteOff(Thing thing);
void noteOn(Thing thing);

// What a start put back of a dead holder's record.
struct PutBack {
    Thing thing;
    std::optional<CommandFailure> failure; // nothing when it is back on
};
struct BroughtBack {
    QList<PutBack> done;
};

// What a dead holder left, named as what it is: "сеть отключена; СУБД FireBird и служба
// Melvaris остановлены; контроль службы Melvaris приостановлен".
QString leftOff(const QList<Thing> &things);

// The start's part: with the lock free and a record there, everything in it is switched
// back on, logged, and the record removed. A held lock (a night still running, another
// manager at work) or no record: nothing is done and nothing is returned.
std::optional<BroughtBack> bringBack(CommandRunner &runner, const Paths &paths = treePaths());

} // namespace serverhold
