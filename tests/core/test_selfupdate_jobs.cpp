// The self-update's check and installation as jobs, against a runner that runs nothing and
// answers wget as the update server would, and dpkg, apt and dpkg-query as scripted; the recorded version and the check time lie in a
// test folder, the downloads in a fresh folder below it. And the box of each report.
#include "boxes.h"
#include "boxtext.h"
#include "selfupdateprinted.h"
#include "localtime.h"
#include "recordingrunner.h"
#include "selfupdate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>
#include <sys/stat.h>

namespace {

// The host that failure reports name; check and install are given it, and the boxes expect it in
// their text.
const QString Host = QStringLiteral("update.tavrinel.ru");
// The exact addresses the jobs are expected to fetch; Server looks an address up as given, so any
// other spelling is not found.
const QString VersionAddress = QStringLiteral("https://update.tavrinel.ru/1.8/version.txt");
const QString PackageAddress = QStringLiteral("https://update.tavrinel.ru/1.8/keldorn.deb");
// The version recorded before each run unless a row says otherwise, and the version the "same
// version" row is offered.
const QString Installed = QStringLiteral("3.25.6.16");
// The check time present before a run, day first with a newline; finding it afterwards shows the
// journal was left untouched.
const QByteArray Journal = "01.02.2024 10:20\n";
// The start of every wget line the jobs must record, followed by the output file and the address.
// With redirects off, wget itself follows none, so each followed redirect is a wget line of its
// own.
const QString Wget =
    QStringLiteral("wget --quiet --server-response --max-redirect=0 --check-certificate --timeout=100 --tries=3 -O ");

// What an address answers: a status, and the file (200) or where it sends (a redirect).
struct Answer {
    // An address missing from Answers yields this default, a 404, which is how an unanswered
    // address is not found.
    int status = 404;
    QByteArray body;
    QString location;
};
using Answers = QMap<QString, Answer>;

Answer file(const QByteArray &body)
{
    return {200, body, QString()};
}
Answer redirect(const QString &to)
{
    return {302, QByteArray(), to};
}

// The update server as wget meets it: wget makes its -O file at once and fills it only with a
// file that came; its log of the server's answers comes with its output. Any address not
// answered is not found.
class Server : public RecordingRunner {
public:
    Answers answers;

    Server() : RecordingRunner(fake()) {}

    Outcome capture(const Command &cmd, bool withStderr) override
    {
        // The base call comes first for every command, so wget lines are recorded alongside the
        // scripted tools; for any other program its outcome is returned as it is.
        const Outcome scripted = RecordingRunner::capture(cmd, withStderr);
        if (cmd.program != QLatin1String("wget"))
            return scripted;
        // The address is wget's last argument and the output file the argument after -O; an
        // address with no entry gives the default 404 Answer.
        const Answer a = answers.value(cmd.args.last());
        QFile saved(cmd.args.at(cmd.args.indexOf(QStringLiteral("-O")) + 1));
        // Opening for writing creates or empties the file before the status is looked at, as wget
        // does, so a job must delete the -O file even after a failed fetch.
        if (!saved.open(QIODevice::WriteOnly))
            return exited(3); // wget's file error
        // The log copies the shape of wget's indented server response lines, with a Location line
        // only for a redirect, so the job can find where it is sent.
        QByteArray log = "  HTTP/1.1 " + QByteArray::number(a.status) + " Answer\n";
        if (!a.location.isEmpty())
            log += "  Location: " + a.location.toUtf8() + '\n';
        // Any status but 200, a redirect included, exits 8 with the file left empty; only a 200
        // writes the body.
        if (a.status != 200)
            return exited(8, log); // wget's server error
        saved.write(a.body);
        return exited(0, log);
    }
};

// The recorded version and the check journal in a folder of the test's.
struct Tree {
    QTemporaryDir root;
    // Both files lie directly in root, which is also where the tests make their download folder.
    selfupdate::Paths paths {root.filePath(QStringLiteral("version")), root.filePath(QStringLiteral("upgrade"))};

