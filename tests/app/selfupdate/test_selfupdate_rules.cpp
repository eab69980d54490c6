// The self-update's rules without a network: the version as compared and the addresses.
#include "selfupdate.h"

#include <QtTest>

class TestSelfUpdateRules : public QObject {
    Q_OBJECT
private slots:
    void versionOf_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("version");
        QTest::newRow("plain") << "3.25.6.16" << "3.25.6.16";
        QTest::newRow("line end") << "3.25.6.16\n" << "3.25.6.16";
        QTest::newRow("line feeds at both ends") << "\n\n3.25.6.16\n\n" << "3.25.6.16";
        QTest::newRow("first line only") << "3.25.6.17\nchanges: many\n" << "3.25.6.17";
        QTest::newRow("carriage return counts") << "3.25.6.17\r\n" << "3.25.6.17\r";
        QTest::newRow("blanks count") << " 3.25.6.17 \n" << " 3.25.6.17 ";
        QTest::newRow("tab counts") << "3.25.6.17\t" << "3.25.6.17\t";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("only line feeds") << "\n\n" << "";
        QTest::newRow("cyrillic") << "3.26 бета\n" << "3.26 бета";
    }
    void versionOf()
    {
        QFETCH(QString, content);
        QFETCH(QString, version);
        QCOMPARE(selfupdate::versionOf(content), version);
    }

    // Text comparison: what differs in any way is another version.
    void comparedAsText()
    {
        const QString installed = selfupdate::versionOf(QStringLiteral("3.25.6.16"));
        QCOMPARE(selfupdate::versionOf(QStringLiteral("3.25.6.16\n")), installed);
        QVERIFY(selfupdate::versionOf(QStringLiteral("3.25.6.16\r\n")) != installed);
        QVERIFY(selfupdate::versionOf(QStringLiteral("3.25.06.16\n")) != installed);
        QVERIFY(selfupdate::versionOf(QStringLiteral("3.0\n")) != installed);
    }

    void address_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("address"); // empty: no address
        QTest::newRow("root") << "update.tavrinel.ru" << "/" << "https://update.tavrinel.ru/";
        QTest::newRow("version file") << "update.tavrinel.ru" << "/1.8/version.txt" << "https://update.tavrinel.ru/1.8/version.txt";
        QTest::newRow("package") << "update.tavrinel.ru" << "/1.8/keldorn.deb" << "https://update.tavrinel.ru/1.8/keldorn.deb";
        QTest::newRow("address") << "192.0.2.7" << "/" << "https://192.0.2.7/";
        QTest::newRow("empty") << "" << "/" << "";
        QTest::newRow("user part") << "evil@update.tavrinel.ru" << "/" << "";
        QTest::newRow("path in it") << "evil.example/update.tavrinel.ru" << "/" << "";
        QTest::newRow("line end") << "update.tavrinel.ru\n" << "/" << "";
        QTest::newRow("blank") << "update tavrinel.ru" << "/" << "";
        QTest::newRow("query") << "update.tavrinel.ru?x" << "/" << "";
    }
    void address()
    {
        QFETCH(QString, host);
        QFETCH(QString, path);
        QFETCH(QString, address);
        QCOMPARE(selfupdate::address(host, path).value_or(QString()), address);
    }
};

QTEST_GUILESS_MAIN(TestSelfUpdateRules)
#include "test_selfupdate_rules.moc"
