// The teacher's USB stick pulled out while an operation writes onto it: its FUSE daemon dies,
// and every call on the stick fails with ENOTCONN, which the system words in English. The box
// is a warning in the administrator's words; the operations log says why, in Russian too, and
// keeps the system's own text only where the manager has no words for a reason.
//
// A stick whose daemon is dead cannot be brought back in its host, so ctest runs every row in
// a host of its own (reliability.cmake); run by hand, give one row: `pulledOut:backup`.
#include "fixture.h"
#include "hosttest.h"
#include "operationslog.h"
#include "settingstree.h"
#include "shellquote.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <cstring>
#include <optional>

namespace {

const QString Delay = "/etc/kelhost/gbak-delay";
const QString Pulled = "/run/kelhost/stick-pulled";
const QString MelvarisLogs = "/home/melvaris/melvaris-default/logs";
// So many files that their copy onto the stick takes seconds, even on an idle machine.
const int ManyLogs = 2000;

QString stick()
{
    return qEnvironmentVariable("KELHOST_STICK");
}

// The first of the system's own texts found in `text`; empty when it holds none.
QString systemsTextIn(const QString &text)
{
    for (int n = 1; n <= 133; ++n) {
        const QString own = QString::fromLocal8Bit(std::strerror(n));
        if (text.contains(own))
            return own;
    }
    return QString();
}

// Pulls the stick out once `when` (a shell condition) holds: kills its FUSE daemon, found by
// the mount point in its arguments, and waits until the mount is dead. `manager` (a process
// id, or "-") is stopped meanwhile, so that the next call it makes on the stick is the first
// after the pull, whatever the load; `after` (shell) runs last, also when the pull never came.
class Puller {
public:
    Puller(const QString &when, const QString &manager, const QString &after)
    {
        static const QString script = QStringLiteral(R"sh(
S=$1 manager=$2 when=$3 after=$4
trap 'eval "$after"; [ "$manager" = - ] || kill -CONT "$manager"' EXIT
rm -f /run/kelhost/stick-pulled
for ((i = 0; i < 6000; i++)); do eval "$when" && break; sleep 0.05; done
eval "$when" || { echo "puller: never saw $when" >&2; exit 1; }
if [ "$manager" != - ]; then
    # Stopped, not in the midst of a call on the stick: its next call is the first after the pull.
    kill -STOP "$manager"
    for ((i = 0; i < 6000; i++)); do [ "$(sed 's/.*) //' "/proc/$manager/stat" | cut -d' ' -f1)" = T ] && break; sleep 0.01; done
fi
for p in /proc/[0-9]*; do
    args=$(tr '\0' ' ' < "$p/cmdline" 2> /dev/null)
    [[ $args == *mount.exfat-fuse\ *\ "$S"\ * ]] && kill -KILL "${p#/proc/}"
done
for ((i = 0; i < 6000; i++)); do stat -- "$S" > /dev/null 2>&1 || break; sleep 0.05; done
! stat -- "$S" > /dev/null 2>&1 || { echo "puller: the stick is still there" >&2; exit 1; }
: > /run/kelhost/stick-pulled
)sh");
        proc_.setProcessChannelMode(QProcess::ForwardedChannels);
        proc_.start("bash", {"-c", script, "puller", stick(), manager, when, after});
        started_ = proc_.waitForStarted();
    }
    ~Puller() { finished(); }
    bool started() const { return started_; }
    // Waits for it to end: true when it pulled the stick.
    bool finished()
    {
        if (proc_.state() != QProcess::NotRunning && !proc_.waitForFinished(400000))
            proc_.kill();
        proc_.waitForFinished();
        return proc_.exitStatus() == QProcess::NormalExit && proc_.exitCode() == 0 && QFileInfo::exists(Pulled);
    }

private:
    QProcess proc_;
    bool started_ = false;
};

enum Operation { LogExport, Backup };

// A gbak sleeping in the host's stand-in, before it writes the backup's first byte.
const QString GbakSleeps = R"sh(pgrep -x -P "$(pgrep -d, -f '^/bin/bash /opt/firebird/bin/gbak ')" sleep > /dev/null)sh";
const QString GbakWakes =
    R"sh(rm -f /etc/kelhost/gbak-delay; pkill -x -P "$(pgrep -d, -f '^/bin/bash /opt/firebird/bin/gbak ')" sleep)sh";

} // namespace

class TestStickPulled : public QObject {
    Q_OBJECT

    SystemRunner runner;
    ScriptedDialogs d;
    std::unique_ptr<ExampleApp> w;

private slots:
    void initTestCase()
    {
        QVERIFY2(host::inside(), "runs only inside the sandbox host");
        QVERIFY2(QFileInfo(stick()).isDir(), "the host needs --account --stick");
        w = fixture::loggedIn(runner, d);
    }

