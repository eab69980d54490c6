// The manager's start-up inside the sandbox host: the refusals and their order, the login,
// the state every tab opens in, and the close question. Each case lays its files, builds a
// fresh window with the real command runner and puts the host back afterwards. The source
// is built once per kind of host (STARTUP_HOST); a table row runs only in its own host.
#include "adminpassword.h"
#include "exampleapp.h"
#include "fixture.h"
#include "hosttest.h"
#include "recordingrunner.h"
#include "scripteddialogs.h"
#include "settingstree.h"

#include <QtTest>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#ifndef STARTUP_HOST
#error "STARTUP_HOST names the kind of host the test is built for"
#endif

namespace {

const QString Password = QStringLiteral("40918273"); // the package's first admin password
// Splash, Probe, FbRunning, FbVersion and EndSplash are compared with runner->commands, the
// commands as the manager asked for them. Splash keeps its leading & as the runner records it.
const QString Splash = QStringLiteral("& /usr/bin/kelsplash");
const QString EndSplash = QStringLiteral("pkill kelsplash");
const QString Probe = QStringLiteral("ping update.tavrinel.ru -c4");
const QString FbRunning = QStringLiteral("systemctl is-active --quiet firebird");
const QString FbVersion = QStringLiteral("/opt/firebird/bin/firebird -z");
// The *Call strings are compared with the host's calls log, which holds what reached the system's
// commands. The removal row of the nobases host shows that the logged form can differ from the
// asked one by escaping.
const QString ProbeCall = QStringLiteral("ping update.tavrinel.ru -c4");
const QString FbRunningCall = QStringLiteral("systemctl is-active --quiet firebird");
const QString FbVersionCall = QStringLiteral("/opt/firebird/bin/firebird -z");

// True when the given kind names the host this binary was built for. The _data functions use it so
// that a row is only added in its own host.
bool here(const char *kind)
{
    return qstrcmp(kind, STARTUP_HOST) == 0;
}

// A table whose rows all belong to other hosts is empty here.
#define ROWS_HERE()                                                                                                    \
    do {                                                                                                               \
        if (!QTest::currentDataTag())                                                                                  \
            QSKIP("no case of this table is laid in this host");                                                      \
    } while (false)

// What the cases change; every case starts from the host as kelhost laid it.
const char *const Laid[] = {
    "/root/keldorn", "/etc/astra_version", "/home/melvaris", "/var/log/zq_restart.log", "/etc/kelhost",
    "/usr/bin/ping", "/usr/sbin/firebird", "/var/bases/qvt3", "/run/kelhost/networking",
    "/run/kelhost/firebird.running",
};
// Each Laid path is copied under this folder at its own full path, e.g. /etc/astra_version to
// /tmp/startup-snapshot/etc/astra_version.
const QString Snapshot = QStringLiteral("/tmp/startup-snapshot");

// Joins the Laid paths with single spaces for the shell loops below. No Laid path holds a space,
// so the shell's word splitting gives them back one by one.
QString laidList()
{
    QStringList all;
    for (const char *p : Laid)
        all << QString::fromLatin1(p);
    return all.join(QLatin1Char(' '));
}

// Copies every Laid path that exists into Snapshot, with cp -a keeping modes and owners. The old
// snapshot is removed first. A failed mkdir or copy makes the shell exit 1, which turns into
// false.
bool takeSnapshot()
{
    return host::sh(QStringLiteral("rm -rf %1 && for p in %2; do if [ -e \"$p\" ]; then "
                                   "mkdir -p \"%1$(dirname \"$p\")\" && cp -a \"$p\" \"%1$p\" || exit 1; fi; done")
                        .arg(Snapshot, laidList()))
        == 0;
}

// Removes each Laid path, then copies it back when the snapshot holds it. A path absent at
// snapshot time stays removed. Whatever a case laid under these paths is undone as well, such as
// the journal folder made in place of a file under /root/keldorn.
bool putBack()
{
    return host::sh(QStringLiteral("for p in %2; do rm -rf \"$p\"; if [ -e \"%1$p\" ]; then "
                                   "cp -a \"%1$p\" \"$p\" || exit 1; fi; done")
                        .arg(Snapshot, laidList()))
        == 0;
}

// pgrep -x matches the whole process name, so only a process called exactly name counts. Status 0
// means at least one was found.
bool running(const QString &name)
{
    return host::sh(QStringLiteral("pgrep -x %1 > /dev/null").arg(name)) == 0;
}

// pkill only sends the signal: give the splash a moment to go.
bool splashGone()
{
    // Polls 60 times at 50 ms, about three seconds, before reporting the splash as still running.
    for (int i = 0; i < 60; ++i) {
        if (!running(QStringLiteral("kelsplash")))
            return true;
        QTest::qWait(50);
    }
    return false;
}

// The recording runner, noting too whether the process it ends by name was there to end.
class StartupRunner : public RecordingRunner {
public:
    // One entry per end-by-name call, in call order: whether a process named by the call's first
    // argument was running when seen() ran for it.
    QList<bool> runningWhenEnded;

protected:
    // Only EndByName calls are looked at. The first argument is taken as the process name, so such
    // a call must carry at least one argument.
    void seen(const Call &c) override
    {
        if (c.way == Way::EndByName)
            runningWhenEnded << running(c.cmd.args.first());
    }
};

// Scripted answers, and a look at the system as each box comes up.
class StartupDialogs : public ScriptedDialogs {
public:
    // Called before each warning or question box is shown, and never for the login prompt or any
    // other kind. Cases set it to sample the splash or the window at that moment.
    std::function<void()> atBox;

    StartupDialogs()
    {
        beforeShown = [this](const QString &kind) {
            if (atBox && (kind == QLatin1String("warning") || kind == QLatin1String("question")))
                atBox();
        };
    }
};

// Runs the start-up as another effective user for its whole length.
class EffectiveUser {
public:
    // A uid of 0 changes nothing. Any other uid is set with seteuid for the object's lifetime, and
    // the destructor sets 0 again. That is possible because the real user stays root.
    explicit EffectiveUser(uid_t uid) : changed_(uid != 0) { QVERIFY(!changed_ || seteuid(uid) == 0); }
    ~EffectiveUser()
    {
        if (changed_)
            QVERIFY(seteuid(0) == 0);
    }

private:
    // Whether the constructor switched; only then does the destructor switch back.
    bool changed_;
};

// The calls log from `from` on, sorted, once it holds `count` lines (background commands
// write theirs a moment later), or after three seconds.
QStringList callsSoon(int from, int count)
{
    // With count 0 this returns at once. Sorting makes the comparison independent of the order in
    // which background commands finish.
    for (int i = 0; i < 60 && host::calls(from).size() < count; ++i)
        QTest::qWait(50);
    QStringList calls = host::calls(from);
    calls.sort();
    return calls;
}

// Reads the named child by its widget type, so a table row can name labels, text edits and line
// edits alike. A missing name, or a widget of another type, yields a marker text that no row
// expects.
QString textOf(const QString &name, QWidget *window)
{
    QWidget *w = window->findChild<QWidget *>(name);
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *edit = qobject_cast<QTextEdit *>(w))
        return edit->toPlainText();
    if (auto *line = qobject_cast<QLineEdit *>(w))
        return line->text();
    return QStringLiteral("<no text widget %1>").arg(name);
}

