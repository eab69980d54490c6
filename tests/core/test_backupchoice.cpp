// The backup choice as the administrator clicks it: the box for all databases, the four single
// boxes and the button, and the count of unticked single boxes that decides when the last
// ticked one has been cleared.
#include "backupchoice.h"

#include <QtTest>

using backupchoice::Box;
using backupchoice::State;

namespace {

const QStringList Names {"base", "blob", "bin", "doc"};

QString box(const Box &b)
{
    return QString(b.enabled ? "e" : "d") + (b.ticked ? "x" : ".");
}

// "all=e. base=e. blob=e. bin=e. doc=e. btn=off check=4": e/d enabled, x/. ticked.
QString state(const State &s)
{
    return QStringLiteral("all=%1 base=%2 blob=%3 bin=%4 doc=%5 btn=%6 check=%7")
        .arg(box(s.all), box(s.single[0]), box(s.single[1]), box(s.single[2]), box(s.single[3]),
             s.create ? "on" : "off")
        .arg(s.check);
}

// A click as Qt makes it: a disabled box takes none; an enabled one changes its tick and then
// tells its handler.
void click(State &s, const QString &name)
{
    const int single = Names.indexOf(name);
    Box &b = single < 0 ? s.all : s.single[single];
    if (!b.enabled)
        return;
    b.ticked = !b.ticked;
    if (single < 0)
        backupchoice::allClicked(s);
    else
        backupchoice::singleClicked(s, single);
}

State clicked(const QString &clicks)
{
    State s;
    for (const QString &c : clicks.split(' ', Qt::SkipEmptyParts)) {
        [&] { QVERIFY2(c == "all" || Names.contains(c), qPrintable(c)); }();
        click(s, c);
    }
    return s;
}

const QString Initial = "all=e. base=e. blob=e. bin=e. doc=e. btn=off check=4";

} // namespace

class TestBackupChoice : public QObject {
    Q_OBJECT

private slots:
    void clicks_data()
    {
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<QString>("expected");
        const QString allTicked = "all=ex base=d. blob=d. bin=d. doc=d. btn=on check=4";
        QTest::newRow("nothing") << "" << Initial;
        QTest::newRow("all") << "all" << allTicked;
        QTest::newRow("all, all again") << "all all" << Initial;
        QTest::newRow("all, then a disabled single box") << "all base" << allTicked;
        QTest::newRow("base") << "base" << "all=d. base=ex blob=e. bin=e. doc=e. btn=on check=3";
        QTest::newRow("base blob") << "base blob" << "all=d. base=ex blob=ex bin=e. doc=e. btn=on check=2";
        QTest::newRow("base blob, base cleared") << "base blob base"
                                                 << "all=d. base=e. blob=ex bin=e. doc=e. btn=on check=3";
        QTest::newRow("base blob, both cleared") << "base blob base blob" << Initial;
        QTest::newRow("cleared in the other order") << "base blob blob base" << Initial;
        QTest::newRow("all four") << "base blob bin doc" << "all=d. base=ex blob=ex bin=ex doc=ex btn=on check=0";
        QTest::newRow("all four, three cleared") << "base blob bin doc doc bin blob"
                                                 << "all=d. base=ex blob=e. bin=e. doc=e. btn=on check=3";
        QTest::newRow("all four, all cleared") << "base blob bin doc doc bin blob base" << Initial;
        QTest::newRow("doc, then the disabled box for all") << "doc all"
                                                            << "all=d. base=e. blob=e. bin=e. doc=ex btn=on check=3";
        // The box for all leaves the count alone: one single box is again the last one.
        QTest::newRow("all twice, then doc") << "all all doc" << "all=d. base=e. blob=e. bin=e. doc=ex btn=on check=3";
        QTest::newRow("all twice, doc ticked and cleared") << "all all doc doc" << Initial;
        QTest::newRow("base thrice") << "base base base" << "all=d. base=ex blob=e. bin=e. doc=e. btn=on check=3";
        QTest::newRow("bin cleared, all, all") << "bin bin all all" << Initial;
    }

    void clicks()
    {
        QFETCH(QString, clicks);
        QFETCH(QString, expected);
        QCOMPARE(state(clicked(clicks)), expected);
    }

    // The count, not the boxes, tells when the last ticked single box has been cleared.
    void countDecides()
    {
        State s;
        s.check = 3;
        click(s, "blob");
        click(s, "blob");
        QCOMPARE(state(s), "all=d. base=e. blob=e. bin=e. doc=e. btn=on check=3");
    }

    void reset_data()
    {
        QTest::addColumn<QString>("clicks");
        QTest::newRow("nothing ticked") << "";
        QTest::newRow("all ticked") << "all";
        QTest::newRow("two single boxes") << "doc bin";
        QTest::newRow("all four") << "base blob bin doc";
    }

    // After a backup or a restore: as the form starts, and one box ticked and cleared again
    // ends the choice.
    void reset()
    {
        QFETCH(QString, clicks);
        State s = clicked(clicks);
        backupchoice::reset(s);
        QCOMPARE(state(s), Initial);
        click(s, "blob");
        click(s, "blob");
        QCOMPARE(state(s), Initial);
    }

    void chosen_data()
    {
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<QStringList>("databases");
        QTest::newRow("nothing") << "" << QStringList();
        QTest::newRow("all") << "all" << QStringList({"BASE", "BLOB", "BIN", "DOC"});
        QTest::newRow("ticked in another order") << "doc bin base" << QStringList({"BASE", "BIN", "DOC"});
        QTest::newRow("blob, base cleared") << "base blob base" << QStringList({"BLOB"});
        QTest::newRow("all, cleared") << "all all" << QStringList();
    }

    // What a backup saves, always in the order BASE, BLOB, BIN, DOC.
    void chosen()
    {
        QFETCH(QString, clicks);
        QFETCH(QStringList, databases);
        QCOMPARE(backupchoice::chosen(clicked(clicks)), databases);
    }
};

QTEST_MAIN(TestBackupChoice)
#include "test_backupchoice.moc"
