#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/types.h>

// An external command: a program and its arguments, each argument handed over as it is.
// Values from the administrator or the settings tree are always arguments of their own and
// never command text; a shell line is only ever fixed text that needs the shell's patterns.
struct Command {
    QString program;
    QStringList args;

    static Command shellLine(const QString &fixedLine)
    {
        return {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), fixedLine}};
    }
    QString display() const; // program and arguments, for messages
};

// What a command did. A result nobody looks at is a forgotten check: the compiler says so.
struct [[nodiscard]] Outcome {
    bool started = false; // false: the program could not be run (missing, not executable)
    int status = -1;      // exit status; 128+N when ended by signal N; -1 when not started
    QByteArray output;    // captured standard output (run and capture; run into a log)

    bool ok() const { return started && status == 0; }
};

// A descriptor that a command gets in place of one of its streams, and what it is, for
// messages and records ("/home/t/qvt_backup_…/BASE.FBK", "input").
struct Stream {
    int fd = -1; // -1: the manager's own stream (and for descriptor 3: none)
    QString name;
};

// The streams of a command run with descriptors the manager opened itself: so that a program
// reads or writes a file through what root opened and checked, never through a name that
// another account could swap meanwhile. `extra` becomes the command's descriptor 3.
struct Streams {
    Stream in, out, err, extra;
};

// An anonymous file holding `bytes`, read from its start: a command's input that cannot block
// the manager however much the command leaves unread. The caller closes it; -1 on failure.
int inputFile(const QByteArray &bytes);
// What a descriptor's file holds from `offset` on, read without moving the descriptor.
QByteArray readFrom(int fd, off_t offset);

// The one way the manager starts processes. Every run but the background start waits for
// the command to end; the child inherits the manager's environment and working folder.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;

    // Run and wait: standard input, output and error are the manager's.
    virtual Outcome run(const Command &cmd) = 0;

    // Run and wait, standard output appended to `logPath` (created if missing); standard
    // error stays the manager's. `input`, when given, is the child's whole standard input.
    // The outcome's output holds what the command appended to the log.
    virtual Outcome runIntoLog(const Command &cmd, const QString &logPath,
                               const QByteArray *input = nullptr) = 0;

    // Run and wait, standard output captured (with standard error too if asked).
    virtual Outcome capture(const Command &cmd, bool withStderr = false) = 0;

    // Run and wait with the given descriptors as its streams; nothing is captured.
    virtual Outcome runWith(const Command &cmd, const Streams &streams) = 0;

    // Start and go on at once; detached, so it never lingers as a finished child.
    virtual void startInBackground(const Command &cmd) = 0;

    // `pkill NAME`, waited for, and then root's processes of that name for a moment until they
    // are gone; finding no process is no error.
    virtual void endByName(const QString &name) = 0;
};

// Runs commands on this system with posix_spawn.
class SystemRunner : public CommandRunner {
public:
    Outcome run(const Command &cmd) override;
    Outcome runIntoLog(const Command &cmd, const QString &logPath,
                       const QByteArray *input = nullptr) override;
    Outcome capture(const Command &cmd, bool withStderr = false) override;
    Outcome runWith(const Command &cmd, const Streams &streams) override;
    void startInBackground(const Command &cmd) override;
    void endByName(const QString &name) override;
};