// Builds the over-long values for the rows that cut fields to 100 characters.
QString times(const QString &piece, int n)
{
    return piece.repeated(n);
}

} // namespace

// Cases share the runner, dialogs and window members made in init and torn down in cleanup. A case
// lays its files first and then starts up through startUp or open, after which the checks read
// these members.
class StartupTest : public QObject {
    Q_OBJECT

    StartupRunner *runner = nullptr;
    StartupDialogs *dialogs = nullptr;
    // Built on *runner and dialogs, so cleanup resets it before deleting either of them.
    std::unique_ptr<ExampleApp> window;
    int status = -1; // the status the start-up ended the program with; -1: the window came up
    QString err;     // what the start-up wrote to standard error
    // Size of the host's calls log when the case began. callsSoon and callsOf read only the lines
    // after it, so calls from earlier cases are not counted.
    int callsFrom = 0;

    // An empty line leaves the host as laid. A failing line fails the case, with the line itself
    // as the message.
    void lay(const QString &shellLine)
    {
        if (!shellLine.isEmpty())
            QVERIFY2(host::sh(shellLine) == 0, qPrintable(shellLine));
    }

    // Builds the window while standard error is captured, as the given effective user. A
    // ProgramEnd thrown while building means start-up ended the program: its status is kept and
    // window stays null. The EffectiveUser is destroyed before the handler runs, so root is back
    // before anything else happens.
    void startUp(uid_t uid = 0)
    {
        fixture::StderrCapture capture;
        try {
            EffectiveUser user(uid);
            window = std::make_unique<ExampleApp>(*runner, dialogs);
        } catch (const ProgramEnd &end) {
            status = end.status;
        }
        // Taken after either outcome, so err also holds what a refused start-up wrote.
        err = capture.take();
    }

    // The window as it comes up after the login with `typed`.
    bool open(const QString &typed = Password)
    {
        // typed is handed to the scripted dialogs before start-up; it is the answer the login
        // prompt gets.
        dialogs->then(typed);
        startUp();
        // On a refused start-up the status and the boxes shown are logged, so a failing case shows
        // where start-up stopped.
        if (!window)
            qWarning("start-up ended with %d: %s", status, qPrintable(dialogs->transcript().join(QLatin1String(" | "))));
        return window != nullptr;
    }

private slots:
    // Cases rewrite paths under /etc, /usr, /root and /var, so the test refuses to run outside the
    // sandbox host. The snapshot taken here is what each cleanup restores.
    void initTestCase()
    {
        QVERIFY2(host::inside(), "runs only inside the sandbox host (kelhost)");
        QVERIFY(takeSnapshot());
    }

    // Fresh runner and dialogs for each case, so recorded commands, shown boxes and the atBox hook
    // do not carry over between cases.
    void init()
    {
        runner = new StartupRunner;
        dialogs = new StartupDialogs;
        status = -1;
        err.clear();
        callsFrom = host::calls().size();
    }

    // The window goes first because it holds the runner and dialogs that are deleted after it.
    void cleanup()
    {
        window.reset();
        delete dialogs;
        delete runner;
        // Any splash a case left is killed before the host is put back. The status is ignored,
        // since usually no splash is left.
        host::sh(QStringLiteral("pkill -x kelsplash"));
        QVERIFY(putBack());
    }

    // Each way the start-up can end: its boxes, its exit status, what the manager started
    // and what reached the system's commands.
    void startup_data()
    {
        // Columns: the shell line that lays the case; whether to start as uid 65534; the login
        // answer; the boxes in order; the exit status (-1 when the window comes up); the commands
        // asked; the calls logged; and the text expected in standard error, where empty means no
        // keldorn: line may appear.
        QTest::addColumn<QString>("laid");
        QTest::addColumn<bool>("asNobody");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QStringList>("calls"); // sorted
        QTest::addColumn<QString>("errorNames");

        const QString login = QStringLiteral("login: ");
        const QString cancel = ScriptedDialogs::cancel();
        const QStringList none;
        // allCalls is written in sorted order because callsSoon sorts: the version command's
        // leading '/' comes before 'p', and 'p' before 's'.
        const QStringList allAsked {Splash, Probe, FbRunning, FbVersion, EndSplash};
        const QStringList allCalls {FbVersionCall, ProbeCall, FbRunningCall};
        if (here("plain")) {
            QTest::newRow("starts") << QString() << false << Password << QStringList {login} << -1 << allAsked
                                    << allCalls << QString();
            // Cancelling the prompt ends with status 0, before anything is asked.
            QTest::newRow("cancelled prompt") << QString() << false << cancel << QStringList {login} << 0 << none
                                              << none << QString();
            // The password minus its last digit is refused after one try, with status 0 and
            // nothing asked.
            QTest::newRow("wrong password")
                << QString() << false << QStringLiteral("4091827")
                << QStringList {login, QStringLiteral("warning: Неверный пароль приложения!")} << 0 << none << none
                << QString();
            // Tested before the prompt: without root the password file could not be read.
            QTest::newRow("not root")
                << QString() << true << Password
                << QStringList {QStringLiteral("warning: Приложение должно быть запущено с правами root!")} << 0
                << none << none << QString();
            // A missing settings file ends start-up with status 1 and its tree path in standard
            // error. How far start-up got shows where the file is read. The password file fails at
            // login with nothing asked. The watchdog and update host settings fail between
            // starting and ending the splash. The later files fail only after every probe.
            QTest::newRow("password file missing")
                << QStringLiteral("rm /root/keldorn/settings/admin_password") << false << Password
                << QStringList {login} << 1 << none << none << tree::AdminPassword;
            QTest::newRow("watchdog setting missing")
                << QStringLiteral("rm /root/keldorn/settings/zq_restart_status") << false << Password
                << QStringList {login} << 1 << QStringList {Splash, EndSplash} << none
                << tree::ZqRestartStatus;
            QTest::newRow("update host missing")
                << QStringLiteral("rm /root/keldorn/settings/update_host") << false << Password
                << QStringList {login} << 1 << QStringList {Splash, EndSplash} << none << tree::UpdateHost;
            QTest::newRow("database folder setting missing")
                << QStringLiteral("rm /root/keldorn/settings/db_address") << false << Password
                << QStringList {login} << 1 << allAsked << allCalls << tree::DbAddress;
            // A folder where the journal file belongs gives the same status and error name as a
            // missing file.
            QTest::newRow("journal is a folder")
                << QStringLiteral("rm /root/keldorn/journal/backup && mkdir /root/keldorn/journal/backup") << false
                << Password << QStringList {login} << 1 << allAsked << allCalls << tree::JournalBackup;
            QTest::newRow("last check time missing")
                << QStringLiteral("rm /root/keldorn/journal/upgrade") << false << Password << QStringList {login}
                << 1 << allAsked << allCalls << tree::JournalUpgrade;
        }
        // The release-file check comes before the root check: without root the second row still
        // sees only this box, where the plain host's not-root row sees the root warning.
        if (here("noastra")) {
            const QStringList astra {QStringLiteral("warning: Необходима ОС Astra Linux!")};
            QTest::newRow("no astra_version") << QString() << false << Password << astra << 0 << none << none
                                              << QString();
            QTest::newRow("no astra_version, not root") << QString() << true << Password << astra << 0 << none
                                                        << none << QString();
        }
        // --no-bases already leaves none; removed again should the host ever make one.
        const QString noBases = QStringLiteral("rm -rf /var/bases/qvt3");
        // Only the probe reaches the host: neither Firebird's state nor its version is asked.
        if (here("nofirebird")) {
            // The database folder is missing too, and never looked at.
            QTest::newRow("no Firebird")
                << noBases << false << Password
                << QStringList {login, QStringLiteral("warning: Неустановлена СУБД FireBird!")} << 0
                << QStringList {Splash, Probe, EndSplash} << QStringList {ProbeCall} << QString();
        }
        // Without the database folder, the manager asks apt to remove the Firebird packages and
        // still probes. The asked command keeps the bare * and the leading &, while the logged
        // call shows the * escaped.
        if (here("nobases")) {
            const QString removal = QStringLiteral("& apt -y remove firebird3.0-*");
            const QString removalCall = QStringLiteral("apt -y remove firebird3.0-\\*");
            QTest::newRow("no database folder")
                << noBases << false << Password
                << QStringList {login, QStringLiteral("warning: Неустановлены БД Тавринел 3!")} << 0
                << QStringList {Splash, removal, Probe, EndSplash} << QStringList {removalCall, ProbeCall}
                << QString();
            // With the folder and the watchdog setting both gone, the removal is asked before the
            // setting is read. The run ends with status 1 after it, and no probe is asked.
            QTest::newRow("setting missing while the splash is up")
                << QStringLiteral("rm /root/keldorn/settings/zq_restart_status && ") + noBases << false << Password
                << QStringList {login} << 1 << QStringList {Splash, removal, EndSplash}
                << QStringList {removalCall} << tree::ZqRestartStatus;
        }
    }

