/*
 * Lets one long operation hold the server at a time, using an exclusive flock on the lock file,
 * and keeps a record file listing what the holder has switched off, one word per line. Hold::take
 * locks without waiting and writes "keldorn <pid>" into the lock file so that a refused taker can
 * tell who holds it. A living Hold publishes its paths through the file-wide pointer current,
 * which noteOff and noteOn read, so outside a hold they do nothing. At start-up, bringBack takes
 * the hold itself, switches back on whatever a dead holder's record lists, and lets the Hold's
 * destructor delete the record and release the lock.
 */
#include "serverhold.h"
#include "fileops.h"
#include "operationslog.h"
#include "settingstree.h"
#include "switches.h"
#include "syserror.h"
#include "unchecked.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace serverhold {
namespace {

// The paths of the hold this process has now; none outside a hold.
const Paths *current = nullptr;

// Fixes the order in which bringBack builds its list for leftOff and runs the switch-on commands:
// networking comes last, whatever order the record holds.
constexpr Thing PutBackOrder[] = {Thing::Firebird, Thing::Melvaris, Thing::Watchdog, Thing::Networking};

// A missing or unreadable record gives an empty list, the same as an empty record. SkipEmptyParts
// drops the empty piece after the trailing newline.
QStringList recorded(const QString &record)
{
    const std::optional<QString> text = files::readWhole(record);
    if (!text)
        return {};
    return text->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Written whole and flushed each time: the record is for a power cut too.
void rewrite(const QString &record, const QStringList &words)
{
    // An empty list deletes the file instead of leaving it empty, so "no record" and "nothing off"
    // are one state.
    if (words.isEmpty()) {
        ::unlink(record.toLocal8Bit().constData());
        return;
    }
    notExamined(files::writeWhole(record, (words.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), 0600));
}

// Reads at most 64 bytes from offset 0. A read error or an empty lock file gives an empty array,
// which take counts as another manager, not the night.
QByteArray holderOf(int fd)
{
    char buf[64];
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
}

} // namespace

// Phrases always come in the order networking, databases, watchdog, whatever order the list has.
// Firebird and Melvaris share one phrase when both appear, so {Firebird, Melvaris, Watchdog} gives
// two parts joined by "; ".
QString leftOff(const QList<Thing> &things)
{
    QStringList parts;
    if (things.contains(Thing::Networking))
        parts << QStringLiteral("сеть отключена");
    const bool firebird = things.contains(Thing::Firebird), melvaris = things.contains(Thing::Melvaris);
    if (firebird && melvaris)
        parts << QStringLiteral("СУБД FireBird и служба Melvaris остановлены");
    else if (firebird)
        parts << QStringLiteral("СУБД FireBird остановлена");
    else if (melvaris)
        parts << QStringLiteral("служба Melvaris остановлена");
    if (things.contains(Thing::Watchdog))
        parts << QStringLiteral("контроль службы Melvaris приостановлен");
    return parts.join(QStringLiteral("; "));
}

Paths treePaths()
{
    return {tree::OperationLock, tree::SwitchedOff};
}

QString wordOf(Thing thing)
{
    switch (thing) {
    case Thing::Networking:
        return QStringLiteral("networking");
    case Thing::Firebird:
        return QStringLiteral("firebird");
    case Thing::Melvaris:
        return QStringLiteral("melvaris");
    case Thing::Watchdog:
        return QStringLiteral("watchdog");
    }
    return QString();
}

std::optional<Hold> Hold::take(Refusal *refusal, const Paths &paths)
{
    // The settings tree is root's alone, but the lock file is still never a link.
    const int fd = ::open(paths.lock.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *refusal = {Refusal::Why::Unopened, paths.lock + QStringLiteral(": ") + sysError(errno)};
        return std::nullopt;
    }
    // Because of LOCK_NB, a held lock fails at once with EWOULDBLOCK. The lock file's text then
    // tells the night from another manager, and any other error is reported like a failed open.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        // Read before the close, since it needs the descriptor.
        const QByteArray holder = holderOf(fd);
        ::close(fd);
        if (err == EWOULDBLOCK)
            *refusal = {holder.startsWith("night") ? Refusal::Why::Night : Refusal::Why::OtherManager, QString()};
        else
            *refusal = {Refusal::Why::Unopened, paths.lock + QStringLiteral(": ") + sysError(err)};
        return std::nullopt;
    }
    // Who holds it, for the one who is refused.
    const QByteArray me = "keldorn " + QByteArray::number(qint64(::getpid())) + '\n';
    // Truncating first keeps the tail of a longer earlier holder's text from trailing this pid;
    // nothing is written if the truncation fails.
    if (::ftruncate(fd, 0) == 0)
        notExamined(::pwrite(fd, me.constData(), size_t(me.size()), 0));
    return Hold(fd, paths);
}

