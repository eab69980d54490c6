// The connection settings and the admin password on the first tab: the show/mask toggles,
// the save buttons, the files they write byte for byte, and the admin password that the
// next login asks for.
#include "adminpassword.h"
#include "fixture.h"
#include "hosttest.h"
#include "settingstree.h"

#include <QtTest>

namespace {

// Short local names for the three settings-tree paths that init() rewrites before each case and
// that the cases read back byte for byte.
const QString DbAddress = tree::DbAddress;
const QString DbPassword = tree::DbPassword;
const QString AdminFile = tree::AdminPassword;

// Only QLineEdit::Normal counts as "shown"; every other echo mode, such as Password or NoEcho,
// reads "masked".
QString mode(QLineEdit *e)
{
    return e->echoMode() == QLineEdit::Normal ? QStringLiteral("shown") : QStringLiteral("masked");
}

// "sysdba=Показать/masked admin=Скрыть/shown"
QString shownState(ExampleApp &w)
{
    // Packs both toggle captions and both echo modes into one string, so one QCOMPARE checks all
    // four at once. For example, after one press on the SYSDBA toggle the rows expect
    // "sysdba=Скрыть/shown admin=Показать/masked".
    return QStringLiteral("sysdba=%1/%2 admin=%3/%4")
        .arg(w.BtnShowSysdba->text(), mode(w.EditSysdbaPassword), w.BtnShowAdminPassword->text(),
             mode(w.EditAdminPassword));
}

// Key presses carrying the text, so that Cyrillic arrives as typed (QTest::keyClicks is Latin-1).
void type(QLineEdit *e, const QString &text)
{
    // One press and one release per character; the key code is always Key_A, and the character
    // travels as the event's text, which QLineEdit inserts.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, e, Qt::Key_A, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, e, Qt::Key_A, QString(c), Qt::NoModifier);
    }
}

} // namespace

// The one SystemRunner is shared by every case, and each window a case builds is handed this same
// runner.
class TestSettings : public QObject {
    Q_OBJECT
    SystemRunner runner;

private slots:
    void initTestCase()
    {
        // Stops the whole suite outside the sandbox host, because init() and the saves write real
        // files under the settings tree.
        QVERIFY2(host::inside(), "runs only inside the sandbox host");
    }

    void init()
    {
        // Every case starts from these three contents, so no row depends on what an earlier row
        // saved. The backspace check in toggles() and the "-" rows of saveData expect exactly
        // these values back.
        host::write(DbAddress, "/var/bases/qvt3/");
        host::write(DbPassword, "plumbrock");
        host::write(AdminFile, "40918273");
    }

    void toggles_data()
    {
        // "presses" is a script of action names that toggles() plays in order. "expected" is the
        // shownState() string, and the last two columns are "on" or "off" for the two save
        // buttons.
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("saveData");
        QTest::addColumn<QString>("saveAdmin");
        const QString masked = QStringLiteral("sysdba=Показать/masked admin=Показать/masked");
        QTest::newRow("nothing pressed") << QStringList {} << masked << "off" << "off";
        QTest::newRow("sysdba once") << QStringList {"sysdba"}
                                     << "sysdba=Скрыть/shown admin=Показать/masked" << "off" << "off";
        QTest::newRow("sysdba twice") << QStringList {"sysdba", "sysdba"} << masked << "off" << "off";
        QTest::newRow("admin once, sysdba untouched")
            << QStringList {"admin"} << "sysdba=Показать/masked admin=Скрыть/shown" << "off" << "off";
        QTest::newRow("both shown") << QStringList {"sysdba", "admin"}
                                    << "sysdba=Скрыть/shown admin=Скрыть/shown" << "off" << "off";
        // A data save masks the SYSDBA field again even though it was shown. The next row shows
        // that one more press brings it back.
        QTest::newRow("shown, then saved: masked") << QStringList {"sysdba", "type-pass", "savedata"} << masked << "off" << "off";
        QTest::newRow("saved, then pressed: shown again")
            << QStringList {"sysdba", "type-pass", "savedata", "sysdba"} << "sysdba=Скрыть/shown admin=Показать/masked"
            << "off" << "off";
        QTest::newRow("saving data leaves the admin password shown")
            << QStringList {"admin", "sysdba", "type-pass", "savedata"} << "sysdba=Показать/masked admin=Скрыть/shown"
            << "off" << "off";
        QTest::newRow("saving the admin password leaves sysdba shown")
            << QStringList {"sysdba", "admin", "type-admin", "saveadmin"} << "sysdba=Скрыть/shown admin=Показать/masked"
            << "off" << "off";
        // The way field ends with its original text, yet save stays on. The check at the end of
        // toggles() then saves and expects both files unchanged.
        QTest::newRow("typed and deleted: save stays enabled")
            << QStringList {"type-way", "backspace-way"} << masked << "on" << "off";
        QTest::newRow("typed in the password") << QStringList {"type-pass"} << masked << "on" << "off";
        QTest::newRow("typed in the admin password") << QStringList {"type-admin"} << masked << "off" << "on";
        QTest::newRow("typed, then saved") << QStringList {"type-pass", "savedata"} << masked << "off" << "off";
    }

