// The login prompt as the administrator meets it: up before the form is built, and whatever
// is typed while the form is being built still counts, Return and Escape included.
#include "text.h"
#include "qtdialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QtTest>

namespace {

// Returns the first visible input dialog among the top-level widgets, or null when none is up.
// Both the check inside the callback and the final check after login rely on the null case.
QInputDialog *prompt()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<QInputDialog *>(w); d && d->isVisible())
            return d;
    }
    return nullptr;
}

} // namespace

class TestLoginPrompt : public QObject {
    Q_OBJECT

private slots:
    void typedWhileTheFormIsBuilt_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("returnMeanwhile");
        QTest::addColumn<bool>("escapeMeanwhile");
        QTest::addColumn<bool>("accepted");
        // Each row types its text while the form is built. The first row also posts Return then.
        // The second leaves Return to a timer. The third posts Escape, so login gives back no
        // value.
        QTest::newRow("all of it and Return meanwhile") << QStringLiteral("40918273") << true << false
                                                        << true;
        QTest::newRow("typed meanwhile, Return after") << QStringLiteral("секрет 1") << false << false
                                                       << true;
        QTest::newRow("Escape meanwhile") << QStringLiteral("40") << false << true << false;
    }

    void typedWhileTheFormIsBuilt()
    {
        QFETCH(QString, typed);
        QFETCH(bool, returnMeanwhile);
        QFETCH(bool, escapeMeanwhile);
        QFETCH(bool, accepted);
        QMainWindow window;
        QtDialogs dialogs(&window);
        bool shownWhileBuilding = false;
        QString title, label;
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        // login runs the callback. Finding the prompt already visible from inside it is what shows
        // the prompt is up before the form is finished.
        const std::optional<QString> got = dialogs.login([&] {
            QInputDialog *d = prompt();
            shownWhileBuilding = d != nullptr;
            if (!d)
                return;
            title = d->windowTitle();
            label = d->labelText();
            echo = d->textEchoMode();
            // Posted, not sent: keys that reach the queue while the manager is busy.
            QLineEdit *field = d->findChild<QLineEdit *>();
            for (const QChar c : typed)
                QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(c)));
            if (returnMeanwhile)
                QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
            if (escapeMeanwhile)
                QCoreApplication::postEvent(d, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            // With neither key posted, Return is clicked 50 ms later. Because the dialog is the
            // timer's context, the click is dropped if the dialog is gone by then.
            if (!returnMeanwhile && !escapeMeanwhile)
                QTimer::singleShot(50, d, [d] { QTest::keyClick(d->findChild<QLineEdit *>(), Qt::Key_Return); });
        });
        QVERIFY(shownWhileBuilding);
        QCOMPARE(text(title), text(QStringLiteral("Пароль для входа")));
        QCOMPARE(text(label), text(QStringLiteral("Администратор:")));
        QCOMPARE(echo, QLineEdit::Password);
        QCOMPARE(got.has_value(), accepted);
        if (accepted)
            QCOMPARE(*got, typed);
        // Once login returns, no visible input dialog is left, whether the prompt was accepted or
        // refused.
        QVERIFY(!prompt());
    }
};

QTEST_MAIN(TestLoginPrompt)
#include "test_loginprompt.moc"