Hold::Hold(int fd, Paths paths) : fd_(fd), paths_(std::move(paths))
{
    // From here on, noteOff and noteOn write to this hold's record.
    current = &paths_;
}

Hold::Hold(Hold &&other) noexcept : fd_(other.fd_), paths_(std::move(other.paths_))
{
    // The moved-from object must neither delete the record nor close the lock, and current has to
    // follow paths_ to the object that survives, or it would point into a dead one.
    other.fd_ = -1;
    if (fd_ >= 0)
        current = &paths_;
}

Hold::~Hold()
{
    if (fd_ < 0)
        return;
    // The operation ended: whatever it left off is its report's, not a dead holder's.
    ::unlink(paths_.record.toLocal8Bit().constData());
    current = nullptr;
    ::close(fd_);
}

void noteOff(Thing thing)
{
    if (!current)
        return;
    QStringList words = recorded(current->record);
    // Appends the word only if it is not there yet, so a second switch-off leaves one line.
    if (!words.contains(wordOf(thing)))
        rewrite(current->record, words << wordOf(thing));
}

void noteOn(Thing thing)
{
    if (!current)
        return;
    QStringList words = recorded(current->record);
    // The file is rewritten only when a word was actually removed.
    if (words.removeAll(wordOf(thing)) > 0)
        rewrite(current->record, words);
}

std::optional<BroughtBack> bringBack(CommandRunner &runner, const Paths &paths)
{
    Refusal refusal;
    std::optional<Hold> hold = Hold::take(&refusal, paths);
    // A held lock means the holder is alive, so its record is not touched; the refusal's detail is
    // dropped.
    if (!hold)
        return std::nullopt;
    const QStringList words = recorded(paths.record);
    if (words.isEmpty())
        return std::nullopt;

    QList<Thing> left;
    // Words the record holds that name no Thing are ignored here and in the loop below.
    for (Thing thing : PutBackOrder) {
        if (words.contains(wordOf(thing)))
            left << thing;
    }
    oplog::add(QStringLiteral("Запуск приложения: прерванная операция оставила: ") + leftOff(left));
    Switches switches(runner);
    BroughtBack back;
    for (Thing thing : PutBackOrder) {
        if (!words.contains(wordOf(thing)))
            continue;
        const Command command = Switches::onCommand(thing);
        // These Switches are Around, so each thing's word is struck off the record once its
        // command has been tried, even when the command failed.
        const Outcome outcome = switches.switchOn(thing);
        oplog::add(QStringLiteral("Запуск приложения: команда «") + command.display() +
                   (outcome.ok()       ? QStringLiteral("» выполнена")
                        : outcome.started ? QStringLiteral("» завершилась с кодом ") + QString::number(outcome.status)
                                          : QStringLiteral("» не запущена")));
        back.done << PutBack {thing, failureOf(command, outcome)};
    }
    // The hold is destroyed on return, which deletes whatever is left of the record and drops the
    // lock.
    return back;
}

} // namespace serverhold
