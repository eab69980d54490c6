/*
 * Checks that adminpassword::verify matches typed text against a stored value, whether that value
 * is plain text or was made by hash. It also checks that hash gives a "$6$" form that isHashed
 * accepts and that does not contain the password. clearForm runs once for each row that
 * clearForm_data adds.
 */
#include "adminpassword.h"

#include <QtTest>

class TestAdminPassword : public QObject {
    Q_OBJECT
private slots:
    void clearForm_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("verifies");
        QTest::newRow("same text") << "40918273" << "40918273" << true;
        QTest::newRow("other text") << "40918273" << "40918274" << false;
        // Stored text must match exactly, so a trailing line end or a blank makes it a different
        // password.
        QTest::newRow("trailing line end never matches") << "40918273\n" << "40918273" << false;
        QTest::newRow("blank counts") << "pass " << "pass" << false;
        QTest::newRow("empty stored, empty typed") << "" << "" << true;
        QTest::newRow("empty stored, text typed") << "" << "x" << false;
        QTest::newRow("empty typed") << "40918273" << "" << false;
        QTest::newRow("cyrillic") << "пароль" << "пароль" << true;
        // A stored value that merely starts with "$6$" still matches the same typed text here.
        QTest::newRow("looks like a hash but is not one") << "$6$short" << "$6$short" << true;
    }
    void clearForm()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, verifies);
        QCOMPARE(adminpassword::verify(typed, stored), verifies);
    }

    void hashedForm()
    {
        const QString text = QStringLiteral("Новый пароль 1$'\"");
        const QString a = adminpassword::hash(text);
        const QString b = adminpassword::hash(text);
        QVERIFY(a.startsWith(QLatin1String("$6$")));
        QVERIFY(adminpassword::isHashed(a));
        QVERIFY(a != b); // a fresh salt each time
        QVERIFY(!a.contains(text));
        // Each of the two different hashes of the same text verifies that text.
        QVERIFY(adminpassword::verify(text, a));
        QVERIFY(adminpassword::verify(text, b));
        QVERIFY(!adminpassword::verify(text + QLatin1Char(' '), a));
        QVERIFY(!adminpassword::verify(QString(), a));
        QVERIFY(!adminpassword::verify(a, a)); // the stored text itself is no password
    }

    void emptyPasswordHashed()
    {
        // Hashing the empty password gives a value that matches only empty typed text.
        const QString h = adminpassword::hash(QString());
        QVERIFY(adminpassword::verify(QString(), h));
        QVERIFY(!adminpassword::verify(QStringLiteral("x"), h));
    }
};

QTEST_GUILESS_MAIN(TestAdminPassword)
#include "test_adminpassword.moc"
