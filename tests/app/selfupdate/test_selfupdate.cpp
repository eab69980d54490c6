// The manager's self-update against a real HTTPS update server on the sandbox host's
// loopback (server.py), with real wget and real dpkg; apt is the host's stand-in, which
// installs what a package needs only from the files that AptProvides lists.
#include "fileops.h"
#include "localtime.h"
#include "selfupdatecase.h"
#include "settingstree.h"

#include <QRegularExpression>
#include <QTimer>
#include <optional>

using namespace selfupdatecase;

namespace {

const QString AptProvides = QStringLiteral("/etc/kelhost/apt-provides");
const QString Helper = QStringLiteral("keldorn-test-helper"); // what needs-helper.deb depends on
const QString Program = QStringLiteral("/usr/bin/keldorn");

QStringList utf8(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *i : items)
        out << QString::fromUtf8(i);
    return out;
}

// The packages that the cases bring (all named keldorn-…) that dpkg still has in any state.
QStringList casePackages()
{
    SystemRunner r;
    const Outcome o = r.capture({QStringLiteral("dpkg-query"),
                                 {QStringLiteral("-W"), QStringLiteral("--showformat=${Package} ${Status}\n"), QStringLiteral("keldorn-*")}});
    QStringList found;
    for (const QString &line : QString::fromUtf8(o.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.endsWith(QLatin1String(" not-installed")))
            found << line.section(QLatin1Char(' '), 0, 0);
    }
    return found;
}

