// Switching the automatic backup on and off, with its files in a test folder and a runner that
// runs nothing: what is written in which order, when cron is restarted, what a start that
// fails leaves behind, and the box of each report.
#include "autobackup.h"
#include "boxes.h"
#include "boxtext.h"
#include "filemode.h"
#include "recordingrunner.h"
#include "writeorder.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString Folder = QStringLiteral("/home/ночные архивы/it's $HOME/");
const QString Databases = QStringLiteral("/var/bases/qvt3/");
const QString Password = QStringLiteral("pa ss'\"$x`\\;Я");
const QString CronRestart = QStringLiteral("/etc/init.d/cron restart");

// The state files, by their names below the test folder, in the order of the state table.
const QStringList StateFiles = {QStringLiteral("auto/status"), QStringLiteral("auto/dir"), QStringLiteral("auto/day"),
                                QStringLiteral("auto/time"), QStringLiteral("auto/backup.sh"), QStringLiteral("cron.d/keldorn")};

// The settings tree's files of the automatic backup in a folder of the test's, laid as an
// installation leaves them: off, nothing chosen, no cron file yet.
class Tree {
public:
    autobackup::Paths paths;

    Tree()
    {
        for (const char *sub : {"auto", "cron.d", "settings"})
            QDir(root_.path()).mkpath(QString::fromLatin1(sub));
        paths = {at(QStringLiteral("auto/dir")),          at(QStringLiteral("auto/status")),
                 at(QStringLiteral("auto/day")),          at(QStringLiteral("auto/time")),
                 at(QStringLiteral("auto/backup.sh")),    at(QStringLiteral("cron.d/keldorn")),
                 at(QStringLiteral("settings/db_password")), at(QStringLiteral("settings/db_address"))};
        write(QStringLiteral("auto/status"), "0");
        for (const char *f : {"auto/dir", "auto/day", "auto/time", "auto/backup.sh"})
            write(QString::fromLatin1(f), QByteArray());
        write(QStringLiteral("settings/db_password"), Password.toUtf8());
        write(QStringLiteral("settings/db_address"), Databases.toUtf8());
    }

