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
// stands in no process's arguments; gbak reads it up to the line end.
constexpr const char *Template = R"script(#!/bin/bash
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
    if ! cd @F@; then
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
    printf '%s\n' @P@ | /opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin @D@BASE.FDB "$NIGHT/BASE.FBK"
    saved BASE $?
    printf '%s\n' @P@ | /opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin @D@BLOB.FDB "$NIGHT/BLOB.FBK"
    saved BLOB $?
    printf '%s\n' @P@ | /opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin @D@BIN.FDB "$NIGHT/BIN.FBK"
    saved BIN $?
    if [[ -f "/var/bases/qvt3/DOC.FDB" ]]; then
        printf '%s\n' @P@ | /opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin @D@DOC.FDB "$NIGHT/DOC.FBK"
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
    notExamined(files::empty(p.script));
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