    void startup()
    {
        ROWS_HERE();
        QFETCH(QString, laid);
        QFETCH(bool, asNobody);
        QFETCH(QString, typed);
        QFETCH(QStringList, boxes);
        QFETCH(int, exitStatus);
        QFETCH(QStringList, asked);
        QFETCH(QStringList, calls);
        QFETCH(QString, errorNames);

        // With a display the real splash stays up until the manager ends it.
        const bool splashStays = !qEnvironmentVariableIsEmpty("DISPLAY");
        // One entry per warning or question box: whether the splash was running as the box came
        // up.
        QList<bool> splashAtBox;
        dialogs->atBox = [&] { splashAtBox << running(QStringLiteral("kelsplash")); };
        lay(laid);
        dialogs->then(typed);
        // Rows marked asNobody start as uid 65534; all other rows start as root.
        startUp(asNobody ? 65534 : 0);

        // The transcript is compared in order, so both the set of boxes and their order must
        // match.
        QCOMPARE(dialogs->transcript(), boxes);
        for (const auto &box : dialogs->shown) {
            if (box.kind == QLatin1String("warning"))
                QCOMPARE(text(box.title), text(QStringLiteral("Внимание!")));
        }
        QCOMPARE(status, exitStatus);
        // A window exists exactly when no status was set: a start-up never both ends the program
        // and leaves a window.
        QCOMPARE(window != nullptr, exitStatus == -1);
        // Compared in order: Splash is asked first and EndSplash last in every row that asks them.
        QCOMPARE(runner->commands, asked);
        QCOMPARE(callsSoon(callsFrom, calls.size()), calls);
        // Without an expected name, no keldorn: line may appear in standard error. Otherwise the
        // expected tree path must appear somewhere in it.
        if (errorNames.isEmpty())
            QVERIFY2(!err.contains(QLatin1String("keldorn:")), qPrintable(err));
        else
            QVERIFY2(err.contains(errorNames), qPrintable(err));
        if (splashStays) {
            // Ended before a refusal's box, which it would otherwise cover.
            for (bool up : splashAtBox)
                QVERIFY2(!up, "the splash was still up while the box was shown");
            // Every end-by-name call must have found its process running, so the manager ended a
            // splash that was still up.
            for (bool up : runner->runningWhenEnded)
                QVERIFY2(up, "the splash was not up when the manager ended it");
        }
        // Checked in every row, refusals included. The signal is given up to three seconds to take
        // effect.
        QVERIFY2(splashGone(), "a kelsplash process is left");
    }

