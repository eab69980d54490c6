#include "commandrunner.h"
#include "unchecked.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <utility>
#include <vector>

extern char **environ;

QString Command::display() const
{
    QStringList parts {program};
    parts += args;
    return parts.join(QLatin1Char(' '));
}

namespace {

// Where the child's standard streams go: -1 keeps the manager's own; `extra` becomes its
// descriptor 3.
struct Fds {
    int in = -1;
    int out = -1;
    int err = -1;
    int extra = -1;
};

struct Argv {
    std::vector<QByteArray> bytes;
    std::vector<char *> ptrs;
    explicit Argv(const Command &cmd)
    {
        bytes.push_back(cmd.program.toUtf8());
        for (const QString &a : cmd.args)
            bytes.push_back(a.toUtf8());
        for (QByteArray &b : bytes)
            ptrs.push_back(b.data());
        ptrs.push_back(nullptr);
    }
};

void reportNotStarted(const char *program, int err)
{
    std::fprintf(stderr, "keldorn: cannot run %s: %s\n", program, std::strerror(err));
}

int waitFor(pid_t pid)
{
    int st = 0;
    while (waitpid(pid, &st, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(st))
        return WEXITSTATUS(st);
    if (WIFSIGNALED(st))
        return 128 + WTERMSIG(st);
    return -1;
}

// Starts the command with its streams set up, SIGPIPE back to its default and no signal
// blocked; a new session of its own when `ownSession`. posix_spawn shares the manager's
// memory until the exec instead of copying the page tables of a whole window program, which
// a fork does for every command; it returns once the exec has happened, and an exec that
// failed as its error (0: started).
int spawn(Argv &argv, const Fds &s, bool ownSession, pid_t *pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (int err = posix_spawn_file_actions_init(&actions))
        return err;
    if (int err = posix_spawnattr_init(&attr)) {
        posix_spawn_file_actions_destroy(&actions);
        return err;
    }
    int err = 0;
    const std::pair<int, int> moves[] = {
        {s.in, STDIN_FILENO}, {s.out, STDOUT_FILENO}, {s.err, STDERR_FILENO}, {s.extra, 3}};
    for (const auto &[from, to] : moves) {
        if (from >= 0 && !err)
            err = posix_spawn_file_actions_adddup2(&actions, from, to);
    }
    sigset_t none, pipeSignal;
    sigemptyset(&none);
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownSession)
        flags |= POSIX_SPAWN_SETSID;
    if (!err)
        err = posix_spawnattr_setflags(&attr, flags);
    if (!err)
        err = posix_spawnattr_setsigmask(&attr, &none);
    if (!err)
        err = posix_spawnattr_setsigdefault(&attr, &pipeSignal);
    if (!err)
        err = posix_spawnp(pid, argv.ptrs[0], &actions, &attr, argv.ptrs.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return err;
}

// Starts and waits. `started` is false when the program could not be run (reported on stderr).
Outcome spawnAndWait(const Command &cmd, const Fds &s)
{
    Argv argv(cmd);
    pid_t pid = -1;
    if (const int err = spawn(argv, s, false, &pid)) {
        reportNotStarted(argv.ptrs[0], err);
        return {};
    }
    Outcome o;
    o.started = true;
    o.status = waitFor(pid);
    return o;
}

} // namespace

QByteArray readFrom(int fd, off_t offset)
{
    QByteArray bytes;
    char buf[65536];
    for (;;) {
        ssize_t n = pread(fd, buf, sizeof buf, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buf, int(n));
        offset += n;
    }
    return bytes;
}

int inputFile(const QByteArray &bytes)
{
    int fd = memfd_create("input", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        ssize_t n = write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            close(fd);
            return -1;
        }
        p += n;
        left -= n;
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

Outcome SystemRunner::run(const Command &cmd)
{
    return spawnAndWait(cmd, Fds {});
}

Outcome SystemRunner::runIntoLog(const Command &cmd, const QString &logPath, const QByteArray *input)
{
    Fds s;
    const int log = open(logPath.toUtf8().constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (log < 0)
        std::fprintf(stderr, "keldorn: cannot open %s: %s\n", logPath.toUtf8().constData(),
                     std::strerror(errno));
    s.out = log; // without the log the output stays the manager's
    if (input)
        s.in = inputFile(*input);
    // What the command appends is read back from the log itself rather than through a pipe:
    // a daemon started by an update script may keep its standard output open for ever.
    struct stat st {};
    const off_t before = (log >= 0 && fstat(log, &st) == 0) ? st.st_size : 0;
    Outcome o = spawnAndWait(cmd, s);
    if (log >= 0) {
        const int reader = open(logPath.toUtf8().constData(), O_RDONLY | O_CLOEXEC);
        if (reader >= 0) {
            o.output = readFrom(reader, before);
            close(reader);
        }
        close(log);
    }
    if (s.in >= 0)
        close(s.in);
    return o;
}

Outcome SystemRunner::capture(const Command &cmd, bool withStderr)
{
    Fds s;
    // Captured into an anonymous file, not a pipe, for the same reason as the log above.
    s.out = memfd_create("capture", MFD_CLOEXEC);
    if (withStderr)
        s.err = s.out;
    Outcome o = spawnAndWait(cmd, s);
    if (s.out >= 0) {
        o.output = readFrom(s.out, 0);
        close(s.out);
    }
    return o;
}

Outcome SystemRunner::runWith(const Command &cmd, const Streams &streams)
{
    return spawnAndWait(cmd, Fds {streams.in.fd, streams.out.fd, streams.err.fd, streams.extra.fd});
}

void SystemRunner::startInBackground(const Command &cmd)
{
    Argv argv(cmd);
    pid_t pid = -1;
    if (const int err = spawn(argv, Fds {}, true, &pid)) {
        reportNotStarted(argv.ptrs[0], err);
        return;
    }
    // Returning after the exec means that a process started here can already be ended by its
    // name. A thread of its own waits for its end, so it never lingers as a finished child.
    std::thread([pid] { waitFor(pid); }).detach();
}

namespace {

// Whether a process of root's by this name is still there (a finished one not yet collected
// counts: its window may be on the screen until then).
bool rootsProcessNamed(const QByteArray &name)
{
    DIR *proc = opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (const dirent *e = readdir(proc)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9')
            continue;
        const int fd = openat(dirfd(proc), (QByteArray(e->d_name) + "/stat").constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        char buf[256];
        const ssize_t n = fstat(fd, &st) == 0 && st.st_uid == 0 ? read(fd, buf, sizeof buf) : -1;
        close(fd);
        // "PID (NAME) STATE ...": the name lies between the first "(" and the last ")".
        const QByteArray line = n > 0 ? QByteArray(buf, int(n)) : QByteArray();
        const int open = line.indexOf('('), shut = line.lastIndexOf(')');
        if (open >= 0 && shut > open && line.mid(open + 1, shut - open - 1) == name) {
            found = true;
            break;
        }
    }
    closedir(proc);
    return found;
}

} // namespace

void SystemRunner::endByName(const QString &name)
{
    // pkill's 1 (no such process) is no error, and nothing else of it is looked at either.
    notExamined(run({QStringLiteral("pkill"), {name}}));
    // pkill only sends the signal. The window goes when its process does, and what is shown
    // next (a box, say) must not come up under it; a process that ignores the signal is not
    // waited for long.
    const QByteArray comm = name.toLocal8Bit().left(15);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (rootsProcessNamed(comm) && std::chrono::steady_clock::now() < until)
        usleep(10000);
}
