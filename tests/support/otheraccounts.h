#pragma once
// For the tests of root's work in places other accounts control, inside the sandbox host
// started with --account: acting as the account `teacher` (or `firebird`), a swapper that
// races an operation as that account, and a snapshot of root's places to prove that nothing
// outside an operation's own folder changed.
#include "hosttest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace accounts {

inline const QString Teacher = QStringLiteral("teacher");
inline const QString Firebird = QStringLiteral("firebird");
inline const QString TeacherHome = QStringLiteral("/home/teacher");

// A shell line run as `user`; its exit status.
inline int as(const QString &user, const QString &line)
{
    SystemRunner r;
    return r.capture({QStringLiteral("/usr/lib/kelhost/as"), {user, QStringLiteral("bash"), QStringLiteral("-c"), line}},
                     true)
        .status;
}

inline bool readableBy(const QString &user, const QString &path)
{
    return as(user, QStringLiteral("cat -- \"$0\" > /dev/null 2>&1"
                                   " || { [ -d \"$0\" ] && ls -- \"$0\" > /dev/null 2>&1; }")
                        .replace(QStringLiteral("$0"), path))
        == 0;
}

// Every entry below the given roots (not following links): kind, mode, owner and, for
// files, a hash of the content; for links, their target. A root written "=PATH" is taken
// alone, without what it holds (root's home holds far more than a test needs to read).
class Snapshot {
public:
    explicit Snapshot(const QStringList &roots, const QStringList &skip = {}) : skip_(skip)
    {
        for (const QString &r : roots) {
            if (r.startsWith(QLatin1Char('=')))
                add(r.mid(1), false);
            else
                add(r);
        }
    }

    // What differs from `before`, one line per entry.
    QStringList changesSince(const Snapshot &before) const
    {
        QStringList out;
        for (auto it = before.entries_.cbegin(); it != before.entries_.cend(); ++it) {
            const QString now = entries_.value(it.key(), QStringLiteral("<gone>"));
            if (now != it.value())
                out << it.key() + QStringLiteral(": ") + it.value() + QStringLiteral(" -> ") + now;
        }
        for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
            if (!before.entries_.contains(it.key()))
                out << it.key() + QStringLiteral(": new ") + it.value();
        }
        return out;
    }

private:
    void add(const QString &path, bool deep = true)
    {
        for (const QString &s : skip_) {
            if (path == s || path.startsWith(s + QLatin1Char('/')))
                return;
        }
        struct stat st;
        if (::lstat(path.toUtf8().constData(), &st) != 0)
            return;
        QString what = QStringLiteral("%1 %2:%3 ").arg(st.st_mode, 0, 8).arg(st.st_uid).arg(st.st_gid);
        if (S_ISREG(st.st_mode)) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly)) {
                QCryptographicHash h(QCryptographicHash::Sha1);
                h.addData(&f);
                what += QString::fromLatin1(h.result().toHex());
            }
        } else if (S_ISLNK(st.st_mode)) {
            what += QFile::symLinkTarget(path);
        }
        entries_.insert(path, what);
        if (deep && S_ISDIR(st.st_mode)) {
            const QStringList names =
                QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
            for (const QString &n : names)
                add(path + QLatin1Char('/') + n);
        }
    }

    QStringList skip_;
    QMap<QString, QString> entries_;
};

// A program of the build tree for another account to run: its copy in the host, root's and
// 0755 in a folder of root's, made once. The tree itself may be out of that account's reach
// (below root's home, 0700) or hidden by what a test mounts over /tmp or /var/tmp. Empty when
// the copy could not be made.
inline QString forAccounts(const QString &program)
{
    const QString dir = QStringLiteral("/usr/lib/kelhost/tests");
    const QString copy = dir + QLatin1Char('/') + QFileInfo(program).fileName();
    if (QFileInfo(copy).isExecutable())
        return copy;
    if (!QDir().mkpath(dir) || ::chmod(dir.toUtf8().constData(), 0755) != 0 || !QFile::copy(program, copy)
        || ::chmod(copy.toUtf8().constData(), 0755) != 0) {
        qWarning("cannot copy %s to %s", qPrintable(program), qPrintable(copy));
        return QString();
    }
    return copy;
}

// The swapper (tests/support/swapper.c) as another account, racing an operation in `dir`.
class Racer {
public:
    Racer(const QString &swapper, const QString &user, const QString &dir, const QString &prefix, const QString &target)
    {
        const QString program = forAccounts(swapper);
        if (program.isEmpty())
            return;
        proc_.setProgram(QStringLiteral("/usr/lib/kelhost/as"));
        proc_.setArguments({user, program, dir, prefix, target});
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc_.start();
        started_ = proc_.waitForStarted() && proc_.waitForReadyRead(10000)
            && proc_.readLine().startsWith("watching");
    }
    ~Racer() { stop(); }
    bool started() const { return started_; }

    // The entries it swapped, once it has been stopped. It is given a moment for an entry
    // that came at the operation's very end.
    QStringList stop(int graceMs = 2000)
    {
        if (proc_.state() != QProcess::NotRunning) {
            QElapsedTimer waited;
            waited.start();
            while (!out_.contains(QStringLiteral("swapped ")) && waited.elapsed() < graceMs) {
                if (proc_.waitForReadyRead(100))
                    out_ += QString::fromUtf8(proc_.readAllStandardOutput());
            }
            proc_.kill();
            proc_.waitForFinished(5000);
            out_ += QString::fromUtf8(proc_.readAllStandardOutput());
        }
        QStringList swapped;
        for (const QString &line : out_.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QStringLiteral("swapped ")))
                swapped << line.mid(8);
        }
        return swapped;
    }

private:
    QProcess proc_;
    QString out_;
    bool started_ = false;
};

// A time limit for an operation that must not wait on what an account planted (a named pipe
// where a file is read): past it, the programs that could wait for ever are killed, so that
// the row fails on hit() instead of hanging the suite.
class Deadline {
public:
    Deadline(int seconds, const QStringList &programs)
    {
        QString kills;
        for (const QString &p : programs)
            kills += QStringLiteral("pkill -KILL -x ") + p + QStringLiteral("; ");
        host::sh(QStringLiteral("rm -f /run/kelhost/deadline.stop /run/kelhost/deadline.hit; "
                                "(for i in $(seq %1); do [ -e /run/kelhost/deadline.stop ] && exit 0; sleep 1; done; "
                                "touch /run/kelhost/deadline.hit; %2) > /dev/null 2>&1 &")
                     .arg(seconds)
                     .arg(kills));
    }
    ~Deadline() { host::sh(QStringLiteral("touch /run/kelhost/deadline.stop")); }
    bool hit() const { return QFileInfo::exists(QStringLiteral("/run/kelhost/deadline.hit")); }
};

} // namespace accounts
