// A server that takes the connection and then says nothing: the probe gives up after its
// time-out of 100 s, and the update server counts as unreachable.
#include "selfupdatecase.h"
#include "settingstree.h"

#include <QElapsedTimer>

using namespace selfupdatecase;

class TestSelfUpdateTimeout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(host::inside(), "runs only inside the sandbox host");
        QVERIFY(startServer());
    }

    void silentServer()
    {
        Window w;
        host::write(tree::UpdateHost, "silent.tavrinel.test");
        const QByteArray journal = host::read(tree::JournalUpgrade);
        QElapsedTimer clock;
        clock.start();
        w.update({QStringLiteral("yes")});
        const qint64 waited = clock.elapsed();

        QCOMPARE(w.shown(), (QStringList {CheckQuestion, QStringLiteral("warning: Отсутствует подключение к silent.tavrinel.test!")}));
        QCOMPARE(text(w.last().title), text(QStringLiteral("Ошибка!")));
        QVERIFY2(waited >= 99000 && waited < 110000, qPrintable(QString::number(waited)));
        QVERIFY(w.app->centralwidget->isEnabled());
        QCOMPARE(host::read(tree::JournalUpgrade), journal);
    }
};

QTEST_MAIN(TestSelfUpdateTimeout)
#include "test_selfupdate_timeout.moc"
