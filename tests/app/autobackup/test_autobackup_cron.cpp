// The cron line as Debian's cron daemon reads it: the manager switches the automatic backup
// on for the weekends at 23:00, then the real daemon runs inside the sandbox host with its
// clock moved by faketime to just before 23:00, once on a Friday and once on a Saturday.
#include "exampleapp.h"
#include "fileops.h"
#include "fixture.h"
#include "hosttest.h"
#include "recordingrunner.h"
#include "scripteddialogs.h"
#include "settingstree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <csignal>
#include <functional>
#include <memory>

namespace {

const QString Folder = QStringLiteral("/home/ночной архив/");
const QString PidFile = QStringLiteral("/run/crond.pid");

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(100);
    }
    return true;
}

// Debian's cron in the foreground with its clock starting at `moment`. Ended by the id the
// daemon writes to its pid file (faketime starts it as a child of its own).
class Cron {
public:
    explicit Cron(const QString &moment)
    {
        QFile::remove(PidFile);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("faketime"), {moment, QStringLiteral("/usr/sbin/cron"), QStringLiteral("-f")});
    }
    ~Cron()
    {
        const qint64 pid = host::read(PidFile).trimmed().toLongLong();
        if (pid > 1)
            ::kill(pid_t(pid), SIGTERM);
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(1000);
    }
    bool running() { return process_.state() == QProcess::Running && QFile::exists(PidFile); }
    QByteArray output() { return process_.readAll(); }

private:
    QProcess process_;
};

QStringList archives()
{
    return QDir(Folder).entryList(QDir::Files);
}

} // namespace

class TestAutobackupCron : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(host::inside(), "runs only inside the sandbox host");
        QVERIFY(QFileInfo::exists(QStringLiteral("/usr/sbin/cron")));
        QVERIFY(QDir().mkpath(Folder));

        RecordingRunner runner;
        ScriptedDialogs d;
        const std::unique_ptr<ExampleApp> w = fixture::loggedIn(runner, d);
        w->RadioDay2->click();
        w->RadioTime1->click();
        d.then(Folder.chopped(1));
        QTest::mouseClick(w->BtnChangeAutoBackUp, Qt::LeftButton);
        d.then(QStringLiteral("yes"));
        QTest::mouseClick(w->BtnStartAutoBackup, Qt::LeftButton);
        QCOMPARE(host::read(tree::CronAutoBackup),
                 QByteArray("0 23 * * 6,7 root /root/keldorn/auto/backup.sh\n"));
    }

    // 2025-01-17 is a Friday: 23:00 passes and nothing runs.
    void notOnAFriday()
    {
        const int from = host::calls().size();
        {
            Cron cron(QStringLiteral("2025-01-17 22:59:57"));
            QVERIFY2(waitFor([&] { return cron.running(); }, 5000), cron.output().constData());
            QTest::qWait(9000); // past 23:00:05 on its clock
            QVERIFY2(cron.running(), cron.output().constData());
        }
        QCOMPARE(host::calls(from), QStringList());
        QCOMPARE(archives(), QStringList());
    }

    // 2025-01-18 is a Saturday: at 23:00 cron runs the script as root in its own bare
    // environment, and the night's archive appears with networking and Firebird back on.
    void onASaturday()
    {
        host::write(host::CallsLog, QByteArray());
        {
            Cron cron(QStringLiteral("2025-01-18 22:59:57"));
            QVERIFY2(waitFor([] { return host::calls().contains(QStringLiteral("nmcli networking on")); }, 60000),
                     qPrintable(host::calls().join(QLatin1Char('\n')) + QLatin1Char('\n') + QString::fromUtf8(cron.output())));
        }
        const QStringList made = archives();
        QCOMPARE(made.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}\\.\\d\\d\\.\\d\\d-\\d\\d\\.\\d\\d\\.\\d\\d\\.tar\\.gz$")).match(made.first()).hasMatch(),
                 qPrintable(made.first()));
        QCOMPARE(QDir(Folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());

        const QStringList calls = host::calls();
        QCOMPARE(calls.size(), 8);
        QCOMPARE(calls.mid(0, 2), QStringList({QStringLiteral("nmcli networking off"), QStringLiteral("service firebird stop")}));
        for (const QString &gbak : calls.mid(2, 4))
            QVERIFY2(gbak.startsWith(QStringLiteral("/opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin ")), qPrintable(gbak));
        QCOMPARE(calls.mid(6), QStringList({QStringLiteral("service firebird start"), QStringLiteral("nmcli networking on")}));
    }
};

QTEST_MAIN(TestAutobackupCron)
#include "test_autobackup_cron.moc"