// What apt may install: these package files of the server's folder, nothing when empty.
void provide(const QStringList &packages)
{
    QFile::remove(AptProvides);
    QStringList paths;
    for (const QString &p : packages)
        paths << Packages + p;
    if (!paths.isEmpty())
        host::write(AptProvides, (paths.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

// The host as its start laid it, before each case and after it, whatever the case did or
// where it stopped: the original keldorn installed and configured (reinstalled from its file
// when dpkg says anything else of it), no package of the cases left, the files the cases
// change as they were, nothing served, no end of the program pending. So a case that installs
// what it should not fails alone, and the cases after it start afresh.
class FreshHost {
public:
    struct Original {
        QString deb;         // the package the host's start installed, copied at the start
        QByteArray version;  // settings/version as it laid it
        QByteArray program;  // /usr/bin/keldorn as it laid it
    };

    explicit FreshHost(const Original &original) : original_(original) { restore(); }
    ~FreshHost() { restore(); }
    FreshHost(const FreshHost &) = delete;
    FreshHost &operator=(const FreshHost &) = delete;

    QString installed() const { return QStringLiteral("install ok installed ") + QString::fromUtf8(original_.version); }

private:
    void restore()
    {
        // The manager's end asked the application to quit, which stops every event loop
        // started after it (the probe's too); a loop of the application's own, ended at once,
        // clears that.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        qApp->exec();
        restorePackages();
        restoreFiles(); // also when the packages could not be restored
    }
    void restorePackages()
    {
        if (packageStatus(QStringLiteral("keldorn")) != installed())
            QCOMPARE(host::sh(QStringLiteral("dpkg -i ") + singleQuoted(original_.deb) + QStringLiteral(" > ") +
                              singleQuoted(Server + QStringLiteral("restore.log")) + QStringLiteral(" 2>&1")),
                     0);
        for (const QString &p : casePackages())
            QCOMPARE(host::sh(QStringLiteral("dpkg --purge ") + singleQuoted(p) + QStringLiteral(" > /dev/null 2>&1")), 0);
        QCOMPARE(packageStatus(QStringLiteral("keldorn")), installed());
        QCOMPARE(casePackages(), QStringList());
    }
    // After the packages: the original's configuration writes settings/version.
    void restoreFiles()
    {
        if (host::read(Program) != original_.program)
            host::write(Program, original_.program);
        host::write(tree::Version, original_.version);
        host::write(tree::UpdateHost, "update.tavrinel.ru");
        host::write(tree::JournalUpgrade, "01.02.2024 10:20\n");
        QFile::remove(Planted);
        QFile::remove(Ran);
        QFile::remove(AptProvides);
        host::clearFails();
        serve(std::nullopt);
        host::write(host::CallsLog, QByteArray());
    }

    const Original &original_;
};

} // namespace

class TestSelfUpdate : public QObject {
    Q_OBJECT

    FreshHost::Original original_;
    std::optional<FreshHost> fresh_;
    QByteArray journal_;          // journal/upgrade before the case
    QStringList tmp_;             // /tmp before the case
    int requestsBefore_ = 0;
    int foldersBefore_ = 0;

    QStringList newRequests() const { return record("requests").mid(requestsBefore_); }
    // The original keldorn as it was; apt, when the installation got as far, only asked to
    // complete what dpkg left, and it had nothing to do.
    void expectNothingInstalled(bool aptAsked = false)
    {
        QCOMPARE(host::read(tree::Version), original_.version);
        QCOMPARE(host::read(Program), original_.program);
        QCOMPARE(packageStatus(QStringLiteral("keldorn")), fresh_->installed());
        QCOMPARE(casePackages(), QStringList());
        QCOMPARE(host::callsOf({QStringLiteral("apt")}), aptAsked ? QStringList {QStringLiteral("apt -y install -f")} : QStringList());
        QVERIFY2(!files::exists(Ran), "a maintainer script of the served package ran");
    }
    // Nothing asked for over plain HTTP, not even what would then be thrown away.
    void expectNoPlainRequest()
    {
        for (const QString &r : newRequests())
            QVERIFY2(!r.startsWith(QLatin1String("http://")), qPrintable(r));
    }

    // A package of its own beside the served ones: the control fields given, one file of its
    // own (none another package holds, so dpkg would take it), and, when it is to be served, a
    // preinst that leaves Ran behind, as root would run it.
    static void buildPackage(const QString &file, const QStringList &control, bool served = true)
    {
        const QString tree = Packages + QStringLiteral("tree-") + file;
        const QString share = QStringLiteral("/usr/share/keldorn-test-") + file;
        QVERIFY(QDir(tree + QStringLiteral("/DEBIAN")).mkpath(QStringLiteral(".")));
        QVERIFY(QDir(tree + share).mkpath(QStringLiteral(".")));
        host::write(tree + QStringLiteral("/DEBIAN/control"),
                    (control.join(QLatin1Char('\n')) +
                     QStringLiteral("\nArchitecture: amd64\nMaintainer: Nobody <nobody@localhost>\nDescription: a test package\n")).toUtf8());
        if (served) {
            host::write(tree + QStringLiteral("/DEBIAN/preinst"), "#!/bin/sh\ntouch " + Ran.toUtf8() + '\n');
            QCOMPARE(host::sh(QStringLiteral("chmod 755 ") + singleQuoted(tree + QStringLiteral("/DEBIAN/preinst"))), 0);
        }
        host::write(tree + share + QStringLiteral("/which"), file.toUtf8());
        QCOMPARE(host::sh(QStringLiteral("dpkg-deb -Znone --build ") + singleQuoted(tree) + QLatin1Char(' ') +
                          singleQuoted(Packages + file) + QStringLiteral(" > /dev/null")),
                 0);
    }

    // The update the server offers (update.deb, laid by server.sh) with one more dependency:
    // dpkg unpacks it over the installed keldorn and leaves it unconfigured until what it
    // needs is there.
    static void buildNeeding(const QString &file, const QString &dependency)
    {
        const QString tree = singleQuoted(Packages + QStringLiteral("tree-") + file);
        QCOMPARE(host::sh(QStringLiteral("cp -a ") + singleQuoted(Packages + QStringLiteral("update")) + QLatin1Char(' ') + tree +
                          QStringLiteral(" && sed -i '/^Depends:/ s/$/, ") + dependency + QStringLiteral("/' ") + tree +
                          QStringLiteral("/DEBIAN/control && grep -q '^Depends:.*, ") + dependency + QStringLiteral("$' ") + tree +
                          QStringLiteral("/DEBIAN/control && dpkg-deb -Znone --build ") + tree + QLatin1Char(' ') +
                          singleQuoted(Packages + file) + QStringLiteral(" > /dev/null && rm -rf ") + tree),
                 0);
    }
    // The check time of this run, as journal/upgrade and the label must show it.
    static void expectCheckTime(const Window &w, const QString &before, const QString &after)
    {
        const QByteArray journal = host::read(tree::JournalUpgrade);
        QVERIFY2(journal == (before + QLatin1Char('\n')).toUtf8() || journal == (after + QLatin1Char('\n')).toUtf8(),
                 journal.constData());
        QCOMPARE(text(w.app->LblLastUpdate->text()),
                 text(QStringLiteral("Последняя проверка: ") + QString::fromUtf8(journal).trimmed()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(host::inside(), "runs only inside the sandbox host");
        QVERIFY(startServer());
        original_.version = host::read(tree::Version);
        original_.program = host::read(Program);
        QVERIFY(!original_.version.isEmpty() && !original_.version.endsWith('\n'));
        QCOMPARE(installedPackageVersion(), QString::fromUtf8(original_.version));
        // Copied now: the build tree's file may be rebuilt while the cases run.
        original_.deb = Packages + QStringLiteral("original.deb");
        QVERIFY(QFile::copy(QStringLiteral(KELDORN_DEB), original_.deb));
        QCOMPARE(host::sh(QStringLiteral("test \"$(dpkg-deb -f ") + singleQuoted(original_.deb) + QStringLiteral(" Version)\" = ") +
                          singleQuoted(QString::fromUtf8(original_.version))),
                 0);

        buildPackage(QStringLiteral("other.deb"), {QStringLiteral("Package: keldorn-other"), QStringLiteral("Version: 3.99.0")});
        buildPackage(QStringLiteral("longer.deb"), {QStringLiteral("Package: keldorn"), QStringLiteral("Version: 3.99.0.1")});
        // dpkg refuses it before unpacking anything.
        buildPackage(QStringLiteral("unmet.deb"), {QStringLiteral("Package: keldorn"), QStringLiteral("Version: 3.99.0"),
                                                   QStringLiteral("Pre-Depends: keldorn-nowhere-to-be-found")});
        buildPackage(QStringLiteral("helper.deb"), {QStringLiteral("Package: ") + Helper, QStringLiteral("Version: 1.0")}, false);
        buildNeeding(QStringLiteral("needs-helper.deb"), Helper);
        buildNeeding(QStringLiteral("needs-nowhere.deb"), QStringLiteral("keldorn-test-nowhere"));
    }

    void init()
    {
        fresh_.emplace(original_);
        journal_ = host::read(tree::JournalUpgrade);
        tmp_ = tmpEntries();
        requestsBefore_ = record("requests").size();
        foldersBefore_ = record("folders").size();
    }
    void cleanup() { fresh_.reset(); }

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
            QCOMPARE(text(w.last().title), text(QStringLiteral("Ошибка!")));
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
        serve(original_.version + (lineEnd ? "\n" : ""), QStringLiteral("update.deb"));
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
    // old version stays recorded and the warning says what the file held, or what dpkg's
    // database holds after dpkg and apt.
    void refused_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<QByteArray>("versionFile");
        QTest::addColumn<QStringList>("says");
        QTest::addColumn<bool>("reachesDpkg");
        const QString old = QString::fromUtf8(original_.version);
        QTest::newRow("another package of the offered version")
            << QStringLiteral("other.deb") << QByteArray("3.99.0\n") << utf8({"«keldorn-other»", "«3.99.0»"}) << false;
        QTest::newRow("keldorn of another version")
            << QStringLiteral("longer.deb") << QByteArray("3.99.0\n") << utf8({"«keldorn»", "«3.99.0.1»"}) << false;
        QTest::newRow("not a package") << QStringLiteral("broken.deb") << QByteArray("3.99.0\n") << utf8({"dpkg-deb"}) << false;
        // What it needs before it is unpacked is nowhere: dpkg leaves the old one in place.
        QTest::newRow("dpkg refuses it")
            << QStringLiteral("unmet.deb") << QByteArray("3.99.0\n")
            << QStringList {QStringLiteral("«install ok installed», версия «") + old + QStringLiteral("»"),
                            QStringLiteral("dpkg -i: код завершения 1; apt -y install -f: код завершения 0."),
                            QStringLiteral("wget https://update.tavrinel.ru/1.8/keldorn.deb; dpkg -i keldorn.deb; apt -f install")}
            << true;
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
        QCOMPARE(text(w.last().title), text(QStringLiteral("Внимание!")));
        QVERIFY2(w.last().text.startsWith(QStringLiteral("Обновление не установлено!\n")), qPrintable(w.last().text));
        for (const QString &part : says)
            QVERIFY2(w.last().text.contains(part), qPrintable(w.last().text));
        QCOMPARE(w.progressAtBox.last(), false);
        expectNothingInstalled(reachesDpkg);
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

    // The update needs a package that apt cannot get: dpkg unpacks it and leaves it
    // unconfigured, apt changes nothing. Nothing is recorded, the manager goes on running,
    // and the warning says what dpkg's database says and what to run by hand.
    void leftUnconfigured()
    {
        serve(QByteArray("3.99.0\n"), QStringLiteral("needs-nowhere.deb"));
        provide({QStringLiteral("helper.deb")}); // apt has something, not what is needed
        Window w;
        w.update({QStringLiteral("yes"), QStringLiteral("yes")});

        QCOMPARE(w.shown().mid(0, 2), (QStringList {CheckQuestion, FoundQuestion}));
        QCOMPARE(w.shown().size(), 3);
        QCOMPARE(w.last().kind, QStringLiteral("warning"));
        QCOMPARE(text(w.last().title), text(QStringLiteral("Внимание!")));
        QCOMPARE(text(w.last().text),
                 text(QStringLiteral("Обновление не установлено!\n"
                                     "Состояние пакета keldorn по данным dpkg: «install ok unpacked», версия «3.99.0» "
                                     "(ожидалось «install ok installed», версия «3.99.0»).\n"
                                     "dpkg -i: код завершения 1; apt -y install -f: код завершения 100.\n"
                                     "Установите недостающие зависимости и завершите установку вручную: apt -f install")));
        QCOMPARE(w.progressAtBox.last(), false);
        // What the box says is what dpkg says; apt took nothing.
        QCOMPARE(packageStatus(QStringLiteral("keldorn")), QStringLiteral("install ok unpacked 3.99.0"));
        QCOMPARE(casePackages(), QStringList());
        QCOMPARE(host::callsOf({QStringLiteral("apt")}), QStringList {QStringLiteral("apt -y install -f")});
        QCOMPARE(host::read(tree::Version), original_.version);
        QCOMPARE(w.app->endedWith(), -1);
        QVERIFY(w.app->centralwidget->isEnabled());
        QCOMPARE(tmpEntries(), tmp_);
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

    // The update installed: dpkg's database has the offered keldorn configured, also when it
    // needed a package first that apt installed; the version is recorded and the program ends.
    void installs_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QStringList>("detours");
        QTest::addColumn<QByteArray>("versionFile");
        QTest::addColumn<QString>("package");
        QTest::addColumn<QStringList>("provided"); // what apt may install, and must have
        QTest::addColumn<QStringList>("requests"); // of the package, in order
        // The carriage return belongs to the version: it differs, and it is recorded; the
        // package's own 3.99.0 still matches it.
        QTest::newRow("carriage return in the version")
            << QStringLiteral("update.tavrinel.ru") << QStringList() << QByteArray("3.99.0\r\n") << QStringLiteral("update.deb")
            << QStringList() << utf8({"update.tavrinel.ru /1.8/keldorn.deb 200"});
        QTest::newRow("redirects to https")
            << QStringLiteral("detour.tavrinel.test")
            << utf8({"/1.8/version.txt https://update.tavrinel.ru/1.8/version.txt",
                            "/1.8/keldorn.deb /1.8/next.deb", "/1.8/next.deb https://update.tavrinel.ru/1.8/keldorn.deb"})
            << QByteArray("3.99.0\n") << QStringLiteral("update.deb") << QStringList()
            << utf8({"detour.tavrinel.test /1.8/keldorn.deb 302", "detour.tavrinel.test /1.8/next.deb 302",
                            "update.tavrinel.ru /1.8/keldorn.deb 200"});
        // dpkg -i fails and leaves it unpacked; apt installs what it needs and configures it.
        QTest::newRow("a dependency that apt installs")
            << QStringLiteral("update.tavrinel.ru") << QStringList() << QByteArray("3.99.0\n") << QStringLiteral("needs-helper.deb")
            << QStringList {QStringLiteral("helper.deb")} << utf8({"update.tavrinel.ru /1.8/keldorn.deb 200"});
    }
    void installs()
    {
        QFETCH(QString, host);
        QFETCH(QStringList, detours);
        QFETCH(QByteArray, versionFile);
        QFETCH(QString, package);
        QFETCH(QStringList, provided);
        QFETCH(QStringList, requests);
        QVERIFY(QFile::copy(Packages + QStringLiteral("planted.deb"), Planted));
        tmp_ = tmpEntries();
        serve(versionFile, package, detours);
        provide(provided);
        host::write(tree::UpdateHost, host.toUtf8());
        Window w;
        w.update({QStringLiteral("yes"), QStringLiteral("yes")});

        QCOMPARE(w.shown(), (QStringList {CheckQuestion, FoundQuestion,
                                          QStringLiteral("information: Обновление установлено!\nПерезапустите приложение!")}));
        QCOMPARE(w.progressAtBox.last(), false);
        QCOMPARE(w.app->endedWith(), 0);
        QVERIFY(!w.app->centralwidget->isEnabled());
        QCOMPARE(host::read(tree::Version), versionFile.left(versionFile.size() - 1));
        QCOMPARE(host::read(Program), QByteArray("#!/bin/sh\necho \"keldorn 3.99.0 from the update server\"\n"));
        QCOMPARE(packageStatus(QStringLiteral("keldorn")), QStringLiteral("install ok installed 3.99.0"));
        if (provided.isEmpty())
            QCOMPARE(casePackages(), QStringList());
        else
            QCOMPARE(packageStatus(Helper), QStringLiteral("install ok installed 1.0"));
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
    }
};

QTEST_MAIN(TestSelfUpdate)
#include "test_selfupdate.moc"
