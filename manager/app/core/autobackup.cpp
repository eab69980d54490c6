#include "autobackup.h"
#include "settingstree.h"
#include "shellquote.h"

#include <QStringList>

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

// One gbak backup of the script. The password comes on gbak's standard input from bash's
// builtin printf, so that it stands in no process's arguments while the backup runs.
QString gbakLine(const QString &f, const QString &d, const QString &p, const char *base)
{
    const QString name = QString::fromLatin1(base);
    return QStringLiteral("printf '%s' ") + p + QStringLiteral(" | /opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin ") +
        d + name + QStringLiteral(".FDB ") + f + QStringLiteral("$DATE_WITH_TIME/") + name + QStringLiteral(".FBK");
}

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
        QString::fromLatin1(tree::AutoScript);
}

QString script(const QString &folder, const QString &databaseFolder, const QString &password)
{
    const QString f = singleQuoted(folder);
    const QString d = singleQuoted(databaseFolder);
    const QString p = singleQuoted(password);
    const QStringList lines = {
        QStringLiteral("#!/bin/bash"),
        // Cron gives its jobs PATH=/usr/bin:/bin, where service is not found: a root shell's path.
        QStringLiteral("PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"),
        QStringLiteral("nmcli networking off"),
        QStringLiteral("service firebird stop"),
        QStringLiteral("DATE_WITH_TIME=`date \"+%Y.%m.%d-%H.%M.%S\"`"),
        QStringLiteral("mkdir ") + f + QStringLiteral("$DATE_WITH_TIME"),
        gbakLine(f, d, p, "BASE"),
        gbakLine(f, d, p, "BLOB"),
        gbakLine(f, d, p, "BIN"),
        QStringLiteral("if [[ -f \"/var/bases/qvt3/DOC.FDB\" ]]; then"),
        gbakLine(f, d, p, "DOC"),
        QStringLiteral("fi"),
        QStringLiteral("cd ") + f,
        QStringLiteral("chmod 777 -R ") + f + QStringLiteral("$DATE_WITH_TIME"),
        // The folder is the night's only copy: it goes only once its archive was written.
        // The list goes on over the line end after "&&".
        QStringLiteral("tar -zcvf $DATE_WITH_TIME.tar.gz $DATE_WITH_TIME/ &&"),
        QStringLiteral("rm -r $DATE_WITH_TIME/"),
        QStringLiteral("service firebird start"),
        QStringLiteral("nmcli networking on"),
    };
    return lines.join(QLatin1Char('\n'));
}

} // namespace autobackup
