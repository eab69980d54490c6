#pragma once
// The window as the service and watchdog tests drive it inside the sandbox host: every command
// the manager runs is recorded in order by the recording runner (the host's calls log sees
// only its stand-ins, not chmod, cp, the progress window or pkill), every box notes whether
// the central widget was locked while it was up, and the named widgets can be compared before
// and after a handler.
#include "exampleapp.h"
#include "fixture.h"
#include "hosttest.h"
#include "printed.h"
#include "recordingrunner.h"
#include "scripteddialogs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <sys/stat.h>
#include <QtTest>
#include <memory>

// Notes, for every box and dialog, whether the central widget was disabled while it was up.
class WatchingDialogs : public ScriptedDialogs {
public:
    QWidget *central = nullptr;
    QList<bool> enabledAtBox;

    WatchingDialogs()
    {
        beforeShown = [this](const QString &kind) {
            if (central && kind != QLatin1String("file") && kind != QLatin1String("login"))
                enabledAtBox << central->isEnabled();
        };
    }
};

// The enabled state and text of every named label, button, combo box and line edit.
using WidgetState = QMap<QString, QPair<bool, QString>>;

inline WidgetState snapshot(QWidget &window)
{
    WidgetState s;
    for (QWidget *w : window.findChildren<QWidget *>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
            continue;
        QString text;
        if (auto *l = qobject_cast<QLabel *>(w))
            text = l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            text = b->text();
        else if (auto *c = qobject_cast<QComboBox *>(w))
            text = c->currentText();
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            text = e->text();
        else
            continue;
        s.insert(name, {w->isEnabled(), text});
    }
    return s;
}

// What changed, sorted: "Name on", "Name off", "Name = new text".
inline QStringList changes(const WidgetState &before, const WidgetState &after)
{
    QStringList out;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto old = before.value(it.key());
        if (old.first != it.value().first)
            out << it.key() + (it.value().first ? QStringLiteral(" on") : QStringLiteral(" off"));
        if (old.second != it.value().second)
            out << it.key() + QStringLiteral(" = ") + it.value().second;
    }
    out.sort();
    return out;
}

inline QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

// The manager after its start-up, logged in with the package's admin password.
struct Manager {
    WatchingDialogs dialogs;
    RecordingRunner runner;
    std::unique_ptr<ExampleApp> w;
    int callsFrom = 0;
    WidgetState before;

    Manager() : w(fixture::loggedIn(runner, dialogs))
    {
        dialogs.central = w->centralwidget;
        mark();
    }

    // From here on: no boxes, no commands, this state of the widgets and of the calls log.
    void mark()
    {
        dialogs.shown.clear();
        dialogs.enabledAtBox.clear();
        runner.forget();
        callsFrom = host::calls().size();
        before = snapshot(*w);
    }
    QStringList changed() const { return changes(before, snapshot(*w)); }
    QStringList boxes() const { return dialogs.transcript(); }
};

// A shell line that must hold (exit 0) inside the host.
#define HOST_HOLDS(line) QVERIFY2(host::sh(QStringLiteral(line)) == 0, line)

inline QByteArray bytesOf(const char *path)
{
    return host::read(QString::fromUtf8(path));
}

// The calls of the host's stand-ins among the recorded commands, as the calls log writes them
// (the recorded arguments hold no blanks where this is used).
inline const QStringList StandIns{QStringLiteral("service"), QStringLiteral("systemctl"), QStringLiteral("fuser"),
                                  QStringLiteral("gedit"), QStringLiteral("/etc/init.d/rc-melvaris-default")};

inline QStringList standInCalls(const QStringList &commands)
{
    QStringList out;
    for (const QString &line : commands) {
        if (StandIns.contains(line.section(QLatin1Char(' '), 0, 0)))
            out << line;
    }
    return out;
}

inline QStringList standInCallsSince(int from)
{
    return host::callsOf(StandIns, from);
}

// Where each test starts: Melvaris and Firebird running, the watchdog off with no cron file and
// no log, no failing calls, and everything a test moved away back in its place.
inline void resetHost()
{
    host::clearFails();
    const int status = host::sh(QStringLiteral(
        "d=/home/melvaris/melvaris-default;"
        "if [ -e /root/away/rc-melvaris-default ]; then mv /root/away/rc-melvaris-default /etc/init.d/; fi;"
        "if [ -e /root/away/gedit ]; then mv /root/away/gedit /usr/bin/; fi;"
        "if [ -e /root/away/BASE.FDB ]; then mv /root/away/BASE.FDB /var/bases/qvt3/; fi;"
        "[ -e $d/settings.ini ] || cp -a /root/orig/settings.ini $d/;"
        "rm -rf $d/logs && cp -a /root/orig/logs $d/ &&"
        "rm -f /etc/kelhost/gedit-wait /run/kelhost/gedit.open /run/kelhost/gedit.release"
        "      /var/log/zq_restart.log /etc/cron.d/zq_restart &&"
        ": > /root/keldorn/settings/zq_restart_status && chmod 755 /usr/bin/zq_restart &&"
        "touch /run/kelhost/firebird.running && /etc/init.d/rc-melvaris-default start >/dev/null"));
    QCOMPARE(status, 0);
}

// Keeps what resetHost() puts back; once per host.
inline void keepOriginals()
{
    QCOMPARE(host::sh(QStringLiteral("mkdir -p /root/orig /root/away && "
                                     "cp -a /home/melvaris/melvaris-default/settings.ini "
                                     "/home/melvaris/melvaris-default/logs /root/orig/")),
             0);
}

// Once per test program: inside the host only, with a umask that would leave a created cron
// file group-writable (cron skips such a file), and the originals kept for resetHost().
inline void prepareHost()
{
    QVERIFY2(host::inside(), "runs only inside the sandbox host");
    umask(002);
    keepOriginals();
}
