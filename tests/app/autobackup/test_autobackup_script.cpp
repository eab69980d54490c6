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

const QString ScriptPath = QStringLiteral("/root/keldorn/auto/backup.sh");

// One recorded call: the command's name and its arguments.
using Call = QStringList;

// Stands in for every command of the script. gbak's standard input is recorded as a call
// "stdin" right after it. `date` gives a fixed stamp.
const char *const Stubs = R"stubs(
rec=$1 script=$2 tar_status=$3
set --
readonly PATH=/nowhere
record() { local a; { printf '%s' "$1"; shift; for a in "$@"; do printf '\037%s' "$a"; done; printf '\036'; } >> "$rec"; }
nmcli() { record nmcli "$@"; }
service() { record service "$@"; }
date() { record date "$@"; printf '%s\n' 2025.01.14-02.00.01; }
mkdir() { record mkdir "$@"; }
/opt/firebird/bin/gbak() { local input; IFS= read -r -d '' input; record gbak "$@"; record stdin "$input"; }
cd() { record cd "$@"; }
chmod() { record chmod "$@"; }
tar() { record tar "$@"; return "$tar_status"; }
rm() { record rm "$@"; }
source "$script"
)stubs";

struct Run {
    QList<Call> calls;
    QString errors;
};

Run runWithStubs(const QString &scriptText, int tarStatus)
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

    SystemRunner runner;
    const Outcome o = runner.capture({QStringLiteral("bash"),
                                      {QStringLiteral("-c"), QString::fromUtf8(Stubs), QStringLiteral("stubs"), rec,
                                       script, QString::number(tarStatus)}},
                                     true);
    run.errors = QString::fromUtf8(o.output);
    QFile r(rec);
    if (r.open(QIODevice::ReadOnly)) {
        const QString all = QString::fromUtf8(r.readAll());
        for (const QString &c : all.split(QChar(0x1e), Qt::SkipEmptyParts))
            run.calls << c.split(QChar(0x1f));
    }
    return run;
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
PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
nmcli networking off
service firebird stop
DATE_WITH_TIME=`date "+%Y.%m.%d-%H.%M.%S"`
mkdir '/home/backups/'$DATE_WITH_TIME
printf '%s' 'plumbrock' | /opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin '/var/bases/qvt3/'BASE.FDB '/home/backups/'$DATE_WITH_TIME/BASE.FBK
printf '%s' 'plumbrock' | /opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin '/var/bases/qvt3/'BLOB.FDB '/home/backups/'$DATE_WITH_TIME/BLOB.FBK
printf '%s' 'plumbrock' | /opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin '/var/bases/qvt3/'BIN.FDB '/home/backups/'$DATE_WITH_TIME/BIN.FBK
if [[ -f "/var/bases/qvt3/DOC.FDB" ]]; then
printf '%s' 'plumbrock' | /opt/firebird/bin/gbak -b -t -USER SYSDBA -FETCH_PASSWORD stdin '/var/bases/qvt3/'DOC.FDB '/home/backups/'$DATE_WITH_TIME/DOC.FBK
fi
cd '/home/backups/'
chmod 777 -R '/home/backups/'$DATE_WITH_TIME
tar -zcvf $DATE_WITH_TIME.tar.gz $DATE_WITH_TIME/ &&
rm -r $DATE_WITH_TIME/
service firebird start
nmcli networking on)script";
        const QString script = autobackup::script(QStringLiteral("/home/backups/"), QStringLiteral("/var/bases/qvt3/"),
                                                  QStringLiteral("plumbrock"));
        QCOMPARE(script.toUtf8(), expected);
        QVERIFY(!script.endsWith(QLatin1Char('\n')));
    }

    // Whatever the folder, database folder and password hold, each command of the script gets
    // them back as they were, each as one word, and the password only on gbak's input.
    void hostileValues_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("databases");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("tarStatus");
        QTest::newRow("plain") << "/home/backups/" << "/var/bases/qvt3/" << "plumbrock" << 0;
        QTest::newRow("blanks") << "/home/my  backups /" << "/var/ bases/" << " pass word " << 0;
        QTest::newRow("single quotes") << "/home/it's/" << "/var/'q'/" << "'''" << 0;
        QTest::newRow("double quotes") << "/home/\"a\"/" << "/var/\"d\"/" << "p\"w" << 0;
        QTest::newRow("dollar") << "/home/$HOME/${x}/" << "/var/$(id)/" << "$DATE_WITH_TIME" << 0;
        QTest::newRow("backquote") << "/home/`reboot`/" << "/var/`id`/" << "`id`" << 0;
        QTest::newRow("backslash") << "/home/a\\b\\/" << "/var/\\n/" << "p\\\\w\\" << 0;
        QTest::newRow("semicolon") << "/home/a; rm -rf x;/" << "/var/b;c/" << "p; echo" << 0;
        QTest::newRow("cyrillic") << "/home/Архив копий/" << "/var/Базы/" << "Пароль№1" << 0;
        QTest::newRow("everything") << "/home/a b'c\"d$e`f\\g;h Ж/" << "/var/x'y \"$z`\\;Ё/"
                                    << "p a's\"s$w`o\\r;d Я" << 0;
        QTest::newRow("tar fails") << "/home/it's here/" << "/var/bases/qvt3/" << "plumbrock" << 2;
    }
    void hostileValues()
    {
        QFETCH(QString, folder);
        QFETCH(QString, databases);
        QFETCH(QString, password);
        QFETCH(int, tarStatus);
        const bool doc = QFile::exists(QStringLiteral("/var/bases/qvt3/DOC.FDB"));
        const QString stamp = QStringLiteral("2025.01.14-02.00.01");
        const QString s = folder + stamp;

        const Run run = runWithStubs(autobackup::script(folder, databases, password), tarStatus);

        QList<Call> expected = {
            {QStringLiteral("nmcli"), QStringLiteral("networking"), QStringLiteral("off")},
            {QStringLiteral("service"), QStringLiteral("firebird"), QStringLiteral("stop")},
            {QStringLiteral("date"), QStringLiteral("+%Y.%m.%d-%H.%M.%S")},
            {QStringLiteral("mkdir"), s},
        };
        QStringList bases = {QStringLiteral("BASE"), QStringLiteral("BLOB"), QStringLiteral("BIN")};
        if (doc)
            bases << QStringLiteral("DOC");
        for (const QString &b : bases) {
            expected << Call{QStringLiteral("gbak"), QStringLiteral("-b"), QStringLiteral("-t"), QStringLiteral("-USER"),
                             QStringLiteral("SYSDBA"), QStringLiteral("-FETCH_PASSWORD"), QStringLiteral("stdin"),
                             databases + b + QStringLiteral(".FDB"), s + QLatin1Char('/') + b + QStringLiteral(".FBK")};
            expected << Call{QStringLiteral("stdin"), password};
        }
        expected << Call{QStringLiteral("cd"), folder};
        expected << Call{QStringLiteral("chmod"), QStringLiteral("777"), QStringLiteral("-R"), s};
        expected << Call{QStringLiteral("tar"), QStringLiteral("-zcvf"), stamp + QStringLiteral(".tar.gz"),
                         stamp + QLatin1Char('/')};
        if (tarStatus == 0)
            expected << Call{QStringLiteral("rm"), QStringLiteral("-r"), stamp + QLatin1Char('/')};
        expected << Call{QStringLiteral("service"), QStringLiteral("firebird"), QStringLiteral("start")};
        expected << Call{QStringLiteral("nmcli"), QStringLiteral("networking"), QStringLiteral("on")};

        QCOMPARE(run.calls, expected);
        // The only complaint is the stubs' own: the script may not change the locked PATH.
        QCOMPARE(run.errors.count(QLatin1Char('\n')), 1);
        QVERIFY2(run.errors.contains(QLatin1String("PATH: readonly variable")), qPrintable(run.errors));
    }
};

QTEST_GUILESS_MAIN(TestAutobackupScript)
#include "test_autobackup_script.moc"
