#pragma once
// Helpers for tests that run inside the sandbox host (kelhost): the real command runner on a
// throwaway system with the package installed, the calls log of the stand-ins, and small
// ways to lay a case.
#include "commandrunner.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QtTest>

namespace host {

inline const QString CallsLog = QStringLiteral("/var/log/kelhost/calls.log");

// Refuses to go on outside the sandbox host: these tests drive fixed system paths as root.
inline bool inside()
{
    return qEnvironmentVariable("KELHOST") == QLatin1String("1");
}

inline QByteArray read(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

inline void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(bytes);
}

// Lines of the calls log, from `from` on (an index got from calls().size() earlier).
inline QStringList calls(int from = 0)
{
    QStringList lines = QString::fromUtf8(read(CallsLog)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.mid(from);
}

// Only the calls that start with one of the given names, e.g. {"service", "nmcli"}.
inline QStringList callsOf(const QStringList &names, int from = 0)
{
    QStringList out;
    for (const QString &line : calls(from)) {
        for (const QString &n : names) {
            if (line == n || line.startsWith(n + QLatin1Char(' '))) {
                out << line;
                break;
            }
        }
    }
    return out;
}

// Runs a shell line inside the host for laying a case (never the code under test).
inline int sh(const QString &line)
{
    SystemRunner r;
    return r.run(Command::shellLine(line)).status;
}

// A change to the host that a case makes beyond what its init puts back, undone when the case
// ends however it ends (a failed QCOMPARE returns at once), so that a failing case leaves the
// next one its host. The undo line runs also after a change that was made only in part, and
// must hold then too.
class Change {
public:
    Change(const QString &make, const QString &undo) : undo_(undo), made_(sh(make) == 0) {}
    ~Change()
    {
        const int status = sh(undo_);
        QVERIFY2(status == 0, qPrintable(QStringLiteral("not undone: ") + undo_));
    }
    Change(const Change &) = delete;
    Change &operator=(const Change &) = delete;

    bool made() const { return made_; }

private:
    QString undo_;
    bool made_;
};

inline void failCall(const QString &prefix)
{
    QFile f(QStringLiteral("/etc/kelhost/fail"));
    QVERIFY(f.open(QIODevice::Append));
    f.write(prefix.toUtf8() + '\n');
}

inline void clearFails()
{
    QFile::remove(QStringLiteral("/etc/kelhost/fail"));
}

} // namespace host
