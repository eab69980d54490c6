#pragma once
// What both update tests share besides the window fixture and the recording runner (which
// notes every command the manager starts, and what a test wants to know at that moment):
// archives packed with the real zip and tar (by root or by the account teacher), and the
// state of the host's services.
#include "exampleapp.h"
#include "fixture.h"
#include "hosttest.h"
#include "otheraccounts.h"
#include "recordingrunner.h"
#include "scripteddialogs.h"
#include "settingstree.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace upd {

// The manager's standard input becomes a pipe that never delivers: a command that reads the
// manager's input would wait for ever, so a question left to an installer shows as a hang.
inline void neverAnswer()
{
    static int pipefd[2] = {-1, -1};
    if (pipefd[0] >= 0)
        return;
    QVERIFY(::pipe(pipefd) == 0);
    QVERIFY(::dup2(pipefd[0], STDIN_FILENO) == STDIN_FILENO);
}

inline QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A file with its folders, and the mode it is given.
inline void lay(const QString &path, const QByteArray &bytes, QFile::Permissions mode = QFile::Permissions())
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    host::write(path, bytes);
    if (mode)
        QVERIFY(QFile::setPermissions(path, mode));
}

// "owner:group mode" of an entry, as stat shows them.
inline QString ownerOf(const QString &path)
{
    SystemRunner r;
    return QString::fromUtf8(
               r.capture({QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%U:%G %a"), path}}).output)
        .trimmed();
}

inline QString readText(const QString &path)
{
    return QString::fromUtf8(host::read(path));
}

inline int runArgs(const QString &program, const QStringList &args)
{
    SystemRunner r;
    return r.run({program, args}).status;
}

// The contents of `stage` packed into `archive`, as the distribution comes.
inline void zipFolder(const QString &stage, const QString &archive)
{
    QVERIFY(QDir().mkpath(QFileInfo(archive).path()));
    QCOMPARE(runArgs(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cd \"$1\" && zip -qr \"$2\" ."),
                                            QStringLiteral("sh"), stage, archive}),
             0);
}

inline void tarFolder(const QString &stage, const QString &archive)
{
    QVERIFY(QDir().mkpath(QFileInfo(archive).path()));
    QCOMPARE(runArgs(QStringLiteral("tar"), {QStringLiteral("cjf"), archive, QStringLiteral("-C"), stage,
                                             QStringLiteral(".")}),
             0);
}

// A folder laid by root and handed to the account teacher, which gives its entries the modes
// of `chmods` (a shell line run in `stage`) and packs it with `pack`, as "pack ARCHIVE ." in
// `stage`: the archive records teacher's owners and those modes.
inline void packAsTeacher(const QString &stage, const QString &chmods, const QString &pack, const QString &archive)
{
    QCOMPARE(host::sh(QStringLiteral("chown -R teacher:teacher '%1'").arg(stage)), 0);
    QCOMPARE(accounts::as(accounts::Teacher,
                          QStringLiteral("cd '%1' && %2 && %3 '%4' .").arg(stage, chmods, pack, archive)),
             0);
}

// What an installer wrote down with `find DIR -printf '%m %u:%g %y %p\n'`: the entries that
// another account could use, those not root's, writable by group or others, or set-ID.
// Links have no mode of their own and are passed over.
inline QStringList openToOthers(const QString &listing)
{
    QStringList out;
    for (const QString &line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char(' '));
        if (f.size() < 4 || f.at(2) == QLatin1String("l"))
            continue;
        if (f.at(1) != QLatin1String("root:root") || (f.at(0).toInt(nullptr, 8) & 07022))
            out << line;
    }
    return out;
}

// As teacher, for as long as it lives: keeps appending a line to `file`, and notes in `wins`
// every time it could.
class Appender {
public:
    Appender(const QString &file, const QString &wins)
    {
        proc_.setProgram(QStringLiteral("/usr/lib/kelhost/as"));
        proc_.setArguments({accounts::Teacher, QStringLiteral("bash"), QStringLiteral("-c"),
                            QStringLiteral("echo ready; while :; do { echo 'echo raced' >> \"$0\"; } 2>/dev/null"
                                           " && echo won >> \"$1\"; done"),
                            file, wins});
        proc_.start();
        started_ = proc_.waitForStarted() && proc_.waitForReadyRead(10000) && proc_.readLine() == "ready\n";
    }
    ~Appender()
    {
        proc_.kill();
        proc_.waitForFinished(5000);
    }
    bool started() const { return started_; }
    bool running() const { return proc_.state() == QProcess::Running; }

private:
    QProcess proc_;
    bool started_ = false;
};