    // The operations log, written by the manager, keeps the system's own text after a reason
    // the manager has no words for, whoever built the line.
    void operationsLogKeepsTheSystemsText()
    {
        const QString line = "Ошибка архивации BASE.FDB: " + stick() + "/BASE.FBK: системная ошибка 41";
        oplog::add(line);
        const QStringList lines = QString::fromUtf8(host::read(tree::Logs)).split('\n', Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        QCOMPARE(text(lines.last()), text(line + " (" + QString::fromLocal8Bit(std::strerror(41)) + ")"));
    }

    void pulledOut_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("when");     // the moment to pull the stick out (shell)
        QTest::addColumn<bool>("stopManager"); // the manager stopped around the pull
        QTest::addColumn<QString>("after");    // once it is out (shell)
        QTest::addColumn<QString>("box");      // the box's whole text (a pattern)
        QTest::addColumn<QString>("logged");   // a line of the operations log (a pattern), if any
        const QString s = QRegularExpression::escape(stick());
        // ENOTCONN in the administrator's words.
        const QString notConnected = "нет соединения с файловой системой";
        // A few of the logs are on the stick: the copy is under way.
        QTest::newRow("log export")
            << int(LogExport) << QString(R"sh([ "$(ls -f -- "$S/logs" 2> /dev/null | wc -l)" -gt 12 ])sh") << true << QString()
            << "Логи работы не выгружены!\nНе удалось записать " + s + "/logs(/[^/\n]+)?: " + notConnected
                + "\nПроверьте каталог " + s + ", затем повторите выгрузку\\."
            << QString();
        // The first backup file is made and gbak is about to write it: that copy fails, and the
        // next ones cannot be made.
        QTest::newRow("backup")
            << int(Backup) << GbakSleeps << false << GbakWakes
            << "Архивация баз данных не выполнена!\nНе созданы копии баз данных: BASE\\.FDB, BLOB\\.FDB, BIN\\.FDB, DOC\\.FDB\n"
               "Подробности в журнале операций /root/keldorn/settings/logs"
            << "Ошибка архивации BLOB\\.FDB: " + s + "/qvt_backup_[0-9.-]+/BLOB\\.FBK: " + notConnected;
    }
    void pulledOut()
    {
        QFETCH(int, operation);
        QFETCH(QString, when);
        QFETCH(bool, stopManager);
        QFETCH(QString, after);
        QFETCH(QString, box);
        QFETCH(QString, logged);
        QVERIFY2(host::sh("grep -qF ' " + stick() + " fuseblk ' /proc/mounts") == 0 && !QFileInfo::exists(Pulled),
                 "the stick was pulled out before: one row a host");
        // The dead mount goes, lazily, whatever the row ends in.
        const host::Change out("true", "umount -l " + singleQuoted(stick()) + " || true");
        const host::Change many(QString("for i in $(seq %1); do echo \"строка $i\" > %2/pulled-$i.log || exit 1; done")
                                    .arg(ManyLogs)
                                    .arg(MelvarisLogs),
                                "rm -f " + MelvarisLogs + "/pulled-*.log");
        QVERIFY(many.made());
        // gbak waits until the stick is out; the puller wakes it.
        std::optional<host::Change> slow;
        if (operation == Backup) {
            slow.emplace("echo 600 > " + Delay, "rm -f " + Delay);
            QVERIFY(slow->made());
        }
        const int logFrom = QString::fromUtf8(host::read(tree::Logs)).split('\n').size() - 1;

        Puller puller(when, stopManager ? QString::number(QCoreApplication::applicationPid()) : "-", after);
        QVERIFY(puller.started());
        d.shown.clear();
        if (operation == LogExport) {
            QVERIFY(w->BtnLogZQ->isEnabled());
            d.then("yes").then(stick());
            QTest::mouseClick(w->BtnLogZQ, Qt::LeftButton);
        } else {
            d.then(stick());
            if (!w->CheckAllBase->isChecked())
                QTest::mouseClick(w->CheckAllBase, Qt::LeftButton);
            QTest::mouseClick(w->BtnCreateBackup, Qt::LeftButton);
        }
        QVERIFY2(puller.finished(), "the stick was not pulled out during the operation");
        QVERIFY(!d.shown.isEmpty());
        QCOMPARE(d.last().kind, QString("warning"));
        QVERIFY2(systemsTextIn(d.last().text).isEmpty(), qPrintable(d.last().text));
        QVERIFY2(QRegularExpression("^" + box + "$").match(d.last().text).hasMatch(), qPrintable(d.last().text));
        if (!logged.isEmpty()) {
            const QStringList lines = QString::fromUtf8(host::read(tree::Logs)).split('\n').mid(logFrom);
            QVERIFY2(!lines.filter(QRegularExpression("^" + logged + "$")).isEmpty(), qPrintable(lines.join('\n')));
        }
    }
};

QTEST_MAIN(TestStickPulled)
#include "test_stick_pulled.moc"
