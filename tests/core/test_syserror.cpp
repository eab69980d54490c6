// The system's reasons in the administrator's language: the table itself, and a box made from
// a real failed write, which must carry the Russian reason and not the system's English one.
#include "boxes.h"
#include "syserror.h"
#include "watchdog.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>

class TestSysError : public QObject {
    Q_OBJECT

private slots:
    void reasons_data()
    {
        QTest::addColumn<int>("errnum");
        QTest::addColumn<QString>("reason");
        QTest::newRow("EACCES") << EACCES << "отказано в доступе";
        QTest::newRow("ENOENT") << ENOENT << "нет такого файла или каталога";
        QTest::newRow("ENOSPC") << ENOSPC << "на диске нет места";
        QTest::newRow("EROFS") << EROFS << "файловая система доступна только для чтения";
        QTest::newRow("ENOTDIR") << ENOTDIR << "не является каталогом";
        // Opened without following links: the name held one.
        QTest::newRow("ELOOP") << ELOOP << "символическая ссылка";
        // One the table does not know keeps the system's own words.
        QTest::newRow("not in the table") << EFBIG << QString::fromLocal8Bit(std::strerror(EFBIG));
    }
    void reasons()
    {
        QFETCH(int, errnum);
        QFETCH(QString, reason);
        QCOMPARE(sysError(errnum), reason);
    }

    // The watchdog's status file where it cannot be written: its box names the file and the
    // system's reason in Russian.
    void boxOfARealFailure_data()
    {
        QTest::addColumn<QString>("blocker"); // what stands where the status file's folder goes
        QTest::addColumn<int>("errnum");
        QTest::newRow("no folder") << "" << ENOENT;
        QTest::newRow("a file where the folder goes") << "file" << ENOTDIR;
    }
    void boxOfARealFailure()
    {
        QFETCH(QString, blocker);
        QFETCH(int, errnum);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString folder = tmp.path() + "/settings";
        if (blocker == "file") {
            QFile f(folder);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        watchdog::Paths paths;
        paths.status = folder + "/zq_restart_status";
        paths.cron = tmp.path() + "/zq_restart";

        const Box box = boxes::of(watchdog::start("15 минут", paths));
        QCOMPARE(box.kind, Box::Kind::Warning);
        QVERIFY2(box.text.contains("\nНе удалось записать " + paths.status + ": " + sysError(errnum) + "\n"),
                 qPrintable(box.text));
        QVERIFY2(!box.text.contains(QString::fromLocal8Bit(std::strerror(errnum))), qPrintable(box.text));
    }
};

QTEST_GUILESS_MAIN(TestSysError)
#include "test_syserror.moc"