    // An empty optional leaves no version file at all, for the "no version recorded" row; the
    // journal is written every time.
    explicit Tree(const std::optional<QString> &installed = Installed)
    {
        if (installed)
            write(paths.version, installed->toUtf8());
        write(paths.journal, Journal);
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        // Truncate, so an existing file holds only the new bytes.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened reads as "<missing>", unequal to any content the tests
        // expect, an empty file included.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

} // namespace

// Declared so the test data columns below can hold these types.
Q_DECLARE_METATYPE(Answers)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(selfupdate::CheckReport::Result)
Q_DECLARE_METATYPE(selfupdate::InstallReport::Result)

class TestSelfUpdateJobs : public QObject {
    Q_OBJECT
private slots:
    // A fresh folder of root's alone, gone with what is in it.
    void downloadFolder()
    {
        QTemporaryDir parent;
        QString path;
        {
            // The folder lives inside this block, so leaving the block runs the destructor that
            // removes it.
            const selfupdate::DownloadFolder folder(parent.path());
            QVERIFY(folder.made());
            // file() gives a path inside the folder, so the directory part of that path is the
            // folder itself.
            path = QFileInfo(folder.file(QStringLiteral("x"))).path();
            QVERIFY2(QFileInfo(path).fileName().startsWith(QLatin1String("keldorn-update.")), qPrintable(path));
            struct stat st;
            QCOMPARE(::stat(path.toUtf8().constData(), &st), 0);
            // Only the permission bits are compared: 0700, owner only.
            QCOMPARE(int(st.st_mode & 07777), 0700);
            // A file is left inside, so the removal checked below must take the contents too.
            Tree::write(folder.file(QStringLiteral("keldorn.deb")), "package");
        }
        QVERIFY(!QFileInfo::exists(path));
        // A parent that does not exist gives a folder that was not made.
        QVERIFY(!selfupdate::DownloadFolder(parent.filePath(QStringLiteral("missing"))).made());
    }

