#include "autobackup.h"
#include "fileops.h"
#include "settingstree.h"
#include "shellquote.h"
#include "unchecked.h"

namespace autobackup {
namespace {

struct Day {
    const char *code;
    const char *weekdays;
};

// In the order of the buttons RadioDay1..RadioDay8.
constexpr Day Days[DayButtons] = {
    {"1", "1-5"}, {"2", "6,7"}, {"3", "*"}, {"4", "1"}, {"5", "2"}, {"6", "3"}, {"7", "4"}, {"8", "5"},
};

// In the order of the buttons RadioTime1..RadioTime9: 23:00, then 00:00 to 07:00.
constexpr const char *Hours[TimeButtons] = {"23", "0", "1", "2", "3", "4", "5", "6", "7"};

// The script as the administrator reads it in auto/backup.sh. @F@, @D@ and @P@ stand for the
// chosen folder, the database folder and the SYSDBA password in the shell's single-quote form.
// The password reaches gbak on its standard input from bash's builtin printf, so that it
// stands in no process's arguments; gbak reads it up to the line end. The night's copies are
// made on the chosen disk itself, in a folder the script makes there, so that another disk
// filling up costs no night and a failed night leaves nothing behind elsewhere.
constexpr const char *Template = R"script(#!/bin/bash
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
        failed "рабочий каталог "@F@"$WORK не удален"
    fi
}
# The archive beside the work folder under a new name: mv -n never replaces an entry, and
# says nothing when it did not move.
place() {
    if ! inFolder; then
        failed "рабочий каталог "@F@"$WORK перенесен из каталога для архивов, архив оставлен в нем"
        return
    fi
    mv -n -T -- $DATE_WITH_TIME.tar.gz ../$DATE_WITH_TIME.tar.gz
    if [[ -e $DATE_WITH_TIME.tar.gz ]]; then
        rm -rf -- "$DATE_WITH_TIME"
        if [[ -e ../$DATE_WITH_TIME.tar.gz || -L ../$DATE_WITH_TIME.tar.gz ]]; then
            failed "имя $DATE_WITH_TIME.tar.gz в каталоге для архивов уже занято, архив оставлен в "@F@"$WORK до следующей автоматической архивации"
        else
            failed "архив $DATE_WITH_TIME.tar.gz не перемещен в каталог для архивов, он оставлен в "@F@"$WORK до следующей автоматической архивации"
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
    if ! cd @F@; then
        failed "нет доступа к каталогу для архивов, базы не сохранены"
    elif ! FOLDER=`stat -c %d:%i .` || ! WORK=`mktemp -d .keldorn-night.XXXXXXXXXX`; then
        failed "не удалось создать рабочий каталог в каталоге для архивов, базы не сохранены"
    elif ! cd -P -- "$WORK" || ! inFolder || ! MADE=`stat -c %d:%i .`; then
        failed "рабочий каталог "@F@"$WORK подменен, базы не сохранены"
    elif ! ownWork; then
        failed "рабочий каталог "@F@"$WORK не принадлежит root, базы не сохранены"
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
            printf '%s\n' @P@ | "${GBAK[@]}" /opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin @D@BASE.FDB stdout | dd of=$DATE_WITH_TIME/BASE.FBK bs=1M conv=excl,fsync oflag=nofollow status=none
            saved BASE "${PIPESTATUS[1]}" "${PIPESTATUS[2]}" @D@BASE.FDB
            printf '%s\n' @P@ | "${GBAK[@]}" /opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin @D@BLOB.FDB stdout | dd of=$DATE_WITH_TIME/BLOB.FBK bs=1M conv=excl,fsync oflag=nofollow status=none
            saved BLOB "${PIPESTATUS[1]}" "${PIPESTATUS[2]}" @D@BLOB.FDB
            printf '%s\n' @P@ | "${GBAK[@]}" /opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin @D@BIN.FDB stdout | dd of=$DATE_WITH_TIME/BIN.FBK bs=1M conv=excl,fsync oflag=nofollow status=none
            saved BIN "${PIPESTATUS[1]}" "${PIPESTATUS[2]}" @D@BIN.FDB
            if [[ -f "/var/bases/qvt3/DOC.FDB" ]]; then
                printf '%s\n' @P@ | "${GBAK[@]}" /opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin @D@DOC.FDB stdout | dd of=$DATE_WITH_TIME/DOC.FBK bs=1M conv=excl,fsync oflag=nofollow status=none
                saved DOC "${PIPESTATUS[1]}" "${PIPESTATUS[2]}" @D@DOC.FDB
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
                    failed "архив не упакован, копия оставлена в "@F@"$WORK/$DATE_WITH_TIME до следующей автоматической архивации"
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

} // namespace

QString dayCode(int dayButton)
{
    if (dayButton < 1 || dayButton > DayButtons)
        return QString();
    return QString::fromLatin1(Days[dayButton - 1].code);
}

QString weekdayField(int dayButton)
{
    if (dayButton < 1 || dayButton > DayButtons)
        return QString();
    return QString::fromLatin1(Days[dayButton - 1].weekdays);
}

QString hourCode(int timeButton)
{
    if (timeButton < 1 || timeButton > TimeButtons)
        return QString();
    return QString::fromLatin1(Hours[timeButton - 1]);
}

QString cronLine(int dayButton, int timeButton)
{
    const QString hour = hourCode(timeButton);
    const QString weekdays = weekdayField(dayButton);
    if (hour.isEmpty() || weekdays.isEmpty())
        return QString();
    return QStringLiteral("0 ") + hour + QStringLiteral(" * * ") + weekdays + QStringLiteral(" root ") +
        tree::AutoScript;
}

QString script(const QString &folder, const QString &databaseFolder, const QString &password)
{
    // One pass over the template, so that a value is never read again as template text.
    const QString text = QString::fromUtf8(Template);
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('@') && i + 2 < text.size() && text.at(i + 2) == QLatin1Char('@')) {
            const QChar mark = text.at(i + 1);
            const QString *value = mark == QLatin1Char('F') ? &folder
                : mark == QLatin1Char('D')                  ? &databaseFolder
                : mark == QLatin1Char('P')                  ? &password
                                                            : nullptr;
            if (value) {
                out += singleQuoted(*value);
                i += 2;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

namespace {

// The script holds the SYSDBA password, and cron needs it executable.
constexpr mode_t ScriptMode = 0700;

// Debian's cron also notices a changed file of /etc/cron.d/ by itself within a minute, so a
// restart that fails loses nothing: its outcome is not examined.
void restartCron(CommandRunner &runner)
{
    notExamined(runner.run({QStringLiteral("/etc/init.d/cron"), {QStringLiteral("restart")}}));
}

// The files of the service switched off, in the stop's order; a start that fails leaves them
// so. The stop reports success whatever these writes did.
void writeOffState(const Paths &p)
{
    notExamined(files::empty(p.dir));
    notExamined(files::replace(p.status, QStringLiteral("0")));
    // A new empty file in the script's place, never the old one cut: bash reads a running
    // night's script as it goes, and must read it to its end.
    notExamined(files::writeWhole(p.script, QByteArray(), ScriptMode));
    notExamined(files::empty(p.day));
    notExamined(files::empty(p.time));
    notExamined(files::replace(p.cron, QString(), tree::CronFileMode));
}

Report leftOff(const Paths &p, Report::Result result, const QString &file, const QString &why)
{
    writeOffState(p);
    return {result, file, why};
}

} // namespace

Report switchOn(CommandRunner &runner, const QString &folder, int dayButton, int timeButton, const Paths &p)
{
    // What the tab shows at the next start; cron itself runs only the script and the line,
    // which are checked below.
    notExamined(files::replace(p.dir, folder));
    notExamined(files::replace(p.status, QStringLiteral("1")));
    notExamined(files::replace(p.day, dayCode(dayButton)));
    notExamined(files::replace(p.time, hourCode(timeButton)));

    QString why;
    const std::optional<QString> password = files::readWhole(p.dbPassword, &why);
    if (!password)
        return leftOff(p, Report::Result::NotRead, p.dbPassword, why);
    const std::optional<QString> databaseFolder = files::readWhole(p.dbAddress, &why);
    if (!databaseFolder)
        return leftOff(p, Report::Result::NotRead, p.dbAddress, why);

    // Each is written whole, so that cron never finds a cut script or line; the service is on
    // only with both.
    if (!files::writeWhole(p.script, script(folder, *databaseFolder, *password).toUtf8(), ScriptMode, &why))
        return leftOff(p, Report::Result::NotWritten, p.script, why);
    if (!files::writeWhole(p.cron, cronLine(dayButton, timeButton).toUtf8() + '\n', tree::CronFileMode, &why))
        return leftOff(p, Report::Result::NotWritten, p.cron, why);

    restartCron(runner);
    return {Report::Result::On, QString(), QString()};
}

Report switchOff(CommandRunner &runner, const Paths &p)
{
    writeOffState(p);
    restartCron(runner);
    return {Report::Result::Off, QString(), QString()};
}

} // namespace autobackup
