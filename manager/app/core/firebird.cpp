#include "firebird.h"
#include "fileops.h"
#include "places.h"
#include "syserror.h"

#include <fcntl.h>
#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace firebird {
namespace {

QStringList gbakSwitches(QStringList switches, const QString &passwordFrom, const QString &from, const QString &to)
{
    switches << QStringLiteral("-USER") << QStringLiteral("SYSDBA") << QStringLiteral("-FETCH_PASSWORD") << passwordFrom
             << from << to;
    return switches;
}

// gbak takes the first line of the file; without a line end an empty password is an "empty
// password file" error.
int passwordFile(const QString &password)
{
    return inputFile(password.toUtf8() + '\n');
}

// setpriv ends with 126 or 127 when it could not start the program (gbak's own statuses are 0
// and 1): then gbak was not run at all.
Outcome asRunBy(Outcome o)
{
    if (o.started && (o.status == 126 || o.status == 127))
        o = Outcome();
    return o;
}

// gbak gives up a backup to its standard output when its listing, which then goes to its
// standard error, cannot be written: a full disk under the operations log would cost the
// backup. So the listing reaches the log through a pipe that a thread of the manager empties
// into it, whatever the log's disk takes; gbak itself never holds a descriptor of root's log.
// What passed is kept when asked, for the check of a restore left offline.
class Relay {
public:
    Relay(const QString &log, bool keep)
    {
        if (::pipe2(ends_, O_CLOEXEC) != 0) {
            ends_[0] = ends_[1] = -1;
            return;
        }
        const int out = ::open(log.toUtf8().constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        const int from = ends_[0];
        thread_ = std::thread([this, from, out, keep] {
            char buf[4096];
            for (;;) {
                const ssize_t n = ::read(from, buf, sizeof buf);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                if (out >= 0)
                    (void)!::write(out, buf, size_t(n));
                if (keep)
                    kept_.append(buf, int(n));
            }
            if (out >= 0)
                ::close(out);
        });
    }
    ~Relay() { finish(); }
    Relay(const Relay &) = delete;
    Relay &operator=(const Relay &) = delete;

    int writeEnd() const { return ends_[1]; }
    // Once the command has ended: the thread reads to the end of what it wrote, and what
    // passed is whole.
    QByteArray finish()
    {
        if (ends_[1] >= 0)
            ::close(ends_[1]);
        ends_[1] = -1;
        if (thread_.joinable())
            thread_.join();
        if (ends_[0] >= 0)
            ::close(ends_[0]);
        ends_[0] = -1;
        return kept_;
    }

private:
    int ends_[2];
    QByteArray kept_;
    std::thread thread_;
};

// gbak under its own account with the group firebird and no other group; setpriv gets the
// numbers, so that nothing is looked up again between the check and the start.
Command asGbak(const Command &command, const Account &gbak)
{
    QStringList args {QStringLiteral("--reuid=%1").arg(gbak.uid), QStringLiteral("--regid=%1").arg(gbak.gid),
                      QStringLiteral("--clear-groups"), QStringLiteral("--"), command.program};
    args += command.args;
    return {QStringLiteral("setpriv"), args};
}

// The permission bits that apply to gbak for an entry with these attributes.
mode_t bitsFor(const struct stat &st, const Account &gbak)
{
    if (st.st_uid == gbak.uid)
        return (st.st_mode >> 6) & 7;
    if (st.st_gid == gbak.gid)
        return (st.st_mode >> 3) & 7;
    return st.st_mode & 7;
}

} // namespace

bool installed()
{
    return files::exists(Server);
}

bool running(CommandRunner &runner)
{
    return runner.run({QStringLiteral("systemctl"),
                       {QStringLiteral("is-active"), QStringLiteral("--quiet"), QStringLiteral("firebird")}})
        .ok();
}

QString version(CommandRunner &runner)
{
    const Outcome o = runner.capture({Server, {QStringLiteral("-z")}});
    if (!o.ok())
        return QString();
    QString text = QString::fromUtf8(o.output);
    const int end = text.indexOf(QLatin1Char('\n'));
    if (end >= 0)
        text.truncate(end);
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return files::leftCharacters(text, 58);
}

Outcome backupInto(CommandRunner &runner, const Account &account, const QString &password, const QString &database,
                   const Stream &out, const QString &log)
{
    const int input = passwordFile(password);
    Relay listing(log, false);
    const Command gbak {Gbak, gbakSwitches({QStringLiteral("-b"), QStringLiteral("-t"), QStringLiteral("-v")},
                                           QStringLiteral("stdin"), database, QStringLiteral("stdout"))};
    Outcome o = asRunBy(runner.runWith(asGbak(gbak, account),
                                       {{input, QStringLiteral("input")}, out, {listing.writeEnd(), log}, {}}));
    listing.finish();
    if (input >= 0)
        ::close(input);
    return o;
}

Outcome restoreFrom(CommandRunner &runner, const Account &account, const QString &password, const Stream &backup,
                    const QString &database, const QString &log)
{
    const int input = passwordFile(password);
    Relay listing(log, true);
    // The backup on its standard input, the password on descriptor 3.
    const Command gbak {Gbak, gbakSwitches({QStringLiteral("-c"), QStringLiteral("-v"), QStringLiteral("-REP")},
                                           QStringLiteral("/dev/fd/3"), QStringLiteral("stdin"), database)};
    Outcome o = asRunBy(runner.runWith(asGbak(gbak, account),
                                       {backup, {listing.writeEnd(), log}, {}, {input, QStringLiteral("input")}}));
    o.output = listing.finish(); // what gbak said, for the check of a database left offline
    if (input >= 0)
        ::close(input);
    return o;
}

QString gbakFailure(const Outcome &gbak)
{
    if (!gbak.started)
        return QStringLiteral("gbak не запущен");
    return QStringLiteral("gbak завершился с кодом ") + QString::number(gbak.status);
}

std::optional<Account> owner()
{
    const passwd *pw = ::getpwnam("firebird");
    if (!pw)
        return std::nullopt;
    return Account {pw->pw_uid, pw->pw_gid};
}

std::optional<Account> gbakAccount(QString *why)
{
    const passwd *pw = ::getpwnam(GbakUser.toUtf8().constData());
    const group *gr = ::getgrnam(Group.toUtf8().constData());
    if (!pw || !gr || pw->pw_uid == 0) {
        if (why)
            *why = !pw || pw->pw_uid == 0 ? QStringLiteral("нет учетной записи ") + GbakUser
                                          : QStringLiteral("нет группы ") + Group;
        return std::nullopt;
    }
    return Account {pw->pw_uid, gr->gr_gid};
}

std::optional<Accounts> accounts(QString *why)
{
    const std::optional<Account> gbak = gbakAccount(why);
    const std::optional<Account> firebird = owner();
    if (gbak && !firebird && why)
        *why = QStringLiteral("нет учетной записи firebird");
    if (!gbak || !firebird)
        return std::nullopt;
    return Accounts {*gbak, *firebird};
}

bool gbakMayUse(const struct stat &st, const Account &gbak)
{
    return (bitsFor(st, gbak) & 6) == 6;
}

bool gbakMayEnter(const struct stat &st, const Account &gbak)
{
    return (bitsFor(st, gbak) & 1) == 1;
}

Present databasesIn(const places::Folder &folder)
{
    Present present;
    for (const QByteArray &name : places::namesIn(folder)) {
        struct stat st;
        if (name.endsWith(".FDB") && ::fstatat(folder.fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            present.files.append({st.st_dev, st.st_ino});
    }
    return present;
}

bool giveNewToFirebird(const places::Folder &folder, const Present &before, QString *why)
{
    bool ok = true;
    for (const QByteArray &name : places::namesIn(folder)) {
        if (!name.endsWith(".FDB"))
            continue;
        // Looked at and changed through one descriptor, so that the entry cannot be swapped
        // between the two; a pipe does not keep the open waiting.
        const places::Fd fd(::openat(folder.fd(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st;
        // A link, a hard link to some other file, another account's file or one that was
        // there before the update is no new database of the update's: it is left as it is.
        if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != 0
            || before.contains(st))
            continue;
        const std::optional<Account> firebird = owner();
        if (!firebird) {
            if (why)
                *why = QStringLiteral("нет учетной записи firebird");
            return false;
        }
        if (::fchown(fd.get(), firebird->uid, firebird->gid) != 0) {
            if (why && ok)
                *why = folder.path() + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(": ") + sysError(errno);
            ok = false;
        }
    }
    return ok;
}

void removeDistribution(CommandRunner &runner)
{
    runner.startInBackground(
        {QStringLiteral("apt"), {QStringLiteral("-y"), QStringLiteral("remove"), QStringLiteral("firebird3.0-*")}});
}

} // namespace firebird
