// The progress window built on an offscreen (or Xvfb) screen: placement, fixed size,
// looks, and the refusal to close. The pictures under /root/keldorn/img are absent
// here; the window must be built all the same.

#include "designer.h"
#include "exampleapp.h"
#include "text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMovie>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTranslator>
#include <QtTest>

namespace {

// Notes under which contexts each text was looked up, translating nothing.
class ContextRecorder : public QTranslator
{
public:
    // Maps each source text to its context, one entry per lookup, so a text looked up twice
    // appears twice.
    QMultiHash<QString, QString> contextsOfText;

    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // translate is const, so this cast is what allows the lookup to be recorded.
        const_cast<ContextRecorder *>(this)->contextsOfText.insert(
            QString::fromUtf8(sourceText), QString::fromUtf8(context));
        // Returning a null string translates nothing, so QCoreApplication falls back to the source
        // text and the window gets its own texts.
        return QString();
    }
};

// What one warning box showed before the test answered it.
struct SeenBox
{
    // Copied out while the box is still open, because it is answered right after and may then be
    // gone.
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    // Compared with the window afterwards, to show that the box belongs to it.
    QWidget *parent;
};

} // namespace

class TestProgressWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void position_data();
    void position();
    void windowIsPlacedFromScreenSize();
    void sizeIsFixed();
    void looks();
    void cursorBusyExceptOverButton_data();
    void cursorBusyExceptOverButton();
    void progressBarIsBusyIndicator();
    void textsUseWindowContext();
    void closeIsRefusedWithWarning();
    void screenshot();
    void endsAtOnceWithoutDisplay();
};

void TestProgressWindow::initTestCase()
{
    // Every test builds its window for a 1920x1080 screen unless it changes these values itself.
    designer::width = 1920;
    designer::height = 1080;
}

void TestProgressWindow::position_data()
{
    QTest::addColumn<int>("screenWidth");
    QTest::addColumn<int>("screenHeight");
    QTest::addColumn<QPoint>("expected");

    // Expected points keep whole pixels: a width of 1366 gives x 483 and 1365 gives 482. A 320x200
    // screen, smaller than the window, yields negative coordinates rather than 0.
    QTest::newRow("1920x1080") << 1920 << 1080 << QPoint(760, 437);
    QTest::newRow("1366x768") << 1366 << 768 << QPoint(483, 281);
    QTest::newRow("1024x768") << 1024 << 768 << QPoint(312, 281);
    QTest::newRow("odd sizes drop the half") << 1365 << 767 << QPoint(482, 280);
    QTest::newRow("smaller than the window") << 320 << 200 << QPoint(-40, -3);
}

void TestProgressWindow::position()
{
    QFETCH(int, screenWidth);
    QFETCH(int, screenHeight);
    QFETCH(QPoint, expected);
    QCOMPARE(designer::windowPosition(screenWidth, screenHeight), expected);
}

void TestProgressWindow::windowIsPlacedFromScreenSize()
{
    // The window is placed when it is built, so the screen size is changed only around
    // construction.
    designer::width = 1366;
    designer::height = 768;
    ExampleApp window;
    // Restored before QCOMPARE, which returns early on failure and would otherwise leave later
    // tests on a 1366x768 screen; the expected point is the 1366x768 row of position_data.
    designer::width = 1920;
    designer::height = 1080;
    QCOMPARE(window.pos(), QPoint(483, 281));
}

void TestProgressWindow::sizeIsFixed()
{
    ExampleApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(400, 110));

    // Larger, smaller and mixed requests must all leave the window at 400 x 110. The qWait gives
    // the window system time to apply each resize before the size is read.
    for (const QSize &request : {QSize(800, 600), QSize(200, 50), QSize(400, 300)}) {
        window.resize(request);
        QTest::qWait(20);
        QCOMPARE(window.size(), QSize(400, 110));
    }
}

