// The manager's self-update against a real HTTPS update server on the sandbox host's
// loopback (server.py), with real wget and real dpkg; apt is the host's stand-in.
#include "fileops.h"
#include "localtime.h"
#include "selfupdatecase.h"
#include "settingstree.h"

#include <QRegularExpression>
#include <QTimer>

using namespace selfupdatecase;

namespace {

QStringList utf8(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *i : items)
        out << QString::fromUtf8(i);
    return out;
}

} // namespace

class TestSelfUpdate : public QObject {
    Q_OBJECT

    QByteArray installedVersion_; // settings/version as the package laid it
    QByteArray program_;          // /usr/bin/keldorn as the package laid it
    QByteArray journal_;          // journal/upgrade before the case
    QStringList tmp_;             // /tmp before the case
    int requestsBefore_ = 0;
    int foldersBefore_ = 0;

    QStringList newRequests() const { return record("requests").mid(requestsBefore_); }
    void expectNothingInstalled()
    {
        QCOMPARE(host::read(tree::Version), installedVersion_);
        QCOMPARE(host::read(QStringLiteral("/usr/bin/keldorn")), program_);
        QCOMPARE(installedPackageVersion(), QString::fromUtf8(installedVersion_));
        QCOMPARE(host::callsOf({QStringLiteral("apt")}), QStringList());
        QVERIFY2(!files::exists(Ran), "a maintainer script of the served package ran");
    }
    // Nothing asked for over plain HTTP, not even what would then be thrown away.
    void expectNoPlainRequest()
    {
        for (const QString &r : newRequests())
            QVERIFY2(!r.startsWith(QLatin1String("http://")), qPrintable(r));
    }

    // A package of its own beside the served ones: the control fields given, one file of its
    // own (none another package holds, so dpkg would take it), and a preinst that leaves Ran
    // behind, as root would run it.
    static void buildPackage(const QString &file, const QStringList &control)
    {
        const QString tree = Packages + QStringLiteral("tree-") + file;
        const QString share = QStringLiteral("/usr/share/keldorn-test-") + file;
        QVERIFY(QDir(tree + QStringLiteral("/DEBIAN")).mkpath(QStringLiteral(".")));
        QVERIFY(QDir(tree + share).mkpath(QStringLiteral(".")));
        host::write(tree + QStringLiteral("/DEBIAN/control"),
                    (control.join(QLatin1Char('\n')) +
                     QStringLiteral("\nArchitecture: amd64\nMaintainer: Nobody <nobody@localhost>\nDescription: a test package\n")).toUtf8());
        host::write(tree + QStringLiteral("/DEBIAN/preinst"), "#!/bin/sh\ntouch " + Ran.toUtf8() + '\n');
        host::write(tree + share + QStringLiteral("/which"), file.toUtf8());
        QCOMPARE(host::sh(QStringLiteral("chmod 755 ") + singleQuoted(tree + QStringLiteral("/DEBIAN/preinst")) +
                          QStringLiteral(" && dpkg-deb -Znone --build ") + singleQuoted(tree) + QLatin1Char(' ') +
                          singleQuoted(Packages + file) + QStringLiteral(" > /dev/null")),
                 0);
    }

    // The manager's end asked the application to quit, which stops every event loop started
    // after it; a loop of the application's own, ended at once, clears that for the next row.
    static void clearQuit()
    {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        qApp->exec();
    }
    // The check time of this run, as journal/upgrade and the label must show it.
    static void expectCheckTime(const Window &w, const QString &before, const QString &after)
    {
        const QByteArray journal = host::read(tree::JournalUpgrade);
        QVERIFY2(journal == (before + QLatin1Char('\n')).toUtf8() || journal == (after + QLatin1Char('\n')).toUtf8(),
                 journal.constData());
        QCOMPARE(w.app->LblLastUpdate->text(), QStringLiteral("Последняя проверка: ") + QString::fromUtf8(journal).trimmed());
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(host::inside(), "runs only inside the sandbox host");
        QVERIFY(startServer());
        installedVersion_ = host::read(tree::Version);
        program_ = host::read(QStringLiteral("/usr/bin/keldorn"));
        QVERIFY(!installedVersion_.isEmpty() && !installedVersion_.endsWith('\n'));
        QCOMPARE(installedPackageVersion(), QString::fromUtf8(installedVersion_));
        buildPackage(QStringLiteral("other.deb"), {QStringLiteral("Package: keldorn-other"), QStringLiteral("Version: 3.99.0")});
        buildPackage(QStringLiteral("longer.deb"), {QStringLiteral("Package: keldorn"), QStringLiteral("Version: 3.99.0.1")});
        buildPackage(QStringLiteral("unmet.deb"), {QStringLiteral("Package: keldorn"), QStringLiteral("Version: 3.99.0"),
                                                   QStringLiteral("Pre-Depends: keldorn-nowhere-to-be-found")});
    }

