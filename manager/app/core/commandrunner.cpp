#include "commandrunner.h"
#include "unchecked.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

QString Command::display() const
{
    QStringList parts {program};
    parts += args;
    return parts.join(QLatin1Char(' '));
}

QString commandFailure(const QString &line, const Outcome &outcome)
{
    if (!outcome.started)
        return QStringLiteral("Команду «%1» не удалось запустить.").arg(line);
    return QStringLiteral("Команда «%1» завершилась с кодом %2.").arg(line).arg(outcome.status);
}

namespace {

// Where the child's standard streams go: -1 keeps the manager's own.
struct Streams {
    int in = -1;
    int out = -1;
    int err = -1;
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

// In the child: set up the streams and exec; on failure tell the parent through `errPipe`.
[[noreturn]] void execChild(Argv &argv, const Streams &s, int errPipe)
{
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (s.in >= 0)
        dup2(s.in, STDIN_FILENO);
    if (s.out >= 0)
        dup2(s.out, STDOUT_FILENO);
    if (s.err >= 0)
        dup2(s.err, STDERR_FILENO);
    execvp(argv.ptrs[0], argv.ptrs.data());
    const int err = errno;
    reportNotStarted(argv.ptrs[0], err);
    if (errPipe >= 0) {
        ssize_t ignored = write(errPipe, &err, sizeof err);
        (void)ignored;
    }
    _exit(127);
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

// Forks, execs and waits. `started` is false when exec failed (reported on stderr).
Outcome spawnAndWait(const Command &cmd, const Streams &s)
{
    Argv argv(cmd);
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) {
        reportNotStarted(argv.ptrs[0], errno);
        return {};
    }
    const pid_t pid = fork();
    if (pid < 0) {
        reportNotStarted(argv.ptrs[0], errno);
        close(pipefd[0]);
        close(pipefd[1]);
        return {};
    }
    if (pid == 0) {
        close(pipefd[0]);
        execChild(argv, s, pipefd[1]);
    }
    close(pipefd[1]);
    int childErr = 0;
    ssize_t n;
    do {
        n = read(pipefd[0], &childErr, sizeof childErr);
    } while (n < 0 && errno == EINTR);
    close(pipefd[0]);
    Outcome o;
    o.status = waitFor(pid);
    o.started = n == 0; // the exec closed the pipe without a word
    if (!o.started)
        o.status = -1;
    return o;
}

// An anonymous file holding `bytes`, read from its start: a child's standard input that
// cannot block the manager however much the child leaves unread.
int memoryFile(const char *name, const QByteArray &bytes)
{
    int fd = memfd_create(name, MFD_CLOEXEC);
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

} // namespace

Outcome SystemRunner::run(const Command &cmd)
{
    return spawnAndWait(cmd, Streams {});
}

Outcome SystemRunner::runIntoLog(const Command &cmd, const QString &logPath, const QByteArray *input)
{
    Streams s;
    const int log = open(logPath.toUtf8().constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (log < 0)
        std::fprintf(stderr, "keldorn: cannot open %s: %s\n", logPath.toUtf8().constData(),
                     std::strerror(errno));
    s.out = log; // without the log the output stays the manager's
    if (input)
        s.in = memoryFile("stdin", *input);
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
    Streams s;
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

void SystemRunner::startInBackground(const Command &cmd)
{
    Argv argv(cmd);
    // Closed by the command's exec (or its end): returning only then means that a process
    // started here can already be ended by its name.
    int started[2];
    if (pipe2(started, O_CLOEXEC) != 0) {
        reportNotStarted(argv.ptrs[0], errno);
        return;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        reportNotStarted(argv.ptrs[0], errno);
        close(started[0]);
        close(started[1]);
        return;
    }
    if (pid == 0) {
        // The grandchild runs the command; the child ends at once and is reaped below, so
        // the command belongs to init and never lingers as a zombie of the manager.
        close(started[0]);
        setsid();
        const pid_t grandchild = fork();
        if (grandchild != 0)
            _exit(grandchild < 0 ? 1 : 0);
        execChild(argv, Streams {}, -1);
    }
    close(started[1]);
    waitFor(pid);
    char byte;
    while (read(started[0], &byte, 1) < 0 && errno == EINTR) {
    }
    close(started[0]);
}

void SystemRunner::endByName(const QString &name)
{
    // pkill's 1 (no such process) is no error, and nothing else of it is looked at either.
    notExamined(run({QStringLiteral("pkill"), {name}}));
}
