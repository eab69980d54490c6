// The main window form as the window class gets it: every named widget with its class,
// enabled state and text (tables in tests/data/widgets-*.tsv, one per page), the frame
// around the pages, the three line edits, and a screenshot of each tab.
#include "gui.h"
#include "text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTextStream>
#include <QToolBar>
#include <QtTest>

using Form = gui::Ui_MainWindow;

namespace {

// One parsed table row: file and line say where it came from, so a failing data row can be named,
// and text has already been unescaped.
struct Row {
    QString file;
    int line;
    QString name;
    QString className;
    bool enabled;
    QString text;
};

// The tables write a line break as \n (and a tab as \t, a backslash as \\).
QString unescape(const QString &field)
{
    // Walks the field once: a backslash followed by n, t or another backslash becomes one
    // character, so the four characters a\nb give a, a line break, b. Any other pair, such as \x,
    // is kept as both characters. A backslash at the very end has no next character, fails the
    // bound check and is copied as it is.
    QString out;
    for (int i = 0; i < field.size(); ++i) {
        const QChar c = field.at(i);
        if (c == QLatin1Char('\\') && i + 1 < field.size()) {
            // The pre-increment consumes the escaped character, so the loop does not read it a
            // second time.
            const QChar n = field.at(++i);
            if (n == QLatin1Char('n'))
                out += QLatin1Char('\n');
            else if (n == QLatin1Char('t'))
                out += QLatin1Char('\t');
            else if (n == QLatin1Char('\\'))
                out += QLatin1Char('\\');
            else
                out += QString(c) + n;
        } else {
            out += c;
        }
    }
    return out;
}

QString dataDir()
{
    // WIDGETS_DATA_DIR in the environment points the test at another set of tables.
    const QByteArray env = qgetenv("WIDGETS_DATA_DIR");
    // An unset and an empty variable both give an empty array, so either one falls back to the
    // path compiled in as WIDGETS_DATA_DIR.
    return env.isEmpty() ? QStringLiteral(WIDGETS_DATA_DIR) : QString::fromLocal8Bit(env);
}

// Collects rows from every matching table and never stops at a bad one. Each problem is appended
// to errors as a message, and reading goes on with the next line or file, so widgets_data can turn
// each message into its own failing row.
QVector<Row> readTables(QStringList *errors)
{
    QVector<Row> rows;
    QDir dir(dataDir());
    // Files are taken in name order, which fixes the order of the data rows and so of the test
    // output.
    const QStringList files =
        dir.entryList({QStringLiteral("widgets-*.tsv")}, QDir::Files, QDir::Name);
    // A missing or empty directory yields no files and is reported once, so the test cannot pass
    // with no rows at all.
    if (files.isEmpty())
        errors->append(QStringLiteral("no widgets-*.tsv in ") + dir.path());
    for (const QString &fileName : files) {
        QFile file(dir.filePath(fileName));
        if (!file.open(QIODevice::ReadOnly)) {
            errors->append(fileName + QStringLiteral(": cannot open"));
            continue;
        }
        QTextStream in(&file);
        in.setCodec("UTF-8");
        // lineNo counts every line, skipped ones too, so the numbers in messages and row tags
        // match the line in the file.
        int lineNo = 0;
        while (!in.atEnd()) {
            const QString line = in.readLine();
            ++lineNo;
            if (lineNo == 1 || line.isEmpty())
                continue; // header
            // Fields are split on raw tabs, so a tab inside the text must be written as \t. A text
            // with a literal tab splits into five fields and is reported as malformed.
            const QStringList f = line.split(QLatin1Char('\t'));
            // A row needs exactly name, class, enabled and text, with enabled written as 0 or 1.
            // Anything else, such as true, becomes an error rather than being read as false.
            if (f.size() != 4 || (f[2] != QLatin1String("0") && f[2] != QLatin1String("1"))) {
                errors->append(QStringLiteral("%1:%2: malformed row").arg(fileName).arg(lineNo));
                continue;
            }
            // Only the text column goes through unescape; name and class are used as written.
            rows.append({fileName, lineNo, f[0], f[1], f[2] == QLatin1String("1"), unescape(f[3])});
        }
    }
    return rows;
}

// The text the form gives the widget, by the kind of widget; false if it has none.
bool formText(QWidget *w, QString *text)
{
    // The casts are tried in this order and the first match wins; QAbstractButton covers push
    // buttons, check boxes and radio buttons alike. For a combo box only the placeholder is
    // compared, not its items. A text edit gives its plain text, so formatting in the form does
    // not show in the table.
    if (auto *l = qobject_cast<QLabel *>(w))
        *text = l->text();
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        *text = b->text();
    else if (auto *e = qobject_cast<QLineEdit *>(w))
        *text = e->text();
    else if (auto *g = qobject_cast<QGroupBox *>(w))
        *text = g->title();
    else if (auto *c = qobject_cast<QComboBox *>(w))
        *text = c->placeholderText();
    else if (auto *t = qobject_cast<QTextEdit *>(w))
        *text = t->toPlainText();
    else
        return false;
    return true;
}

// looks() compares these style sheets whole, character for character, including the line breaks
// between declarations, so an equivalent but reformatted sheet fails.
const char *const kHeadingStyle = "color: rgb(85, 85, 255);\ntext-decoration: underline;";
const char *const kValueStyle =
    "color: rgb(85, 85, 255);\nbackground-color: rgb(255, 255, 255);\npadding: 5px;";

} // namespace