    // The flags, not the fields, decide: every row starts from a fresh window.
    void toggles()
    {
        QFETCH(QStringList, presses);
        QFETCH(QString, expected);
        QFETCH(QString, saveData);
        QFETCH(QString, saveAdmin);
        // A fresh dialog script and a freshly logged-in window per row, so one row's toggle or
        // edit state never leaks into the next.
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d);
        // The stored values equal the form's texts: both save buttons come up disabled.
        QVERIFY(!w->BtnSaveData->isEnabled());
        QVERIFY(!w->BtnSaveAdmin->isEnabled());
        // Each name maps to one click or one keystroke on the window. A name not listed here does
        // nothing.
        for (const QString &p : presses) {
            if (p == QLatin1String("sysdba"))
                QTest::mouseClick(w->BtnShowSysdba, Qt::LeftButton);
            else if (p == QLatin1String("admin"))
                QTest::mouseClick(w->BtnShowAdminPassword, Qt::LeftButton);
            else if (p == QLatin1String("savedata"))
                QTest::mouseClick(w->BtnSaveData, Qt::LeftButton);
            else if (p == QLatin1String("saveadmin"))
                QTest::mouseClick(w->BtnSaveAdmin, Qt::LeftButton);
            else if (p == QLatin1String("type-way"))
                type(w->EditBaseWay, QStringLiteral("x"));
            else if (p == QLatin1String("backspace-way"))
                QTest::keyClick(w->EditBaseWay, Qt::Key_Backspace);
            else if (p == QLatin1String("type-pass"))
                type(w->EditSysdbaPassword, QStringLiteral("1"));
            else if (p == QLatin1String("type-admin"))
                type(w->EditAdminPassword, QStringLiteral("1"));
        }
        QCOMPARE(shownState(*w), expected);
        // The bool is turned into the row's own words, so a failure prints "on" or "off" as
        // written in the table.
        QCOMPARE(QString::fromLatin1(w->BtnSaveData->isEnabled() ? "on" : "off"), saveData);
        QCOMPARE(QString::fromLatin1(w->BtnSaveAdmin->isEnabled() ? "on" : "off"), saveAdmin);
        // A typed-and-deleted folder is saved unchanged.
        if (presses.contains(QStringLiteral("backspace-way"))) {
            QTest::mouseClick(w->BtnSaveData, Qt::LeftButton);
            QCOMPARE(host::read(DbAddress), QByteArray("/var/bases/qvt3/"));
            QCOMPARE(host::read(DbPassword), QByteArray("plumbrock"));
        }
    }

    void saveData_data()
    {
        QTest::addColumn<QString>("stored");     // settings/db_address before the start ("" keeps the default)
        QTest::addColumn<QString>("typedWay");   // typed into the emptied field; "-" leaves it
        QTest::addColumn<QString>("typedPass");  // likewise for the SYSDBA password
        QTest::addColumn<QByteArray>("wayFile");
        QTest::addColumn<QByteArray>("passFile");
        // Both strings mix spaces, quotes, $, backticks, a backslash, a semicolon and Cyrillic.
        // The files must hold their UTF-8 bytes exactly, with nothing expanded or escaped.
        const QString hostile = QStringLiteral("/home/a b/it's \"q\" $HOME `id` \\ ;/Тест Ёж/");
        const QString hostilePass = QStringLiteral(" п'а\"р $USER `x` \\ ;ль ");
        QTest::newRow("hostile folder and password")
            << QString() << hostile << hostilePass << hostile.toUtf8() << hostilePass.toUtf8();
        // Only the password is typed, yet both files are written. The way file keeps the value
        // init() stored.
        QTest::newRow("only the password typed: both written")
            << QString() << "-" << "new" << QByteArray("/var/bases/qvt3/") << QByteArray("new");
        // Clearing both fields and typing nothing saves two empty files.
        QTest::newRow("empty folder and password") << QString() << "" << "" << QByteArray() << QByteArray();
        QTest::newRow("folder without its final slash")
            << QString() << "/var/bases/qvt3" << "-" << QByteArray("/var/bases/qvt3") << QByteArray("plumbrock");
        // This is "/" plus 120 copies of U+0416, 121 characters in all. Cut to 100 characters it
        // is "/" plus 99 of them, which is 1 + 99×2 = 199 bytes of UTF-8. The 130-character
        // password is cut to 100 bytes of 'p'.
        const QString longWay = QStringLiteral("/") + QString(120, QChar(0x0416));
        QTest::newRow("typed beyond 100 characters: cut")
            << QString() << longWay << QString(130, QLatin1Char('p')) << longWay.left(100).toUtf8()
            << QByteArray(100, 'p');
        // The stored 150-character folder is loaded and saved as "/" plus 99 'd'. Neither field is
        // typed here, so the enabled-save check below relies on that cut at load counting as a
        // change.
        QTest::newRow("stored beyond 100 characters: shown and saved cut")
            << (QStringLiteral("/") + QString(149, QLatin1Char('d'))) << "-" << "-"
            << (QByteArray("/") + QByteArray(99, 'd')) << QByteArray("plumbrock");
    }

    void saveData()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typedWay);
        QFETCH(QString, typedPass);
        QFETCH(QByteArray, wayFile);
        QFETCH(QByteArray, passFile);
        // An empty "stored" leaves init()'s value in place instead of writing an empty file.
        if (!stored.isEmpty())
            host::write(DbAddress, stored.toUtf8());
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d);
        // The field is cleared before typing, so it holds exactly the row's text and not the
        // loaded value plus the typed one.
        if (typedWay != QLatin1String("-")) {
            w->EditBaseWay->clear();
            type(w->EditBaseWay, typedWay);
        }
        if (typedPass != QLatin1String("-")) {
            w->EditSysdbaPassword->clear();
            type(w->EditSysdbaPassword, typedPass);
        }
        QVERIFY(w->BtnSaveData->isEnabled());
        // Read before the save, to show that saving the data leaves the admin password file
        // untouched.
        const QByteArray adminBefore = host::read(AdminFile);
        QTest::mouseClick(w->BtnSaveData, Qt::LeftButton);
        QCOMPARE(host::read(DbAddress), wayFile);
        QCOMPARE(host::read(DbPassword), passFile);
        QCOMPARE(host::read(AdminFile), adminBefore);
        QVERIFY(!w->BtnSaveData->isEnabled());
        // Exactly two dialogs: the login, then one information box. The admin save below expects a
        // line break inside the same message.
        QCOMPARE(texts(d.transcript()), texts(QStringList({"login: ", "information: Данные сохранены!"})));
        QCOMPARE(text(d.last().title), text(QStringLiteral("Внимание!")));
    }

    void adminPassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("digits") << "5551234";
        QTest::newRow("hostile and Cyrillic") << " Пароль 'a' \"b\" $HOME `id` \\ ; ";
        QTest::newRow("empty") << "";
        QTest::newRow("100 characters") << QString(100, QChar(0x044F));
    }

    // The saved password is stored hashed; the next start asks for it and only for it.
    void adminPassword()
    {
        // The first block ends its window before the stored file is examined and before the next
        // start builds a new window.
        QFETCH(QString, password);
        {
            ScriptedDialogs d;
            auto w = fixture::loggedIn(runner, d);
            // The admin field is shown first, so the check below proves that saving masks it
            // again.
            QTest::mouseClick(w->BtnShowAdminPassword, Qt::LeftButton);
            w->EditAdminPassword->clear();
            type(w->EditAdminPassword, password);
            QVERIFY(w->BtnSaveAdmin->isEnabled());
            // Both data files are joined with '|' so that one comparison proves the admin save
            // rewrote neither.
            const QByteArray dataBefore = host::read(DbAddress) + '|' + host::read(DbPassword);
            QTest::mouseClick(w->BtnSaveAdmin, Qt::LeftButton);
            QCOMPARE(texts(d.transcript()), texts(QStringList({"login: ", "information: Данные\nсохранены!"})));
            QVERIFY(!w->BtnSaveAdmin->isEnabled());
            QCOMPARE(text(shownState(*w)), text(QStringLiteral("sysdba=Показать/masked admin=Показать/masked")));
            QCOMPARE(host::read(DbAddress) + '|' + host::read(DbPassword), dataBefore);
        }
        const QString stored = QString::fromUtf8(host::read(AdminFile));
        QVERIFY2(adminpassword::isHashed(stored), qPrintable(stored));
        // An empty password is contained in any string, so only a non-empty one must be absent
        // from the stored text.
        QVERIFY(!stored.contains(password) || password.isEmpty());
        QVERIFY(adminpassword::verify(password, stored));

        // Next start: the new password lets in and fills the field...
        {
            ScriptedDialogs d;
            // The scripted answer to the login prompt. A transcript of just "login: " means it was
            // accepted with no warning.
            d.then(password);
            ExampleApp w(runner, &d);
            QCOMPARE(texts(d.transcript()), texts(QStringList({"login: "})));
            QCOMPARE(w.EditAdminPassword->text(), password);
        }
        // ...and the old one is refused.
        {
            ScriptedDialogs d;
            // With the old password, building the window must end the program by throwing
            // ProgramEnd with status 0. QFAIL runs only if the constructor returns normally.
            d.then(fixture::AdminPassword);
            try {
                ExampleApp w(runner, &d);
                QFAIL("the old admin password still lets in");
            } catch (const ProgramEnd &e) {
                QCOMPARE(e.status, 0);
            }
            QCOMPARE(texts(d.transcript()), texts(QStringList({"login: ", "warning: Неверный пароль приложения!"})));
        }
        // A second save of the same text draws a new salt.
        {
            // The save slot is called directly, so this save does not depend on the button's
            // enabled state when the field already holds the loaded text.
            ScriptedDialogs d;
            d.then(password);
            ExampleApp w(runner, &d);
            w.EditAdminPassword->setText(password);
            w.saveadminpassword();
        }
        const QString again = QString::fromUtf8(host::read(AdminFile));
        QVERIFY(adminpassword::verify(password, again));
        // The same password saved twice gives a different stored text that still verifies, which
        // shows a fresh salt each time.
        QVERIFY(again != stored);
    }
};

// QTEST_MAIN supplies main(), which runs every private slot of TestSettings, each _data slot
// feeding its test's rows.
QTEST_MAIN(TestSettings)
#include "test_settings.moc"
