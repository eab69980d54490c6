/*
 * Tests the command runner against real processes. Arguments reach a child without quoting or
 * expansion. Exit statuses and deaths by signal come back as a shell reports them, and shell lines
 * expand patterns. Given descriptors become the child's 0 to 3, and output is captured, logged or
 * merged without waiting on grandchildren left behind. Background starts return at once, leave no
 * zombie, run in a session of their own and start with default signal handling, while ending by
 * name waits a bounded time. Two helpers send the test's own standard error into a file and count
 * unreaped children through /proc; all slots share one SystemRunner.
 */
#include "commandrunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Runs `f` with the process's standard error sent to a file, and returns what was written.
template <typename F> QByteArray stderrOf(F f)
{
    // The file lies in a temporary directory that is removed with it when the helper returns,
    // after its contents were read.
    QTemporaryDir dir;
    const QByteArray name = dir.filePath(QStringLiteral("err")).toUtf8();
    // Flushing before the swap keeps text buffered by earlier writers out of the file, and
    // flushing after f keeps f's own buffered text in it.
    fflush(stderr);
    // A copy of the real standard error, so descriptor 2 can be put back once f has run.
    const int saved = dup(STDERR_FILENO);
    const int fd = open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Descriptor 2 now refers to the file; the descriptor from open is closed at once since the
    // copy on 2 keeps the file open.
    dup2(fd, STDERR_FILENO);
    close(fd);
    f();
    fflush(stderr);
    // Restoring drops the file's last descriptor on 2, so everything f wrote is in the file before
    // it is read back.
    dup2(saved, STDERR_FILENO);
    close(saved);
    QFile file(QString::fromUtf8(name));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Children of this process that have ended but were never waited for.
int zombieChildren()
{
    int count = 0;
    const QString me = QString::number(getpid());
    // Every entry of /proc is tried; those that are not processes have no stat file and are
    // skipped, and /proc/self names the test's own parent, not the test.
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString stat = QString::fromUtf8(f.readAll());
        // The command name in parentheses may hold blanks or ')', so fields are taken after the
        // last ')': for "812 (a) b) Z 77 0", mid gives "Z 77 0", so fields[0] is the state and
        // fields[1] the parent's id.
        const QStringList fields = stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        // Counted only when the parent is this process and the state is Z, an ended child not yet
        // waited for.
        if (fields.size() > 1 && fields[1] == me && fields[0] == QLatin1String("Z"))
            ++count;
    }
    return count;
}

} // namespace

class TestRunner : public QObject {
    Q_OBJECT
    SystemRunner runner;

    // A file that cannot be opened reads as "<unreadable>", which no expected content equals, so a
    // missing output fails the comparison instead of matching an empty expectation.
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

private slots:
    void eachValueIsOneArgument()
    {
        // Blanks, quotes, a variable, command substitution, a backslash, separators, a newline,
        // non-ASCII letters, a glob and an empty string: any shell or splitting step between
        // runner and child would change at least one of them.
        const QStringList hostile {QStringLiteral("with blank"), QStringLiteral("'"), QStringLiteral("\""),
                                   QStringLiteral("$HOME"), QStringLiteral("`id`"), QStringLiteral("a\\b"),
                                   QStringLiteral(";"), QStringLiteral("&"), QStringLiteral("two\nlines"),
                                   QStringLiteral("Кириллица"), QStringLiteral("*"), QString()};
        // The output is compared against each argument's UTF-8 bytes followed by a NUL, so the
        // empty QString must arrive as an argument of its own, a lone NUL.
        const Outcome o = runner.capture({QStringLiteral(ARGV_DUMP), hostile});
        QVERIFY(o.ok());
        QByteArray expected;
        for (const QString &a : hostile)
            expected += a.toUtf8() + '\0';
        QCOMPARE(o.output, expected);
    }

