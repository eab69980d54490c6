// The backup choice in the real window after a real start-up: each of the five boxes reaches
// its handler as the administrator clicks it, and choosing runs and asks nothing. The rules
// themselves, row by row, are tested on their own (tests/core/test_backupchoice.cpp).
#include "fixture.h"
#include "hosttest.h"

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

    // One window, clicked on in turn; a click on a disabled box does nothing, as on the screen.
    void clicks()
    {
        const QString initial = "all=e. base=e. blob=e. bin=e. doc=e. btn=off";
        const QString allTicked = "all=ex base=d. blob=d. bin=d. doc=d. btn=on";
        const QList<QPair<QString, QString>> steps {
            {"", initial},
            {"base", "all=d. base=ex blob=e. bin=e. doc=e. btn=on"},
            {"blob", "all=d. base=ex blob=ex bin=e. doc=e. btn=on"},
            {"bin doc", "all=d. base=ex blob=ex bin=ex doc=ex btn=on"},
            {"all", "all=d. base=ex blob=ex bin=ex doc=ex btn=on"},
            {"doc bin blob", "all=d. base=ex blob=e. bin=e. doc=e. btn=on"},
            {"base", initial},
            {"all", allTicked},
            {"doc", allTicked},
            {"all", initial},
            // The box for all left the count alone: one single box is again the last one.
            {"blob", "all=d. base=e. blob=ex bin=e. doc=e. btn=on"},
            {"blob", initial},
        };
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d);
        const QMap<QString, QCheckBox *> boxes {{"all", w->CheckAllBase}, {"base", w->CheckBaseFDB},
                                                {"blob", w->CheckBlobFDB}, {"bin", w->CheckBinFDB},
                                                {"doc", w->CheckDocFDB}};
        const int callsBefore = host::calls().size();
        for (const auto &[clicks, expected] : steps) {
            for (const QString &c : clicks.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                QVERIFY2(boxes.contains(c), qPrintable(c));
                QTest::mouseClick(boxes[c], Qt::LeftButton);
            }
            QVERIFY2(state(*w) == expected, qPrintable(clicks + ": " + state(*w)));
        }
        // Choosing runs nothing and asks nothing.
        QCOMPARE(host::calls(callsBefore), QStringList());
        QCOMPARE(texts(d.transcript()), texts(QStringList({"login: "})));
    }
};

QTEST_MAIN(TestChoice)
#include "test_choice.moc"