    void init()
    {
        host::write(tree::UpdateHost, "update.tavrinel.ru");
        host::write(tree::JournalUpgrade, "01.02.2024 10:20\n");
        journal_ = host::read(tree::JournalUpgrade);
        QFile::remove(Planted);
        QFile::remove(Ran);
        host::write(tree::Version, installedVersion_);
        host::write(QStringLiteral("/usr/bin/keldorn"), program_);
        host::write(host::CallsLog, QByteArray());
        tmp_ = tmpEntries();
        requestsBefore_ = record("requests").size();
        foldersBefore_ = record("folders").size();
    }

    // Whatever the first answer, the server is probed first; only an unreachable one is
    // reported, titled "Ошибка!", and nothing else happens.
    void probe_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("answer");
        const struct {
            const char *row;
            const char *host;
            bool reachable;
        } cases[] = {
            {"the update server", "update.tavrinel.ru", true},
            {"redirect to https", "moved.tavrinel.test", true},
            {"untrusted CA", "untrusted.tavrinel.test", false},
            {"certificate of another name", "mismatch.tavrinel.test", false},
            {"redirect to an error", "lost.tavrinel.test", false},
            {"redirect to plain http", "downgrade.tavrinel.test", false},
            {"error status 404", "gone.tavrinel.test", false},
            {"closed without an answer", "hangup.tavrinel.test", false},
            {"connection refused", "refused.tavrinel.test", false},
            {"name not known", "nowhere.invalid", false},
            // Pasted together, this would be the update server with a user part.
            {"setting with a user part", "someone@update.tavrinel.ru", false},
            {"setting with a line end", "update.tavrinel.ru\n", false},
            {"setting empty", "", false},
        };
        for (const auto &c : cases) {
            for (const char *answer : {"no", "yes"}) {
                if (c.reachable && QByteArray(answer) == "yes")
                    continue; // that is the check itself, below
                QTest::newRow((QByteArray(c.row) + ", " + answer).constData())
                    << QString::fromUtf8(c.host) << c.reachable << QString::fromLatin1(answer);
            }
        }
    }
    void probe()
    {
        QFETCH(QString, host);
        QFETCH(bool, reachable);
        QFETCH(QString, answer);
        serve(QByteArray("3.99.0\n"), QStringLiteral("update.deb"));
        Window w;
        host::write(tree::UpdateHost, host.toUtf8());
        w.update({answer});

        if (reachable) {
            QCOMPARE(w.shown(), QStringList {CheckQuestion});
        } else {
            QCOMPARE(w.shown(), (QStringList {CheckQuestion, QStringLiteral("warning: Отсутствует подключение к ") + host + QLatin1Char('!')}));
            QCOMPARE(w.last().title, QStringLiteral("Ошибка!"));
        }
        QVERIFY(w.app->centralwidget->isEnabled());
        QCOMPARE(host::read(tree::JournalUpgrade), journal_);
        for (const QString &r : newRequests())
            QVERIFY2(r.endsWith(QLatin1String(" / 200")) || r.endsWith(QLatin1String(" / 302")) || r.endsWith(QLatin1String(" / 404")),
                     qPrintable(r)); // only the root address was asked for
        QCOMPARE(w.app->endedWith(), -1);
        QCOMPARE(tmpEntries(), tmp_);
    }

    void sameVersion_data()
    {
        QTest::addColumn<bool>("lineEnd");
        QTest::newRow("version file with a line end") << true;
        QTest::newRow("version file without one") << false;
    }
    void sameVersion()
    {
        QFETCH(bool, lineEnd);
        serve(installedVersion_ + (lineEnd ? "\n" : ""), QStringLiteral("update.deb"));
        Window w;
        const QString before = Moment::now().dayFirst();
        w.update({QStringLiteral("yes")});
        const QString after = Moment::now().dayFirst();

        QCOMPARE(w.shown(), (QStringList {CheckQuestion, QStringLiteral("information: Обновление отсутствует!")}));
        expectCheckTime(w, before, after);
        expectNothingInstalled();
        QVERIFY(w.app->centralwidget->isEnabled());
        QVERIFY(!newRequests().join(QLatin1Char('\n')).contains(QLatin1String("keldorn.deb")));
        QCOMPARE(tmpEntries(), tmp_);
    }

    // An older version counts as an update too; declined, nothing more is fetched or said.
    void declined()
    {
        serve(QByteArray("3.0.0\n"), QStringLiteral("update.deb"));
        Window w;
        const QString before = Moment::now().dayFirst();
        w.update({QStringLiteral("yes"), QStringLiteral("no")});
        const QString after = Moment::now().dayFirst();

        QCOMPARE(w.shown(), (QStringList {CheckQuestion, FoundQuestion}));
        expectCheckTime(w, before, after);
        expectNothingInstalled();
        QVERIFY(w.app->centralwidget->isEnabled());
        QVERIFY(!newRequests().join(QLatin1Char('\n')).contains(QLatin1String("keldorn.deb")));
        QCOMPARE(tmpEntries(), tmp_);
    }

    // A local user's package waiting in /tmp under the download's name is never installed.
    void packageMissing()
    {
        QVERIFY(QFile::copy(Packages + QStringLiteral("planted.deb"), Planted));
        tmp_ = tmpEntries();
        serve(QByteArray("3.99.0\n"));
        Window w;
        w.update({QStringLiteral("yes"), QStringLiteral("yes")});

        QCOMPARE(w.shown(), (QStringList {CheckQuestion, FoundQuestion, QStringLiteral("information: Файл обновления отсутствует!")}));
        expectNothingInstalled();
        QVERIFY(w.app->centralwidget->isEnabled());
        QCOMPARE(w.app->endedWith(), -1);
        QVERIFY(newRequests().contains(QStringLiteral("update.tavrinel.ru /1.8/keldorn.deb 404")));
        QCOMPARE(host::read(Planted), host::read(Packages + QStringLiteral("planted.deb")));
        QCOMPARE(tmpEntries(), tmp_);
    }

    // A package that is not the offered keldorn is not installed, nor is one dpkg refuses: the
    // old version stays recorded and the warning says what the file held.
    void refused_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<QByteArray>("versionFile");
        QTest::addColumn<QStringList>("says");
        QTest::addColumn<bool>("reachesDpkg");
        QTest::newRow("another package of the offered version")
            << QStringLiteral("other.deb") << QByteArray("3.99.0\n") << utf8({"«keldorn-other»", "«3.99.0»"}) << false;
        QTest::newRow("keldorn of another version")
            << QStringLiteral("longer.deb") << QByteArray("3.99.0\n") << utf8({"«keldorn»", "«3.99.0.1»"}) << false;
        QTest::newRow("not a package") << QStringLiteral("broken.deb") << QByteArray("3.99.0\n") << utf8({"dpkg-deb"}) << false;
        QTest::newRow("dpkg refuses it") << QStringLiteral("unmet.deb") << QByteArray("3.99.0\n") << utf8({"dpkg"}) << true;
    }
    void refused()
    {
        QFETCH(QString, package);
        QFETCH(QByteArray, versionFile);
        QFETCH(QStringList, says);
        QFETCH(bool, reachesDpkg);
        serve(versionFile, package);
        Window w;
        w.update({QStringLiteral("yes"), QStringLiteral("yes")});

        QCOMPARE(w.shown().mid(0, 2), (QStringList {CheckQuestion, FoundQuestion}));
        QCOMPARE(w.shown().size(), 3);
        QCOMPARE(w.last().kind, QStringLiteral("warning"));
        QCOMPARE(w.last().title, QStringLiteral("Внимание!"));
        QVERIFY2(w.last().text.startsWith(QStringLiteral("Обновление не установлено!\n")), qPrintable(w.last().text));
        for (const QString &part : says)
            QVERIFY2(w.last().text.contains(part), qPrintable(w.last().text));
        QCOMPARE(w.progressAtBox.last(), false);
        expectNothingInstalled();
        QVERIFY(w.app->centralwidget->isEnabled());
        QCOMPARE(w.app->endedWith(), -1);
        QCOMPARE(tmpEntries(), tmp_);

        // The fields were read from the file just downloaded, before dpkg saw it.
        const QStringList reads = w.runner.commands.filter(QRegularExpression(QStringLiteral("^dpkg-deb ")));
        QCOMPARE(reads.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^dpkg-deb -f /tmp/keldorn-update\\.\\w{6}/keldorn\\.deb Package Version$"))
                     .match(reads.first()).hasMatch(),
                 qPrintable(reads.first()));
        const QStringList installs = w.runner.commands.filter(QRegularExpression(QStringLiteral("^dpkg ")));
        QCOMPARE(installs.size(), reachesDpkg ? 1 : 0);
        if (reachesDpkg)
            QVERIFY(w.runner.commands.indexOf(reads.first()) < w.runner.commands.indexOf(installs.first()));
    }

    // Redirects from the HTTPS addresses that lead to plain HTTP are not followed: nothing is
    // even asked for over it, the check or the installation fails as when the file is missing.
    void downgraded_data()
    {
        QTest::addColumn<QStringList>("detours");
        QTest::addColumn<bool>("ofVersionFile"); // else of the package
        QTest::newRow("package to plain http") << utf8({"/1.8/keldorn.deb http://update.tavrinel.ru/1.8/keldorn.deb"}) << false;
        QTest::newRow("package to https, then plain http")
            << utf8({"/1.8/keldorn.deb /1.8/next.deb", "/1.8/next.deb http://update.tavrinel.ru/1.8/keldorn.deb"}) << false;
        QTest::newRow("version file to plain http") << utf8({"/1.8/version.txt http://update.tavrinel.ru/1.8/version.txt"}) << true;
    }
    void downgraded()
    {
        QFETCH(QStringList, detours);
        QFETCH(bool, ofVersionFile);
        // Plain HTTP would serve a good update: only refusing the redirect keeps it out.
        serve(QByteArray("3.99.0\n"), QStringLiteral("update.deb"), detours);
        host::write(tree::UpdateHost, "detour.tavrinel.test");
        Window w;
        w.update({QStringLiteral("yes"), QStringLiteral("yes")});

        if (ofVersionFile) {
            QCOMPARE(w.shown().size(), 2);
            QCOMPARE(w.last().kind, QStringLiteral("warning"));
            QVERIFY2(w.last().text.startsWith(QStringLiteral("Не удалось проверить обновление!")), qPrintable(w.last().text));
            QVERIFY2(w.last().text.contains(QLatin1String("detour.tavrinel.test")), qPrintable(w.last().text));
            QCOMPARE(host::read(tree::JournalUpgrade), journal_);
        } else {
            QCOMPARE(w.shown(), (QStringList {CheckQuestion, FoundQuestion, QStringLiteral("information: Файл обновления отсутствует!")}));
            QCOMPARE(w.progressAtBox.last(), false);
        }
        QVERIFY(newRequests().contains(QStringLiteral("detour.tavrinel.test ") + detours.first().section(QLatin1Char(' '), 0, 0) +
                                       QStringLiteral(" 302")));
        expectNoPlainRequest();
        expectNothingInstalled();
        QVERIFY(w.app->centralwidget->isEnabled());
        QCOMPARE(w.app->endedWith(), -1);
        QCOMPARE(tmpEntries(), tmp_);
    }

    // A server that sends the package address round in a circle is given up on.
    void redirectLoop()
    {
        serve(QByteArray("3.99.0\n"), QStringLiteral("update.deb"),
              {QStringLiteral("/1.8/keldorn.deb https://detour.tavrinel.test/1.8/keldorn.deb")});
        host::write(tree::UpdateHost, "detour.tavrinel.test");
        Window w;
        w.update({QStringLiteral("yes"), QStringLiteral("yes")});

        QCOMPARE(w.shown(), (QStringList {CheckQuestion, FoundQuestion, QStringLiteral("information: Файл обновления отсутствует!")}));
        const int asked = newRequests().filter(QStringLiteral("/1.8/keldorn.deb")).size();
        QVERIFY2(asked > 1 && asked <= 21, qPrintable(QString::number(asked)));
        expectNothingInstalled();
        QVERIFY(w.app->centralwidget->isEnabled());
    }

    // No version file, no version to compare: nothing installed, the check said to have failed.
    void versionFileMissing()
    {
        serve(std::nullopt, QStringLiteral("update.deb"));
        Window w;
        w.update({QStringLiteral("yes")});

        QCOMPARE(w.shown().size(), 2);
        QCOMPARE(w.last().kind, QStringLiteral("warning"));
        QVERIFY2(w.last().text.startsWith(QStringLiteral("Не удалось проверить обновление!")), qPrintable(w.last().text));
        QVERIFY2(w.last().text.contains(QLatin1String("update.tavrinel.ru")), qPrintable(w.last().text));
        QCOMPARE(host::read(tree::JournalUpgrade), journal_);
        expectNothingInstalled();
        QVERIFY(w.app->centralwidget->isEnabled());
        QVERIFY(newRequests().contains(QStringLiteral("update.tavrinel.ru /1.8/version.txt 404")));
        QCOMPARE(tmpEntries(), tmp_);
    }

    // Last: each row leaves the new package installed.
    void installs_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QStringList>("detours");
        QTest::addColumn<QByteArray>("versionFile");
        QTest::addColumn<QStringList>("requests"); // of the package, in order
        // The carriage return belongs to the version: it differs, and it is recorded; the
        // package's own 3.99.0 still matches it.
        QTest::newRow("carriage return in the version")
            << QStringLiteral("update.tavrinel.ru") << QStringList() << QByteArray("3.99.0\r\n")
            << utf8({"update.tavrinel.ru /1.8/keldorn.deb 200"});
        QTest::newRow("redirects to https")
            << QStringLiteral("detour.tavrinel.test")
            << utf8({"/1.8/version.txt https://update.tavrinel.ru/1.8/version.txt",
                            "/1.8/keldorn.deb /1.8/next.deb", "/1.8/next.deb https://update.tavrinel.ru/1.8/keldorn.deb"})
            << QByteArray("3.99.0\n")
            << utf8({"detour.tavrinel.test /1.8/keldorn.deb 302", "detour.tavrinel.test /1.8/next.deb 302",
                            "update.tavrinel.ru /1.8/keldorn.deb 200"});
    }
    void installs()
    {
        QFETCH(QString, host);
        QFETCH(QStringList, detours);
        QFETCH(QByteArray, versionFile);
        QFETCH(QStringList, requests);
        QVERIFY(QFile::copy(Packages + QStringLiteral("planted.deb"), Planted));
        tmp_ = tmpEntries();
        serve(versionFile, QStringLiteral("update.deb"), detours);
        host::write(tree::UpdateHost, host.toUtf8());
        Window w;
        w.update({QStringLiteral("yes"), QStringLiteral("yes")});

        QCOMPARE(w.shown(), (QStringList {CheckQuestion, FoundQuestion,
                                          QStringLiteral("information: Обновление установлено!\nПерезапустите приложение!")}));
        QCOMPARE(w.progressAtBox.last(), false);
        QCOMPARE(w.app->endedWith(), 0);
        QVERIFY(!w.app->centralwidget->isEnabled());
        QCOMPARE(host::read(tree::Version), versionFile.left(versionFile.size() - 1));
        QCOMPARE(host::read(QStringLiteral("/usr/bin/keldorn")), QByteArray("#!/bin/sh\necho \"keldorn 3.99.0 from the update server\"\n"));
        QCOMPARE(installedPackageVersion(), QStringLiteral("3.99.0"));
        QCOMPARE(host::callsOf({QStringLiteral("apt")}), QStringList {QStringLiteral("apt -y install -f")});
        QCOMPARE(newRequests().filter(QStringLiteral(".deb ")), requests);
        expectNoPlainRequest();

        // wget saved the package into a folder of root's alone, gone now; the planted file
        // is as it was.
        const QStringList folders = record("folders").mid(foldersBefore_);
        QCOMPARE(folders.size(), 1);
        const QStringList seen = folders.first().split(QLatin1Char(' '));
        QCOMPARE(seen.size(), 3);
        QVERIFY2(seen[0].startsWith(QLatin1String("/tmp/")) && seen[0] != QLatin1String("/tmp/"), qPrintable(seen[0]));
        QCOMPARE(seen[1], QStringLiteral("700"));
        QCOMPARE(seen[2], QStringLiteral("0"));
        QVERIFY(!files::exists(seen[0]));
        QCOMPARE(host::read(Planted), host::read(Packages + QStringLiteral("planted.deb")));
        QCOMPARE(tmpEntries(), tmp_);
        clearQuit();
    }
};

QTEST_MAIN(TestSelfUpdate)
#include "test_selfupdate.moc"
