// The cron line and the backup script as text. The script is run here only by bash with every
// command it names replaced by a recording function and PATH locked to nowhere, so nothing of
// this machine is touched; the real runs are in test_autobackup_run (sandbox host).
#include "autobackup.h"
#include "commandrunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One recorded call: the command's name and its arguments.
using Call = QStringList;

// Stands in for every command of the script; gbak's standard input is recorded as a call
// "stdin" right after it, and `date` gives a fixed stamp. The staging folder's parent and the
// operations log are the test's (the script's own assignments then fail on the read-only
// names). $3 lists the calls made to fail, "KEY=STATUS|...": KEY is "nmcli networking off",
// "service firebird start" ..., "mktemp", "gbak BLOB", "tar", "cd folder", "dd write", "cmp";
// "taken" puts a link under the archive's name in the chosen folder (the working folder).
const char *const Stubs = R"stubs(
rec=$1 script=$2 fails=$3
builtin cd "$4" || exit 99
set --
readonly PATH=/nowhere STAGING_PARENT=/staging LOG=$PWD/log
declare -A fail
IFS='|' read -r -a entries <<< "$fails"
for e in "${entries[@]}"; do fail[${e%=*}]=${e##*=}; done
record() { local a; { printf '%s' "$1"; shift; for a in "$@"; do printf '\037%s' "$a"; done; printf '\036'; } >> "$rec"; }
status() { return "${fail[$1]:-0}"; }
nmcli() { record nmcli "$@"; status "nmcli $*"; }
service() { record service "$@"; status "service $*"; }
date() { record date "$@"; printf '%s\n' 2025.01.14-02.00.01; }
mktemp() { record mktemp "$@"; status mktemp && printf '%s\n' /staging/keldorn-backup.AbCdEfGhIj; }
mkdir() { record mkdir "$@"; }
/opt/firebird/bin/gbak() { local input fbk=${8##*/}; IFS= read -r -d '' input; record gbak "$@"; record stdin "$input"; status "gbak ${fbk%.FBK}"; }
cd() { record cd "$@"; [[ $1 == /staging/* ]] || status "cd folder"; }
chmod() { record chmod "$@"; }
tar() { record tar "$@"; status tar; }
dd() { record dd "$@"; [[ $* != *of=* ]] || status "dd write"; }
cmp() { local input; IFS= read -r -d '' input; record cmp "$@"; status cmp; }
rm() { record rm "$@"; }
tail() { :; }
source "$script"
)stubs";

const QString Stamp = QStringLiteral("2025.01.14-02.00.01");
const QString Staging = QStringLiteral("/staging/keldorn-backup.AbCdEfGhIj");
const QString Night = Staging + QLatin1Char('/') + Stamp;
const QString Archive = Stamp + QStringLiteral(".tar.gz");

struct Run {
    QList<Call> calls;
    QStringList errors; // standard error line by line, but the complaints about the read-only names
    QStringList logged;
    int status = -1;
};

Run runWithStubs(const QString &scriptText, const QString &fails = QString())
{
    Run run;
    QTemporaryDir dir;
    if (!dir.isValid())
        return run;
    const QString script = dir.filePath(QStringLiteral("backup.sh"));
    const QString rec = dir.filePath(QStringLiteral("calls"));
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly))
        return run;
    f.write(scriptText.toUtf8());
    f.close();
    if (fails == QLatin1String("taken") && !QFile::link(QStringLiteral("/nowhere"), dir.filePath(Archive)))
        return run;

    SystemRunner runner;
    const Outcome o = runner.capture({QStringLiteral("bash"),
                                      {QStringLiteral("-c"), QString::fromUtf8(Stubs), QStringLiteral("stubs"), rec,
                                       script, fails, dir.path()}},
                                     true);
    run.status = o.status;
    int readOnly = 0;
    for (const QString &line : QString::fromUtf8(o.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.endsWith(QLatin1String(": readonly variable")))
            ++readOnly;
        else
            run.errors << line;
    }
    if (readOnly != 3)
        run.errors << QStringLiteral("<%1 complaints about the read-only names, not 3>").arg(readOnly);
    QFile r(rec);
    if (r.open(QIODevice::ReadOnly)) {
        const QString all = QString::fromUtf8(r.readAll());
        for (const QString &c : all.split(QChar(0x1e), Qt::SkipEmptyParts))
            run.calls << c.split(QChar(0x1f));
    }
    QFile log(dir.filePath(QStringLiteral("log")));
    if (log.open(QIODevice::ReadOnly))
        run.logged = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

QStringList bases()
{
    QStringList b = {QStringLiteral("BASE"), QStringLiteral("BLOB"), QStringLiteral("BIN")};
    if (QFile::exists(QStringLiteral("/var/bases/qvt3/DOC.FDB")))
        b << QStringLiteral("DOC");
    return b;
}

// The calls of a run, piece by piece.
QList<Call> head()
{
    return {{QStringLiteral("nmcli"), QStringLiteral("networking"), QStringLiteral("off")},
            {QStringLiteral("service"), QStringLiteral("firebird"), QStringLiteral("stop")},
            {QStringLiteral("date"), QStringLiteral("+%Y.%m.%d-%H.%M.%S")},
            {QStringLiteral("mktemp"), QStringLiteral("-d"), QStringLiteral("/staging/keldorn-backup.XXXXXXXXXX")}};
}
const Call Mkdir = {QStringLiteral("mkdir"), Night};
QList<Call> gbak(const QString &base, const QString &databases, const QString &password)
{
    return {{QStringLiteral("gbak"), QStringLiteral("-b"), QStringLiteral("-t"), QStringLiteral("-USER"),
             QStringLiteral("SYSDBA"), QStringLiteral("-FETCH_PASSWORD"), QStringLiteral("stdin"),
             databases + base + QStringLiteral(".FDB"), Night + QLatin1Char('/') + base + QStringLiteral(".FBK")},
            {QStringLiteral("stdin"), password + QLatin1Char('\n')}};
}
Call removed(const QString &path)
{
    return {QStringLiteral("rm"), QStringLiteral("-f"), QStringLiteral("--"), path};
}
const QList<Call> Pack = {{QStringLiteral("cd"), Staging},
                          {QStringLiteral("chmod"), QStringLiteral("777"), QStringLiteral("-R"), Stamp},
                          {QStringLiteral("tar"), QStringLiteral("-zcvf"), Archive, Stamp + QLatin1Char('/')}};
Call enter(const QString &folder)
{
    return {QStringLiteral("cd"), folder};
}
const Call Write = {QStringLiteral("dd"), QStringLiteral("if=") + Staging + QLatin1Char('/') + Archive,
                    QStringLiteral("of=") + Archive, QStringLiteral("conv=excl"), QStringLiteral("oflag=nofollow"),
                    QStringLiteral("status=none")};
const QList<Call> ReadBack = {{QStringLiteral("dd"), QStringLiteral("if=") + Archive, QStringLiteral("iflag=nofollow,nonblock"),
                               QStringLiteral("status=none")},
                              {QStringLiteral("cmp"), QStringLiteral("-s"), QStringLiteral("-"), Staging + QLatin1Char('/') + Archive}};
const Call Cleanup = {QStringLiteral("rm"), QStringLiteral("-r"), QStringLiteral("--"), Staging};
const QList<Call> Tail = {{QStringLiteral("service"), QStringLiteral("firebird"), QStringLiteral("start")},
                          {QStringLiteral("nmcli"), QStringLiteral("networking"), QStringLiteral("on")}};

QString logLine(const QString &what)
{
    return QStringLiteral("Автоматическая архивация ") + Stamp + QStringLiteral(": ") + what;
}

QString longName()
{
    return QString(126, QChar(0x042F)) + QStringLiteral("abc"); // 255 bytes
}

} // namespace

class TestAutobackupScript : public QObject {
    Q_OBJECT
private slots:
    void dayCodes()
    {
        const char *const codes[] = {"1", "2", "3", "4", "5", "6", "7", "8"};
        const char *const fields[] = {"1-5", "6,7", "*", "1", "2", "3", "4", "5"};
        for (int b = 1; b <= 8; ++b) {
            QCOMPARE(autobackup::dayCode(b), QString::fromLatin1(codes[b - 1]));
            QCOMPARE(autobackup::weekdayField(b), QString::fromLatin1(fields[b - 1]));
        }
        QCOMPARE(autobackup::dayCode(0), QString());
        QCOMPARE(autobackup::dayCode(9), QString());
    }

    void hourCodes()
    {
        const char *const codes[] = {"23", "0", "1", "2", "3", "4", "5", "6", "7"};
        for (int b = 1; b <= 9; ++b)
            QCOMPARE(autobackup::hourCode(b), QString::fromLatin1(codes[b - 1]));
        QCOMPARE(autobackup::hourCode(0), QString());
        QCOMPARE(autobackup::hourCode(10), QString());
    }

    // Every day button with a sample of hours: the first and second (23:00, 00:00 — the
    // codes that are not the button's clock text with its zero cut), the form's 02:00, the last.
    void cronLine_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("time");
        QTest::addColumn<QString>("line");
        const char *const fields[] = {"1-5", "6,7", "*", "1", "2", "3", "4", "5"};
        const struct {
            int button;
            const char *hour;
        } hours[] = {{1, "23"}, {2, "0"}, {4, "2"}, {9, "7"}};
        for (int day = 1; day <= 8; ++day) {
            for (const auto &h : hours) {
                QTest::addRow("RadioDay%d RadioTime%d", day, h.button)
                    << day << h.button
                    << QStringLiteral("0 %1 * * %2 root /root/keldorn/auto/backup.sh")
                           .arg(QLatin1String(h.hour), QLatin1String(fields[day - 1]));
            }
        }
    }
    void cronLine()
    {
        QFETCH(int, day);
        QFETCH(int, time);
        QFETCH(QString, line);
        QCOMPARE(autobackup::cronLine(day, time), line);
    }

    void cronLineOfTheFormsSchedule()
    {
        QCOMPARE(autobackup::cronLine(3, 4), QStringLiteral("0 2 * * * root /root/keldorn/auto/backup.sh"));
        QCOMPARE(autobackup::cronLine(2, 1), QStringLiteral("0 23 * * 6,7 root /root/keldorn/auto/backup.sh"));
        QCOMPARE(autobackup::cronLine(0, 4), QString());
        QCOMPARE(autobackup::cronLine(3, 0), QString());
    }

    void scriptBytes()
    {
        const QByteArray expected = R"script(#!/bin/bash
# The automatic backup of the databases, written by the manager; cron runs it as root.
# Cron's own PATH (/usr/bin:/bin) does not find service.
PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
# The night's copy is made in a fresh folder below this one that only root can enter, so that
# no other account can swap anything under gbak, chmod or tar; only the finished archive goes
# into the chosen folder, which another account may own.
STAGING_PARENT=/var/tmp
LOG=/root/keldorn/settings/logs
FAILED=0
SAVED=0
# A failure: a line in the operations log (on a line of its own, also after a cut gbak line)
# and on standard error, which cron mails to root. The script goes on, so that Firebird and
# networking come back, and ends non-zero.
failed() {
    local line="Автоматическая архивация ${DATE_WITH_TIME:-$(date "+%Y.%m.%d-%H.%M.%S")}: $1"
    if [[ -s $LOG && -n $(tail -c 1 -- "$LOG") ]]; then printf '\n' >> "$LOG"; fi
    printf '%s\n' "$line" >> "$LOG"
    printf '%s\n' "$line" >&2
    FAILED=1
}
# gbak's status for one database: a copy it did not finish is removed, so that the archive
# holds whole backups only.
saved() {
    if [[ $2 == 0 ]]; then
        SAVED=$((SAVED + 1))
    else
        rm -f -- "$NIGHT/$1.FBK"
        failed "база $1.FDB не сохранена: gbak завершился с кодом $2"
    fi
}
# The finished archive into the chosen folder as a new file: dd refuses a name that is taken
# (conv=excl) and never opens it through a link (oflag=nofollow).
place() {
    local kept="копия оставлена в $STAGE"
    if ! cd '/home/backups/'; then
        failed "нет доступа к каталогу для архивов, $kept"
    elif [[ -e $DATE_WITH_TIME.tar.gz || -L $DATE_WITH_TIME.tar.gz ]]; then
        failed "имя $DATE_WITH_TIME.tar.gz в каталоге для архивов уже занято, $kept"
    elif ! dd if="$STAGE/$DATE_WITH_TIME.tar.gz" of=$DATE_WITH_TIME.tar.gz conv=excl oflag=nofollow status=none; then
        # What was written before the disk filled up.
        rm -f -- $DATE_WITH_TIME.tar.gz
        failed "архив $DATE_WITH_TIME.tar.gz не записан в каталог для архивов, $kept"
    elif ! dd if=$DATE_WITH_TIME.tar.gz iflag=nofollow,nonblock status=none | cmp -s - "$STAGE/$DATE_WITH_TIME.tar.gz"; then
        # Read back without following a link or waiting on a pipe: another account replaced it.
        failed "архив $DATE_WITH_TIME.tar.gz в каталоге для архивов подменён, $kept"
    else
        rm -r -- "$STAGE"
    fi
}
nmcli networking off || failed "команда «nmcli networking off» завершилась с кодом $?"
service firebird stop || failed "команда «service firebird stop» завершилась с кодом $?"
DATE_WITH_TIME=`date "+%Y.%m.%d-%H.%M.%S"`
# The night's folder S, fresh in a folder of root's own.
if STAGE=`mktemp -d "$STAGING_PARENT/keldorn-backup.XXXXXXXXXX"` && mkdir "$STAGE/$DATE_WITH_TIME"; then
    NIGHT=$STAGE/$DATE_WITH_TIME
    printf '%s\n' 'plumbrock' | /opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin '/var/bases/qvt3/'BASE.FDB "$NIGHT/BASE.FBK"
    saved BASE $?
    printf '%s\n' 'plumbrock' | /opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin '/var/bases/qvt3/'BLOB.FDB "$NIGHT/BLOB.FBK"
    saved BLOB $?
    printf '%s\n' 'plumbrock' | /opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin '/var/bases/qvt3/'BIN.FDB "$NIGHT/BIN.FBK"
    saved BIN $?
    if [[ -f "/var/bases/qvt3/DOC.FDB" ]]; then
        printf '%s\n' 'plumbrock' | /opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin '/var/bases/qvt3/'DOC.FDB "$NIGHT/DOC.FBK"
        saved DOC $?
    fi
    if [[ $SAVED == 0 ]]; then
        # An archive without a single backup would only look like one.
        rm -r -- "$STAGE"
        failed "ни одна база не сохранена, архив не создан"
    elif cd "$STAGE" && chmod 777 -R $DATE_WITH_TIME && tar -zcvf $DATE_WITH_TIME.tar.gz $DATE_WITH_TIME/; then
        place
    else
        rm -f -- "$STAGE/$DATE_WITH_TIME.tar.gz"
        failed "архив не упакован, копия оставлена в $NIGHT"
    fi
else
    failed "не удалось создать папку для копии в $STAGING_PARENT, базы не сохранены"
fi
service firebird start || failed "команда «service firebird start» завершилась с кодом $?"
nmcli networking on || failed "команда «nmcli networking on» завершилась с кодом $?"
exit $FAILED)script";
        const QString script = autobackup::script(QStringLiteral("/home/backups/"), QStringLiteral("/var/bases/qvt3/"),
                                                  QStringLiteral("plumbrock"));
        QCOMPARE(script.toUtf8(), expected);
        QVERIFY(!script.endsWith(QLatin1Char('\n')));
    }

    // Whatever the folder, database folder and password hold, each command of the script gets
    // them back as they were, each as one word, and the password only on gbak's input, with
    // the line end gbak reads it up to.
    void hostileValues_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("databases");
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << "/home/backups/" << "/var/bases/qvt3/" << "plumbrock";
        QTest::newRow("blanks") << "/home/my  backups /" << "/var/ bases/" << " pass word ";
        QTest::newRow("single quotes") << "/home/it's/" << "/var/'q'/" << "'''";
        QTest::newRow("double quotes") << "/home/\"a\"/" << "/var/\"d\"/" << "p\"w";
        QTest::newRow("dollar") << "/home/$HOME/${x}/" << "/var/$(id)/" << "$DATE_WITH_TIME";
        QTest::newRow("backquote") << "/home/`reboot`/" << "/var/`id`/" << "`id`";
        QTest::newRow("backslash") << "/home/a\\b\\/" << "/var/\\n/" << "p\\\\w\\";
        QTest::newRow("semicolon") << "/home/a; rm -rf x;/" << "/var/b;c/" << "p; echo";
        QTest::newRow("line ends") << "/home/line\nbreak/" << "/var/new\nline/" << "pass\nword\n";
        QTest::newRow("marks of the template") << "/home/@F@/" << "/var/@P@/" << "@D@";
        QTest::newRow("cyrillic") << "/home/Архив копий/" << "/var/Базы/" << "Пароль№1";
        QTest::newRow("255 bytes") << QStringLiteral("/home/") + longName() + QLatin1Char('/')
                                   << QStringLiteral("/var/") + longName() + QLatin1Char('/') << longName();
        QTest::newRow("empty password") << "/home/backups/" << "/var/bases/qvt3/" << "";
        QTest::newRow("everything") << "/home/a b'c\"d$e`f\\g;h Ж/" << "/var/x'y \"$z`\\;Ё/"
                                    << "p a's\"s$w`o\\r;d Я";
    }
    void hostileValues()
    {
        QFETCH(QString, folder);
        QFETCH(QString, databases);
        QFETCH(QString, password);

        const Run run = runWithStubs(autobackup::script(folder, databases, password));

        QList<Call> expected = head();
        expected << Mkdir;
        for (const QString &b : bases())
            expected << gbak(b, databases, password);
        expected << Pack << enter(folder) << Write << ReadBack << Cleanup << Tail;
        QCOMPARE(run.calls, expected);
        QCOMPARE(run.errors, QStringList());
        QCOMPARE(run.logged, QStringList());
        QCOMPARE(run.status, 0);
    }

    // When one of its commands fails the script goes on as far as it safely can, writes into
    // the chosen folder only a new archive, keeps the night's copy when the archive does not
    // get there, logs each failure (also on standard error), switches Firebird and networking
    // back on and ends non-zero.
    void failures_data()
    {
        QTest::addColumn<QString>("fails");
        QTest::addColumn<QList<Call>>("calls");
        QTest::addColumn<QStringList>("logged");
        const QString f = QStringLiteral("/home/backups/");
        const QString d = QStringLiteral("/var/bases/qvt3/");
        const QString p = QStringLiteral("plumbrock");
        QList<Call> saved; // every gbak, all well
        for (const QString &b : bases())
            saved << gbak(b, d, p);
        const QList<Call> upToPacked = head() << Mkdir << saved << Pack;
        const QString kept = QStringLiteral(", копия оставлена в ") + Staging;

        QTest::newRow("all well") << QString() << (upToPacked + QList<Call>{enter(f), Write} + ReadBack + QList<Call>{Cleanup} + Tail)
                                  << QStringList();

        QList<Call> blob = head() << Mkdir;
        for (const QString &b : bases()) {
            blob << gbak(b, d, p);
            if (b == QLatin1String("BLOB"))
                blob << removed(Night + QStringLiteral("/BLOB.FBK"));
        }
        blob << Pack << enter(f) << Write << ReadBack << Cleanup << Tail;
        QTest::newRow("gbak fails for BLOB")
            << "gbak BLOB=7" << blob << QStringList{logLine(QStringLiteral("база BLOB.FDB не сохранена: gbak завершился с кодом 7"))};

        QList<Call> none = head() << Mkdir;
        QStringList noneLogged;
        QStringList allFail;
        for (const QString &b : bases()) {
            none << gbak(b, d, p) << removed(Night + QLatin1Char('/') + b + QStringLiteral(".FBK"));
            noneLogged << logLine(QStringLiteral("база ") + b + QStringLiteral(".FDB не сохранена: gbak завершился с кодом 1"));
            allFail << QStringLiteral("gbak ") + b + QStringLiteral("=1");
        }
        none << Cleanup << Tail;
        noneLogged << logLine(QStringLiteral("ни одна база не сохранена, архив не создан"));
        QTest::newRow("gbak fails for all") << allFail.join(QLatin1Char('|')) << none << noneLogged;

        QTest::newRow("tar fails") << "tar=2" << (upToPacked + QList<Call>{removed(Staging + QLatin1Char('/') + Archive)} + Tail)
                                   << QStringList{logLine(QStringLiteral("архив не упакован, копия оставлена в ") + Night)};
        QTest::newRow("folder cannot be entered")
            << "cd folder=1" << (upToPacked + QList<Call>{enter(f)} + Tail)
            << QStringList{logLine(QStringLiteral("нет доступа к каталогу для архивов") + kept)};
        QTest::newRow("archive's name taken")
            << "taken" << (upToPacked + QList<Call>{enter(f)} + Tail)
            << QStringList{logLine(QStringLiteral("имя ") + Archive + QStringLiteral(" в каталоге для архивов уже занято") + kept)};
        QTest::newRow("archive cannot be written")
            << "dd write=1" << (upToPacked + QList<Call>{enter(f), Write, removed(Archive)} + Tail)
            << QStringList{logLine(QStringLiteral("архив ") + Archive + QStringLiteral(" не записан в каталог для архивов") + kept)};
        QTest::newRow("archive replaced while written")
            << "cmp=1" << (upToPacked + QList<Call>{enter(f), Write} + ReadBack + Tail)
            << QStringList{logLine(QStringLiteral("архив ") + Archive + QStringLiteral(" в каталоге для архивов подменён") + kept)};
        QTest::newRow("no staging folder")
            << "mktemp=1" << (head() + Tail)
            << QStringList{logLine(QStringLiteral("не удалось создать папку для копии в /staging, базы не сохранены"))};

        QList<Call> switches = head() << Mkdir << saved << Pack << enter(f) << Write << ReadBack << Cleanup << Tail;
        switches.insert(1, Call{QStringLiteral("date"), QStringLiteral("+%Y.%m.%d-%H.%M.%S")}); // the log line's time
        QTest::newRow("switches fail")
            << "nmcli networking off=3|service firebird start=4" << switches
            << QStringList{logLine(QStringLiteral("команда «nmcli networking off» завершилась с кодом 3")),
                           logLine(QStringLiteral("команда «service firebird start» завершилась с кодом 4"))};
    }
    void failures()
    {
        QFETCH(QString, fails);
        QFETCH(QList<Call>, calls);
        QFETCH(QStringList, logged);
        const Run run = runWithStubs(
            autobackup::script(QStringLiteral("/home/backups/"), QStringLiteral("/var/bases/qvt3/"), QStringLiteral("plumbrock")), fails);
        QCOMPARE(run.calls, calls);
        QCOMPARE(run.logged, logged);
        QCOMPARE(run.errors, logged);
        QCOMPARE(run.status, logged.isEmpty() ? 0 : 1);
    }
};

QTEST_GUILESS_MAIN(TestAutobackupScript)
#include "test_autobackup_script.moc"