// What the installers of the test archives write down lands here.
inline const QString Record = QStringLiteral("/root/rec/");

inline QString recorded(const char *name)
{
    return readText(Record + QString::fromLatin1(name));
}

// Networking, Firebird, Melvaris and the watchdog as the host's stand-ins see them.
inline QStringList services()
{
    return {QStringLiteral("networking ") + readText(QStringLiteral("/run/kelhost/networking")).trimmed(),
            QStringLiteral("firebird ") +
                (QFile::exists(QStringLiteral("/run/kelhost/firebird.running")) ? QStringLiteral("running")
                                                                                : QStringLiteral("stopped")),
            QStringLiteral("melvaris ") +
                (QFile::exists(QStringLiteral("/home/melvaris/melvaris-default/process.id")) ? QStringLiteral("running")
                                                                                             : QStringLiteral("stopped")),
            QStringLiteral("watchdog ") +
                (QFileInfo(QStringLiteral("/usr/bin/zq_restart")).isExecutable() ? QStringLiteral("executable")
                                                                                 : QStringLiteral("suspended"))};
}

inline QStringList servicesUp()
{
    return {QStringLiteral("networking on"), QStringLiteral("firebird running"), QStringLiteral("melvaris running"),
            QStringLiteral("watchdog executable")};
}

// One update's widgets and the files it records into, so that both tests drive and read
// them alike.
struct Panel {
    QPushButton *change;
    QPushButton *reset;
    QPushButton *start;
    QLabel *way;
    QLabel *version;
    QLabel *version2;
    QLabel *time;
    QLabel *time2;
    QString versionFile;
    QString timeFile;
};

inline Panel databasePanel(ExampleApp &w)
{
    return {w.BtnChangeArchQvt, w.BtnResetArchQvt, w.BtnStartUpdateQvt, w.LabelWayArchQvt,
            w.LabeDBVersion,    w.LabeDBVersion2,  w.LabelLastUpdateQvt, w.LabelLastUpdateQvt2,
            tree::JournalQvtVersion, tree::UpdateQvt};
}

inline Panel melvarisPanel(ExampleApp &w)
{
    return {w.BtnChangeArchZQ, w.BtnResetArchZQ, w.BtnStartUpdateZQ, w.LabelWayArchZQ,
            w.LabelZQVersion,  w.LabelZQVersion2, w.LabelLastUpdateZQ, w.LabelLustUpdateZQ2,
            tree::JournalZqVersion, tree::UpdateZq};
}

// The archive chosen with the chooser's button, as the administrator does.
inline void choose(const Panel &p, ScriptedDialogs &d, const QString &archive)
{
    d.then(archive);
    QTest::mouseClick(p.change, Qt::LeftButton);
    QCOMPARE(p.way->text(), archive);
}

// The update started with its button and the question answered; the runner and the dialogs
// then hold the update's own commands and boxes only.
inline void start(RecordingRunner &runner, const Panel &p, ScriptedDialogs &d, const char *answer)
{
    runner.forget();
    d.shown.clear();
    d.then(QString::fromLatin1(answer));
    QTest::mouseClick(p.start, Qt::LeftButton);
    QCOMPARE(d.missing, 0);
}

// The previous update stays in the files and on both labels of each twin.
inline void previousUpdateKept(const Panel &p, const QString &version, const QString &time)
{
    QCOMPARE(readText(p.versionFile), version);
    QCOMPARE(readText(p.timeFile), time);
    QCOMPARE(p.version->text(), version);
    QCOMPARE(p.version2->text(), version);
    QCOMPARE(p.time->text(), time);
    QCOMPARE(p.time2->text(), time);
}

inline void choiceEnded(ExampleApp &w, const Panel &p)
{
    QCOMPARE(text(p.way->text()), text(s("Не выбран")));
    QVERIFY(p.change->isEnabled());
    QVERIFY(!p.reset->isEnabled());
    QVERIFY(!p.start->isEnabled());
    QVERIFY(w.centralwidget->isEnabled());
}