    // The version file, fetched through the redirects that stay on HTTPS, against the recorded
    // version; the check time is recorded only when there was a version to compare.
    void check_data()
    {
        QTest::addColumn<std::optional<QString>>("installed");
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<selfupdate::CheckReport::Result>("result");
        QTest::addColumn<QString>("offered"); // also when it is the installed one
        QTest::addColumn<QStringList>("asked");
        using R = selfupdate::CheckReport::Result;
        const std::optional<QString> installed = Installed;
        const QString cdn = QStringLiteral("https://cdn.tavrinel.ru/v.txt");
        // A version equal to the recorded one gives Latest, and offered still carries it.
        QTest::newRow("same version") << installed << Answers {{VersionAddress, file("3.25.6.16\n")}} << R::Latest
                                      << Installed << QStringList {VersionAddress};
        // Only the first line is the version; "changes" below it is ignored.
        QTest::newRow("newer version") << installed << Answers {{VersionAddress, file("3.26.0.1\nchanges\n")}} << R::Found
                                       << QStringLiteral("3.26.0.1") << QStringList {VersionAddress};
        // Any difference counts as Found, so an older version is offered too.
        QTest::newRow("older version") << installed << Answers {{VersionAddress, file("3.0\n")}} << R::Found
                                       << QStringLiteral("3.0") << QStringList {VersionAddress};
        QTest::newRow("carriage return belongs to it") << installed << Answers {{VersionAddress, file("3.25.6.16\r\n")}}
                                                       << R::Found << QStringLiteral("3.25.6.16\r") << QStringList {VersionAddress};
        // With no recorded version, anything served is Found; this file has no trailing newline at
        // all.
        QTest::newRow("no version recorded") << std::optional<QString>() << Answers {{VersionAddress, file("3.25.6.16")}}
                                             << R::Found << QStringLiteral("3.25.6.16") << QStringList {VersionAddress};
        // A redirect to another HTTPS address is followed by a second wget into the same output
        // file.
        QTest::newRow("redirect on https") << installed << Answers {{VersionAddress, redirect(cdn)}, {cdn, file("3.26\n")}}
                                           << R::Found << QStringLiteral("3.26") << QStringList {VersionAddress, cdn};
        // An empty map answers every address with 404.
        QTest::newRow("not found") << installed << Answers() << R::NoVersionFile << QString() << QStringList {VersionAddress};
        // A redirect to plain http is not followed: one wget line and NoVersionFile.
        QTest::newRow("redirect to plain http")
            << installed << Answers {{VersionAddress, redirect(QStringLiteral("http://update.tavrinel.ru/1.8/version.txt"))}}
            << R::NoVersionFile << QString() << QStringList {VersionAddress};
        QStringList circle;
        // An address that redirects to itself is fetched MaxRedirects + 1 times, the first request
        // plus each followed redirect, before the check gives up.
        for (int i = 0; i <= selfupdate::MaxRedirects; ++i)
            circle << VersionAddress;
        QTest::newRow("redirects in a circle") << installed << Answers {{VersionAddress, redirect(VersionAddress)}}
                                               << R::NoVersionFile << QString() << circle;
    }
    void check()
    {
        QFETCH(std::optional<QString>, installed);
        QFETCH(Answers, answers);
        QFETCH(selfupdate::CheckReport::Result, result);
        QFETCH(QString, offered);
        QFETCH(QStringList, asked);
        Tree tree(installed);
        // A snapshot of the version file, or "<missing>", to show that check never writes it.
        const QByteArray recorded = Tree::read(tree.paths.version);
        const selfupdate::DownloadFolder folder(tree.root.path());
        Server server;
        server.answers = answers;

        // The times taken before and after the call bracket the one check records; if the minute
        // turns during the call, lastCheck equals one of the two.
        const QString before = Moment::now().dayFirst();
        const selfupdate::CheckReport report = selfupdate::check(server, Host, folder, tree.paths);
        const QString after = Moment::now().dayFirst();

        QCOMPARE(report.result, result);
        QCOMPARE(report.offered, offered);
        QStringList wgets;
        // Every request writes to the same version.txt in the download folder.
        for (const QString &address : asked)
            wgets << Wget + folder.file(QStringLiteral("version.txt")) + QLatin1Char(' ') + address;
        QCOMPARE(server.commands, wgets);
        // The fetched file is deleted whatever the result.
        QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("version.txt"))));
        QCOMPARE(Tree::read(tree.paths.version), recorded);
        // When a version was compared, the journal holds exactly the new time and a newline and no
        // host is reported; otherwise the old journal stays and the report names the host for its
        // box.
        if (report.checked()) {
            QVERIFY2(report.lastCheck == before || report.lastCheck == after, qPrintable(report.lastCheck));
            QCOMPARE(Tree::read(tree.paths.journal), report.lastCheck.toUtf8() + '\n');
            QCOMPARE(report.host, QString());
        } else {
            QCOMPARE(Tree::read(tree.paths.journal), Journal);
            QCOMPARE(report.host, Host);
        }
    }

    void checkWithoutFolder()
    {
        Tree tree;
        // A folder under a directory that does not exist is not made, so check must stop before
        // running anything.
        const selfupdate::DownloadFolder folder(tree.root.filePath(QStringLiteral("missing")));
        Server server;
        const selfupdate::CheckReport report = selfupdate::check(server, Host, folder, tree.paths);
        QCOMPARE(report.result, selfupdate::CheckReport::Result::NoFolder);
        QCOMPARE(server.commands, QStringList());
        QCOMPARE(Tree::read(tree.paths.journal), Journal);
    }

    // With the progress window up: the package, its own fields, dpkg, apt whatever dpkg said,
    // then dpkg's database decides; only the offered keldorn configured there is recorded.
    // Each refusal ends the progress window and leaves the recorded version.
    void install_data()
    {
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<Outcome>("fields");
        QTest::addColumn<Outcome>("dpkg");
        QTest::addColumn<Outcome>("apt");
        QTest::addColumn<Outcome>("query"); // dpkg-query's answer on keldorn afterwards
        QTest::addColumn<QString>("offered");
        QTest::addColumn<selfupdate::InstallReport::Result>("result");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("recorded");
        using R = selfupdate::InstallReport::Result;
        // Answers with the package at its address; the row that wants it missing uses an empty
        // map.
        const Answers served {{PackageAddress, file("a package")}};
        // dpkg-deb output naming the expected package at the offered version, which the fields
        // step accepts.
        const Outcome keldorn = RecordingRunner::exited(0, "Package: keldorn\nVersion: 3.99.0\n");
        const Outcome ok = RecordingRunner::exited(0);
        const Outcome failed = RecordingRunner::exited(1);
        const Outcome aptCannot = RecordingRunner::exited(100);
        // dpkg-query's answer is the status words followed by the version; isNew has the offered
        // version installed, isOld the recorded one.
        const Outcome isNew = RecordingRunner::exited(0, "install ok installed 3.99.0");
        const Outcome isOld = RecordingRunner::exited(0, "install ok installed " + Installed.toUtf8());
        const Outcome unpacked = RecordingRunner::exited(0, "install ok unpacked 3.99.0");
        const QStringList all = {QStringLiteral("progress"), QStringLiteral("wget"), QStringLiteral("fields"),
                                 QStringLiteral("dpkg"),     QStringLiteral("apt"),  QStringLiteral("query"),
                                 QStringLiteral("end")};
        // Steps up to and including last, then "end": upTo("wget") is progress, wget, end, since
        // each refusal ends the progress window.
        const auto upTo = [&all](const char *last) {
            QStringList steps = all.mid(0, all.indexOf(QString::fromLatin1(last)) + 1);
            return steps << QStringLiteral("end");
        };
        const QString v = QStringLiteral("3.99.0");
        QTest::newRow("installed") << served << keldorn << ok << ok << isNew << v << R::Installed << all << v;
        // apt's failure does not matter when dpkg's database then shows the offered version
        // installed.
        QTest::newRow("apt fails, dpkg had it all") << served << keldorn << ok << aptCannot << isNew << v << R::Installed << all << v;
        // dpkg left it unpacked for want of a package that apt then installed.
        QTest::newRow("apt completes it") << served << keldorn << failed << ok << isNew << v << R::Installed << all << v;
        // The offered version keeps its carriage return when recorded, while dpkg-deb's "3.99.0"
        // is still accepted as that version.
        QTest::newRow("carriage return recorded") << served << keldorn << ok << ok << isNew << QStringLiteral("3.99.0\r")
                                                  << R::Installed << all << QStringLiteral("3.99.0\r");
        // A "hold" selection with an installed state still counts as installed.
        QTest::newRow("selection on hold") << served << keldorn << failed << ok
                                           << RecordingRunner::exited(0, "hold ok installed 3.99.0") << v << R::Installed << all << v;
        // With no answer for the package, the job stops right after wget.
        QTest::newRow("package missing") << Answers() << keldorn << ok << ok << isNew << v << R::Missing << upTo("wget") << Installed;
        // dpkg-deb failing to read the fields stops the job before dpkg.
        QTest::newRow("not a package") << served << RecordingRunner::exited(2) << ok << ok << isNew << v << R::NotAPackage
                                       << upTo("fields") << Installed;
        // A package name other than the expected one is refused after the fields step.
        QTest::newRow("another package") << served << RecordingRunner::exited(0, "Package: keldorn-other\nVersion: 3.99.0\n")
                                         << ok << ok << isNew << v << R::NotOffered << upTo("fields") << Installed;
        QTest::newRow("keldorn of another version") << served << RecordingRunner::exited(0, "Package: keldorn\nVersion: 3.99.0.1\n")
                                                    << ok << ok << isNew << v << R::NotOffered << upTo("fields") << Installed;
        // What it needs is nowhere: unpacked, not configured.
        QTest::newRow("left unpacked") << served << keldorn << failed << aptCannot << unpacked << v << R::NotInstalled << all
                                       << Installed;
        // dpkg and apt both run whatever dpkg said; here the database still shows the old version,
        // so nothing is recorded.
        QTest::newRow("dpkg refuses it") << served << keldorn << failed << ok << isOld << v << R::NotInstalled << all << Installed;
        // A dpkg that never started still leads to apt and the query.
        QTest::newRow("dpkg not started") << served << keldorn << RecordingRunner::notStarted() << ok << isOld << v
                                          << R::NotInstalled << all << Installed;
        // Both said yes, and yet the database has another keldorn, or none.
        QTest::newRow("both succeed, the old one stays") << served << keldorn << ok << ok << isOld << v << R::NotInstalled << all
                                                         << Installed;
        // dpkg-query exiting 1 leaves no package state, and the result is NotInstalled.
        QTest::newRow("both succeed, dpkg-query knows no keldorn") << served << keldorn << ok << ok << failed << v
                                                                   << R::NotInstalled << all << Installed;
        QTest::newRow("dpkg-query not started") << served << keldorn << ok << ok << RecordingRunner::notStarted() << v
                                                << R::NotInstalled << all << Installed;
        // A half-configured state is not installed, even at the offered version.
        QTest::newRow("half-configured") << served << keldorn << failed << failed
                                         << RecordingRunner::exited(0, "install ok half-configured 3.99.0") << v
                                         << R::NotInstalled << all << Installed;
        // A reinstallation request in the status words also blocks the result, although the state
        // word says installed.
        QTest::newRow("needs reinstallation") << served << keldorn << failed << failed
                                              << RecordingRunner::exited(0, "install reinstreq installed 3.99.0") << v
                                              << R::NotInstalled << all << Installed;
    }
    void install()
    {
        QFETCH(Answers, answers);
        QFETCH(Outcome, fields);
        QFETCH(Outcome, dpkg);
        QFETCH(Outcome, apt);
        QFETCH(Outcome, query);
        QFETCH(QString, offered);
        QFETCH(selfupdate::InstallReport::Result, result);
        QFETCH(QStringList, steps);
        QFETCH(QString, recorded);
        Tree tree;
        const selfupdate::DownloadFolder folder(tree.root.path());
        // The package is downloaded under this fixed name in the download folder.
        const QString package = folder.file(QStringLiteral("keldorn.deb"));
        Server server;
        server.answers = answers;
        // Scripted outcomes for the four package tools; wget's answers come from answers instead.
        server.outcome(QStringLiteral("dpkg-deb "), fields)
            .outcome(QStringLiteral("dpkg -i "), dpkg)
            .outcome(QStringLiteral("apt "), apt)
            .outcome(QStringLiteral("dpkg-query "), query);
        // Stays true if dpkg-query never runs.
        bool packageAtQuery = true;
        // Checked just as the dpkg-query line is about to run, so packageAtQuery tells whether the
        // downloaded package still existed at that moment.
        server.beforeRun = [&](const QString &line) {
            if (line.startsWith(QLatin1String("dpkg-query ")))
                packageAtQuery = QFileInfo::exists(package);
        };

        const selfupdate::InstallReport report = selfupdate::install(server, Host, offered, folder, tree.paths);

        QCOMPARE(report.result, result);
        // The exact line each step name stands for; expected is built from the row's steps in
        // order.
        const QMap<QString, QString> lines = {
            {QStringLiteral("progress"), QStringLiteral("& /usr/bin/kelbusy")},
            {QStringLiteral("wget"), Wget + package + QLatin1Char(' ') + PackageAddress},
            {QStringLiteral("fields"), QStringLiteral("dpkg-deb -f ") + package + QStringLiteral(" Package Version")},
            {QStringLiteral("dpkg"), QStringLiteral("dpkg -i ") + package},
            {QStringLiteral("apt"), QStringLiteral("apt -y install -f")},
            {QStringLiteral("query"), QStringLiteral("dpkg-query -W -f ${Status} ${Version} keldorn")},
            {QStringLiteral("end"), QStringLiteral("pkill kelbusy")},
        };
        QStringList expected;
        for (const QString &s : steps)
            expected << lines.value(s);
        QCOMPARE(server.commands, expected);
        // The version file holds the offered version only on Installed rows; every other row
        // leaves the recorded one.
        QCOMPARE(Tree::read(tree.paths.version), recorded.toUtf8());
        // A refused package's report carries the name and version as packageFields parses
        // dpkg-deb's output, plus the offered version, for its box.
        if (result == selfupdate::InstallReport::Result::NotOffered) {
            const selfupdate::PackageFields said = selfupdate::packageFields(fields.output);
            QCOMPARE(report.fields.name, said.name);
            QCOMPARE(report.fields.version, said.version);
            QCOMPARE(report.offered, offered);
        }
        // NotInstalled reports each tool's status, a package state only when dpkg-query succeeded,
        // and the package address used in the manual instructions.
        if (result == selfupdate::InstallReport::Result::NotInstalled) {
            QCOMPARE(report.dpkg.status, dpkg.status);
            QCOMPARE(report.apt.status, apt.status);
            QCOMPARE(report.query.status, query.status);
            QCOMPARE(report.state.has_value(), query.ok());
            QCOMPARE(report.offered, offered);
            QCOMPARE(report.package, PackageAddress);
        }
        if (steps.contains(QStringLiteral("query")))
            QVERIFY2(!packageAtQuery, "the package file is removed after apt");
        if (result == selfupdate::InstallReport::Result::Missing)
            QVERIFY(!QFileInfo::exists(package)); // what wget began is not left
    }

    void boxes_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("expected");
        using C = selfupdate::CheckReport;
        using I = selfupdate::InstallReport;
        // A check report with only its result and host set, rendered to the text compared below.
        const auto checkOf = [](C::Result r) {
            C c;
            c.result = r;
            c.host = Host;
            return boxText(boxes::of(c));
        };
        // Install reports with only the result set, plus the package's fields and the offered
        // version for NotOffered.
        const auto installOf = [](I::Result r, const selfupdate::PackageFields &f = {}, const QString &offered = QString()) {
            I i;
            i.result = r;
            i.fields = f;
            i.offered = offered;
            return boxText(boxes::of(i));
        };
        // Each expected text is the box's kind, title and message joined by " | ", the message's
        // lines by newlines. In the not-offered row the literal %1 in the package version must
        // come out as it is, and the offered "3.99.0\r" appears as "3.99.0".
        QTest::newRow("unreachable") << boxText(boxes::of(selfupdate::Unreachable {Host}))
                                     << QStringLiteral("warning | Ошибка! | Отсутствует подключение к update.tavrinel.ru!");
        QTest::newRow("no download folder")
            << checkOf(C::Result::NoFolder)
            << QStringLiteral("warning | Внимание! | Не удалось проверить обновление!\nНе создан каталог для загрузки в /tmp.");
        QTest::newRow("no version file")
            << checkOf(C::Result::NoVersionFile)
            << QStringLiteral("warning | Внимание! | Не удалось проверить обновление!\nФайл версии не получен с update.tavrinel.ru!");
        QTest::newRow("no update") << checkOf(C::Result::Latest) << QStringLiteral("information | Внимание! | Обновление отсутствует!");
        QTest::newRow("installed") << installOf(I::Result::Installed)
                                   << QStringLiteral("information | Внимание! | Обновление установлено!\nПерезапустите приложение!");
        QTest::newRow("package missing") << installOf(I::Result::Missing)
                                         << QStringLiteral("information | Внимание! | Файл обновления отсутствует!");
        QTest::newRow("not a package")
            << installOf(I::Result::NotAPackage)
            << QStringLiteral("warning | Внимание! | Обновление не установлено!\n"
                              "Файл обновления не является пакетом Debian (dpkg-deb не прочитал его).");
        // The offered version as a package states it: without the carriage return.
        QTest::newRow("not the offered package")
            << installOf(I::Result::NotOffered, {QStringLiteral("keldorn-other"), QStringLiteral("3.99.0%1")}, QStringLiteral("3.99.0\r"))
            << QStringLiteral("warning | Внимание! | Обновление не установлено!\n"
                              "Файл обновления содержит пакет «keldorn-other» версии «3.99.0%1» вместо keldorn версии «3.99.0».");
        // Not installed: what dpkg's database says, how dpkg and apt ended, what to run by hand.
        const auto notInstalled = [](const std::optional<selfupdate::PackageState> &state, const Outcome &dpkg,
                                     const Outcome &apt, const Outcome &query) {
            // Every NotInstalled row shares an offered version with a carriage return and the
            // package address, and varies only the database state and the three tool outcomes.
            I i;
            i.result = I::Result::NotInstalled;
            i.offered = QStringLiteral("3.99.0\r");
            i.state = state;
            i.dpkg = dpkg;
            i.apt = apt;
            i.query = query;
            i.package = PackageAddress;
            return boxText(boxes::of(i));
        };
        const Outcome ok = RecordingRunner::exited(0);
        // An unpacked state leads to the advice to finish the installation by hand; both tools
        // show their exit codes.
        QTest::newRow("left unpacked")
            << notInstalled(selfupdate::PackageState {QStringLiteral("install ok unpacked"), QStringLiteral("3.99.0")},
                            RecordingRunner::exited(1), RecordingRunner::exited(100), ok)
            << QStringLiteral("warning | Внимание! | Обновление не установлено!\n"
                              "Состояние пакета keldorn по данным dpkg: «install ok unpacked», версия «3.99.0» "
                              "(ожидалось «install ok installed», версия «3.99.0»).\n"
                              "dpkg -i: код завершения 1; apt -y install -f: код завершения 100.\n"
                              "Установите недостающие зависимости и завершите установку вручную: apt -f install");
        // The old version still installed leads to full manual instructions with the package
        // address; a dpkg that never started is reported as not started rather than by a code.
        QTest::newRow("old version stays")
            << notInstalled(selfupdate::PackageState {QStringLiteral("install ok installed"), Installed},
                            RecordingRunner::notStarted(), ok, ok)
            << QStringLiteral("warning | Внимание! | Обновление не установлено!\n"
                              "Состояние пакета keldorn по данным dpkg: «install ok installed», версия «3.25.6.16» "
                              "(ожидалось «install ok installed», версия «3.99.0»).\n"
                              "dpkg -i: программа не запущена; apt -y install -f: код завершения 0.\n"
                              "Установите пакет вручную: wget https://update.tavrinel.ru/1.8/keldorn.deb; "
                              "dpkg -i keldorn.deb; apt -f install");
        // With no state from dpkg-query, the message gives dpkg-query's exit code and the expected
        // version instead.
        QTest::newRow("dpkg-query gave no answer")
            << notInstalled(std::nullopt, ok, ok, RecordingRunner::exited(1))
            << QStringLiteral("warning | Внимание! | Обновление не установлено!\n"
                              "dpkg не сообщил состояние пакета keldorn (dpkg-query: код завершения 1); ожидалась версия «3.99.0».\n"
                              "dpkg -i: код завершения 0; apt -y install -f: код завершения 0.\n"
                              "Установите пакет вручную: wget https://update.tavrinel.ru/1.8/keldorn.deb; "
                              "dpkg -i keldorn.deb; apt -f install");
    }
    void boxes()
    {
        QFETCH(QString, box);
        QFETCH(QString, expected);
        // Both sides pass through text() before they are compared.
        QCOMPARE(text(box), text(expected));
    }
};

QTEST_GUILESS_MAIN(TestSelfUpdateJobs)
#include "test_selfupdate_jobs.moc"
