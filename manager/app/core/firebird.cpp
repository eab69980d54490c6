#include "firebird.h"
#include "fileops.h"

#include <dirent.h>
#include <fcntl.h>
#include <cerrno>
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
// into it, whatever the log's disk takes.
class Relay {
public:
    explicit Relay(const QString &log)
    {
        if (::pipe2(ends_, O_CLOEXEC) != 0) {
            ends_[0] = ends_[1] = -1;
            return;
        }
        const int out = ::open(log.toUtf8().constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        const int from = ends_[0];
        thread_ = std::thread([from, out] {
            char buf[4096];
            for (;;) {
                const ssize_t n = ::read(from, buf, sizeof buf);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                if (out >= 0)
                    (void)!::write(out, buf, size_t(n));
            }
            if (out >= 0)
                ::close(out);
        });
    }
    ~Relay()
    {
        closeWriteEnd();
        if (thread_.joinable())
            thread_.join();
        if (ends_[0] >= 0)
            ::close(ends_[0]);
    }
    Relay(const Relay &) = delete;
    Relay &operator=(const Relay &) = delete;

    int writeEnd() const { return ends_[1]; }
    // Once the command has ended: the thread reads to the end of what it wrote.
    void closeWriteEnd()
    {
        if (ends_[1] >= 0)
            ::close(ends_[1]);
        ends_[1] = -1;
    }

private:
    int ends_[2];
    std::thread thread_;
};

} // namespace

Command asFirebird(const Command &command)
{
    QStringList args {QStringLiteral("--reuid=firebird"), QStringLiteral("--regid=firebird"),
                      QStringLiteral("--init-groups"), QStringLiteral("--"), command.program};
    args += command.args;
    return {QStringLiteral("setpriv"), args};
}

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

Outcome backupInto(CommandRunner &runner, const QString &password, const QString &database, const Stream &out,
                   const QString &log)
{
    const int input = passwordFile(password);
    Relay listing(log);
    const Command gbak {Gbak, gbakSwitches({QStringLiteral("-b"), QStringLiteral("-t"), QStringLiteral("-v")},
                                           QStringLiteral("stdin"), database, QStringLiteral("stdout"))};
    Outcome o = asRunBy(
        runner.runWith(asFirebird(gbak), {{input, QStringLiteral("input")}, out, {listing.writeEnd(), log}, {}}));
    listing.closeWriteEnd();
    if (input >= 0)
        ::close(input);
    return o;
}

Outcome restoreFrom(CommandRunner &runner, const QString &password, const Stream &backup, const QString &database,
                    const QString &log)
{
    const int input = passwordFile(password);
    const int out = ::open(log.toUtf8().constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    struct stat st {};
    const off_t before = (out >= 0 && ::fstat(out, &st) == 0) ? st.st_size : 0;
    // The backup on its standard input, the password on descriptor 3.
    const Command gbak {Gbak, gbakSwitches({QStringLiteral("-c"), QStringLiteral("-v"), QStringLiteral("-REP")},
                                           QStringLiteral("/dev/fd/3"), QStringLiteral("stdin"), database)};
    Outcome o = asRunBy(runner.runWith(asFirebird(gbak), {backup, {out, log}, {}, {input, QStringLiteral("input")}}));
    if (out >= 0) {
        o.output = readFrom(out, before); // what gbak said, for the check of a database left offline
        ::close(out);
    }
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

std::optional<Account> account()
{
    const passwd *pw = ::getpwnam("firebird");
    if (!pw)
        return std::nullopt;
    return Account {pw->pw_uid, pw->pw_gid};
}

bool giveBasesToFirebird(const QString &folder)
{
    const std::optional<Account> owner = account();
    const int dir = ::open(folder.toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!owner || dir < 0) {
        if (dir >= 0)
            ::close(dir);
        return false;
    }
    bool ok = true;
    DIR *d = ::fdopendir(::dup(dir));
    while (const dirent *e = d ? ::readdir(d) : nullptr) {
        const QByteArray name(e->d_name);
        if (!name.endsWith(".FDB"))
            continue;
        // Looked at and changed through one descriptor, so that the entry cannot be swapped
        // between the two; a pipe does not keep the open waiting.
        const int fd = ::openat(dir, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        // A link, a hard link to some other file, or another account's file is not a database
        // of this folder's: it is left as it is.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1
            && (st.st_uid == 0 || st.st_uid == owner->uid) && ::fchown(fd, owner->uid, owner->gid) != 0)
            ok = false;
        ::close(fd);
    }
    if (d)
        ::closedir(d);
    else
        ok = false;
    ::close(dir);
    return ok;
}

void removeDistribution(CommandRunner &runner)
{
    runner.startInBackground(
        {QStringLiteral("apt"), {QStringLiteral("-y"), QStringLiteral("remove"), QStringLiteral("firebird3.0-*")}});
}

} // namespace firebird
