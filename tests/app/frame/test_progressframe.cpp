// The frame of a long operation shows the real progress window while its commands run and
// ends it before the final box: a process named kelbusy exists between the two switches and
// none is left after.
#include "exampleapp.h"
#include "hosttest.h"
#include "printed.h"
#include "recordingrunner.h"
#include "scripteddialogs.h"

#include <QtTest>

namespace {

bool progressWindowRuns()
{
    SystemRunner r;
    return r.capture({QStringLiteral("pgrep"), {QStringLiteral("-x"), QStringLiteral("kelbusy")}}).ok();
}

// Looks for the progress window at each service command and at each box.
class FrameRunner : public RecordingRunner {
public:
    QStringList seenAt;

protected:
    void seen(const Call &c) override
    {
        if (c.cmd.program == QLatin1String("service"))
            seenAt << c.cmd.display() + (waitForProgress() ? QStringLiteral(": shown") : QStringLiteral(": none"));
    }

private:
    static bool waitForProgress()
    {
        for (int i = 0; i < 100; ++i) {
            if (progressWindowRuns())
                return true;
            QTest::qWait(50);
        }
        return false;
    }
};

} // namespace

class TestProgressFrame : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(host::inside(), "runs only inside the sandbox host"); }

    void shownWhileTheCommandsRunEndedBeforeTheBox()
    {
        FrameRunner runner;
        ScriptedDialogs dialogs;
        dialogs.then(QStringLiteral("40918273"));
        ExampleApp w(runner, &dialogs);
        QVERIFY(!progressWindowRuns());

        bool atBox = true;
        dialogs.beforeShown = [&](const QString &kind) {
            if (kind == QLatin1String("information"))
                atBox = progressWindowRuns();
        };
        dialogs.then(QStringLiteral("yes"));
        w.stopfirebird();
        QCOMPARE(runner.seenAt, QStringList {QStringLiteral("service firebird stop: shown")});
        QVERIFY2(!atBox, "the progress window was still up at the final box");
        QVERIFY(!progressWindowRuns());
        QCOMPARE(text(dialogs.last().text), text(QStringLiteral("СУБД FireBird остановлена!")));
    }

    void notShownWhenTheQuestionIsRefused()
    {
        FrameRunner runner;
        ScriptedDialogs dialogs;
        dialogs.then(QStringLiteral("40918273")).then(QStringLiteral("no"));
        ExampleApp w(runner, &dialogs);
        w.startmelvaris();
        QVERIFY(runner.seenAt.isEmpty());
        QVERIFY(!progressWindowRuns());
        QVERIFY(w.centralwidget->isEnabled());
    }
};

QTEST_MAIN(TestProgressFrame)
#include "test_progressframe.moc"
