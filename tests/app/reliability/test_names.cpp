// A name that is not text: an account makes, in its own folder, an entry whose name is not
// valid UTF-8, and beside it a link under the name that the text shown for it would encode
// back to. Chosen in any of the manager's dialogs, such a path is refused with a warning that
// names it and says to rename it; nothing is done with either entry, nothing is stopped.
#include "fixture.h"
#include "otheraccounts.h"
#include "printed.h"

#include <QFile>
#include <QtTest>

namespace {

// The teacher's entries, by their bytes: "копии" and "tavrinel_3.25.06.16" with a byte that
// no UTF-8 holds.
const QByteArray Folder = "/home/teacher/\xd0\xba\xd0\xbe\xd0\xbf\xd0\xb8\xd0\xb8\xff";
const QByteArray Zip = "/home/teacher/tavrinel_3.25.06.16\xff.linux.zip";
const QByteArray Bz2 = "/home/teacher/melvaris-install-1.2\xff.tar.bz2";
// Root's place that the twin links lead to.
const QString Twin = QStringLiteral("/root/twin");

// The text a dialog gives for a path: its bytes decoded, U+FFFD for what is not UTF-8.
QString shown(const QByteArray &path)
{
    return QFile::decodeName(path);
}

} // namespace

class TestNames : public QObject {
    Q_OBJECT
    SystemRunner runner;

private slots:
    void initTestCase()
    {
        QVERIFY2(host::inside(), "runs only inside the sandbox host");
        QCOMPARE(host::sh(QStringLiteral("mkdir -m 700 -p /root/twin && cp /var/bases/qvt3/BASE.FDB /root/twin/ && "
                                         "/usr/bin/gbak -b -t -USER SYSDBA -PASS x /var/bases/qvt3/BIN.FDB /root/twin/BIN.FBK && "
                                         "/usr/bin/gbak -b -t -USER SYSDBA -PASS x /var/bases/qvt3/BASE.FDB /tmp/base.fbk && "
                                         "chmod 644 /tmp/base.fbk")),
                 0);
        // The entries under their own bytes, and a twin link to root's under each text's bytes.
        for (const QByteArray &entry : {Folder, Zip, Bz2}) {
            const QString twin = shown(entry);
            QVERIFY2(twin.contains(QChar(QChar::ReplacementCharacter)), entry.constData());
            QString escaped;
            for (const char c : entry)
                escaped += QStringLiteral("\\x%1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0'));
            const QString to = entry.contains('.') ? Twin + QStringLiteral("/BASE.FDB") : Twin;
            SystemRunner r;
            const Outcome made = r.run({QStringLiteral("/usr/lib/kelhost/as"),
                                        {accounts::Teacher, QStringLiteral("bash"), QStringLiteral("-c"),
                                         QStringLiteral("n=$(printf '%b' \"$1\") && "
                                                        "if [[ $n == *.* ]]; then echo archive > \"$n\"; "
                                                        "else mkdir \"$n\" && cp /tmp/base.fbk \"$n\"/BASE.FBK; fi && "
                                                        "ln -s \"$3\" \"$2\""),
                                         QStringLiteral("-"), escaped, twin, to}});
            QVERIFY2(made.ok(), entry.constData());
            QVERIFY(QFileInfo(twin).isSymLink());
        }
    }

    void init()
    {
        host::clearFails();
    }

    void refused_data()
    {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("manual backup") << "createbackup" << Folder;
        QTest::newRow("restore") << "restorebackup" << Folder;
        QTest::newRow("log export") << "savelogs" << Folder;
        QTest::newRow("automatic backup's folder") << "autodirchange" << Folder;
        QTest::newRow("database archive") << "changeqvtdist" << Zip;
        QTest::newRow("Melvaris archive") << "changezqdist" << Bz2;
    }
    void refused()
    {
        QFETCH(QString, handler);
        QFETCH(QByteArray, path);
        const accounts::Snapshot before({Twin, QStringLiteral("/home/teacher"), QStringLiteral("/var/bases/qvt3")});
        ScriptedDialogs d;
        auto w = fixture::loggedIn(runner, d, true);
        const int from = host::calls().size();
        if (handler == QLatin1String("createbackup")) {
            QTest::mouseClick(w->CheckAllBase, Qt::LeftButton);
            d.then(shown(path));
            w->createbackup();
        } else if (handler == QLatin1String("restorebackup")) {
            d.then(shown(path));
            w->restorebackup();
        } else if (handler == QLatin1String("savelogs")) {
            d.then(QStringLiteral("yes")).then(shown(path));
            w->savelogs();
        } else if (handler == QLatin1String("autodirchange")) {
            d.then(shown(path));
            w->autodirchange();
        } else if (handler == QLatin1String("changeqvtdist")) {
            d.then(shown(path));
            w->changeqvtdist();
        } else {
            d.then(shown(path));
            w->changezqdist();
        }
        QCOMPARE(d.last().kind, QStringLiteral("warning"));
        QCOMPARE(text(d.last().text),
                 text(QStringLiteral("Выбранный путь не может быть использован!\n«") + shown(path) +
                      QStringLiteral("»: в имени есть символы, которые не читаются как текст в кодировке UTF-8 "
                                     "(показаны знаком «\uFFFD»).\nПереименуйте этот каталог или файл, затем выберите "
                                     "его снова; ничего не изменено.")));
        QCOMPARE(host::calls(from), QStringList());
        QCOMPARE(accounts::Snapshot({Twin, QStringLiteral("/home/teacher"), QStringLiteral("/var/bases/qvt3")}).changesSince(before),
                 QStringList());
        QVERIFY(w->centralwidget->isEnabled());
        // Nothing was taken as chosen.
        QCOMPARE(text(w->LabelWayArchQvt->text()), text(QStringLiteral("Не выбран")));
        QCOMPARE(text(w->LabelWayArchZQ->text()), text(QStringLiteral("Не выбран")));
        QVERIFY(!w->BtnStartAutoBackup->isEnabled());
    }
};

QTEST_MAIN(TestNames)
#include "test_names.moc"
