// The watchdog's rules on this machine: the interval choices and the cron line of each, the
// switch with its two files in a test folder, and the box of every report.
#include "boxes.h"
#include "boxtext.h"
#include "filemode.h"
#include "watchdog.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// The switch's two files in a folder of the test's, as an installation leaves them: the status
// empty, no cron file yet.
class Files {
public:
    watchdog::Paths paths;

    Files()
    {
        QDir(root_.path()).mkpath(QStringLiteral("settings"));
        QDir(root_.path()).mkpath(QStringLiteral("cron.d"));
        paths = {at(QStringLiteral("status")), at(QStringLiteral("cron"))};
        write(QStringLiteral("status"), QByteArray());
    }

    // "status" or "cron".
    QString at(const QString &which) const
    {
        return root_.filePath(which == QLatin1String("status") ? QStringLiteral("settings/zq_restart_status")
                                                               : QStringLiteral("cron.d/zq_restart"));
    }
    void write(const QString &which, const QByteArray &bytes) const
    {
        QFile f(at(which));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A folder in a file's place, which no write can replace.
    void block(const QString &which) const
    {
        QFile::remove(at(which));
        QVERIFY(QDir().mkdir(at(which)));
    }
    // Both files' contents ("<folder>" for a folder in its place, "<missing>"), and the cron
    // file's mode while it is a file.
    QMap<QString, QByteArray> state() const
    {
        QMap<QString, QByteArray> m;
        for (const QString &which : {QStringLiteral("status"), QStringLiteral("cron")}) {
            QFile f(at(which));
            m.insert(which, QFileInfo(f).isDir() ? QByteArray("<folder>")
                         : f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>"));
        }
        if (QFileInfo(at(QStringLiteral("cron"))).isFile())
            m.insert(QStringLiteral("cron mode"), QByteArray::number(modeOf(at(QStringLiteral("cron"))), 8));
        return m;
    }
    // The cron file's folder gone, as on a machine without cron.
    void removeCronFolder() const { QVERIFY(QDir(root_.filePath(QStringLiteral("cron.d"))).removeRecursively()); }
    // No half-written file stays beside either file.
    QStringList leftovers() const
    {
        QStringList out;
        for (const char *sub : {"settings", "cron.d"})
            out += QDir(root_.filePath(QString::fromLatin1(sub))).entryList(QDir::Hidden | QDir::Files | QDir::NoDotAndDotDot).filter(QStringLiteral(".zq_restart"));
        return out;
    }

private:
    QTemporaryDir root_;
};

// The expected state; the cron file, while it is one, with cron's mode.
QMap<QString, QByteArray> state(const QByteArray &status, const QByteArray &cron)
{
    QMap<QString, QByteArray> m{{QStringLiteral("status"), status}, {QStringLiteral("cron"), cron}};
    if (!cron.startsWith('<'))
        m.insert(QStringLiteral("cron mode"), "644");
    return m;
}

// The system's reasons as the boxes give them, in Russian.
const QString IsADirectory = QStringLiteral("является каталогом");
const QString NoSuchFile = QStringLiteral("нет такого файла или каталога");

} // namespace

class TestWatchdogRules : public QObject {
    Q_OBJECT

private slots:
    // A umask that would leave a created cron file group-writable, which cron skips.
    void initTestCase() { ::umask(002); }

    void intervalsInTheTabsOrder()
    {
        QCOMPARE(watchdog::intervals(),
                 QStringList({"05 минут", "10 минут", "15 минут", "30 минут", "45 минут", "60 минут"}));
    }

    void cronLine_data()
    {
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QString>("line");
        QTest::newRow("05") << "05 минут" << "*/5 * * * * root /usr/bin/zq_restart";
        QTest::newRow("10") << "10 минут" << "*/10 * * * * root /usr/bin/zq_restart";
        QTest::newRow("15") << "15 минут" << "*/15 * * * * root /usr/bin/zq_restart";
        QTest::newRow("30") << "30 минут" << "*/30 * * * * root /usr/bin/zq_restart";
        // Minutes 0 and 45 of every hour: gaps of 45 and 15 minutes.
        QTest::newRow("45") << "45 минут" << "*/45 * * * * root /usr/bin/zq_restart";
        // A step of 60 is no valid step of the minute field: minute 0 of every hour.
        QTest::newRow("60") << "60 минут" << "0 * * * * root /usr/bin/zq_restart";
        // Nothing picked, or any text that is not one of the choices: no line.
        QTest::newRow("none picked") << "" << "";
        QTest::newRow("without its zero") << "5 минут" << "";
        QTest::newRow("not a choice") << "20 минут" << "";
        QTest::newRow("trailing blank") << "10 минут " << "";
        QTest::newRow("placeholder") << "Интервал проверки" << "";
    }
    void cronLine()
    {
        QFETCH(QString, interval);
        QFETCH(QString, line);
        QCOMPARE(watchdog::cronLine(interval), line);
        QCOMPARE(watchdog::cronLine(interval).isNull(), line.isEmpty());
    }

