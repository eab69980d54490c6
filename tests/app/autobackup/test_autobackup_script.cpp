// The cron line and the backup script as text. The script is run here only by bash with every
// command it names replaced by a recording function and PATH locked to nowhere, in a temporary
// folder that stands for the chosen one, so nothing else of this machine is touched; the real
// runs are in test_autobackup_run (sandbox host).
#include "autobackup.h"
#include "commandrunner.h"
#include "printed.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One recorded call: the command's name and its arguments.
using Call = QStringList;

// Stands in for every command of the script. The chosen folder is $4/chosen whatever name the
// script gives it; the script's own cd, and mktemp's work folder in it, are real, and so is stat
// of the folders' identities. gbak's standard input is recorded as a call "stdin" right after
// it, what dd got from it as "dd-input"; `date` gives a fixed stamp; the operations log is the
// test's (the script's own assignments then fail on the read-only names). $3 lists the calls
// made to fail, "KEY=STATUS|...": KEY is "nmcli networking off", "service firebird start" ...,
// "cd folder", "mktemp", "mkdir", "find", "ln", "gbak BLOB", "dd BIN", "tar", "sync archive",
// "sync folder", "mv", "rmdir", "access BASE.FDB" (gbak's account may not read and write it);
// "owner=UID" is the work folder's owner; "swapped" and "moved"
// make the work folder's parent another folder when it is entered and when the archive is
// placed. An archive that tar makes is an empty file; mv moves it unless its name is taken.
const char *const Stubs = R"stubs(
rec=$1 script=$2 fails=$3 root=$4
builtin cd "$root" || exit 99
set --
readonly PATH=/nowhere LOG=$root/log LOCK=$root/lock OFF=$root/off
declare -A fail
IFS='|' read -r -a entries <<< "$fails"
for e in "${entries[@]}"; do fail[${e%=*}]=${e##*=}; done
record() { local a; { printf '%s' "$1"; shift; for a in "$@"; do [[ $a == "$OFF" ]] && a=OFF; printf '\037%s' "$a"; done; printf '\036'; } >> "$rec"; }
status() { return "${fail[$1]:-0}"; }
nmcli() { record nmcli "$@"; status "nmcli $*"; }
flock() { record flock "$@"; status flock; }
service() { record service "$@"; status "service $*"; }
date() { record date "$@"; printf '%s\n' 2025.01.14-02.00.01; }
cd() {
    record cd "$@"
    if [[ $1 == -P ]]; then builtin cd "$@"; else status "cd folder" && builtin cd "$root/chosen"; fi
}
stat() {
    record stat "$@"
    if [[ $* == "-c %u ." ]]; then
        printf '%s\n' "${fail[owner]:-0}"
    elif [[ $* == "-c %d:%i .." && ( -n ${fail[swapped]} && ! -e 2025.01.14-02.00.01.tar.gz ||
                                      -n ${fail[moved]} && -e 2025.01.14-02.00.01.tar.gz ) ]]; then
        printf '0:0\n'
    else
        /usr/bin/stat "$@"
    fi
}
mktemp() {
    record mktemp "$@"
    status mktemp || return
    if [[ $1 == -d ]]; then
        /usr/bin/mkdir -m 700 .keldorn-night.AbCdEfGhIj && printf '%s\n' .keldorn-night.AbCdEfGhIj
    else
        printf '%s\n' .keldorn-link.KlMnOpQrSt
    fi
}
ln() { record ln "$@"; status ln; }
find() { record find "$@"; status find; }
mkdir() { record mkdir "$@"; status mkdir; }
setpriv() { record setpriv "$@"; while [[ $1 != -- ]]; do shift; done; shift; if [[ $1 == test ]]; then status "access ${3##*/}"; else "$@"; fi; }
/opt/firebird/bin/gbak() { local input base=${7##*/}; IFS= read -r -d '' input; record stdin "$input"; printf 'backup of %s' "$base"; status "gbak ${base%.FDB}"; }
dd() { local input fbk=${1##*/}; IFS= read -r -d '' input; record dd "$@"; record dd-input "$input"; status "dd ${fbk%.FBK}"; }
chmod() { record chmod "$@"; }
tar() { record tar "$@"; status tar && : > "$2"; }
sync() {
    record sync "$@"
    if [[ $1 == -- ]]; then return; fi
    if [[ $2 == .. ]]; then status "sync folder"; else status "sync archive"; fi
}
mv() { record mv "$@"; status mv || return; [[ -e ${@: -1} || -L ${@: -1} ]] || /usr/bin/mv -T -- "${@: -2:1}" "${@: -1}"; }
rm() { record rm "$@"; }
rmdir() { record rmdir "$@"; status rmdir; }
tail() { :; }
source "$script"
)stubs";

// The stubbed date prints exactly this stamp, so the script's DATE_WITH_TIME is this value and
// every copy, archive and log line of a run is named from it.
const QString Stamp = QStringLiteral("2025.01.14-02.00.01");
// The archive the script has tar write inside the work folder and then moves up into the chosen
// folder under the same name.
const QString Archive = Stamp + QStringLiteral(".tar.gz");
// The name the stubbed mktemp -d really creates and prints, so the script's WORK and its real cd
// -P into it both use this folder.
const QString Work = QStringLiteral(".keldorn-night.AbCdEfGhIj");
// The name the stubbed mktemp -u prints for ownWork's link probe; nothing is created under it
// unless the stubbed ln is run, and that only records.
const QString Probe = QStringLiteral(".keldorn-link.KlMnOpQrSt");
// What a failed night leaves is removed by the next night: its log line says until when.
const QString Kept = QStringLiteral(" до следующей автоматической архивации");

// Everything one stubbed run leaves behind, collected by runWithStubs for the tests to compare as
// a whole.
struct Run {
    QList<Call> calls;
    QStringList errors; // standard error line by line, but the complaints about the read-only names
    // The operations log split into its non-empty lines; stays empty when the script never wrote
    // the log.
    QStringList logged;
    QByteArray log;     // the operations log as it is
    QByteArray error;   // standard error as it is, but those complaints
    // Stays -1 when the temporary folder or the script file cannot be made, so any comparison with
    // 0 or 1 then fails.
    int status = -1;
};

// Writes the script into a fresh temporary folder with an empty chosen/ in it and runs Stubs with
// bash -c. The words after the command string become $0 to $4, so Stubs reads rec, script, fails
// and root as $1 to $4. It then reads back the recorded calls, standard error and the log.
Run runWithStubs(const QString &scriptText, const QString &fails = QString())
{
    Run run;
    // The folder and all a run leaves in it go when dir leaves scope, so each run starts with no
    // log, no lock, no calls file and no leftover work folders.
    QTemporaryDir dir;
    // The stubbed cd enters root/chosen whatever path the script names, so chosen must exist
    // before the run.
    if (!dir.isValid() || !QDir(dir.path()).mkdir(QStringLiteral("chosen")))
        return run;
    const QString script = dir.filePath(QStringLiteral("backup.sh"));
    const QString rec = dir.filePath(QStringLiteral("calls"));
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly))
        return run;
    f.write(scriptText.toUtf8());
    f.close();
    // "taken" is no KEY=STATUS entry: it plants a link to a path that does not exist under the
    // archive's name in chosen/. The link is not -e but is -L, so the mv stub declines to move and
    // the script must see the name as taken.
    if (fails == QLatin1String("taken") && !QFile::link(QStringLiteral("/nowhere"), dir.filePath(QStringLiteral("chosen/")) + Archive))
        return run;

    SystemRunner runner;
    // The stubbed run's output is read below as its standard error, line by line, as Run's fields
    // describe.
    const Outcome o = runner.capture({QStringLiteral("bash"),
                                      {QStringLiteral("-c"), QString::fromUtf8(Stubs), QStringLiteral("stubs"), rec,
                                       script, fails, dir.path()}},
                                     true);
    run.status = o.status;
    // Stubs made PATH, LOG, LOCK and OFF read-only, so the script's four assignments at its top
    // each complain once; these lines are counted and dropped rather than compared.
    int readOnly = 0;
    QList<QByteArray> kept;
    for (const QByteArray &line : o.output.split('\n')) {
        if (line.endsWith(": readonly variable"))
            ++readOnly;
        else
            kept << line;
    }
    run.error = kept.join('\n');
    run.errors = QString::fromUtf8(run.error).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A count other than 4 adds a line to errors, so every comparison of errors, even with an
    // empty list, then fails.
    if (readOnly != 4)
        run.errors << QStringLiteral("<%1 complaints about the read-only names, not 4>").arg(readOnly);
    QFile r(rec);
    if (r.open(QIODevice::ReadOnly)) {
        const QString all = QString::fromUtf8(r.readAll());
        // record() ends each call with 0x1e and puts 0x1f before each argument, so this split
        // rebuilds the calls. SkipEmptyParts only drops the empty piece after the last 0x1e; an
        // empty argument inside a call stays.
        for (const QString &c : all.split(QChar(0x1e), Qt::SkipEmptyParts))
            run.calls << c.split(QChar(0x1f));
    }
    QFile log(dir.filePath(QStringLiteral("log")));
    if (log.open(QIODevice::ReadOnly))
        run.log = log.readAll();
    // With no log file, log stays empty and logged becomes an empty list, which is what a run
    // without failures is compared with.
    run.logged = QString::fromUtf8(run.log).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

// The script checks DOC.FDB with [[ -f ]], which no stub replaces, so the expected gbak calls
// follow whether that file really exists on this machine.
QStringList bases()
{
    QStringList b = {QStringLiteral("BASE"), QStringLiteral("BLOB"), QStringLiteral("BIN")};
    if (QFile::exists(QStringLiteral("/var/bases/qvt3/DOC.FDB")))
        b << QStringLiteral("DOC");
    return b;
}

// Splits on single spaces, so a literal piece may hold no argument with a space in it; such values
// are appended afterwards with <<.
Call call(const char *line)
{
    return QString::fromUtf8(line).split(QLatin1Char(' '));
}

// The calls of a run, piece by piece, in their order.
// The lock taken, then each switch written down before it is made.
const QList<Call> Head = {call("flock -w 7200 9"), call("sync -- OFF"), call("nmcli networking off"), call("sync -- OFF"),
                          call("service firebird stop"), call("date +%Y.%m.%d-%H.%M.%S")};
// The stubbed cd records the folder as the script wrote it, even though it enters root/chosen
// instead.
Call enterFolder(const QString &folder)
{
    return {QStringLiteral("cd"), folder};
}
// The chosen folder's device and inode, kept as FOLDER for later checks, then the work folder made
// in it.
const QList<Call> MakeWork = {call("stat -c %d:%i ."), call("mktemp -d .keldorn-night.XXXXXXXXXX")};
// The real cd -P into the work folder, inFolder's check that its parent is still FOLDER, then the
// folder's own identity, kept as MADE for cleanup.
const QList<Call> EnterWork = {call("cd -P --") << Work, call("stat -c %d:%i .."), call("stat -c %d:%i .")};
// ownWork's first question; the stub answers with the "owner" entry of $3, or 0 when there is
// none, so every run is root's unless a row says otherwise.
const Call Owner = call("stat -c %u .");
// Recorded only when the work folder is not root's: the probe name, then the link attempt that
// tells a disk without owners from a swapped folder.
const QList<Call> TryLink = {call("mktemp -u .keldorn-link.XXXXXXXXXX"), call("ln -s .") << Probe};
// The -name pattern is recorded without expansion because the script quotes it; -uid 0 is added
// only when the work folder proved to be root's, and is left out for a disk without owners.
Call leftovers(bool rootsOnly)
{
    Call c = call("find .. -mindepth 1 -maxdepth 1 -name .keldorn-night.* -type d");
    if (rootsOnly)
        c << QStringLiteral("-uid") << QStringLiteral("0");
    return c << call("! -samefile . -exec rm -r -- {} +");
}
const Call MakeStamp = call("mkdir --") << Stamp;
// Four records per database, in a fixed order. setpriv records and runs the gbak stub, which
// records its input as "stdin". dd reads to end of input, which comes only once gbak has finished,
// so dd's two records always follow. The password arrives with the line end printf adds.
QList<Call> gbak(const QString &base, const QString &databases, const QString &password)
{
    return {call("setpriv --reuid=kelgbak --regid=firebird --clear-groups -- /opt/firebird/bin/gbak -b -t -USER SYSDBA "
                 "-FETCH_PASSWORD stdin")
                << databases + base + QStringLiteral(".FDB") << QStringLiteral("stdout"),
            {QStringLiteral("stdin"), password + QLatin1Char('\n')},
            call("dd") << QStringLiteral("of=") + Stamp + QLatin1Char('/') + base + QStringLiteral(".FBK")
                       << call("bs=1M conv=excl,fsync oflag=nofollow status=none"),
            {QStringLiteral("dd-input"), QStringLiteral("backup of ") + base + QStringLiteral(".FDB")}};
}
// saved() removes a copy that gbak did not finish or dd did not write whole, before it looks for
// the reason.
Call removed(const QString &base)
{
    return call("rm -f --") << Stamp + QLatin1Char('/') + base + QStringLiteral(".FBK");
}
// After gbak failed: whether its account may read and write the database, for the log line.
Call accessChecked(const QString &base, const QString &databases)
{
    // Run through the setpriv stub, whose status comes from an "access NAME.FDB" entry; recorded
    // only when dd reported 0, so a dd failure is logged without it.
    const QString file = databases + base + QStringLiteral(".FDB");
    return call("setpriv --reuid=kelgbak --regid=firebird --clear-groups -- test -r") << file << QStringLiteral("-a")
                                                                                       << QStringLiteral("-w") << file;
}
// chmod is recorded but never fails in the stubs; tar makes an empty archive unless "tar" fails,
// and sync -f of the archive fails only under "sync archive".
const QList<Call> Pack = {call("chmod 777 -R") << Stamp, call("tar -zcvf") << Archive << Stamp + QLatin1Char('/'),
                          call("sync -f") << Archive};
// inFolder again, now with the archive present, which is when a "moved" entry makes the parent
// look foreign; then the move that never replaces an entry.
const QList<Call> Place = {call("stat -c %d:%i .."), call("mv -n -T --") << Archive << QStringLiteral("../") + Archive};
// The sync stub tells this call from the archive's by its second word being "..", so "sync folder"
// fails only this one.
const Call FlushFolder = call("sync -f ..");
// The night's own names are removed first, then the real cd -P .., a check that the work folder is
// still MADE, and its removal, which "rmdir" can fail.
const QList<Call> Cleanup = {call("rm -rf --") << Stamp << Archive, call("cd -P .."), call("stat -c %d:%i --") << Work,
                             call("rmdir --") << Work};
// The record of the switches goes with the last one back on.
const QList<Call> Tail = {call("service firebird start"), call("nmcli networking on"), call("rm -f -- OFF")};

// Everything up to the backups, in a work folder of root's.
QList<Call> upToBackups(const QString &folder)
{
    // The calls of every run whose work folder is root's and whose stamp folder is made, up to the
    // first gbak.
    return Head + QList<Call>{enterFolder(folder)} + MakeWork + EnterWork + QList<Call>{Owner, leftovers(true), MakeStamp};
}

// The prefix failed() gives every line, with DATE_WITH_TIME already set by the time night runs.
QString logLine(const QString &what)
{
    return QStringLiteral("Автоматическая архивация ") + Stamp + QStringLiteral(": ") + what;
}

QString longName()
{
    // 126 two-byte UTF-8 letters and 3 ASCII ones: 126 × 2 + 3 = 255 bytes, the longest single
    // name a Linux file system usually takes.
    return QString(126, QChar(0x042F)) + QStringLiteral("abc"); // 255 bytes
}

} // namespace

// The cron line's pieces from the form's buttons, the script text byte for byte, and the script's
// calls when run under Stubs, with and without failures.
class TestAutobackupScript : public QObject {
    Q_OBJECT
private slots:
    // Day buttons 1 to 8 give codes "1" to "8" and cron weekday fields, with 1-5 for working days,
    // 6,7 for the weekend, * for every day and one weekday each after that.
    void dayCodes()
    {
        const char *const codes[] = {"1", "2", "3", "4", "5", "6", "7", "8"};
        const char *const fields[] = {"1-5", "6,7", "*", "1", "2", "3", "4", "5"};
        for (int b = 1; b <= 8; ++b) {
            QCOMPARE(autobackup::dayCode(b), QString::fromLatin1(codes[b - 1]));
            QCOMPARE(autobackup::weekdayField(b), QString::fromLatin1(fields[b - 1]));
        }
        // Both ends just outside the buttons give an empty code rather than a wrapped or clamped
        // one.
        QCOMPARE(autobackup::dayCode(0), QString());
        QCOMPARE(autobackup::dayCode(9), QString());
    }

    void hourCodes()
    {
        // Button 1 is 23:00 and buttons 2 to 9 are 00:00 to 07:00, so the hour is the button minus
        // 2 except for the first; for example, button 4 gives "2".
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
        // Rows are named after the form's radio buttons, 8 days × 4 hours = 32 rows, each with its
        // whole expected cron line.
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
        // cronLine joins the two codes into one line that runs the script as root at minute 0.
        QCOMPARE(autobackup::cronLine(day, time), line);
    }

    void cronLineOfTheFormsSchedule()
    {
        // Button 3 with button 4 is every day at 02:00.
        QCOMPARE(autobackup::cronLine(3, 4), QStringLiteral("0 2 * * * root /root/keldorn/auto/backup.sh"));
        QCOMPARE(autobackup::cronLine(2, 1), QStringLiteral("0 23 * * 6,7 root /root/keldorn/auto/backup.sh"));
        // An unknown day or hour gives no line at all, not a line with an empty field.
        QCOMPARE(autobackup::cronLine(0, 4), QString());
        QCOMPARE(autobackup::cronLine(3, 0), QString());
    }

    void scriptBytes()
    {
        // The whole script as cron will run it, for the form's folder, database folder and
        // password. The stubbed runs below execute this same text, so their expected calls must
        // follow any change made here.
        const QByteArray expected = R"script(#!/bin/bash
# The automatic backup of the databases, written by the manager; cron runs it as root.
# Cron's own PATH (/usr/bin:/bin) does not find service.
PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
LOG=/root/keldorn/settings/logs
LOCK=/root/keldorn/settings/operation_lock
OFF=/root/keldorn/settings/switched_off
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
# What the night switches off is written down before the switch and struck off once it is
# back on, so that a start of the manager after a night cut short puts it back.
noteOff() {
    printf '%s\n' "$1" >> "$OFF" && sync -- "$OFF"
}
noteOn() {
    local words=() kept=() w
    [[ -s $OFF ]] && mapfile -t words < "$OFF"
    for w in "${words[@]}"; do [[ $w == "$1" ]] || kept+=("$w"); done
    if ((${#kept[@]})); then printf '%s\n' "${kept[@]}" > "$OFF"; else rm -f -- "$OFF"; fi
}
# The night works in the chosen folder only, in a fresh folder of its own there, by names
# relative to what it made. Its folder's parent must still be the chosen folder: a name that
# another account swapped would lead elsewhere.
inFolder() {
    [[ $(stat -c %d:%i ..) == "$FOLDER" ]]
}
# Only root makes a folder root's own, so a work folder that is not was swapped in, unless the
# disk stores no owners: such a disk (exFAT, FAT) stores no links either, which a fresh link
# that it refuses shows. Leftovers of earlier nights are then anyone's.
ownWork() {
    local probe
    if [[ $(stat -c %u .) == 0 ]]; then
        WHOSE=(-uid 0)
    elif probe=$(mktemp -u .keldorn-link.XXXXXXXXXX) && ! ln -s . "$probe" 2> /dev/null && [[ ! -e $probe && ! -L $probe ]]; then
        WHOSE=()
    else
        rm -f -- "$probe"
        return 1
    fi
}
# gbak runs as an account of its own that no other account can signal, trace or reach, with
# the group firebird, through which it reads the databases.
GBAK=(setpriv --reuid=kelgbak --regid=firebird --clear-groups --)
# gbak's and dd's statuses for one database ($4): a copy that gbak did not finish or dd did not
# write whole is removed, so that the archive holds whole backups only.
saved() {
    if [[ $2 == 0 && $3 == 0 ]]; then
        SAVED=$((SAVED + 1))
        return
    fi
    rm -f -- "$DATE_WITH_TIME/$1.FBK"
    if [[ $3 == 0 ]] && ! "${GBAK[@]}" test -r "$4" -a -w "$4"; then
        failed "база $1.FDB не сохранена: файл $4 закрыт для чтения и записи группе firebird (выполните chown firebird:firebird и chmod 660 для него)"
    elif [[ $3 == 0 ]]; then
        failed "база $1.FDB не сохранена: gbak завершился с кодом $2"
    else
        failed "база $1.FDB не сохранена: копия не записана (dd завершился с кодом $3, gbak с кодом $2)"
    fi
}
# What the night made, by the names it gave, then its folder, empty by then and still its own.
cleanup() {
    rm -rf -- "$DATE_WITH_TIME" "$DATE_WITH_TIME.tar.gz"
    if ! cd -P .. || [[ $(stat -c %d:%i -- "$WORK") != "$MADE" ]] || ! rmdir -- "$WORK"; then
        failed "рабочий каталог "'/home/backups/'"$WORK не удален"
    fi
}
# The archive beside the work folder under a new name: mv -n never replaces an entry, and
# says nothing when it did not move.
place() {
    if ! inFolder; then
        failed "рабочий каталог "'/home/backups/'"$WORK перенесен из каталога для архивов, архив оставлен в нем"
        return
    fi
    mv -n -T -- $DATE_WITH_TIME.tar.gz ../$DATE_WITH_TIME.tar.gz
    if [[ -e $DATE_WITH_TIME.tar.gz ]]; then
        rm -rf -- "$DATE_WITH_TIME"
        if [[ -e ../$DATE_WITH_TIME.tar.gz || -L ../$DATE_WITH_TIME.tar.gz ]]; then
            failed "имя $DATE_WITH_TIME.tar.gz в каталоге для архивов уже занято, архив оставлен в "'/home/backups/'"$WORK до следующей автоматической архивации"
        else
            failed "архив $DATE_WITH_TIME.tar.gz не перемещен в каталог для архивов, он оставлен в "'/home/backups/'"$WORK до следующей автоматической архивации"
        fi
    elif ! sync -f ..; then
        # A stick is pulled out in the morning: the archive counts once it is on it.
        failed "архив $DATE_WITH_TIME.tar.gz не записан на диск"
        cleanup
    else
        cleanup
    fi
}
# The night's work, from the first switch to the last.
night() {
    noteOff networking
    nmcli networking off || failed "команда «nmcli networking off» завершилась с кодом $?"
    noteOff firebird
    service firebird stop || failed "команда «service firebird stop» завершилась с кодом $?"
    DATE_WITH_TIME=`date "+%Y.%m.%d-%H.%M.%S"`
    if ! cd '/home/backups/'; then
        failed "нет доступа к каталогу для архивов, базы не сохранены"
    elif ! FOLDER=`stat -c %d:%i .` || ! WORK=`mktemp -d .keldorn-night.XXXXXXXXXX`; then
        failed "не удалось создать рабочий каталог в каталоге для архивов, базы не сохранены"
    elif ! cd -P -- "$WORK" || ! inFolder || ! MADE=`stat -c %d:%i .`; then
        failed "рабочий каталог "'/home/backups/'"$WORK подменен, базы не сохранены"
    elif ! ownWork; then
        failed "рабочий каталог "'/home/backups/'"$WORK не принадлежит root, базы не сохранены"
    else
        # Leftovers of nights that failed (their log lines say they are kept until this night),
        # never through a link.
        find .. -mindepth 1 -maxdepth 1 -name '.keldorn-night.*' -type d "${WHOSE[@]}" ! -samefile . -exec rm -r -- {} + ||
            failed "рабочие каталоги прошлых ночей в каталоге для архивов не удалены"
        if ! mkdir -- "$DATE_WITH_TIME"; then
            failed "не удалось создать каталог $DATE_WITH_TIME, базы не сохранены"
            cleanup
        else
            # A link planted among the databases reaches only what the group firebird may read.
            # gbak writes to its standard output, dd into a file it makes.
            printf '%s\n' 'plumbrock' | "${GBAK[@]}" /opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin '/var/bases/qvt3/'BASE.FDB stdout | dd of=$DATE_WITH_TIME/BASE.FBK bs=1M conv=excl,fsync oflag=nofollow status=none
            saved BASE "${PIPESTATUS[1]}" "${PIPESTATUS[2]}" '/var/bases/qvt3/'BASE.FDB
            printf '%s\n' 'plumbrock' | "${GBAK[@]}" /opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin '/var/bases/qvt3/'BLOB.FDB stdout | dd of=$DATE_WITH_TIME/BLOB.FBK bs=1M conv=excl,fsync oflag=nofollow status=none
            saved BLOB "${PIPESTATUS[1]}" "${PIPESTATUS[2]}" '/var/bases/qvt3/'BLOB.FDB
            printf '%s\n' 'plumbrock' | "${GBAK[@]}" /opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin '/var/bases/qvt3/'BIN.FDB stdout | dd of=$DATE_WITH_TIME/BIN.FBK bs=1M conv=excl,fsync oflag=nofollow status=none
            saved BIN "${PIPESTATUS[1]}" "${PIPESTATUS[2]}" '/var/bases/qvt3/'BIN.FDB
            if [[ -f "/var/bases/qvt3/DOC.FDB" ]]; then
                printf '%s\n' 'plumbrock' | "${GBAK[@]}" /opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin '/var/bases/qvt3/'DOC.FDB stdout | dd of=$DATE_WITH_TIME/DOC.FBK bs=1M conv=excl,fsync oflag=nofollow status=none
                saved DOC "${PIPESTATUS[1]}" "${PIPESTATUS[2]}" '/var/bases/qvt3/'DOC.FDB
            fi
            if [[ $SAVED == 0 ]]; then
                # An archive without a single backup would only look like one.
                failed "ни одна база не сохранена, архив не создан"
                cleanup
            else
                # A disk that stores no modes (exFAT) refuses them; the copies are whole all the same.
                chmod 777 -R $DATE_WITH_TIME 2> /dev/null
                if tar -zcvf $DATE_WITH_TIME.tar.gz $DATE_WITH_TIME/ && sync -f $DATE_WITH_TIME.tar.gz; then
                    place
                else
                    rm -f -- $DATE_WITH_TIME.tar.gz
                    failed "архив не упакован, копия оставлена в "'/home/backups/'"$WORK/$DATE_WITH_TIME до следующей автоматической архивации"
                fi
            fi
        fi
    fi
    service firebird start || failed "команда «service firebird start» завершилась с кодом $?"
    noteOn firebird
    nmcli networking on || failed "команда «nmcli networking on» завершилась с кодом $?"
    noteOn networking
}
# One long piece of the server's work at a time: the manager's operations take the same lock.
# A night that finds one running waits for it, two hours at most. The kernel lets the lock go
# with its holder, a killed one too.
if ! exec 9<> "$LOCK"; then
    failed "не удалось открыть файл блокировки $LOCK, базы не сохранены"
    exit 1
fi
if ! flock -w 7200 9; then
    failed "операция приложения не завершилась за два часа, базы не сохранены"
    exit 1
fi
printf 'night %s\n' "$$" > "$LOCK"
# The night's work runs without descriptor 9: bash keeps the lock on a copy that no program it
# starts inherits, so that neither a server started here nor a gbak or dd left running by a
# killed night holds the lock.
night 9>&-
exit $FAILED)script";
        // The folder and database folder come with their closing slash and are pasted into the
        // script without one added.
        const QString script = autobackup::script(QStringLiteral("/home/backups/"), QStringLiteral("/var/bases/qvt3/"),
                                                  QStringLiteral("plumbrock"));
        QCOMPARE(script.toUtf8(), expected);
        // The text ends at exit $FAILED with no line end.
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
        // Each row changes the folder, the database folder and the password at once, and every row
        // is run through the same calls.
        QTest::newRow("plain") << "/home/backups/" << "/var/bases/qvt3/" << "plumbrock";
        QTest::newRow("blanks") << "/home/my  backups /" << "/var/ bases/" << " pass word ";
        QTest::newRow("single quotes") << "/home/it's/" << "/var/'q'/" << "'''";
        QTest::newRow("double quotes") << "/home/\"a\"/" << "/var/\"d\"/" << "p\"w";
        // The password names one of the script's own variables, so an unquoted expansion would
        // give the stamp instead.
        QTest::newRow("dollar") << "/home/$HOME/${x}/" << "/var/$(id)/" << "$DATE_WITH_TIME";
        QTest::newRow("backquote") << "/home/`reboot`/" << "/var/`id`/" << "`id`";
        QTest::newRow("backslash") << "/home/a\\b\\/" << "/var/\\n/" << "p\\\\w\\";
        QTest::newRow("semicolon") << "/home/a; rm -rf x;/" << "/var/b;c/" << "p; echo";
        QTest::newRow("line ends") << "/home/line\nbreak/" << "/var/new\nline/" << "pass\nword\n";
        // Values that look like placeholders must come back as they are.
        QTest::newRow("marks of the template") << "/home/@F@/" << "/var/@P@/" << "@D@";
        QTest::newRow("cyrillic") << "/home/Архив копий/" << "/var/Базы/" << "Пароль№1";
        QTest::newRow("255 bytes") << QStringLiteral("/home/") + longName() + QLatin1Char('/')
                                   << QStringLiteral("/var/") + longName() + QLatin1Char('/') << longName();
        // The empty password still reaches gbak as a line end alone, recorded as "stdin" followed
        // by just "\n".
        QTest::newRow("empty password") << "/home/backups/" << "/var/bases/qvt3/" << "";
        QTest::newRow("everything") << "/home/a b'c\"d$e`f\\g;h Ж/" << "/var/x'y \"$z`\\;Ё/"
                                    << "p a's\"s$w`o\\r;d Я";
    }
    void hostileValues()
    {
        QFETCH(QString, folder);
        QFETCH(QString, databases);
        QFETCH(QString, password);

        // The calls must be the plain night's for every row; a value split into words, expanded or
        // run would change an argument or add a call.
        const QString script = autobackup::script(folder, databases, password);
        const Run run = runWithStubs(script);
        QList<Call> expected = upToBackups(folder);
        for (const QString &b : bases())
            expected << gbak(b, databases, password);
        expected << Pack << Place << FlushFolder << Cleanup << Tail;
        QCOMPARE(run.calls, expected);
        QCOMPARE(run.errors, QStringList());
        QCOMPARE(run.logged, QStringList());
        // No line in the log, none on standard error besides the four read-only complaints, and
        // status 0.
        QCOMPARE(run.status, 0);

        // A log line that names the night's folder names it as the administrator chose it.
        const Run failed = runWithStubs(script, QStringLiteral("tar=2"));
        // A failing tar keeps the copy, so the log names the work folder under the folder as
        // given, for example /home/backups/.keldorn-night.AbCdEfGhIj/2025.01.14-02.00.01.
        const QByteArray line = logLine(QStringLiteral("архив не упакован, копия оставлена в ") + folder + Work +
                                        QLatin1Char('/') + Stamp + Kept).toUtf8() + '\n';
        // Compared as raw bytes, so a line end inside a value must come back as it is in both the
        // log and standard error.
        QCOMPARE(failed.log, line);
        QCOMPARE(failed.error, line);
        QCOMPARE(failed.status, 1);
    }

    // When one of its commands fails the script goes on as far as it safely can, writes into
    // the chosen folder only a new archive, keeps the night's work folder only when it holds a
    // copy that did not get into place, logs each failure (also on standard error), switches
    // Firebird and networking back on and ends non-zero.
    void failures_data()
    {
        // The failures to arrange in $3, the calls expected, and the lines the log and standard
        // error must both hold.
        QTest::addColumn<QString>("fails");
        QTest::addColumn<QList<Call>>("calls");
        QTest::addColumn<QStringList>("logged");
        const QString f = QStringLiteral("/home/backups/");
        const QString d = QStringLiteral("/var/bases/qvt3/");
        const QString p = QStringLiteral("plumbrock");
        const QString work = f + Work;
        QList<Call> saved; // every gbak, all well
        for (const QString &b : bases())
            saved << gbak(b, d, p);
        // The calls of a night whose archive is packed and flushed, before place.
        const QList<Call> upToPacked = upToBackups(f) + saved + Pack;
        // A whole good night; rows whose failure changes only the log reuse it.
        const QList<Call> placed = upToPacked + Place + QList<Call>{FlushFolder} + Cleanup + Tail;

        QTest::newRow("all well") << QString() << placed << QStringList();

        // One database: its cut copy goes, the rest is packed and placed.
        // A database closed to gbak's account is named, with what to do.
        const struct {
            // checked is true where dd reported 0, so saved() asks whether gbak's account may read
            // and write the database.
            const char *fails, *base, *why;
            bool checked;
        } one[] = {{"gbak BLOB=7", "BLOB", "gbak завершился с кодом 7", true},
                   {"gbak BLOB=1|access BLOB.FDB=1", "BLOB",
                    "файл /var/bases/qvt3/BLOB.FDB закрыт для чтения и записи группе firebird (выполните chown "
                    "firebird:firebird и chmod 660 для него)", true},
                   {"dd BIN=1", "BIN", "копия не записана (dd завершился с кодом 1, gbak с кодом 0)", false}};
        // Every database is backed up; only the named one's copy is removed, and its access check
        // follows the removal as in saved().
        for (const auto &o : one) {
            QList<Call> calls = upToBackups(f);
            for (const QString &b : bases()) {
                calls << gbak(b, d, p);
                if (b == QLatin1String(o.base))
                    calls << removed(b);
                if (b == QLatin1String(o.base) && o.checked)
                    calls << accessChecked(b, d);
            }
            calls << Pack << Place << FlushFolder << Cleanup << Tail;
            QTest::addRow("%s", o.fails) << o.fails << calls
                                         << QStringList{logLine(QStringLiteral("база %1.FDB не сохранена: %2").arg(QLatin1String(o.base), QString::fromUtf8(o.why)))};
        }

        // gbak fails for each database with dd still 0, so each is removed and checked, SAVED
        // stays 0, nothing is packed and the work folder is removed.
        QList<Call> none = upToBackups(f);
        QStringList noneLogged;
        QStringList allFail;
        for (const QString &b : bases()) {
            none << gbak(b, d, p) << removed(b) << accessChecked(b, d);
            noneLogged << logLine(QStringLiteral("база ") + b + QStringLiteral(".FDB не сохранена: gbak завершился с кодом 1"));
            allFail << QStringLiteral("gbak ") + b + QStringLiteral("=1");
        }
        none << Cleanup << Tail;
        noneLogged << logLine(QStringLiteral("ни одна база не сохранена, архив не создан"));
        QTest::newRow("gbak fails for all") << allFail.join(QLatin1Char('|')) << none << noneLogged;

        QTest::newRow("night's folder not made")
            << "mkdir=1" << (upToBackups(f) + Cleanup + Tail)
            << QStringList{logLine(QStringLiteral("не удалось создать каталог ") + Stamp + QStringLiteral(", базы не сохранены"))};
        const QStringList kept = {logLine(QStringLiteral("архив не упакован, копия оставлена в ") + work + QLatin1Char('/') + Stamp + Kept)};
        // tar's failure skips sync -f of the archive, as && stops there; the archive is removed
        // and, without cleanup, the work folder with its copy stays.
        QTest::newRow("tar fails") << "tar=2" << (upToPacked.mid(0, upToPacked.size() - 1) + QList<Call>{call("rm -f --") << Archive} + Tail)
                                   << kept;
        // The archive's sync fails after tar, so the call list runs to the end of Pack, and the
        // archive goes while the copy stays.
        QTest::newRow("archive not flushed") << "sync archive=5" << (upToPacked + QList<Call>{call("rm -f --") << Archive} + Tail) << kept;

        // The stubbed cd fails before entering, so the night goes straight from the date to
        // switching back on.
        QTest::newRow("folder cannot be entered")
            << "cd folder=1" << (Head + QList<Call>{enterFolder(f)} + Tail)
            << QStringList{logLine(QStringLiteral("нет доступа к каталогу для архивов, базы не сохранены"))};
        // FOLDER is read, then mktemp fails, and the night ends there.
        QTest::newRow("no work folder")
            << "mktemp=1" << (Head + QList<Call>{enterFolder(f)} + MakeWork + Tail)
            << QStringList{logLine(QStringLiteral("не удалось создать рабочий каталог в каталоге для архивов, базы не сохранены"))};
        // "swapped" makes the parent's identity 0:0 while no archive exists yet, so inFolder fails
        // and MADE is never read.
        QTest::newRow("work folder swapped")
            << "swapped=1" << (Head + QList<Call>{enterFolder(f)} + MakeWork + EnterWork.mid(0, 2) + Tail)
            << QStringList{logLine(QStringLiteral("рабочий каталог ") + work + QStringLiteral(" подменен, базы не сохранены"))};
        // Owner 1500 with a link that succeeds is a folder swapped in by another account: the
        // probe is removed and nothing is saved.
        QTest::newRow("work folder another account's")
            << "owner=1500" << (Head + QList<Call>{enterFolder(f)} + MakeWork + EnterWork + QList<Call>{Owner} + TryLink + QList<Call>{call("rm -f --") << Probe} + Tail)
            << QStringList{logLine(QStringLiteral("рабочий каталог ") + work + QStringLiteral(" не принадлежит root, базы не сохранены"))};
        // A disk that stores neither owners nor links: leftovers are anyone's.
        QList<Call> noOwners = Head + QList<Call>{enterFolder(f)} + MakeWork + EnterWork + QList<Call>{Owner} + TryLink;
        // ln fails and leaves no probe behind, so WHOSE stays empty and leftovers of any owner are
        // removed; the night goes on as a good one.
        noOwners << leftovers(false) << MakeStamp << saved << Pack << Place << FlushFolder << Cleanup << Tail;
        QTest::newRow("disk without owners") << "owner=1500|ln=1" << noOwners << QStringList();
        // find's failure is logged, but the night goes on and its calls stay those of a good
        // night.
        QTest::newRow("leftovers not removed")
            << "find=1" << placed << QStringList{logLine(QStringLiteral("рабочие каталоги прошлых ночей в каталоге для архивов не удалены"))};

        // When the archive stays beside the copy, the copy folder is removed, but without cleanup,
        // so the work folder keeps the archive.
        const QList<Call> notPlaced = upToPacked + Place + QList<Call>{call("rm -rf --") << Stamp} + Tail;
        // The planted link makes the mv stub decline, and the script finds the name in use through
        // -L.
        QTest::newRow("archive's name taken")
            << "taken" << notPlaced
            << QStringList{logLine(QStringLiteral("имя ") + Archive + QStringLiteral(" в каталоге для архивов уже занято, архив оставлен в ") + work + Kept)};
        // mv fails outright with the name free, which the log tells apart from a taken name.
        QTest::newRow("archive not moved")
            << "mv=1" << notPlaced
            << QStringList{logLine(QStringLiteral("архив ") + Archive + QStringLiteral(" не перемещен в каталог для архивов, он оставлен в ") + work + Kept)};
        // "moved" makes the parent look foreign only once the archive exists, so the night passes
        // its first inFolder and stops at place's.
        QTest::newRow("work folder moved away")
            << "moved=1" << (upToPacked + Place.mid(0, 1) + Tail)
            << QStringList{logLine(QStringLiteral("рабочий каталог ") + work + QStringLiteral(" перенесен из каталога для архивов, архив оставлен в нем"))};
        // The folder's sync fails after the archive is in place; cleanup still runs, so the calls
        // are a good night's.
        QTest::newRow("archive's entry not flushed")
            << "sync folder=5" << placed
            << QStringList{logLine(QStringLiteral("архив ") + Archive + QStringLiteral(" не записан на диск"))};
        // rmdir's failure is only logged; every call still happens.
        QTest::newRow("work folder not removed")
            << "rmdir=1" << placed << QStringList{logLine(QStringLiteral("рабочий каталог ") + work + QStringLiteral(" не удален"))};

        // An operation of the manager still holds the server after two hours: the night
        // switches nothing and saves nothing.
        QTest::newRow("operation still running")
            << "flock=1" << QList<Call>{call("flock -w 7200 9"), call("date +%Y.%m.%d-%H.%M.%S")}
            << QStringList{QStringLiteral("Автоматическая архивация 2025.01.14-02.00.01: операция приложения не завершилась за два часа, базы не сохранены")};

        QList<Call> switches = placed;
        // failed() after nmcli's failure calls date for its time, as the script has not set
        // DATE_WITH_TIME yet. Index 3 puts it straight after nmcli; the later failure of service
        // firebird start needs no date.
        switches.insert(3, call("date +%Y.%m.%d-%H.%M.%S")); // the log line's time, after nmcli's failure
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
        // Every row uses the form's values, so the paths in the expected calls and log lines are
        // the plain ones.
        const Run run = runWithStubs(
            autobackup::script(QStringLiteral("/home/backups/"), QStringLiteral("/var/bases/qvt3/"), QStringLiteral("plumbrock")), fails);
        QCOMPARE(run.calls, calls);
        QCOMPARE(run.logged, logged);
        // failed() writes each line to both the log and standard error, so both must hold the same
        // lines.
        QCOMPARE(run.errors, logged);
        // FAILED is set by any failed() call, so the status is 1 exactly when something was
        // logged.
        QCOMPARE(run.status, logged.isEmpty() ? 0 : 1);
    }
};

// Runs the tests without a GUI application, as none of them shows anything.
QTEST_GUILESS_MAIN(TestAutobackupScript)
#include "test_autobackup_script.moc"
