/*
 * Checks singleQuoted by running bash -c "printf %s <quoted value>" through the real runner and
 * comparing bash's output with the value, so any quoting that lets the shell expand, split, glob
 * or run part of a value fails a row; form pins the exact text for an embedded quote and for an
 * empty string.
 */
#include "commandrunner.h"
#include "shellquote.h"

#include <QtTest>

// Values that would change a command if the shell read them as text.
class TestShellQuote : public QObject {
    Q_OBJECT
private slots:
    void roundTripThroughBash_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "/var/bases/qvt3/";
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "/home/my backups/ two  blanks ";
        QTest::newRow("single quote") << "it's";
        QTest::newRow("only quotes") << "'''";
        QTest::newRow("double quote") << "say \"hi\"";
        QTest::newRow("dollar") << "$HOME ${PATH} $(id)";
        QTest::newRow("backquote") << "`reboot`";
        QTest::newRow("backslash") << "a\\b\\\\c\\";
        QTest::newRow("semicolon and ampersand") << "x; rm -rf / & y && z";
        QTest::newRow("newline") << "line one\nline two\n";
        QTest::newRow("cyrillic") << "/home/Архив резервных копий/";
        QTest::newRow("glob") << "*.FDB ?[a-z]";
        QTest::newRow("everything") << "a b'c\"d$e`f\\g;h&i\nЖ";
    }
    void roundTripThroughBash()
    {
        QFETCH(QString, value);
        SystemRunner runner;
        const Outcome o = runner.capture(
            {QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("printf %s ") + singleQuoted(value)}});
        QVERIFY(o.ok());
        QCOMPARE(QString::fromUtf8(o.output), value);
    }

    void form()
    {
        QCOMPARE(singleQuoted(QStringLiteral("a'b")), QStringLiteral("'a'\\''b'"));
        QCOMPARE(singleQuoted(QString()), QStringLiteral("''"));
    }
};

QTEST_GUILESS_MAIN(TestShellQuote)
#include "test_shellquote.moc"