    // On: the interval and its line, the cron file with cron's mode whatever the umask; off:
    // both empty again, the cron file kept as a file.
    void switchesOnAndOff()
    {
        Files here;
        const watchdog::StartReport on = watchdog::start("45 минут", here.paths);
        QCOMPARE(int(on.result), int(watchdog::StartReport::Result::On));
        QCOMPARE(on.interval, QString("45 минут"));
        QCOMPARE(here.state(), state("45 минут", "*/45 * * * * root /usr/bin/zq_restart\n"));

        const watchdog::StopReport off = watchdog::stop(here.paths);
        QVERIFY(off.emptied());
        QCOMPARE(here.state(), state("", ""));
        QCOMPARE(here.leftovers(), QStringList());
    }

    void nothingPickedWritesNothing()
    {
        Files here;
        QCOMPARE(int(watchdog::start("", here.paths).result), int(watchdog::StartReport::Result::NoInterval));
        QCOMPARE(here.state(), state("", "<missing>"));
    }

    // A file that cannot be written is named with the system's reason, whichever of the two it
    // is. A start that fails leaves both emptied again (the cron line is not written without
    // its interval recorded); a stop empties the cron file also when the status failed.
    void failedWriteNamesItsFile_data()
    {
        QTest::addColumn<bool>("on");            // switching on from off, or off from on
        QTest::addColumn<QStringList>("blocked"); // "status", "cron": a folder in its place;
                                                  // "cron.d": the cron folder gone
        QTest::addColumn<QStringList>("failed"); // the files reported, in this order
        QTest::addColumn<QStringList>("why");
        QTest::addColumn<QByteArray>("status"); // what is left
        QTest::addColumn<QByteArray>("cron");
        const QStringList status{"status"}, cron{"cron"};
        QTest::newRow("on, status fails") << true << status << status << QStringList{IsADirectory}
                                          << QByteArray("<folder>") << QByteArray("");
        QTest::newRow("on, cron fails") << true << cron << cron << QStringList{IsADirectory} << QByteArray("")
                                        << QByteArray("<folder>");
        QTest::newRow("on, no cron folder") << true << QStringList{"cron.d"} << cron << QStringList{NoSuchFile}
                                            << QByteArray("") << QByteArray("<missing>");
        QTest::newRow("off, status fails") << false << status << status << QStringList{IsADirectory}
                                           << QByteArray("<folder>") << QByteArray("");
        QTest::newRow("off, cron fails") << false << cron << cron << QStringList{IsADirectory} << QByteArray("")
                                         << QByteArray("<folder>");
        QTest::newRow("off, both fail") << false << QStringList{"status", "cron.d"} << QStringList{"status", "cron"}
                                        << QStringList{IsADirectory, NoSuchFile} << QByteArray("<folder>")
                                        << QByteArray("<missing>");
    }
    void failedWriteNamesItsFile()
    {
        QFETCH(bool, on);
        QFETCH(QStringList, blocked);
        QFETCH(QStringList, failed);
        QFETCH(QStringList, why);
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, cron);
        Files here;
        if (!on)
            QCOMPARE(int(watchdog::start("15 минут", here.paths).result), int(watchdog::StartReport::Result::On));
        for (const QString &which : blocked) {
            if (which == QLatin1String("cron.d"))
                here.removeCronFolder();
            else
                here.block(which);
        }

