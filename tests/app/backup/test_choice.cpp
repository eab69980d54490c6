// The backup choice: the box for all databases, the four single boxes and the button, as the
// administrator clicks them. A click on a disabled box does nothing, as on the screen.
#include "backupcase.h"

#include <QtTest>

namespace {

QString box(QCheckBox *b)
{
    return QString::fromLatin1(b->isEnabled() ? "e" : "d") + QString::fromLatin1(b->isChecked() ? "x" : ".");
}

// "all=e. base=e. blob=e. bin=e. doc=e. btn=off": e/d enabled, x/. ticked.
QString state(ExampleApp &w)
{
    return QStringLiteral("all=%1 base=%2 blob=%3 bin=%4 doc=%5 btn=%6")
        .arg(box(w.CheckAllBase), box(w.CheckBaseFDB), box(w.CheckBlobFDB), box(w.CheckBinFDB),
             box(w.CheckDocFDB), QString::fromLatin1(w.BtnCreateBackup->isEnabled() ? "on" : "off"));
}

} // namespace

class TestChoice : public QObject {
    Q_OBJECT
    SystemRunner runner;

private slots:
    void initTestCase()
    {
        QVERIFY2(host::inside(), "runs only inside the sandbox host");
    }

    void clicks_data()
    {
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<QString>("expected");
        const QString initial = QStringLiteral("all=e. base=e. blob=e. bin=e. doc=e. btn=off");
        const QString allTicked = QStringLiteral("all=ex base=d. blob=d. bin=d. doc=d. btn=on");
        QTest::newRow("nothing") << "" << initial;
        QTest::newRow("all") << "all" << allTicked;
        QTest::newRow("all, all again") << "all all" << initial;
        QTest::newRow("all, then a disabled single box") << "all base" << allTicked;
        QTest::newRow("base") << "base" << "all=d. base=ex blob=e. bin=e. doc=e. btn=on";
        QTest::newRow("base blob") << "base blob" << "all=d. base=ex blob=ex bin=e. doc=e. btn=on";
        QTest::newRow("base blob, base cleared") << "base blob base"
                                                 << "all=d. base=e. blob=ex bin=e. doc=e. btn=on";
        QTest::newRow("base blob, both cleared") << "base blob base blob" << initial;
        QTest::newRow("cleared in the other order") << "base blob blob base" << initial;
        QTest::newRow("all four") << "base blob bin doc" << "all=d. base=ex blob=ex bin=ex doc=ex btn=on";
        QTest::newRow("all four, three cleared") << "base blob bin doc doc bin blob"
                                                 << "all=d. base=ex blob=e. bin=e. doc=e. btn=on";
        QTest::newRow("all four, all cleared") << "base blob bin doc doc bin blob base" << initial;
        QTest::newRow("doc, then the disabled box for all") << "doc all"
                                                            << "all=d. base=e. blob=e. bin=e. doc=ex btn=on";
        // The box for all leaves the count alone: one single box is again the last one.
        QTest::newRow("all twice, then doc") << "all all doc" << "all=d. base=e. blob=e. bin=e. doc=ex btn=on";
        QTest::newRow("all twice, doc ticked and cleared") << "all all doc doc" << initial;
        QTest::newRow("base thrice") << "base base base" << "all=d. base=ex blob=e. bin=e. doc=e. btn=on";
        QTest::newRow("bin cleared, all, all") << "bin bin all all" << initial;
    }

    void clicks()
    {
        QFETCH(QString, clicks);
        QFETCH(QString, expected);
        ScriptedDialogs d;
        auto w = fixture::open(runner, d);
        const QMap<QString, QCheckBox *> boxes {{"all", w->CheckAllBase}, {"base", w->CheckBaseFDB},
                                                {"blob", w->CheckBlobFDB}, {"bin", w->CheckBinFDB},
                                                {"doc", w->CheckDocFDB}};
        const int callsBefore = host::calls().size();
        for (const QString &c : clicks.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            QVERIFY2(boxes.contains(c), qPrintable(c));
            QTest::mouseClick(boxes[c], Qt::LeftButton);
        }
        QCOMPARE(state(*w), expected);
        // Choosing runs nothing and asks nothing.
        QCOMPARE(host::calls(callsBefore), QStringList());
        QCOMPARE(d.transcript(), QStringList({"login: "}));
    }
};

QTEST_MAIN(TestChoice)
#include "test_choice.moc"