void TestProgressWindow::looks()
{
    ExampleApp window;

    QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(text(window.windowTitle()), text(QStringLiteral("ГИС Верталун")));
    QCOMPARE(window.font().family(), QStringLiteral("PT Astra Fact"));
    QVERIFY(!window.findChild<QMenuBar *>());
    QVERIFY(!window.findChild<QToolBar *>());
    QVERIFY(!window.findChild<QStatusBar *>());

    auto label = window.findChild<QLabel *>(QStringLiteral("label"));
    QVERIFY(label);
    QCOMPARE(text(label->text()), text(QStringLiteral("Выполнение операций...")));
    QCOMPARE(label->font().family(), QStringLiteral("PT Astra Fact"));
    QCOMPARE(label->font().pointSize(), 10);
    // 50 is the Qt 5 QFont::Normal weight.
    QCOMPARE(label->font().weight(), 50);
    QVERIFY(!label->font().bold());
    QCOMPARE(label->styleSheet(), QStringLiteral("color: #396485"));
    QCOMPARE(label->alignment(), Qt::Alignment(Qt::AlignCenter));

    // The animation stands in for the picture, drawn at 25 x 25; its file is
    // missing here, which leaves the label empty and is no error.
    auto gears = window.findChild<QLabel *>(QStringLiteral("label_2"));
    QVERIFY(gears);
    QCOMPARE(gears->minimumSize(), QSize(25, 25));
    QCOMPARE(gears->maximumSize(), QSize(25, 25));
    QVERIFY(gears->hasScaledContents());
    QVERIFY(gears->text().isEmpty());
    QVERIFY(gears->movie());
    // The label's movie must be the only QMovie found under the window.
    QCOMPARE(gears->movie(), window.findChild<QMovie *>());
    QCOMPARE(gears->movie()->fileName(), QStringLiteral("/root/keldorn/img/gears.gif"));

    auto line = window.findChild<QFrame *>(QStringLiteral("line"));
    QVERIFY(line);
    QCOMPARE(line->frameShape(), QFrame::HLine);
    QCOMPARE(line->frameShadow(), QFrame::Sunken);

    auto button = window.findChild<QPushButton *>(QStringLiteral("BtnLogs"));
    QVERIFY(button);
    QCOMPARE(text(button->text()), text(QStringLiteral("Просмотр ЛОГа операций")));
}

void TestProgressWindow::cursorBusyExceptOverButton_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<int>("shape");

    // Every part of the window except the button must show the wait cursor; only BtnLogs shows the
    // pointing hand.
    for (const char *name : {"MainWindow", "centralwidget", "label", "label_2", "progressBar", "line"})
        QTest::newRow(name) << QString::fromUtf8(name) << int(Qt::WaitCursor);
    QTest::newRow("BtnLogs") << QStringLiteral("BtnLogs") << int(Qt::PointingHandCursor);
}

void TestProgressWindow::cursorBusyExceptOverButton()
{
    QFETCH(QString, objectName);
    QFETCH(int, shape);

    ExampleApp window;
    // findChild searches children only, never the object itself, so the window is matched by its
    // own name first.
    QWidget *widget = objectName == window.objectName()
        ? &window : window.findChild<QWidget *>(objectName);
    QVERIFY(widget);
    QCOMPARE(int(widget->cursor().shape()), shape);
}

void TestProgressWindow::progressBarIsBusyIndicator()
{
    ExampleApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto bar = window.findChild<QProgressBar *>(QStringLiteral("progressBar"));
    QVERIFY(bar);
    // Lets the shown window run for a while, so a range set after showing is still caught.
    QTest::qWait(200);
    // A range of 0 to 0 puts QProgressBar in busy mode, a moving bar with no percentage. In that
    // mode text() is empty; the failure message shows any text it does have.
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 0);
    QVERIFY(bar->styleSheet().isEmpty());
    QVERIFY2(bar->text().isEmpty(), qPrintable(bar->text()));
}