        QStringList files, whys;
        Box box;
        if (on) {
            const watchdog::StartReport report = watchdog::start("15 минут", here.paths);
            QCOMPARE(int(report.result), int(watchdog::StartReport::Result::NotWritten));
            files << report.notWritten.file;
            whys << report.notWritten.why;
            box = boxes::of(report);
        } else {
            const watchdog::StopReport report = watchdog::stop(here.paths);
            for (const watchdog::FileFailure &f : report.notEmptied) {
                files << f.file;
                whys << f.why;
            }
            box = boxes::of(report);
        }

        QStringList wantFiles;
        QString wantText = on ? QString("Контроль работы Melvaris не запущен!") : QString("Контроль работы Melvaris не остановлен!");
        for (int i = 0; i < failed.size(); ++i) {
            wantFiles << here.at(failed[i]);
            wantText += (on ? QString("\nНе удалось записать ") : QString("\nНе удалось очистить ")) + here.at(failed[i]) +
                ": " + why[i];
        }
        wantText += failed.size() == 1 ? QString("\nПроверьте этот файл и его каталог, затем повторите ")
                                       : QString("\nПроверьте эти файлы и их каталоги, затем повторите ");
        wantText += on ? QString("запуск.") : QString("остановку.");
        QCOMPARE(files, wantFiles);
        QCOMPARE(whys, why);
        QCOMPARE(text(boxText(box)), text("warning | Внимание! | " + wantText));
        QCOMPARE(here.state(), state(status, cron));
        QCOMPARE(here.leftovers(), QStringList());
    }

    void reportBoxes_data()
    {
        using Start = watchdog::StartReport;
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("wantKind");
        QTest::addColumn<QString>("wantText");
        const auto row = [](const char *name, const Box &got, Box::Kind kind, const char *text) {
            QTest::newRow(name) << int(got.kind) << got.title << got.text << int(kind) << QString(text);
        };
        row("no interval", boxes::of(Start{Start::Result::NoInterval, "", {}}), Box::Kind::Warning,
            "Задайте временной интервал проверки!");
        row("status not written",
            boxes::of(Start{Start::Result::NotWritten, "15 минут", {"/root/keldorn/settings/zq_restart_status", "на диске нет места"}}),
            Box::Kind::Warning,
            "Контроль работы Melvaris не запущен!\nНе удалось записать /root/keldorn/settings/zq_restart_status: на диске нет места"
            "\nПроверьте этот файл и его каталог, затем повторите запуск.");
        row("cron not written",
            boxes::of(Start{Start::Result::NotWritten, "15 минут", {"/etc/cron.d/zq_restart", "нет такого файла или каталога"}}),
            Box::Kind::Warning,
            "Контроль работы Melvaris не запущен!\nНе удалось записать /etc/cron.d/zq_restart: нет такого файла или каталога"
            "\nПроверьте этот файл и его каталог, затем повторите запуск.");
        row("on", boxes::of(Start{Start::Result::On, "15 минут", {}}), Box::Kind::Information,
            "Контроль работы Melvaris запущен!");
        row("off", boxes::of(watchdog::StopReport{}), Box::Kind::Information, "Контроль работы Melvaris отсановлен!");
        row("status not emptied",
            boxes::of(watchdog::StopReport{{{"/root/keldorn/settings/zq_restart_status", "является каталогом"}}}),
            Box::Kind::Warning,
            "Контроль работы Melvaris не остановлен!\nНе удалось очистить /root/keldorn/settings/zq_restart_status: является каталогом"
            "\nПроверьте этот файл и его каталог, затем повторите остановку.");
        // One line for each file, in the order they are emptied.
        row("neither emptied",
            boxes::of(watchdog::StopReport{{{"/root/keldorn/settings/zq_restart_status", "является каталогом"},
                                            {"/etc/cron.d/zq_restart", "нет такого файла или каталога"}}}),
            Box::Kind::Warning,
            "Контроль работы Melvaris не остановлен!\nНе удалось очистить /root/keldorn/settings/zq_restart_status: является каталогом"
            "\nНе удалось очистить /etc/cron.d/zq_restart: нет такого файла или каталога"
            "\nПроверьте эти файлы и их каталоги, затем повторите остановку.");
    }
    void reportBoxes()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(int, wantKind);
        QFETCH(QString, wantText);
        QCOMPARE(text, wantText);
        QCOMPARE(kind, wantKind);
        QCOMPARE(title, QString("Внимание!"));
    }
};

QTEST_MAIN(TestWatchdogRules)
#include "test_core_watchdog.moc"