    void exitStatusIsReturned()
    {
        // The flag asks the dump program to end with status 3; started being true while ok() is
        // false shows that a nonzero exit is told apart from a failed start.
        const Outcome o = runner.run({QStringLiteral(ARGV_DUMP), {QStringLiteral("--exit-3")}});
        QVERIFY(o.started);
        QCOMPARE(o.status, 3);
        QVERIFY(!o.ok());
    }

    // A child that a signal ended did not succeed, whichever way it was run: its status is
    // 128 plus the signal's number, as a shell gives it.
    void signalledChildIsNoSuccess_data()
    {
        // way picks the runner method in the switch below: 0 run, 1 capture, 2 runIntoLog,
        // anything else runWith with no descriptors.
        QTest::addColumn<int>("way");
        QTest::addColumn<int>("signal");
        QTest::newRow("run, SIGKILL") << 0 << SIGKILL;
        QTest::newRow("capture, SIGKILL") << 1 << SIGKILL;
        QTest::newRow("into a log, SIGKILL") << 2 << SIGKILL;
        QTest::newRow("with descriptors, SIGKILL") << 3 << SIGKILL;
        QTest::newRow("run, SIGTERM") << 0 << SIGTERM;
        QTest::newRow("run, SIGHUP") << 0 << SIGHUP;
    }
    void signalledChildIsNoSuccess()
    {
        QFETCH(int, way);
        QFETCH(int, signal);
        QTemporaryDir dir;
        // The shell sends the signal to itself through $$, so the child ends by the signal rather
        // than by exit; SIGKILL (9) is expected as 137, SIGTERM (15) as 143, SIGHUP (1) as 129.
        const Command cmd = Command::shellLine(QStringLiteral("kill -%1 $$").arg(signal));
        Outcome o;
        switch (way) {
        case 0: o = runner.run(cmd); break;
        case 1: o = runner.capture(cmd); break;
        case 2: o = runner.runIntoLog(cmd, dir.filePath(QStringLiteral("l"))); break;
        default: o = runner.runWith(cmd, {}); break;
        }
        QVERIFY2(o.started, "a child killed by a signal had started");
        QVERIFY2(!o.ok(), qPrintable(QStringLiteral("a child killed by signal %1 is reported as ok (status %2)")
                                         .arg(signal).arg(o.status)));
        QVERIFY2(o.status == 128 + signal,
                 qPrintable(QStringLiteral("a child killed by signal %1 is reported with status %2, not %3")
                                .arg(signal).arg(o.status).arg(128 + signal)));
    }

    void shellLineExpandsPatterns()
    {
        QTemporaryDir dir;
        QFile(dir.filePath(QStringLiteral("A.FDB"))).open(QIODevice::WriteOnly);
        QFile(dir.filePath(QStringLiteral("B.FDB"))).open(QIODevice::WriteOnly);
        // The directory is single-quoted in the shell line so a blank in its path stays one word;
        // the shell, not the runner, expands *.FDB, sorted, to both names on one line.
        const Outcome o = runner.capture(Command::shellLine(QStringLiteral("cd '%1' && echo *.FDB").arg(dir.path())));
        QCOMPARE(o.output, QByteArray("A.FDB B.FDB\n"));
    }