    QString at(const QString &name) const { return root_.filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(at(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A folder in a file's place, which no write can replace.
    void block(const QString &name) const
    {
        QFile::remove(at(name));
        QVERIFY(QDir().mkdir(at(name)));
    }

    // Every state file's content ("<folder>" for a folder in its place, "<missing>").
    QMap<QString, QByteArray> state() const
    {
        QMap<QString, QByteArray> m;
        for (const QString &name : StateFiles) {
            QFile f(at(name));
            m.insert(name, QFileInfo(f).isDir() ? QByteArray("<folder>") : f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>"));
        }
        return m;
    }
    // The writes seen by `order`, by their names below the test folder.
    QStringList names(WriteOrder &order) const
    {
        QStringList out;
        for (const QString &path : order.written())
            out << QDir(root_.path()).relativeFilePath(path);
        return out;
    }
    QStringList folders() const { return {at(QStringLiteral("auto")), at(QStringLiteral("cron.d"))}; }

private:
    QTemporaryDir root_;
};

// The off state, with "<folder>" where a file was blocked.
QMap<QString, QByteArray> offState(const QString &blocked = QString())
{
    QMap<QString, QByteArray> m;
    for (const QString &name : StateFiles)
        m.insert(name, name == blocked ? QByteArray("<folder>") : name == QLatin1String("auto/status") ? QByteArray("0") : QByteArray());
    return m;
}

const QStringList OnWrites = {QStringLiteral("auto/dir"), QStringLiteral("auto/status"), QStringLiteral("auto/day"),
                              QStringLiteral("auto/time")};
const QStringList OffWrites = {QStringLiteral("auto/dir"),  QStringLiteral("auto/status"), QStringLiteral("auto/backup.sh"),
                               QStringLiteral("auto/day"),  QStringLiteral("auto/time"),   QStringLiteral("cron.d/keldorn")};

} // namespace

Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(autobackup::Report)
Q_DECLARE_METATYPE(autobackup::Report::Result)

class TestAutobackupSwitch : public QObject {
    Q_OBJECT
private slots:
    // The schedule, the script and the cron line, each in its place before cron is restarted,
    // whatever the restart does.
    void switchOn_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("time");
        QTest::addColumn<Outcome>("restart");
        QTest::addColumn<QByteArray>("dayCode");
        QTest::addColumn<QByteArray>("hourCode");
        QTest::addColumn<QByteArray>("cron");
        QTest::newRow("form's schedule") << 3 << 4 << RecordingRunner::exited(0) << QByteArray("3") << QByteArray("2")
                                         << QByteArray("0 2 * * * root /root/keldorn/auto/backup.sh\n");
        QTest::newRow("weekends 23:00, restart fails") << 2 << 1 << RecordingRunner::exited(1) << QByteArray("2") << QByteArray("23")
                                                      << QByteArray("0 23 * * 6,7 root /root/keldorn/auto/backup.sh\n");
        QTest::newRow("Friday 00:00, no cron script") << 8 << 2 << RecordingRunner::notStarted() << QByteArray("8") << QByteArray("0")
                                                     << QByteArray("0 0 * * 5 root /root/keldorn/auto/backup.sh\n");
    }
    void switchOn()
    {
        QFETCH(int, day);
        QFETCH(int, time);
        QFETCH(Outcome, restart);
        QFETCH(QByteArray, dayCode);
        QFETCH(QByteArray, hourCode);
        QFETCH(QByteArray, cron);
        Tree here;
        WriteOrder order(here.folders());
        RecordingRunner runner = RecordingRunner::fake();
        runner.outcome(CronRestart, restart);
        runner.probe = [&] { return here.names(order).join(QLatin1Char(' ')); };

        const autobackup::Report report = autobackup::switchOn(runner, Folder, day, time, here.paths);

        QCOMPARE(report.result, autobackup::Report::Result::On);
        QCOMPARE(runner.commands, QStringList {CronRestart});
        QCOMPARE(runner.probed, QStringList {(OnWrites + QStringList {QStringLiteral("auto/backup.sh"), QStringLiteral("cron.d/keldorn")})
                                                 .join(QLatin1Char(' '))});
        QCOMPARE(here.names(order), QStringList());
        QMap<QString, QByteArray> on;
        on.insert(QStringLiteral("auto/status"), "1");
        on.insert(QStringLiteral("auto/dir"), Folder.toUtf8());
        on.insert(QStringLiteral("auto/day"), dayCode);
        on.insert(QStringLiteral("auto/time"), hourCode);
        on.insert(QStringLiteral("auto/backup.sh"), autobackup::script(Folder, Databases, Password).toUtf8());
        on.insert(QStringLiteral("cron.d/keldorn"), cron);
        QCOMPARE(here.state(), on);
        QCOMPARE(modeOf(here.paths.cron), 0644); // cron skips a file that others may write
    }

    // Without the settings the script needs, or without the script or the cron line, the
    // service is left off as a stop leaves it, cron is not restarted, and the report names the
    // file and the system's reason.
    void switchOnFails_data()
    {
        QTest::addColumn<QStringList>("gone");
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<autobackup::Report::Result>("result");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("why");
        QTest::addColumn<QStringList>("writes");
        const auto R = [](const char *n) { return QString::fromLatin1(n); };
        const QStringList noScript = {R("auto/dir"), R("auto/status"), R("auto/day"), R("auto/time"), R("cron.d/keldorn")};
        const QStringList noCron = {R("auto/dir"), R("auto/status"), R("auto/backup.sh"), R("auto/day"), R("auto/time")};
        QTest::newRow("password gone") << QStringList {R("settings/db_password")} << QString() << autobackup::Report::Result::NotRead
                                       << R("settings/db_password") << QStringLiteral("нет такого файла или каталога") << OnWrites + OffWrites;
        QTest::newRow("database folder gone") << QStringList {R("settings/db_address")} << QString() << autobackup::Report::Result::NotRead
                                              << R("settings/db_address") << QStringLiteral("нет такого файла или каталога") << OnWrites + OffWrites;
        // The password is read first.
        QTest::newRow("both gone") << QStringList {R("settings/db_password"), R("settings/db_address")} << QString()
                                   << autobackup::Report::Result::NotRead << R("settings/db_password")
                                   << QStringLiteral("нет такого файла или каталога") << OnWrites + OffWrites;
        QTest::newRow("script not written") << QStringList() << R("auto/backup.sh") << autobackup::Report::Result::NotWritten
                                            << R("auto/backup.sh") << QStringLiteral("является каталогом") << OnWrites + noScript;
        // The script was written whole, and is emptied again.
        QTest::newRow("cron line not written")
            << QStringList() << R("cron.d/keldorn") << autobackup::Report::Result::NotWritten << R("cron.d/keldorn")
            << QStringLiteral("является каталогом") << OnWrites + QStringList {R("auto/backup.sh")} + noCron;
    }
    void switchOnFails()
    {
        QFETCH(QStringList, gone);
        QFETCH(QString, blocked);
        QFETCH(autobackup::Report::Result, result);
        QFETCH(QString, file);
        QFETCH(QString, why);
        QFETCH(QStringList, writes);
        Tree here;
        for (const QString &name : gone)
            QVERIFY(QFile::remove(here.at(name)));
        if (!blocked.isEmpty())
            here.block(blocked);
        WriteOrder order(here.folders());
        RecordingRunner runner = RecordingRunner::fake();

        const autobackup::Report report = autobackup::switchOn(runner, Folder, 3, 4, here.paths);

        QCOMPARE(report.result, result);
        QCOMPARE(report.file, here.at(file));
        QCOMPARE(report.why, why);
        QCOMPARE(here.names(order), writes);
        QCOMPARE(here.state(), offState(blocked));
        QCOMPARE(runner.commands, QStringList());
        // No half-written file stays beside the one that was not written.
        for (const QString &folder : here.folders())
            QCOMPARE(QDir(folder).entryList(QDir::Hidden | QDir::Files | QDir::NoDotAndDotDot).filter(QRegularExpression(QStringLiteral("^\\."))),
                     QStringList());
    }

    // A stop empties every file, in its order, before cron is restarted; it reports the
    // service off whatever the writes and the restart did.
    void switchOff_data()
    {
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<Outcome>("restart");
        QTest::newRow("all well") << QString() << RecordingRunner::exited(0);
        QTest::newRow("restart fails") << QString() << RecordingRunner::exited(1);
        QTest::newRow("cron file not emptied") << QStringLiteral("cron.d/keldorn") << RecordingRunner::exited(0);
    }
    void switchOff()
    {
        QFETCH(QString, blocked);
        QFETCH(Outcome, restart);
        Tree here;
        {
            RecordingRunner on = RecordingRunner::fake();
            QCOMPARE(autobackup::switchOn(on, Folder, 5, 9, here.paths).result, autobackup::Report::Result::On);
        }
        if (!blocked.isEmpty())
            here.block(blocked);
        WriteOrder order(here.folders());
        RecordingRunner runner = RecordingRunner::fake();
        runner.outcome(CronRestart, restart);
        runner.probe = [&] { return here.names(order).join(QLatin1Char(' ')); };

        const autobackup::Report report = autobackup::switchOff(runner, here.paths);

        QCOMPARE(report.result, autobackup::Report::Result::Off);
        QCOMPARE(runner.commands, QStringList {CronRestart});
        QStringList writes = OffWrites;
        writes.removeAll(blocked);
        QCOMPARE(runner.probed, QStringList {writes.join(QLatin1Char(' '))});
        QCOMPARE(here.state(), offState(blocked)); // emptied, none removed
    }

    void boxes_data()
    {
        QTest::addColumn<autobackup::Report>("report");
        QTest::addColumn<QString>("box");
        using R = autobackup::Report::Result;
        QTest::newRow("on") << autobackup::Report {R::On, QString(), QString()}
                            << QStringLiteral("information | Внимание! | Служба авто архивации успешно запущена!");
        QTest::newRow("off") << autobackup::Report {R::Off, QString(), QString()}
                             << QStringLiteral("information | Внимание! | Служба авто архивации успешно остановлена!");
        QTest::newRow("not read") << autobackup::Report {R::NotRead, tree::DbPassword, QStringLiteral("нет такого файла или каталога")}
                                  << QStringLiteral("warning | Внимание! | Служба авто архивации не запущена!\nНе удалось прочитать "
                                                    "/root/keldorn/settings/db_password: нет такого файла или каталога\n"
                                                    "Проверьте этот файл, затем повторите запуск.");
        QTest::newRow("not written") << autobackup::Report {R::NotWritten, tree::CronAutoBackup, QStringLiteral("на диске нет места")}
                                     << QStringLiteral("warning | Внимание! | Служба авто архивации не запущена!\nНе удалось записать "
                                                       "/etc/cron.d/keldorn: на диске нет места\n"
                                                       "Проверьте этот файл и его каталог, затем повторите запуск.");
    }
    void boxes()
    {
        QFETCH(autobackup::Report, report);
        QFETCH(QString, box);
        QCOMPARE(text(boxText(boxes::of(report))), text(box));
    }
};

QTEST_GUILESS_MAIN(TestAutobackupSwitch)
#include "test_autobackup_switch.moc"