    // The stored forms of the admin password, and one attempt only.
    void login_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        if (!here("plain"))
            return;
        // Hashed rows store the output of adminpassword::hash. Typing that output back is refused,
        // so a hashed value is only matched as the hash of what is typed.
        const QString hashed = adminpassword::hash(QStringLiteral("секрет 1"));
        QTest::newRow("clear, same text") << Password << Password << true;
        QTest::newRow("clear, other text") << Password << QStringLiteral("40918274") << false;
        QTest::newRow("clear, Cyrillic and blanks") << QStringLiteral("пароль Ё 1") << QStringLiteral("пароль Ё 1")
                                                    << true;
        // Stored clear text is not trimmed: a leading blank, or a line end after the password,
        // makes the typed Password differ.
        QTest::newRow("clear, blank not trimmed") << QStringLiteral(" 40918273") << Password << false;
        QTest::newRow("clear, line end never matches") << Password + QLatin1Char('\n') << Password << false;
        QTest::newRow("hashed, its text") << hashed << QStringLiteral("секрет 1") << true;
        QTest::newRow("hashed, other text") << hashed << QStringLiteral("секрет 2") << false;
        QTest::newRow("hashed, the hash typed") << hashed << hashed << false;
        QTest::newRow("hashed, empty typed") << hashed << QString() << false;
        // Empty typed text is accepted only against an empty stored value or against the hash of
        // an empty text.
        QTest::newRow("hashed empty password, empty typed") << adminpassword::hash(QString()) << QString() << true;
        QTest::newRow("empty, empty typed") << QString() << QString() << true;
        QTest::newRow("empty, text typed") << QString() << Password << false;
        QTest::newRow("password, empty typed") << Password << QString() << false;
    }

    void login()
    {
        ROWS_HERE();
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        // A stored value starting with $ must be recognised as a hash, so no clear-text row can be
        // read as one.
        QVERIFY(!stored.startsWith(QLatin1Char('$')) || adminpassword::isHashed(stored));
        host::write(tree::AdminPassword, stored.toUtf8());
        dialogs->then(typed);
        startUp();

        // An accepted password shows only the login box, and the admin password field holds
        // exactly what was typed.
        if (accepted) {
            QCOMPARE(dialogs->transcript(), QStringList {QStringLiteral("login: ")});
            QVERIFY(window);
            QCOMPARE(window->EditAdminPassword->text(), typed);
        } else {
            // A refusal gives one attempt: after the warning, start-up ends with status 0 before
            // any command is asked.
            QCOMPARE(dialogs->transcript(),
                     (QStringList {QStringLiteral("login: "), QStringLiteral("warning: Неверный пароль приложения!")}));
            QCOMPARE(status, 0);
            QCOMPARE(runner->commands, QStringList());
        }
        QCOMPARE(dialogs->missing, 0);
    }

    // Steps 2, 8 and 16 together decide the service and watchdog controls.
    void melvaris_data()
    {
        QTest::addColumn<QString>("laid");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("watchdog");
        QTest::addColumn<QList<bool>>("on"); // stop, start, combo, watchdog on, watchdog off, edit, logs, archive
        // printf %s writes the interval without a line end.
        const QString interval = QStringLiteral("printf %s '30 минут' > /root/keldorn/settings/zq_restart_status");
        // In the nomelvaris host this file alone makes the service read as active.
        const QString pid = QStringLiteral("echo 1 > /home/melvaris/melvaris-default/process.id");
        const QString active = QStringLiteral("Служба активна");
        const QString stopped = QStringLiteral("Служба остановлена");
        const QString watching = QStringLiteral("Контроль активен (30 минут)");
        const QString notWatching = QStringLiteral("Контроль остановлен");
        if (here("plain")) {
            // With the service running, an interval turns the watchdog on: the combo and start
            // button are off and stop is on. Without an interval it is the other way round.
            QTest::newRow("program, running, interval")
                << interval << active << watching << QList<bool> {1, 0, 0, 0, 1, 1, 1, 1};
            QTest::newRow("program, running, no interval")
                << QString() << active << notWatching << QList<bool> {1, 0, 1, 1, 0, 1, 1, 1};
            // Without settings.ini and the logs folder, the edit and log buttons are off, while
            // archive stays on.
            QTest::newRow("running, no settings.ini, no logs")
                << QStringLiteral("rm /home/melvaris/melvaris-default/settings.ini && "
                                  "rm -r /home/melvaris/melvaris-default/logs")
                << active << notWatching << QList<bool> {1, 0, 1, 1, 0, 0, 0, 1};
        }
        if (here("stopped")) {
            // With the service stopped, the combo and both watchdog buttons are off whatever the
            // interval; only start and archive stay on.
            QTest::newRow("program, stopped, interval")
                << interval << stopped << watching << QList<bool> {0, 1, 0, 0, 0, 0, 0, 1};
            QTest::newRow("program, stopped, no interval")
                << QString() << stopped << notWatching << QList<bool> {0, 1, 0, 0, 0, 0, 0, 1};
        }
        if (here("nomelvaris")) {
            // Without the program, only the watchdog stop button can be on, and only when
            // process.id and an interval are both present.
            QTest::newRow("no program, process.id, interval")
                << pid + QStringLiteral(" && ") + interval << active << watching
                << QList<bool> {0, 0, 0, 0, 1, 0, 0, 0};
            QTest::newRow("no program, process.id, no interval")
                << pid << active << notWatching << QList<bool> {0, 0, 0, 0, 0, 0, 0, 0};
            QTest::newRow("no program, no process.id, interval")
                << interval << stopped << watching << QList<bool> {0, 0, 0, 0, 0, 0, 0, 0};
            QTest::newRow("no program, no process.id, no interval")
                << QString() << stopped << notWatching << QList<bool> {0, 0, 0, 0, 0, 0, 0, 0};
        }
    }

    void melvaris()
    {
        ROWS_HERE();
        QFETCH(QString, laid);
        QFETCH(QString, service);
        QFETCH(QString, watchdog);
        QFETCH(QList<bool>, on);
        lay(laid);
        QVERIFY(open());

        QCOMPARE(window->LabelZQStatus->text(), service);
        QCOMPARE(window->LabelZQrestartStatus->text(), watchdog);
        // Listed in the same order as the on column.
        const QList<bool> got {window->BtnStopMelvaris->isEnabled(),   window->BtnStartMelvaris->isEnabled(),
                               window->ComboBoxTimeLimit->isEnabled(), window->BtnStartZQrestart->isEnabled(),
                               window->BtnStopZQrestart->isEnabled(),  window->BtnEditZQ->isEnabled(),
                               window->BtnLogZQ->isEnabled(),          window->BtnChangeArchZQ->isEnabled()};
        QCOMPARE(got, on);
        // The stored interval is never made the current item.
        QComboBox *combo = window->ComboBoxTimeLimit;
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        QCOMPARE(items, (QStringList {QStringLiteral("05 минут"), QStringLiteral("10 минут"), QStringLiteral("15 минут"),
                                      QStringLiteral("30 минут"), QStringLiteral("45 минут"), QStringLiteral("60 минут")}));
        // No item is selected and the current text is empty, so the closed combo has nothing but
        // its placeholder to show.
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(combo->currentText(), QString());
        QCOMPARE(text(combo->placeholderText()), text(QStringLiteral("Интервал проверки")));
    }

    // The placeholder is what the closed combo shows, not a blank field.
    void intervalPlaceholderShown()
    {
        if (!here("plain"))
            QSKIP("laid in the plain host");
        QVERIFY(open());
        QComboBox *combo = window->ComboBoxTimeLimit;
        // Widened to 300 so the placeholder text has room to be painted.
        combo->resize(300, combo->sizeHint().height());
        const QImage shown = combo->grab().toImage();
        combo->setPlaceholderText(QString());
        // If the placeholder were not painted, clearing it would leave the pixels unchanged and
        // this check fails.
        QVERIFY(combo->grab().toImage() != shown);
    }

    // The interval is read as its first 8 characters, not bytes, and never trimmed.
    void watchdogInterval_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("shown");
        if (!here("plain"))
            return;
        // Eight characters, read whole: the cut counts characters rather than UTF-8 bytes, which
        // here are more than eight.
        QTest::newRow("05 минут, 14 bytes") << QByteArray("05 минут") << QStringLiteral("Контроль активен (05 минут)");
        // '60 минут и больше' keeps its first eight characters, '60 минут'.
        QTest::newRow("longer") << QByteArray("60 минут и больше") << QStringLiteral("Контроль активен (60 минут)");
        // The line end would be the ninth character, so the cut drops it without any trimming.
        QTest::newRow("line end after it") << QByteArray("45 минут\n") << QStringLiteral("Контроль активен (45 минут)");
        // A single blank is kept and turns the watchdog on, shown between the parentheses.
        QTest::newRow("a blank") << QByteArray(" ") << QStringLiteral("Контроль активен ( )");
        // Empty content is the only stored form that shows the watchdog as stopped.
        QTest::newRow("empty") << QByteArray() << QStringLiteral("Контроль остановлен");
    }

    void watchdogInterval()
    {
        ROWS_HERE();
        QFETCH(QByteArray, stored);
        QFETCH(QString, shown);
        host::write(tree::ZqRestartStatus, stored);
        QVERIFY(open());
        QCOMPARE(window->LabelZQrestartStatus->text(), shown);
    }

    // A manager killed during an operation leaves the watchdog without its execute permission;
    // start-up gives it back when the watchdog is on, and only then.
    void watchdogSuspended_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("modeBefore");
        QTest::addColumn<QString>("modeAfter");
        if (!here("plain"))
            return;
        // 644 has no execute bits and 754 lacks only others' execute. With the watchdog on, both
        // become 755; with it off, 644 stays.
        QTest::newRow("on, suspended") << QByteArray("05 минут") << QStringLiteral("644") << QStringLiteral("755");
        QTest::newRow("on, only others lack it") << QByteArray("60 минут") << QStringLiteral("754") << QStringLiteral("755");
        QTest::newRow("on, runnable") << QByteArray("30 минут") << QStringLiteral("755") << QStringLiteral("755");
        QTest::newRow("off, suspended") << QByteArray() << QStringLiteral("644") << QStringLiteral("644");
    }

    void watchdogSuspended()
    {
        ROWS_HERE();
        QFETCH(QByteArray, stored);
        QFETCH(QString, modeBefore);
        QFETCH(QString, modeAfter);
        host::write(tree::ZqRestartStatus, stored);
        // The mode is laid before start-up, which may change it.
        lay(QStringLiteral("chmod %1 /usr/bin/zq_restart").arg(modeBefore));
        const bool opened = open();
        struct stat st {};
        ::stat("/usr/bin/zq_restart", &st);
        // st_mode & 0777 keeps the permission bits, printed in octal, e.g. 0755 as "755", to match
        // the row's strings.
        const QString after = QString::number(st.st_mode & 0777, 8);
        // /usr/bin/zq_restart is not a Laid path, so putBack leaves it alone. Its mode is set back
        // to 755 here, before any check can end the case early.
        lay(QStringLiteral("chmod 755 /usr/bin/zq_restart"));
        QVERIFY(opened);
        QCOMPARE(after, modeAfter);
        // A stored value shows as itself in parentheses, e.g. "05 минут" as "Контроль активен (05
        // минут)"; empty shows as stopped.
        QCOMPARE(window->LabelZQrestartStatus->text(),
                 stored.isEmpty() ? QStringLiteral("Контроль остановлен")
                                  : QStringLiteral("Контроль активен (") + QString::fromUtf8(stored) + QLatin1Char(')'));
    }

    void watchdogLog_data()
    {
        QTest::addColumn<QString>("laid");
        QTest::addColumn<bool>("viewable");
        if (!here("plain"))
            return;
        // A missing or empty log leaves the view button off; one line is enough to turn it on.
        QTest::newRow("missing") << QStringLiteral("rm -f /var/log/zq_restart.log") << false;
        QTest::newRow("empty") << QStringLiteral(": > /var/log/zq_restart.log") << false;
        QTest::newRow("one line") << QStringLiteral("echo '14.01.2025 03:15:01 перезапуск' > /var/log/zq_restart.log")
                                  << true;
    }

    void watchdogLog()
    {
        ROWS_HERE();
        QFETCH(QString, laid);
        QFETCH(bool, viewable);
        lay(laid);
        QVERIFY(open());
        QCOMPARE(window->BtnLookZQrestartLog->isEnabled(), viewable);
    }

    // The probe of the update server: four pings to the stored host, only the status counts.
    void probe_data()
    {
        QTest::addColumn<QString>("laid");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("updates");
        QTest::addColumn<QStringList>("pings");
        const QString reachable = QStringLiteral("Сеть доступна");
        const QString unreachable = QStringLiteral("Нет доступа к сети");
        if (here("plain")) {
            // The probe's target comes from the update host setting, followed by -c4; the other
            // update host row shows the target following the setting.
            QTest::newRow("answers") << QString() << reachable << true << QStringList {ProbeCall};
            QTest::newRow("other update host")
                << QStringLiteral("printf %s mirror.example.org > /root/keldorn/settings/update_host") << reachable
                << true << QStringList {QStringLiteral("ping mirror.example.org -c4")};
            // The ping still runs and reaches the log; its failing status alone makes the network
            // unreachable and turns updates off.
            QTest::newRow("networking off") << QStringLiteral("echo off > /run/kelhost/networking") << unreachable
                                            << false << QStringList {ProbeCall};
            // Without the ping program nothing reaches the log, and the network counts as
            // unreachable.
            QTest::newRow("no ping program") << QStringLiteral("rm /usr/bin/ping") << unreachable << false
                                             << QStringList();
        }
        if (here("stopped"))
            QTest::newRow("no answer") << QString() << unreachable << false << QStringList {ProbeCall};
    }

    void probe()
    {
        ROWS_HERE();
        QFETCH(QString, laid);
        QFETCH(QString, shown);
        QFETCH(bool, updates);
        QFETCH(QStringList, pings);
        lay(laid);
        QVERIFY(open());
        QCOMPARE(window->LabelNetworkStatus->text(), shown);
        QCOMPARE(window->BtnUpdateApp->isEnabled(), updates);
        // Only logged calls of ping are compared, so the other start-up commands do not matter
        // here.
        QCOMPARE(host::callsOf({QStringLiteral("ping")}, callsFrom), pings);
    }

    void firebird_data()
    {
        QTest::addColumn<QString>("laid");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("stoppable");
        QTest::addColumn<QString>("version");
        // A running database enables stop and disables start; the two buttons are always opposite.
        if (here("plain"))
            QTest::newRow("running") << QString() << QStringLiteral("СУБД активна") << true
                                     << QStringLiteral("LI-V3.0.11.33637 Firebird 3.0");
        if (here("stopped")) {
            const QString state = QStringLiteral("СУБД остановлена");
            // The host's line is 79 characters, 88 bytes.
            QTest::newRow("stopped, long version line")
                << QString() << state << false << QStringLiteral("LI-V3.0.11.33637 Firebird 3.0 сборка для Astra Linux Speci");
            // Only the first line is shown, without its line end.
            QTest::newRow("first line only")
                << QStringLiteral("printf 'WI-V4.0.1.2692 Firebird 4.0\\nsecond line\\n' > /etc/kelhost/firebird-version")
                << state << false << QStringLiteral("WI-V4.0.1.2692 Firebird 4.0");
            // The byte \377 is not valid UTF-8 and shows as U+FFFD, so the version is decoded as
            // UTF-8.
            QTest::newRow("not UTF-8")
                << QStringLiteral("printf 'LI-V3\\377 Firebird\\n' > /etc/kelhost/firebird-version") << state << false
                << QStringLiteral("LI-V3\uFFFD Firebird");
        }
    }

    void firebird()
    {
        ROWS_HERE();
        QFETCH(QString, laid);
        QFETCH(QString, state);
        QFETCH(bool, stoppable);
        QFETCH(QString, version);
        lay(laid);
        QVERIFY(open());
        QCOMPARE(window->LabelFBStatus->text(), state);
        QCOMPARE(window->BtnStopFB->isEnabled(), stoppable);
        QCOMPARE(window->BtnStartFB->isEnabled(), !stoppable);
        // Both version labels must show the same text.
        QCOMPARE(window->LabelFBVersion->text(), version);
        QCOMPARE(window->LabelFBVersion2->text(), version);
    }

    // Only "0" is off; the first tab and the schedule tab show the state and the folder.
    void autoBackup_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QString>("firstTab");
        QTest::addColumn<QString>("scheduleTab");
        QTest::addColumn<QList<bool>>("on"); // choose folder, start, stop
        QTest::addColumn<QString>("folderShown");
        if (!here("plain"))
            return;
        const QString stopped = QStringLiteral("Сервис остановлен");
        const QString running = QStringLiteral("Сервис запущен");
        // When off, only choosing a folder is possible. When on, only stop is enabled; start is
        // off in both states.
        const QList<bool> off {1, 0, 0};
        const QList<bool> on {0, 0, 1};
        // An empty folder shows as "-" in both tabs.
        QTest::newRow("off") << QByteArray("0") << QByteArray() << stopped << QStringLiteral("Остановлена") << off
                             << QStringLiteral("-");
        QTest::newRow("on") << QByteArray("1") << QByteArray("/srv/архив/") << running << running << on
                            << QStringLiteral("/srv/архив/");
        // Empty content and 'x' both count as on: only a first character of 0 means off.
        QTest::newRow("empty is on") << QByteArray() << QByteArray() << running << running << on << QStringLiteral("-");
        QTest::newRow("other content is on") << QByteArray("x") << QByteArray() << running << running << on
                                             << QStringLiteral("-");
        // "0\n" is off because only the first character is read; the folder is shown even when the
        // backup is off.
        QTest::newRow("first character only") << QByteArray("0\n") << QByteArray("/srv/a/") << stopped
                                              << QStringLiteral("Остановлена") << off << QStringLiteral("/srv/a/");
    }

    void autoBackup()
    {
        ROWS_HERE();
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, folder);
        QFETCH(QString, firstTab);
        QFETCH(QString, scheduleTab);
        QFETCH(QList<bool>, on);
        QFETCH(QString, folderShown);
        host::write(tree::AutoStatus, stored);
        host::write(tree::AutoDir, folder);
        QVERIFY(open());
        QCOMPARE(window->TextStatusAutoBackup->text(), firstTab);
        QCOMPARE(window->LabelStatusAutoBackup->text(), scheduleTab);
        const QList<bool> got {window->BtnChangeAutoBackUp->isEnabled(), window->BtnStartAutoBackup->isEnabled(),
                               window->BtnStopAutoBackup->isEnabled()};
        QCOMPARE(got, on);
        QCOMPARE(window->TextWayAutoBackup->text(), folderShown);
        QCOMPARE(window->LabelAutoDir->text(), folderShown);
    }

    // A day or hour code selects its button and fixes the whole group; anything else leaves
    // the form's every day at 02:00.
    void schedule_data()
    {
        QTest::addColumn<QByteArray>("day");
        QTest::addColumn<QByteArray>("hour");
        QTest::addColumn<int>("dayButton");
        QTest::addColumn<bool>("daysFixed");
        QTest::addColumn<int>("hourButton");
        QTest::addColumn<bool>("hoursFixed");
        if (!here("plain"))
            return;
        // Day codes 1 to 8 check RadioDay1 to RadioDay8 and disable the whole day group; with no
        // hour stored, hour button 4 stays checked and enabled.
        for (int d = 1; d <= 8; ++d)
            QTest::addRow("day %d", d) << QByteArray::number(d) << QByteArray() << d << true << 4 << false;
        // "12" is read as its first character, so day 1.
        QTest::newRow("day, first character only") << QByteArray("12") << QByteArray() << 1 << true << 4 << false;
        // Empty, out-of-range, letter and leading-blank values leave day button 3 checked and the
        // group enabled.
        for (const char *other : {"", "0", "9", "x", " 1"})
            QTest::addRow("day \"%s\"", other) << QByteArray(other) << QByteArray() << 3 << false << 4 << false;
        // Button h stands for codes[h-1]: button 1 is "23", and button 4 is "2", the 02:00 that
        // the form starts with.
        const char *codes[] = {"23", "0", "1", "2", "3", "4", "5", "6", "7"};
        for (int h = 1; h <= 9; ++h)
            QTest::addRow("hour %s", codes[h - 1]) << QByteArray() << QByteArray(codes[h - 1]) << 3 << false << h
                                                   << true;
        // "234" is read as its first two characters, "23", so button 1 is checked.
        QTest::newRow("hour, first two characters") << QByteArray() << QByteArray("234") << 3 << false << 1 << true;
        // "05" and "00" are not codes, even though "5" and "0" are; "8" and "24" are not in the
        // list.
        for (const char *other : {"", "05", "00", "8", "24"})
            QTest::addRow("hour \"%s\"", other) << QByteArray() << QByteArray(other) << 3 << false << 4 << false;
        // Two characters are read, "0" and the line end, which form no code; unlike "0" alone,
        // this leaves the default.
        QTest::newRow("hour 0 and a line end") << QByteArray() << QByteArray("0\n") << 3 << false << 4 << false;
        // Day 5 checks RadioDay5; hour "6" is codes[7], so RadioTime8. Both groups are disabled.
        QTest::newRow("both") << QByteArray("5") << QByteArray("6") << 5 << true << 8 << true;
    }

    void schedule()
    {
        ROWS_HERE();
        QFETCH(QByteArray, day);
        QFETCH(QByteArray, hour);
        QFETCH(int, dayButton);
        QFETCH(bool, daysFixed);
        QFETCH(int, hourButton);
        QFETCH(bool, hoursFixed);
        host::write(tree::AutoDay, day);
        host::write(tree::AutoTime, hour);
        QVERIFY(open());
        // Each button is checked exactly when its number matches, and enabled only while its group
        // is not locked.
        for (int d = 1; d <= 8; ++d) {
            auto *b = window->findChild<QRadioButton *>(QStringLiteral("RadioDay%1").arg(d));
            QCOMPARE(b->isChecked(), d == dayButton);
            QCOMPARE(b->isEnabled(), !daysFixed);
        }
        for (int h = 1; h <= 9; ++h) {
            auto *b = window->findChild<QRadioButton *>(QStringLiteral("RadioTime%1").arg(h));
            QCOMPARE(b->isChecked(), h == hourButton);
            QCOMPARE(b->isEnabled(), !hoursFixed);
        }
    }

    // One file of the settings tree (or the system) and the widgets that show it.
    void values_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("widgets");
        QTest::addColumn<QString>("shown");
        if (!here("plain"))
            return;
        const QString date = tree::BackupDate;
        const QString never = QStringLiteral("Не выполнялось");
        // With no date stored, the backup and update dates show "Не выполнялось".
        QTest::newRow("backup date, none") << date << QByteArray() << QStringList {QStringLiteral("TextDateManualBackup")}
                                           << never;
        // The dash between date and time is shown as a blank; the dots inside the time are kept.
        QTest::newRow("backup date, dashes") << date << QByteArray("2023.06.11-16.12.05")
                                             << QStringList {QStringLiteral("TextDateManualBackup")}
                                             << QStringLiteral("2023.06.11 16.12.05");
        QTest::newRow("backup date") << date << QByteArray("2023.06.11 16:12")
                                     << QStringList {QStringLiteral("TextDateManualBackup")}
                                     << QStringLiteral("2023.06.11 16:12");
        const QStringList backupDir {QStringLiteral("TextWayManualBackup")};
        // An empty backup folder shows as "-", as the auto-backup folder does.
        QTest::newRow("backup folder, none") << tree::BackupDir << QByteArray() << backupDir << QStringLiteral("-");
        QTest::newRow("backup folder") << tree::BackupDir << QByteArray("/home/admin/Архив/") << backupDir
                                       << QStringLiteral("/home/admin/Архив/");
        const QStringList qvt {QStringLiteral("LabelLastUpdateQvt"), QStringLiteral("LabelLastUpdateQvt2")};
        QTest::newRow("database update, none") << tree::UpdateQvt << QByteArray() << qvt << never;
        QTest::newRow("database update") << tree::UpdateQvt << QByteArray("11.06.2023 20:06") << qvt
                                         << QStringLiteral("11.06.2023 20:06");
        const QStringList zq {QStringLiteral("LabelLastUpdateZQ"), QStringLiteral("LabelLustUpdateZQ2")};
        QTest::newRow("Melvaris update, none") << tree::UpdateZq << QByteArray() << zq << never;
        QTest::newRow("Melvaris update") << tree::UpdateZq << QByteArray("12.06.2023 09:15") << zq
                                         << QStringLiteral("12.06.2023 09:15");
        const QStringList dbVersion {QStringLiteral("LabeDBVersion"), QStringLiteral("LabeDBVersion2")};
        // Empty versions show as empty text, not as "Не выполнялось".
        QTest::newRow("database version, none") << tree::JournalQvtVersion << QByteArray() << dbVersion
                                                << QString();
        QTest::newRow("database version") << tree::JournalQvtVersion << QByteArray("3.25.1.7") << dbVersion
                                          << QStringLiteral("3.25.1.7");
        const QStringList zqVersion {QStringLiteral("LabelZQVersion"), QStringLiteral("LabelZQVersion2")};
        QTest::newRow("Melvaris version, none") << tree::JournalZqVersion << QByteArray() << zqVersion
                                                << QString();
        QTest::newRow("Melvaris version") << tree::JournalZqVersion << QByteArray("1.12.3.4") << zqVersion
                                          << QStringLiteral("1.12.3.4");
        const QString upgrade = tree::JournalUpgrade;
        const QStringList last {QStringLiteral("LblLastUpdate")};
        // With no check stored, the label keeps its prefix with nothing after it.
        QTest::newRow("last check, none") << upgrade << QByteArray() << last << QStringLiteral("Последняя проверка: ");
        QTest::newRow("last check, its line end") << upgrade << QByteArray("01.09.2023 01:33\n") << last
                                                  << QStringLiteral("Последняя проверка: 01.09.2023 01:33");
        // Only the first line follows the prefix, and its line end is dropped.
        QTest::newRow("last check, first line") << upgrade << QByteArray("01.09.2023 01:33\n02.09.2023 10:00\n")
                                                << last << QStringLiteral("Последняя проверка: 01.09.2023 01:33");
        const QString astra = tree::AstraVersion;
        const QStringList os {QStringLiteral("OSversion")};
        QTest::newRow("release of the host") << astra << QByteArray("1.8.2.8 (ufa)\n") << os
                                             << QStringLiteral("ОС: Astra Linux 1.8.2 x86_64");
        QTest::newRow("release of five") << astra << QByteArray("1.7.5") << os
                                         << QStringLiteral("ОС: Astra Linux 1.7.5 x86_64");
        QTest::newRow("release, characters") << astra << QByteArray("Смоленск 1.6") << os
                                             << QStringLiteral("ОС: Astra Linux Смоле x86_64");
        const QStringList backups {QStringLiteral("EditBackup")};
        QTest::newRow("backup journal") << tree::JournalBackup
                                        << QByteArray("Дата и время бэкапа: 2023.06.11 16:12\n"
                                                      "Дата и время бэкапа: 2023.06.12 10:00\n")
                                        << backups
                                        << QStringLiteral("Дата и время бэкапа: 2023.06.11 16:12\n"
                                                          "Дата и время бэкапа: 2023.06.12 10:00\n");
        // textOf reads text edits through toPlainText, so the markup coming back unchanged means
        // the journal was shown as plain text.
        QTest::newRow("backup journal, plain text") << tree::JournalBackup << QByteArray("<b>x</b> &amp;\n")
                                                    << backups << QStringLiteral("<b>x</b> &amp;\n");
        const QStringList restores {QStringLiteral("EditReserve")};
        QTest::newRow("restore journal") << tree::JournalRestore
                                         << QByteArray("Дата и время рестора: 11.06.2023 16:40\n") << restores
                                         << QStringLiteral("Дата и время рестора: 11.06.2023 16:40\n");
        // An empty restore journal shows as empty text, not as "-".
        QTest::newRow("restore journal, empty") << tree::JournalRestore << QByteArray() << restores << QString();
    }

    void values()
    {
        ROWS_HERE();
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, widgets);
        QFETCH(QString, shown);
        host::write(file, content);
        QVERIFY(open());
        // Every widget named in the row must show the same text.
        for (const QString &w : widgets)
            QCOMPARE(textOf(w, window.get()), shown);
    }

    // The fields are filled after their change handlers are connected: a save button comes
    // up enabled exactly when a value put in differs from its field's form text.
    void fields_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("sysdba");
        QTest::addColumn<QString>("admin");
        QTest::addColumn<QString>("folderShown");
        QTest::addColumn<QString>("sysdbaShown");
        QTest::addColumn<QString>("adminShown");
        QTest::addColumn<bool>("saveData");
        QTest::addColumn<bool>("saveAdmin");
        if (!here("plain"))
            return;
        const QString folder = QStringLiteral("/var/bases/qvt3/");
        const QString sysdba = QStringLiteral("plumbrock");
        // These values equal the form texts, so both save buttons stay off.
        QTest::newRow("as installed") << folder << sysdba << Password << folder << sysdba << Password << false << false;
        QTest::newRow("other folder") << QStringLiteral("/srv/qvt3/") << sysdba << Password
                                      << QStringLiteral("/srv/qvt3/") << sysdba << Password << true << false;
        // A missing trailing slash counts as a difference, and no slash is added.
        QTest::newRow("folder without its slash") << QStringLiteral("/var/bases/qvt3") << sysdba << Password
                                                  << QStringLiteral("/var/bases/qvt3") << sysdba << Password << true
                                                  << false;
        QTest::newRow("other SYSDBA password") << folder << QStringLiteral("masterkey") << Password << folder
                                               << QStringLiteral("masterkey") << Password << true << false;
        QTest::newRow("other admin password") << folder << sysdba << QStringLiteral("Админ 2025") << folder << sysdba
                                              << QStringLiteral("Админ 2025") << false << true;
        // "/" plus 149 'a' is 150 characters; the first 100 are kept, and since they differ from
        // the form text, saving is enabled.
        const QString longFolder = QLatin1Char('/') + times(QStringLiteral("a"), 149);
        QTest::newRow("folder cut to 100") << longFolder << sysdba << Password << longFolder.left(100) << sysdba
                                           << Password << true << false;
        // The cut counts characters: 150 'ж' become 100, which are 200 bytes in UTF-8.
        QTest::newRow("SYSDBA password cut to 100 letters") << folder << times(QStringLiteral("ж"), 150) << Password
                                                            << folder << times(QStringLiteral("ж"), 100) << Password
                                                            << true << false;
        // The same 120 characters are stored hashed and typed at login, and the field then shows
        // only 100 of them.
        QTest::newRow("admin password cut to 100") << folder << sysdba << times(QStringLiteral("п"), 120) << folder
                                                   << sysdba << times(QStringLiteral("п"), 100) << false << true;
    }

    void fields()
    {
        ROWS_HERE();
        QFETCH(QString, folder);
        QFETCH(QString, sysdba);
        QFETCH(QString, admin);
        QFETCH(QString, folderShown);
        QFETCH(QString, sysdbaShown);
        QFETCH(QString, adminShown);
        QFETCH(bool, saveData);
        QFETCH(bool, saveAdmin);
        host::write(tree::DbAddress, folder.toUtf8());
        host::write(tree::DbPassword, sysdba.toUtf8());
        // The admin password is stored hashed and typed in clear at login, so the hashed
        // comparison is the one exercised.
        host::write(tree::AdminPassword, adminpassword::hash(admin).toLatin1());
        QVERIFY(open(admin));
        QCOMPARE(window->EditBaseWay->text(), folderShown);
        QCOMPARE(window->EditSysdbaPassword->text(), sysdbaShown);
        QCOMPARE(window->EditAdminPassword->text(), adminShown);
        QCOMPARE(window->BtnSaveData->isEnabled(), saveData);
        QCOMPARE(window->BtnSaveAdmin->isEnabled(), saveAdmin);
        QCOMPARE(window->EditSysdbaPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(window->EditAdminPassword->echoMode(), QLineEdit::Password);
    }

    // The fixed folder decides, not the one in the settings.
    void databaseArchive_data()
    {
        QTest::addColumn<QString>("laid");
        QTest::addColumn<bool>("choosable");
        if (!here("plain"))
            return;
        // Only BASE.FDB in /var/bases/qvt3 decides: pointing the setting at a folder that does not
        // exist leaves the button on.
        QTest::newRow("BASE.FDB there") << QString() << true;
        QTest::newRow("no BASE.FDB") << QStringLiteral("rm /var/bases/qvt3/BASE.FDB") << false;
        QTest::newRow("other folder in the settings")
            << QStringLiteral("printf %s /srv/none/ > /root/keldorn/settings/db_address") << true;
    }

    void databaseArchive()
    {
        ROWS_HERE();
        QFETCH(QString, laid);
        QFETCH(bool, choosable);
        lay(laid);
        QVERIFY(open());
        QCOMPARE(window->BtnChangeArchQvt->isEnabled(), choosable);
    }

    void closing_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("ends");
        if (!here("plain"))
            return;
        QTest::newRow("No") << QStringLiteral("no") << false;
        // An empty answer stands for the box being closed without a choice; like No, it keeps the
        // window.
        QTest::newRow("box closed") << QString() << false;
        QTest::newRow("Yes") << QStringLiteral("yes") << true;
    }

    void closing()
    {
        ROWS_HERE();
        QFETCH(QString, answer);
        QFETCH(bool, ends);
        QVERIFY(open());
        // The window is shown and exposed so that the visibility check after close() tells whether
        // it really closed.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Commands asked so far, to show that closing adds none.
        const int askedBefore = runner->commands.size();
        QList<bool> lockedWhileAsked;
        // Samples the central widget at the question box; exactly one box is expected, with the
        // widget disabled.
        dialogs->atBox = [&] { lockedWhileAsked << !window->centralwidget->isEnabled(); };
        dialogs->then(answer);

        // close() returns true only when the window accepted the close.
        QCOMPARE(window->close(), ends);

        // mid(1) drops the login entry, leaving only the close question.
        QCOMPARE(dialogs->transcript().mid(1), QStringList {QStringLiteral("question: Завершить работу приложения?")});
        QCOMPARE(text(dialogs->last().title), text(QStringLiteral("Внимание!")));
        QCOMPARE(lockedWhileAsked, QList<bool> {true});
        QCOMPARE(window->isVisible(), !ends);
        // endedWith gives 0 after Yes and -1 while the program goes on.
        QCOMPARE(window->endedWith(), ends ? 0 : -1);
        // After No or a closed box, the central widget is enabled again.
        if (!ends)
            QVERIFY(window->centralwidget->isEnabled());
        QCOMPARE(runner->commands.size(), askedBefore); // nothing is stopped or saved first
    }
};

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