inline bool isUpdateTime(const QString &t)
{
    return QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$")).match(t).hasMatch();
}

// The operations log; nothing while no operation has created it.
inline QByteArray logNow()
{
    const QString log = QStringLiteral("/root/keldorn/settings/logs");
    return QFileInfo::exists(log) ? host::read(log) : QByteArray();
}

// A named pipe that nobody writes to keeps a reader waiting for ever. Once `seconds` have
// passed, and for as long as this lives, it opens the pipe for writing now and then and
// closes it at once, which ends a waiting reader's input: an update that waits on the pipe
// is then a failing test, not a hung suite. fired() tells whether a reader was waiting.
class PipeDeadline {
public:
    PipeDeadline(const QString &pipe, int seconds) : path_(pipe.toUtf8())
    {
        thread_ = std::thread([this, seconds] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (wake_.wait_for(lock, std::chrono::seconds(seconds), [this] { return stop_; }))
                return;
            while (!stop_) {
                // Without a reader the open fails at once (ENXIO): nobody is waiting.
                const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    fired_ = true;
                    ::close(fd);
                }
                wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stop_; });
            }
        });
    }
    ~PipeDeadline()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    PipeDeadline(const PipeDeadline &) = delete;
    PipeDeadline &operator=(const PipeDeadline &) = delete;
    bool fired() const { return fired_; }

private:
    QByteArray path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<bool> fired_ {false};
    std::thread thread_;
};

// What the account teacher puts at `chosen` in its folder, to be chosen as the archive: a
// named pipe, a folder, a link to root's own copy of `good` (a working archive, in a folder
// only root can enter), or its own copy of `good`, readable by it alone.
inline void layChosen(const QString &kind, const QString &chosen, const QString &good)
{
    if (kind == QLatin1String("teacher's file")) {
        QCOMPARE(host::sh(QStringLiteral("cp '%1' '%2' && chown teacher:teacher '%2' && chmod 0600 '%2'")
                              .arg(good, chosen)),
                 0);
        return;
    }
    QString line;
    if (kind == QLatin1String("pipe")) {
        line = QStringLiteral("mkfifo -m 0644 '%1'").arg(chosen);
    } else if (kind == QLatin1String("folder")) {
        line = QStringLiteral("mkdir '%1'").arg(chosen);
    } else {
        QCOMPARE(kind, QStringLiteral("link to root's file"));
        const QString rootsOwn = QStringLiteral("/root/decoy/") + QFileInfo(chosen).fileName();
        QCOMPARE(host::sh(QStringLiteral("mkdir -m 0700 -p /root/decoy && cp '%1' '%2' && chmod 0600 '%2'")
                              .arg(good, rootsOwn)),
                 0);
        line = QStringLiteral("ln -s '%1' '%2'").arg(rootsOwn, chosen);
    }
    QCOMPARE(accounts::as(accounts::Teacher, line), 0);
}

// An archive refused when the update starts: the warning names it and what stands there,
// nothing ran, nothing was stopped (so every service is as it was: up), nothing was written
// and the archive stays chosen for another try.
inline void refusedBeforeAnything(ExampleApp &w, const Panel &p, const RecordingRunner &runner,
                                  const ScriptedDialogs &d, const QString &archive, const QString &question,
                                  const QString &warning, int callsBefore, const QByteArray &logBefore)
{
    QCOMPARE(texts(d.transcript()), texts((QStringList {s("question: ") + question, s("warning: ") + warning})));
    QCOMPARE(text(d.last().title), text(s("Внимание!")));
    QCOMPARE(runner.commands, QStringList());
    QCOMPARE(host::calls(callsBefore), QStringList());
    QCOMPARE(services(), servicesUp());
    QCOMPARE(logNow(), logBefore);
    QVERIFY(!QFileInfo::exists(Record));
    QCOMPARE(p.way->text(), archive);
    QVERIFY(!p.change->isEnabled());
    QVERIFY(p.reset->isEnabled());
    QVERIFY(p.start->isEnabled());
    QVERIFY(w.centralwidget->isEnabled());
}

} // namespace upd