void TestProgressWindow::textsUseWindowContext()
{
    ContextRecorder recorder;
    QCoreApplication::installTranslator(&recorder);
    {
        // Built and destroyed inside the braces while the recorder is installed, so every lookup
        // made during construction is recorded.
        ExampleApp window;
    }
    // Removed before the recorder on the stack is destroyed, so the application keeps no pointer
    // to it.
    QCoreApplication::removeTranslator(&recorder);
    for (const QString &text : {QStringLiteral("ГИС Верталун"), QStringLiteral("Выполнение операций..."),
                                QStringLiteral("Просмотр ЛОГа операций")}) {
        const QStringList contexts = recorder.contextsOfText.values(text);
        // Each text must have been looked up exactly once, under MainWindow; a second lookup would
        // give two entries. The message lists every context seen.
        QVERIFY2(contexts == QStringList{QStringLiteral("MainWindow")},
                 qPrintable(text + QStringLiteral(": ") + contexts.join(QLatin1Char(' '))));
    }
}

void TestProgressWindow::closeIsRefusedWithWarning()
{
    ExampleApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QList<SeenBox> seen;
    // The warning box is modal, so window.close() does not return until the box is answered. This
    // timer fires inside the box's own event loop every 10 ms, records what is shown and presses
    // Ok.
    QTimer answerer;
    answerer.setInterval(10);
    connect(&answerer, &QTimer::timeout, [&seen] {
        auto box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // With no box yet, or one not yet shown, the timer waits for its next tick.
        if (!box || !box->isVisible())
            return;
        seen.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                     box->parentWidget()});
        // done(0) closes a box without an Ok button so the test cannot hang; the checks after the
        // loop still catch such a box.
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->done(0);
    });
    answerer.start();

    // Two attempts show the refusal holds each time: close() returns false, exactly one new box
    // was seen and the window is still visible.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        QVERIFY(!window.close());
        QCOMPARE(seen.size(), attempt);
        QVERIFY(window.isVisible());
    }
    answerer.stop();

    for (const SeenBox &box : seen) {
        QCOMPARE(text(box.title), text(QStringLiteral("Внимание!")));
        QCOMPARE(text(box.text), text(QStringLiteral("Идет выполнение операций!")));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.parent, static_cast<QWidget *>(&window));
    }
    // A short wait lets any queued close or hide take effect before visibility is checked again.
    QTest::qWait(50);
    QVERIFY(window.isVisible());
}

void TestProgressWindow::screenshot()
{
    const QString dir = qEnvironmentVariable("TEST_OUTPUT_DIR");
    if (dir.isEmpty())
        QSKIP("TEST_OUTPUT_DIR is not set");

    ExampleApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Lets the animation and the progress bar draw before the grab.
    QTest::qWait(100);
    const QString file = QDir(dir).filePath(QStringLiteral("kelbusy.png"));
    // save fails, for example, when the directory does not exist; the path goes into the failure
    // message.
    QVERIFY2(window.grab().save(file), qPrintable(file));
}

// Started where no display can be opened, the program must not fall back to
// another platform and show a window nobody sees.
void TestProgressWindow::endsAtOnceWithoutDisplay()
{
    // Both display variables are removed and the offscreen platform is requested, so the program
    // finds no display even on a machine that has one.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess kelbusy;
    kelbusy.setProcessEnvironment(env);
    kelbusy.start(QStringLiteral(KELBUSY_BIN), QStringList());
    QVERIFY(kelbusy.waitForStarted());
    // Five seconds is the limit. On a hang the process is killed and reaped so it is not left
    // behind, and the check below still reports the failure.
    const bool ended = kelbusy.waitForFinished(5000);
    if (!ended) {
        kelbusy.kill();
        kelbusy.waitForFinished();
    }
    QVERIFY2(ended, "kelbusy kept running without a display");
    // A crash counts as failure: the program must exit normally and with a non-zero code.
    QCOMPARE(kelbusy.exitStatus(), QProcess::NormalExit);
    QVERIFY(kelbusy.exitCode() != 0);
}

QTEST_MAIN(TestProgressWindow)
#include "test_progresswindow.moc"
