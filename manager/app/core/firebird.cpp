#include "firebird.h"
#include "fileops.h"

#include <pwd.h>

namespace firebird {
namespace {

Outcome gbak(CommandRunner &runner, const QStringList &switches, const QString &password,
             const QString &from, const QString &to, const QString &log)
{
    QStringList args = switches;
    args << QStringLiteral("-USER") << QStringLiteral("SYSDBA")
         << QStringLiteral("-FETCH_PASSWORD") << QStringLiteral("stdin") << from << to;
    // gbak takes the first line of the file; without a line end an empty password is an
    // "empty password file" error.
    const QByteArray input = password.toUtf8() + '\n';
    return runner.runIntoLog({Gbak, args}, log, &input);
}

} // namespace

bool installed()
{
    return files::exists(Server);
}

bool running(CommandRunner &runner)
{
    return runner.run({QStringLiteral("systemctl"),
                       {QStringLiteral("is-active"), QStringLiteral("--quiet"), QStringLiteral("firebird")}})
        .ok();
}

QString version(CommandRunner &runner)
{
    const Outcome o = runner.capture({Server, {QStringLiteral("-z")}});
    if (!o.ok())
        return QString();
    QString text = QString::fromUtf8(o.output);
    const int end = text.indexOf(QLatin1Char('\n'));
    if (end >= 0)
        text.truncate(end);
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return files::leftCharacters(text, 58);
}

Outcome backup(CommandRunner &runner, const QString &password, const QString &database,
               const QString &backupFile, const QString &log)
{
    return gbak(runner, {QStringLiteral("-b"), QStringLiteral("-t"), QStringLiteral("-v")}, password,
                database, backupFile, log);
}

Outcome restore(CommandRunner &runner, const QString &password, const QString &backupFile,
                const QString &database, const QString &log)
{
    return gbak(runner, {QStringLiteral("-c"), QStringLiteral("-v"), QStringLiteral("-REP")}, password,
                backupFile, database, log);
}

QString gbakFailure(const Outcome &gbak)
{
    if (!gbak.started)
        return QStringLiteral("gbak не запущен");
    return QStringLiteral("gbak завершился с кодом ") + QString::number(gbak.status);
}

std::optional<Account> account()
{
    const passwd *pw = ::getpwnam("firebird");
    if (!pw)
        return std::nullopt;
    return Account {pw->pw_uid, pw->pw_gid};
}

Outcome giveBasesToFirebird(CommandRunner &runner)
{
    return runner.run(Command::shellLine(QStringLiteral("chown -R firebird:firebird /var/bases/qvt3/*.FDB")));
}

Outcome giveUpdatedBasesToFirebird(CommandRunner &runner)
{
    return runner.run(Command::shellLine(QStringLiteral("chown -h firebird:firebird /var/bases/qvt3/*.FDB")));
}

void removeDistribution(CommandRunner &runner)
{
    runner.startInBackground(
        {QStringLiteral("apt"), {QStringLiteral("-y"), QStringLiteral("remove"), QStringLiteral("firebird3.0-*")}});
}

} // namespace firebird
