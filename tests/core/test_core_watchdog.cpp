// The watchdog's rules on this machine: the interval choices and the cron line of each, and
// the box of every report. Its switch writes /etc/cron.d, so it runs in the sandbox host only.
#include "boxes.h"
#include "watchdog.h"

#include <QtTest>

class TestWatchdogRules : public QObject {
    Q_OBJECT

private slots:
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
        row("no interval", boxes::of(Start{Start::Result::NoInterval, ""}), Box::Kind::Warning,
            "Задайте временной интервал проверки!");
        row("not written", boxes::of(Start{Start::Result::NotWritten, "15 минут"}), Box::Kind::Warning,
            "Контроль работы Melvaris не запущен!\nНе удалось записать /etc/cron.d/zq_restart.");
        row("on", boxes::of(Start{Start::Result::On, "15 минут"}), Box::Kind::Information,
            "Контроль работы Melvaris запущен!");
        row("off", boxes::of(watchdog::StopReport{true}), Box::Kind::Information,
            "Контроль работы Melvaris отсановлен!");
        row("not emptied", boxes::of(watchdog::StopReport{false}), Box::Kind::Warning,
            "Контроль работы Melvaris не остановлен!\nНе удалось очистить /etc/cron.d/zq_restart.");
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
