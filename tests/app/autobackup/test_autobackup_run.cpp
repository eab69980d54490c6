// The generated script, run inside the sandbox host as cron runs it (a bare environment, the
// locale of /etc/default/locale, cron's PATH), against Debian's real gbak and the host's real
// databases.
#include "autobackup.h"
#include "commandrunner.h"
#include "fileops.h"
#include "firebird.h"
#include "hosttest.h"
#include "settingstree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>
#include <sys/stat.h>

namespace {

const QString Gbak = QStringLiteral("/opt/firebird/bin/gbak");
const QString GbakRecorded = QStringLiteral("/opt/firebird/bin/gbak.recorded");
const QString GbakInput = QStringLiteral("/run/autobackup-test/gbak.stdin"); // one record per call
const QString Bases = QStringLiteral("/var/bases/qvt3/");
const QString Tar = QStringLiteral("/usr/bin/tar");
const QString TarReal = QStringLiteral("/usr/bin/tar.real");

// bash with the arguments as $1...: for laying a case and looking at the result.
Outcome bash(const QString &script, const QStringList &args = {})
{
    SystemRunner r;
    return r.capture({QStringLiteral("bash"), QStringList{QStringLiteral("-c"), script, QStringLiteral("bash")} + args},
                     true);
}

// The environment cron gives a job of /etc/cron.d/: its own few variables and, through
// pam_env, those of /etc/default/locale.
QStringList cronEnvironment()
{
    QStringList env = {QStringLiteral("HOME=/root"), QStringLiteral("LOGNAME=root"), QStringLiteral("SHELL=/bin/sh"),
                       QStringLiteral("PATH=/usr/bin:/bin")};
    const QString locale = QString::fromUtf8(host::read(QStringLiteral("/etc/default/locale")));
    for (QString line : locale.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('#')) || !line.contains(QLatin1Char('=')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        QString value = line.mid(eq + 1);
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        env << line.left(eq) + QLatin1Char('=') + value;
    }
    return env;
}

// The cron line's command, as cron starts it: sh -c in root's home.
Outcome runAsCron()
{
    SystemRunner r;
    return r.capture({QStringLiteral("/usr/bin/env"),
                      QStringList{QStringLiteral("-i"), QStringLiteral("-C"), QStringLiteral("/root")} + cronEnvironment() +
                          QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"), QString::fromLatin1(tree::AutoScript)}},
                     true);
}

// A line of the calls log back as its argv.
QStringList argvOf(const QString &line)
{
    const Outcome o = bash(QStringLiteral("eval \"args=($1)\" && printf '%s\\0' \"${args[@]}\""), {line});
    // Not fromUtf8(QByteArray): that stops at the first NUL.
    return QString::fromUtf8(o.output.constData(), o.output.size()).split(QChar(0), Qt::SkipEmptyParts);
}

// Each argv joined by " ¦ ", so that a difference shows in the comparison.
QString joined(const QStringList &argv)
{
    return argv.join(QStringLiteral(" ¦ "));
}

QStringList callsAsArgv()
{
    QStringList out;
    for (const QString &line : host::calls())
        out << joined(argvOf(line));
    return out;
}

QStringList gbakBackup(const QString &database, const QString &backup)
{
    return {Gbak, QStringLiteral("-b"), QStringLiteral("-t"), QStringLiteral("-USER"), QStringLiteral("SYSDBA"),
            QStringLiteral("-FETCH_PASSWORD"), QStringLiteral("stdin"), database, backup};
}

QStringList names(const QString &folder)
{
    QStringList n = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    n.sort();
    return n;
}

int modeOf(const QString &path)
{
    struct stat st;
    if (::stat(path.toUtf8().constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// The rows' SRC column of a database restored from `fbk`: the name of the database it was saved from.
QString restoredSource(const QString &fbk, const QString &scratch)
{
    const Outcome o = bash(QStringLiteral(
                               "rm -f \"$2\" && /usr/bin/gbak -c -USER SYSDBA -PASS x \"$1\" \"$2\" > /dev/null && "
                               "echo 'SELECT DISTINCT SRC FROM PUPILS;' | isql-fb -q -ch UTF8 -user SYSDBA -password x \"$2\" "
                               "| awk 'NF' | tail -n +3 | sed 's/ *$//'"),
                           {fbk, scratch});
    return o.ok() ? QString::fromUtf8(o.output).trimmed() : QStringLiteral("<restore failed: ") + QString::fromUtf8(o.output) + QLatin1Char('>');
}

struct Case {
    QString folder;
    QString databases;
    QString password;
    QDateTime before;
    QDateTime after;
    Outcome outcome;
};

// Writes the script for the case where the manager writes it and runs it as cron would.
void runScript(Case &c)
{
    QVERIFY(QDir().mkpath(c.folder));
    QFile::remove(GbakInput);
    QVERIFY(files::replace(QString::fromLatin1(tree::AutoScript), autobackup::script(c.folder, c.databases, c.password)));
    host::write(host::CallsLog, QByteArray());
    c.before = QDateTime::currentDateTime();
    c.outcome = runAsCron();
    c.after = QDateTime::currentDateTime();
}

// The stamp S of the one run the folder holds, from the name of its archive or folder.
QString stampIn(const QString &folder, const QString &suffix)
{
    const QStringList n = names(folder);
    if (n.size() != 1)
        return QString();
    static const QRegularExpression form(QStringLiteral("^(\\d{4}\\.\\d\\d\\.\\d\\d-\\d\\d\\.\\d\\d\\.\\d\\d)") +
                                         QRegularExpression::escape(suffix) + QLatin1Char('$'));
    const QRegularExpressionMatch m = form.match(n.first());
    return m.hasMatch() ? m.captured(1) : QString();
}

void verifyStampWithin(const QString &stamp, const Case &c)
{
    const QDateTime t = QDateTime::fromString(stamp, QStringLiteral("yyyy.MM.dd-HH.mm.ss"));
    QVERIFY2(t.isValid(), qPrintable(stamp));
    const qint64 at = t.toSecsSinceEpoch();
    QVERIFY2(at >= c.before.toSecsSinceEpoch() && at <= c.after.toSecsSinceEpoch(), qPrintable(stamp));
}

// The calls of the run: networking and Firebird off, the backups, back on.
void verifyCalls(const QString &databases, const QString &folder, const QString &stamp, const QStringList &saved)
{
    QStringList expected = {QStringLiteral("nmcli ¦ networking ¦ off"), QStringLiteral("service ¦ firebird ¦ stop")};
    for (const QString &b : saved)
        expected << joined(gbakBackup(databases + b + QStringLiteral(".FDB"), folder + stamp + QLatin1Char('/') + b + QStringLiteral(".FBK")));
    expected << QStringLiteral("service ¦ firebird ¦ start") << QStringLiteral("nmcli ¦ networking ¦ on");
    QCOMPARE(callsAsArgv(), expected);
    QVERIFY(QFile::exists(QStringLiteral("/run/kelhost/firebird.running")));
    QCOMPARE(host::read(QStringLiteral("/run/kelhost/networking")), QByteArray("on\n"));
}

// What gbak read on its standard input, call by call.
QStringList gbakInputs()
{
    return QString::fromUtf8(host::read(GbakInput)).split(QChar(0x1e), Qt::SkipEmptyParts);
}

QStringList fbks(const QStringList &bases)
{
    QStringList out;
    for (const QString &b : bases)
        out << b + QStringLiteral(".FBK");
    out.sort();
    return out;
}

} // namespace

class TestAutobackupRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(host::inside(), "runs only inside the sandbox host");
        // gbak needs a UTF-8 locale for a Cyrillic path or password; a configured server has one.
        QVERIFY(cronEnvironment().contains(QStringLiteral("LANG=C.UTF-8")));
        QVERIFY(QFileInfo(QString::fromLatin1(tree::AutoScript)).isExecutable());
        // Between the script and the recording stand-in: keeps what gbak got on its input.
        QVERIFY(QDir().mkpath(QStringLiteral("/run/autobackup-test")));
        QVERIFY(QFile::rename(Gbak, GbakRecorded));
        host::write(Gbak, QByteArrayLiteral("#!/bin/bash\n"
                                            "input=$(cat; printf x)\ninput=${input%x}\n"
                                            "printf '%s\\036' \"$input\" >> /run/autobackup-test/gbak.stdin\n"
                                            "printf '%s' \"$input\" | /opt/firebird/bin/gbak.recorded \"$@\"\n"));
        QVERIFY(QFile::setPermissions(Gbak, QFile::permissions(GbakRecorded)));
    }

    // One run leaves one archive named after its start, holding the folder of that name with
    // one backup per database, all mode 777, each restorable; the folder itself is gone.
    void archive_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("databases");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("docAtDefault");
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<bool>("restore"); // each restore costs seconds: the contents once
        const QStringList four = {QStringLiteral("BASE"), QStringLiteral("BLOB"), QStringLiteral("BIN"), QStringLiteral("DOC")};
        const QStringList three = four.mid(0, 3);
        const QString other = QStringLiteral("/var/bases/копия 'D' $x `y`/");
        QTest::newRow("plain") << "/home/backups/" << Bases << "plumbrock" << true << four << true;
        QTest::newRow("hostile folder and password")
            << "/home/Архив 'копий' $HOME `id` \"№5\" a\\b; c/" << Bases << "p a's\"s$w`o\\r;d Пароль" << true << four << false;
        QTest::newRow("other database folder, DOC at the default") << "/home/other1/" << other << "plumbrock" << true << four << false;
        QTest::newRow("other database folder, no DOC at the default") << "/home/other2/" << other << "plumbrock" << false << three << false;
        QTest::newRow("no DOC") << "/home/nodoc/" << Bases << "plumbrock" << false << three << false;
    }
    void archive()
    {
        QFETCH(QString, folder);
        QFETCH(QString, databases);
        QFETCH(QString, password);
        QFETCH(bool, docAtDefault);
        QFETCH(QStringList, saved);
        QFETCH(bool, restore);

        if (databases != Bases) {
            QVERIFY(QDir().mkpath(databases));
            for (const char *b : firebird::Databases) {
                const QString name = QString::fromLatin1(b) + QStringLiteral(".FDB");
                if (!QFile::exists(databases + name))
                    QVERIFY(QFile::copy(Bases + name, databases + name));
            }
        }
        const QString doc = Bases + QStringLiteral("DOC.FDB");
        const QString docAside = QStringLiteral("/var/bases/DOC.FDB.aside");
        if (!docAtDefault)
            QVERIFY(QFile::rename(doc, docAside));

        Case c {folder, databases, password, {}, {}, {}};
        runScript(c);
        if (!docAtDefault)
            QVERIFY(QFile::rename(docAside, doc));
        QVERIFY2(c.outcome.ok(), c.outcome.output.constData());

        const QString stamp = stampIn(folder, QStringLiteral(".tar.gz"));
        QVERIFY2(!stamp.isEmpty(), qPrintable(names(folder).join(QLatin1Char('|'))));
        verifyStampWithin(stamp, c);
        verifyCalls(databases, folder, stamp, saved);
        if (QTest::currentTestFailed())
            return;
        QStringList inputs;
        for (int i = 0; i < saved.size(); ++i)
            inputs << password;
        QCOMPARE(gbakInputs(), inputs);

        const QString archive = folder + stamp + QStringLiteral(".tar.gz");
        const Outcome list = bash(QStringLiteral("tar -tzf \"$1\""), {archive});
        QVERIFY(list.ok());
        QStringList members = QString::fromUtf8(list.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        members.sort();
        QStringList expectedMembers = {stamp + QLatin1Char('/')};
        for (const QString &f : fbks(saved))
            expectedMembers << stamp + QLatin1Char('/') + f;
        expectedMembers.sort();
        QCOMPARE(members, expectedMembers);

        const QString out = QStringLiteral("/tmp/unpacked");
        QVERIFY(QDir(out).removeRecursively());
        QVERIFY(QDir().mkpath(out));
        QVERIFY(bash(QStringLiteral("tar -xzpf \"$1\" -C \"$2\""), {archive, out}).ok());
        const QString unpacked = out + QLatin1Char('/') + stamp;
        QCOMPARE(modeOf(unpacked), 0777);
        for (const QString &b : saved) {
            const QString fbk = unpacked + QLatin1Char('/') + b + QStringLiteral(".FBK");
            QCOMPARE(modeOf(fbk), 0777);
            if (restore)
                QCOMPARE(restoredSource(fbk, out + QStringLiteral("/restored.FDB")), b);
        }
    }

    // A failed archive must not cost the night's backups: the folder stays, and networking
    // and Firebird come back all the same.
    void tarFails()
    {
        // Fails as tar does on a full disk: a cut archive and status 2.
        QVERIFY(QFile::rename(Tar, TarReal));
        host::write(Tar, QByteArrayLiteral("#!/bin/bash\n"
                                           "printf 'cut' > \"$2\"\n"
                                           "echo \"tar: $2: Cannot write: No space left on device\" >&2\n"
                                           "exit 2\n"));
        QVERIFY(QFile::setPermissions(Tar, QFile::permissions(TarReal)));

        Case c {QStringLiteral("/home/full disk/"), Bases, QStringLiteral("plumbrock"), {}, {}, {}};
        runScript(c);
        QVERIFY(QFile::remove(Tar));
        QVERIFY(QFile::rename(TarReal, Tar));
        QVERIFY2(c.outcome.ok(), c.outcome.output.constData());

        const QStringList four = {QStringLiteral("BASE"), QStringLiteral("BLOB"), QStringLiteral("BIN"), QStringLiteral("DOC")};
        const QStringList n = names(c.folder);
        QCOMPARE(n.size(), 2);
        const QString stamp = n.at(0);
        QCOMPARE(n.at(1), stamp + QStringLiteral(".tar.gz"));
        verifyStampWithin(stamp, c);
        QCOMPARE(names(c.folder + stamp), fbks(four));
        QVERIFY(c.outcome.output.contains("No space left on device"));
        verifyCalls(Bases, c.folder, stamp, four);
    }
};

QTEST_GUILESS_MAIN(TestAutobackupRun)
#include "test_autobackup_run.moc"