    // Descriptors the manager opened become the command's streams and its descriptor 3; the
    // manager's own stay as they were, and no other descriptor of the manager's leaks in.
    void runWithGivesTheDescriptors()
    {
        QTemporaryDir dir;
        const int in = inputFile("from stdin\n");
        const int extra = inputFile("from three\n");
        // The output descriptors are close-on-exec, so they can reach the child only through the
        // runner's mapping, not by plain inheritance.
        const int out = ::open(dir.filePath(QStringLiteral("out")).toUtf8().constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const int err = ::open(dir.filePath(QStringLiteral("err")).toUtf8().constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(in >= 0 && extra >= 0 && out >= 0 && err >= 0);
        // cat copies standard input, then descriptor 3; the loop prints to standard error each
        // number from 0 to 64 that is an open descriptor of the shell. The closing true makes the
        // line succeed, since the loop's last test failing would leave status 1.
        const Outcome o = runner.runWith(
            Command::shellLine(QStringLiteral("cat; cat <&3; echo to err >&2; for n in $(seq 0 64); do [ -e /proc/$$/fd/$n ] && echo $n; done >&2; true")),
            {{in, QStringLiteral("in")}, {out, QStringLiteral("out")}, {err, QStringLiteral("err")}, {extra, QStringLiteral("3")}});
        // The runner is handed numbers only; the test still owns the descriptors and closes them
        // once the run has returned.
        for (int fd : {in, extra, out, err})
            ::close(fd);
        QVERIFY(o.ok());
        QCOMPARE(readFile(dir.filePath(QStringLiteral("out"))), QByteArray("from stdin\nfrom three\n"));
        // After the first line, "to err", the remaining lines are the descriptor numbers the child
        // held open, the last one empty after the final newline.
        QList<QByteArray> said = readFile(dir.filePath(QStringLiteral("err"))).split('\n');
        QCOMPARE(said.takeFirst(), QByteArray("to err"));
        // The descriptors the manager opened are the child's 0 to 3, not copies beside them.
        for (int fd : {in, extra, out, err}) {
            // Numbers 0 to 3 are skipped because the child has them open as its own streams and
            // descriptor 3.
            if (fd > 3)
                QVERIFY2(!said.contains(QByteArray::number(fd)), qPrintable(QString::number(fd)));
        }
        QVERIFY(said.contains("3"));
    }

    void runIntoLogAppendsStandardOutputOnly()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("logs")); // missing: created by the run
        QByteArray err;
        Outcome o;
        // The child's standard error is expected on the test process's own standard error, which
        // stderrOf diverts into a file to read back.
        err = stderrOf([&] {
            o = runner.runIntoLog(Command::shellLine(QStringLiteral("echo out; echo err >&2")), log);
        });
        QVERIFY(o.ok());
        QCOMPARE(o.output, QByteArray("out\n"));
        QCOMPARE(err, QByteArray("err\n"));
        // A second run into the same log must append rather than truncate, so the file holds both
        // outputs in order.
        QVERIFY(runner.runIntoLog(Command::shellLine(QStringLiteral("echo second")), log).ok());
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("out\nsecond\n"));
    }

    void inputReachesStandardInput()
    {
        QTemporaryDir dir;
        // Blank, double quote, dollar, backquote, backslash and single quote: the bytes must reach
        // cat unchanged, so they cannot have passed through a shell's quoting.
        const QByteArray secret("pa ss\"$`\\'word");
        // The third argument is fed to cat's standard input; cat echoes it, and the output is
        // compared byte for byte.
        const Outcome o = runner.runIntoLog({QStringLiteral("cat"), {}}, dir.filePath(QStringLiteral("l")), &secret);
        QVERIFY(o.ok());
        QCOMPARE(o.output, secret);
    }

    void outputOfADaemonDoesNotHang()
    {
        // The command leaves a child behind that keeps standard output open.
        QTemporaryDir dir;
        // The timer starts once, so each limit covers everything run so far: both runs together
        // must finish in under 2.5 seconds, although each leaves a 3-second sleep behind.
        QElapsedTimer t;
        t.start();
        // The subshell backgrounds sleep, which inherits standard output and holds it open after
        // echo and the shell have ended; waiting for the end of output instead of the shell's exit
        // would take about 3 seconds.
        const Outcome o = runner.runIntoLog(Command::shellLine(QStringLiteral("(sleep 3 &) ; echo done")),
                                            dir.filePath(QStringLiteral("l")));
        QVERIFY(t.elapsed() < 2500);
        QCOMPARE(o.output, QByteArray("done\n"));
        const Outcome c = runner.capture(Command::shellLine(QStringLiteral("(sleep 3 &) ; echo done")));
        QVERIFY(t.elapsed() < 2500);
        QCOMPARE(c.output, QByteArray("done\n"));
    }

    void captureWithStandardError()
    {
        // The second argument merges standard error into the captured output in the order written,
        // "a" then "b".
        const Outcome o = runner.capture(Command::shellLine(QStringLiteral("echo a; echo b >&2")), true);
        QCOMPARE(o.output, QByteArray("a\nb\n"));
    }

    void backgroundStartLeavesNoZombie()
    {
        QElapsedTimer t;
        t.start();
        // sleep 0.2 outlasts the 150 ms limit, so returning in time shows the call does not wait
        // for the program to end.
        runner.startInBackground({QStringLiteral("sleep"), {QStringLiteral("0.2")}});
        QVERIFY(t.elapsed() < 150); // not waited for
        // Long enough for sleep to have ended; an ended child that nobody waited for would still
        // show as a zombie of this process.
        QTest::qWait(600);
        QCOMPARE(zombieChildren(), 0);
    }

    void backgroundStartReturnsOnceTheProgramRuns()
    {
        // A refusal right after starting the splash ends it by name: it must be findable.
        QTemporaryDir dir;
        // A copy of sleep under a name of its own, so pgrep -x and endByName match only the
        // processes this test started.
        const QString program = dir.filePath(QStringLiteral("kelbgtest"));
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), program));
        QFile::setPermissions(program, QFileDevice::ExeOwner | QFileDevice::ReadOwner);
        // Twenty rounds, each checking with pgrep right after the start returns, so a start that
        // returns before the program runs under its name shows up.
        for (int i = 0; i < 20; ++i) {
            runner.startInBackground({program, {QStringLiteral("30")}});
            const Outcome found = runner.capture({QStringLiteral("pgrep"), {QStringLiteral("-x"), QStringLiteral("kelbgtest")}});
            // Ended before the verdict, so a failing round does not leave a 30-second sleep
            // behind.
            runner.endByName(QStringLiteral("kelbgtest"));
            QVERIFY2(found.ok(), "started in the background but not yet running under its name");
        }
    }

    // What is shown after the splash or the progress window is ended must not come up under
    // it: ending by name returns once the process is gone, and does not wait long for one that
    // ignores the signal.
    void endByNameWaitsForTheEnd_data()
    {
        QTest::addColumn<QString>("onTerm");
        QTest::addColumn<bool>("gone");
        QTest::newRow("slow to go") << QStringLiteral("trap 'sleep 0.4; exit 0' TERM") << true;
        QTest::newRow("ignores the signal") << QStringLiteral("trap '' TERM") << false;
    }

    void endByNameWaitsForTheEnd()
    {
        QFETCH(QString, onTerm);
        QFETCH(bool, gone);
        QTemporaryDir dir;
        const QString name = QStringLiteral("kelendtest");
        const QString program = dir.filePath(name);
        QFile f(program);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The script sets its TERM handling from the row, then loops on short sleeps until it is
        // ended.
        f.write("#!/bin/bash\n" + onTerm.toUtf8() + "\nwhile :; do sleep 0.05; done\n");
        f.close();
        QVERIFY(f.setPermissions(QFileDevice::ExeOwner | QFileDevice::ReadOwner));
        runner.startInBackground({program, {}});
        // If the signal came before the trap line ran, the script would end at once and neither
        // row's handling would be tested.
        QTest::qWait(300); // its trap is set

        QElapsedTimer t;
        t.start();
        runner.endByName(name);
        const qint64 took = t.elapsed();
        // Whether a process of that name still runs once endByName has returned.
        const bool left = runner.capture({QStringLiteral("pgrep"), {QStringLiteral("-x"), name}}).ok();
        // Any leftover is killed before the comparisons, which could otherwise return early and
        // leave the endless loop running.
        QVERIFY(runner.run({QStringLiteral("pkill"), {QStringLiteral("-KILL"), QStringLiteral("-x"), name}}).started);
        QCOMPARE(left, !gone);
        // The slow row's trap sleeps 0.4 s before exiting, so a return after at least 300 ms shows
        // endByName waited for the process to go; for the row that ignores TERM it must give up
        // after 1.5 to 10 seconds.
        if (gone)
            QVERIFY2(took >= 300, qPrintable(QString::number(took)));
        else
            QVERIFY2(took >= 1500 && took < 10000, qPrintable(QString::number(took)));
    }

    void childrenStartWithDefaultSignals()
    {
        // What the manager's toolkit ignores or blocks must not reach gbak, tar or a script:
        // a pipe reader that ends must end its writer, and no signal may be held back.
        sigset_t blocked, before;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR1);
        // SIGUSR1 is blocked and SIGPIPE ignored in the test process, so a child that inherited
        // either would show it in its own status; before keeps the old mask for restoring.
        sigprocmask(SIG_BLOCK, &blocked, &before);
        const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
        // grep reads /proc/self/status, which is grep's own, and prints only its SigBlk and SigIgn
        // lines.
        const Outcome o = runner.capture({QStringLiteral("grep"), {QStringLiteral("-E"), QStringLiteral("^Sig(Blk|Ign)"),
                                                                   QStringLiteral("/proc/self/status")}});
        // The test's signal state is restored before any check can return early.
        std::signal(SIGPIPE, oldPipe);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        QVERIFY(o.ok());
        const QList<QByteArray> lines = o.output.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].simplified(), QByteArray("SigBlk: 0000000000000000"));
        // SigIgn is a hexadecimal mask in which signal n is bit n-1; SIGPIPE, 13, is bit 12, value
        // 0x1000. Only that bit is checked.
        const quint64 ignored = lines[1].mid(lines[1].indexOf(':') + 1).trimmed().toULongLong(nullptr, 16);
        QCOMPARE(ignored & (quint64(1) << (SIGPIPE - 1)), quint64(0));
    }

    void backgroundStartRunsInASessionOfItsOwn()
    {
        // Away from the manager's terminal: its hang-up or Ctrl+C must not end the splash or apt.
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("stat"));
        // The shell writes its own stat to a .part file and renames it, so the final name appears
        // only once the whole content is there.
        runner.startInBackground(Command::shellLine(QStringLiteral("cat /proc/$$/stat > %1.part && mv %1.part %1").arg(out)));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 5000);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray stat = f.readAll();
        // The fields after the last ')' start with the state, then parent, process group and
        // session, so index 3 is the session id.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        const QByteArray pid = stat.left(stat.indexOf(' '));
        QVERIFY(fields.size() > 3);
        // A session id equal to the shell's own process id makes the shell the leader of a new
        // session.
        QCOMPARE(fields[3], pid); // session id
        // That session is also not the test's own, as getsid(0) reports it.
        QVERIFY(fields[3] != QByteArray::number(getsid(0)));
    }

    void endByNameWithoutSuchProcessIsNoError()
    {
        // Ending a name that no process has must print nothing on standard error.
        const QByteArray err = stderrOf([&] { runner.endByName(QStringLiteral("nokelproc")); });
        QCOMPARE(err, QByteArray());
    }

    void missingProgramIsReportedAndTheCallerGoesOn()
    {
        Outcome o;
        // A failed start comes back with started false and exactly one line on standard error
        // naming the program.
        const QByteArray err = stderrOf([&] { o = runner.run({QStringLiteral("/nonexistent/program"), {}}); });
        QVERIFY(!o.started);
        QVERIFY(!o.ok());
        QCOMPARE(err.count('\n'), 1);
        QVERIFY(err.contains("/nonexistent/program"));
        // The same holds for a background start, which has no outcome to return.
        const QByteArray err2 = stderrOf([&] { runner.startInBackground({QStringLiteral("/nonexistent/bg"), {}}); });
        QCOMPARE(err2.count('\n'), 1);
        QVERIFY(err2.contains("/nonexistent/bg"));
        // The runner is still usable after both failures.
        QVERIFY(runner.run({QStringLiteral("true"), {}}).ok());
    }
};

QTEST_GUILESS_MAIN(TestRunner)
#include "test_runner.moc"