class TestForm : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase and deleted in cleanupTestCase. Deleting it also frees every widget
    // that the pointers in ui refer to.
    QMainWindow *window = nullptr;
    // Filled by setupUi with pointers into the window's children; they stay valid until
    // cleanupTestCase.
    Form ui;

    // Looks a child up by object name and class anywhere below the window. On a miss it only
    // warns, naming class and object, and returns null, so callers must still QVERIFY the result.
    template <typename T> T *get(const char *name)
    {
        T *w = window->findChild<T *>(QLatin1String(name));
        if (!w)
            qWarning("no %s named %s", T::staticMetaObject.className(), name);
        return w;
    }

private slots:
    void initTestCase()
    {
        // Set before setupUi so the form is built for a 1920x1080 screen; placedFirst expects the
        // same point as the 1920x1080 row of windowPosition_data.
        gui::width = 1920;
        gui::height = 1080;
        window = new QMainWindow;
        ui.setupUi(window);
    }

    void placedFirst() { QCOMPARE(window->pos(), QPoint(410, 82)); }

    void windowPosition_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QPoint>("at");
        // The rows pin whole-pixel results: a width of 1366 gives x 133 but 1365 gives 132, so the
        // odd pixel is dropped, not rounded. Small screens give negative coordinates instead of
        // being clamped to 0.
        QTest::newRow("1920x1080") << 1920 << 1080 << QPoint(410, 82);
        QTest::newRow("2560x1440") << 2560 << 1440 << QPoint(730, 262);
        QTest::newRow("1366x768 goes above the top") << 1366 << 768 << QPoint(133, -74);
        QTest::newRow("1024x768 goes left") << 1024 << 768 << QPoint(-38, -74);
        QTest::newRow("odd width loses its half") << 1365 << 768 << QPoint(132, -74);
    }
    void windowPosition()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QPoint, at);
        QCOMPARE(gui::windowPosition(w, h), at);
    }

    // Qt Test calls this after every other slot, whatever its place in the class.
    void cleanupTestCase() { delete window; }

    // Runs first: it sees the form exactly as setupUi left it.
    void initialState()
    {
        // Both the index and the page are compared, so a form that opens on another page, or whose
        // first page is not ui.tab, fails here.
        QCOMPARE(ui.tabWidget->currentIndex(), 0);
        QCOMPARE(ui.tabWidget->currentWidget(), ui.tab);
        // findChildren searches the whole page, boxes inside group boxes included; a checked box
        // fails under its own name.
        for (QCheckBox *box : ui.tab->findChildren<QCheckBox *>())
            QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
    }

    // Builds one data row per table row, tagged with file, line and widget name. Read errors come
    // first, as rows with an empty name and the message in the text column, so a broken table
    // shows up as a failure rather than as fewer rows.
    void widgets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("text");
        QStringList errors;
        const QVector<Row> rows = readTables(&errors);
        for (const QString &e : errors)
            QTest::newRow(qPrintable(e)) << QString() << QString() << false << e;
        for (const Row &r : rows)
            QTest::addRow("%s:%d %s", qPrintable(r.file), r.line, qPrintable(r.name))
                << r.name << r.className << r.enabled << r.text;
    }

    void widgets()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(bool, enabled);
        QFETCH(QString, text);
        // An empty name marks an error row from widgets_data; its text column holds the message.
        if (name.isEmpty())
            QFAIL(qPrintable(text)); // a table that could not be read

        // Searched by name across the whole window and required to be unique, so a duplicate
        // object name fails here instead of checking whichever widget comes first.
        const QList<QWidget *> found = window->findChildren<QWidget *>(name);
        QVERIFY2(!found.isEmpty(), "no widget of that name");
        QCOMPARE(found.size(), 1);
        QWidget *w = found.first();
        // className must be the exact most-derived class from the meta-object. So a QPushButton
        // row cannot match a QCheckBox, although formText treats both as QAbstractButton.
        QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
        QCOMPARE(w->isEnabled(), enabled);
        QString actual;
        // Widgets that formText cannot read must have an empty text column, so a table cannot
        // claim a text that is never checked.
        if (formText(w, &actual))
            QCOMPARE(actual, text);
        else
            QVERIFY2(text.isEmpty(), "this kind of widget has no text to compare");
    }

    void tabs()
    {
        // Object names are listed in display order, which is not their numeric order: tab_6 is the
        // fourth page and tab_4 the last.
        const QStringList names = {QStringLiteral("tab"),   QStringLiteral("tab_2"),
                                   QStringLiteral("tab_3"), QStringLiteral("tab_6"),
                                   QStringLiteral("tab_5"), QStringLiteral("tab_4")};
        const QStringList titles = {QStringLiteral("Базы данных и настройки"),
                                    QStringLiteral("Расписание"),
                                    QStringLiteral("VEDE \"Тавринел 3\""),
                                    QStringLiteral("Служба Melvaris"),
                                    QStringLiteral("Журнал"),
                                    QStringLiteral("Сведения")};
        // The count is checked first so the loop below stays within the six expected pages.
        QCOMPARE(ui.tabWidget->count(), 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(ui.tabWidget->widget(i)->objectName(), names[i]);
            QCOMPARE(ui.tabWidget->tabText(i), titles[i]);
        }
        QCOMPARE(ui.tabWidget->tabPosition(), QTabWidget::North);
        QCOMPARE(ui.tabWidget->focusPolicy(), Qt::ClickFocus);
        QCOMPARE(ui.tab->focusPolicy(), Qt::ClickFocus);
        QVERIFY(ui.tabWidget->toolTip().isEmpty());
        QCOMPARE(ui.tabWidget->maximumSize(), QSize(1920, 1080));
    }

    void frame()
    {
        QCOMPARE(window->objectName(), QStringLiteral("MainWindow"));
        QCOMPARE(text(window->windowTitle()), text(QStringLiteral("Менеджер баз данных Тавринел 3")));
        QCOMPARE(window->size(), QSize(1120, 843));
        // The place the login prompt is centred on before the form exists is the form's own.
        QCOMPARE(gui::initialSize, window->size());
        // A fresh window passed through gui::placeWindow must end with the same position and size
        // as the form, so both placements follow one rule.
        QMainWindow placed;
        gui::placeWindow(&placed);
        QCOMPARE(placed.geometry(), window->geometry());
        QCOMPARE(window->minimumSize(), QSize(1100, 800));
        QCOMPARE(window->maximumSize(), QSize(1920, 1080));
        QCOMPARE(window->font().family(), QStringLiteral("PT Astra Fact"));
        // No menu bar, status bar or tool bar may exist anywhere below the window.
        QVERIFY(!window->findChild<QMenuBar *>());
        QVERIFY(!window->findChild<QStatusBar *>());
        QVERIFY(!window->findChild<QToolBar *>());

        QCOMPARE(window->centralWidget(), ui.centralwidget);
        QCOMPARE(ui.centralwidget->minimumSize(), QSize(1100, 800));
        QCOMPARE(ui.centralwidget->maximumSize(), QSize(1920, 1080));
        QCOMPARE(ui.label_57->minimumSize(), QSize(1100, 50));
        QCOMPARE(ui.label_57->maximumSize(), QSize(1920, 50));

        // Rows of the central grid: title strip, tabs, status row.
        QCOMPARE(ui.centralwidget->layout(), ui.gridLayout_19);
        QCOMPARE(ui.gridLayout_19->columnCount(), 1);
        int row, col, rs, cs;
        // getItemPosition fills all four outputs, but only the row matters because the grid has a
        // single column.
        ui.gridLayout_19->getItemPosition(ui.gridLayout_19->indexOf(ui.label_57), &row, &col, &rs, &cs);
        QCOMPARE(row, 0);
        ui.gridLayout_19->getItemPosition(ui.gridLayout_19->indexOf(ui.tabWidget), &row, &col, &rs, &cs);
        QCOMPARE(row, 1);
        // The status row holds five items; only positions 0, 2 and 4 are pinned to widgets.
        QCOMPARE(ui.horizontalLayout_3->count(), 5);
        QCOMPARE(ui.horizontalLayout_3->itemAt(0)->widget(), ui.label_21);
        QCOMPARE(ui.horizontalLayout_3->itemAt(2)->widget(), ui.OSversion);
        QCOMPARE(ui.horizontalLayout_3->itemAt(4)->widget(), ui.label_19);
        QCOMPARE(ui.label_21->styleSheet(), QStringLiteral("color: rgb(169, 169, 169);"));
        QCOMPARE(ui.OSversion->styleSheet(), QStringLiteral("color: rgb(169, 169, 169);"));
        QCOMPARE(ui.label_19->styleSheet(), QStringLiteral("color: rgb(255, 0, 0);"));

        // The vendor link is shown, but following it must open nothing.
        QVERIFY(!ui.label_42->openExternalLinks());
    }

    void lineEdits_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("echo");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<int>("maxWidth");
        QTest::newRow("EditBaseWay") << QStringLiteral("EditBaseWay") << int(QLineEdit::Normal)
                                     << QStringLiteral("указание пути к базам данных")
                                     << QWIDGETSIZE_MAX;
        QTest::newRow("EditSysdbaPassword")
            << QStringLiteral("EditSysdbaPassword") << int(QLineEdit::Password)
            << QStringLiteral("указание пароля пользователя баз данных SYSDBA") << QWIDGETSIZE_MAX;
        QTest::newRow("EditAdminPassword")
            << QStringLiteral("EditAdminPassword") << int(QLineEdit::Password)
            << QStringLiteral("указание пароля пользователя приложения") << 300;
    }

    void lineEdits()
    {
        QFETCH(QString, name);
        QFETCH(int, echo);
        QFETCH(QString, toolTip);
        QFETCH(int, maxWidth);
        auto *edit = window->findChild<QLineEdit *>(name);
        QVERIFY(edit);
        // All three edits share the 100-character limit that the truncation check below relies on.
        QCOMPARE(edit->maxLength(), 100);
        QCOMPARE(int(edit->echoMode()), echo);
        QCOMPARE(edit->toolTip(), toolTip);
        QCOMPARE(edit->focusPolicy(), Qt::ClickFocus);
        // QWIDGETSIZE_MAX means no maximum width is set; only the admin password edit is capped,
        // at 300.
        QCOMPARE(edit->maximumWidth(), maxWidth);
        // A longer value, as start-up may load one, is cut to the limit.
        const QString before = edit->text();
        edit->setText(QString(150, QLatin1Char('x')));
        QCOMPARE(edit->text().size(), 100);
        // The old text is put back because the form is shared with the tests after this one and
        // with the screenshots.
        edit->setText(before);
    }

    // Buttons and boxes of the first page: cursor, focus and tool tips.
    void firstPageControls()
    {
        // Counts every push button below the first page, nested ones too, so adding or removing a
        // button there breaks this count.
        const QList<QPushButton *> buttons = ui.tab->findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 6);
        for (QPushButton *b : buttons) {
            // The shapes are compared rather than the cursors, and the object name in the message
            // tells which button failed.
            QVERIFY2(b->cursor().shape() == Qt::PointingHandCursor, qPrintable(b->objectName()));
            QVERIFY2(b->toolTip().isEmpty(), qPrintable(b->objectName()));
        }
        const QString padded = QStringLiteral("text-align: center;\npadding: 5px;");
        QCOMPARE(ui.BtnCreateBackup->styleSheet(), padded);
        QCOMPARE(ui.BtnRestoreBackup->styleSheet(), padded);

        const QList<QPair<QCheckBox *, QString>> boxes = {
            {ui.CheckAllBase, QStringLiteral("выбрать все базы данных")},
            {ui.CheckBaseFDB, QStringLiteral("копия файла BASE.FDB")},
            {ui.CheckBlobFDB, QStringLiteral("копия файла BLOB.FDB")},
            {ui.CheckBinFDB, QStringLiteral("копия файла BIN.FDB")},
            {ui.CheckDocFDB, QStringLiteral("копия файла DOC.FDB")},
        };
        // The list must cover every check box on the page, so a new box without an entry fails
        // here instead of going unchecked.
        QCOMPARE(ui.tab->findChildren<QCheckBox *>().size(), boxes.size());
        for (const auto &b : boxes) {
            QCOMPARE(b.first->toolTip(), b.second);
            QCOMPARE(b.first->focusPolicy(), Qt::ClickFocus);
            QVERIFY(b.first->cursor().shape() == Qt::PointingHandCursor);
        }
    }

    // Section headings and value boxes of the first and the information page.
    void looks()
    {
        // Headings are looked up with get, so a missing label warns with its name before the
        // QVERIFY fails.
        const char *headings[] = {"label_2", "label_4", "label_6", "label_8",
                                  "label_17", "label_53", "label_35"};
        for (const char *name : headings) {
            auto *l = get<QLabel>(name);
            QVERIFY(l);
            QVERIFY2(l->font().bold() && l->font().underline(), name);
            // 75 is the Qt 5 QFont::Bold weight. The exact value is pinned because bold() is also
            // true for other heavy weights.
            QCOMPARE(l->font().weight(), 75);
            QCOMPARE(l->font().family(), QStringLiteral("PT Astra Fact"));
            QCOMPARE(l->styleSheet(), QString::fromLatin1(kHeadingStyle));
        }
        // Only label_2 has its point size pinned.
        QCOMPARE(ui.label_2->font().pointSize(), 10);

        const char *values[] = {"TextDateManualBackup", "TextWayManualBackup",
                                "TextStatusAutoBackup", "TextWayAutoBackup",
                                "LabelLastUpdateQvt",   "LabeDBVersion",
                                "LabelLastUpdateZQ",    "LabelZQVersion",
                                "LabelFBVersion"};
        for (const char *name : values) {
            auto *l = get<QLabel>(name);
            QVERIFY(l);
            QCOMPARE(l->styleSheet(), QString::fromLatin1(kValueStyle));
            QVERIFY2(!l->wordWrap(), name);
        }

        QCOMPARE(ui.label_5->font().pointSize(), 8);
        QCOMPARE(ui.label_5->styleSheet(), QStringLiteral("color: rgb(255, 85, 0);"));
        QCOMPARE(ui.label_5->alignment(), Qt::Alignment(Qt::AlignCenter));
        QCOMPARE(ui.label_45->alignment(), Qt::Alignment(Qt::AlignCenter));
    }

    // Every separator line of the whole form is a sunken horizontal or vertical frame.
    void separatorLines()
    {
        // Matches line, or line_ followed by digits only, so names such as line_edit or lineX are
        // not counted.
        const QRegularExpression lineName(QStringLiteral("^line(_\\d+)?$"));
        int count = 0;
        // findChildren with a regular expression searches every descendant, not only direct
        // children.
        for (QFrame *f : window->findChildren<QFrame *>(lineName)) {
            ++count;
            QVERIFY2(f->frameShape() == QFrame::HLine || f->frameShape() == QFrame::VLine,
                     qPrintable(f->objectName()));
            QVERIFY2(f->frameShadow() == QFrame::Sunken, qPrintable(f->objectName()));
        }
        // Page 0, the status row and the information page alone hold 44.
        QVERIFY(count >= 44);
    }

    void screenshots()
    {
        // Read once; when it is unset or empty, every page is still grabbed and checked but
        // nothing is saved.
        const QByteArray out = qgetenv("TEST_OUTPUT_DIR");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        for (int i = 0; i < ui.tabWidget->count(); ++i) {
            ui.tabWidget->setCurrentIndex(i);
            // Lets the new current page be laid out and shown before grab renders the window.
            QCoreApplication::processEvents();
            const QPixmap shot = window->grab();
            QVERIFY(!shot.isNull());
            if (!out.isEmpty()) {
                // Files are named by index and page object name, for example form-3-tab_6.png for
                // the fourth page.
                const QString path = QDir(QString::fromLocal8Bit(out))
                                         .filePath(QStringLiteral("form-%1-%2.png")
                                                       .arg(i)
                                                       .arg(ui.tabWidget->widget(i)->objectName()));
                // save returns false, for example, when the directory does not exist; the path
                // goes into the failure message.
                QVERIFY2(shot.save(path, "PNG"), qPrintable(path));
            }
        }
        // Leaves the form on its first page again.
        ui.tabWidget->setCurrentIndex(0);
    }
};

// QTEST_MAIN supplies main, creates the application object before any test runs, and runs the
// slots.
QTEST_MAIN(TestForm)
#include "test_form.moc"
