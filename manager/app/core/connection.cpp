/*
 * Reads and writes the first tab's settings files through files::readWhole and files::replace, and
 * names each unreadable file in the operations log. read stops at the first file it cannot read,
 * so a failed address read leaves the password file unread. save writes both files even when the
 * first write fails. saveAdminPassword stores only the hash and names the failing file with its
 * reason.
 */
#include "connection.h"
#include "adminpassword.h"
#include "fileops.h"
#include "operationslog.h"
#include "settingstree.h"

namespace connection {
namespace {

std::optional<QString> readSetting(const QString &path, QString *unread)
{
    QString why;
    std::optional<QString> value = files::readWhole(path, &why);
    if (!value) {
        oplog::add(QStringLiteral("Не удалось прочитать файл настроек ") + path + QStringLiteral(": ") + why);
        if (unread)
            *unread = path + QStringLiteral(": ") + why;
    }
    return value;
}

} // namespace

std::optional<Settings> read(QString *unread)
{
    const std::optional<QString> folder = readSetting(tree::DbAddress, unread);
    if (!folder)
        return std::nullopt;
    const std::optional<QString> password = readSetting(tree::DbPassword, unread);
    if (!password)
        return std::nullopt;
    return Settings {*folder, *password};
}

Saved save(const Settings &settings)
{
    const bool folder = files::replace(tree::DbAddress, settings.folder);
    const bool password = files::replace(tree::DbPassword, settings.password);
    // stored is true only when both writes succeeded; no file or reason is named, because replace
    // is called here without an error string.
    return {Saved::What::ConnectionSettings, folder && password, QString(), QString()};
}

Saved saveAdminPassword(const QString &clear)
{
    const QString stored = adminpassword::hash(clear);
    // An empty hash means hashing failed, so nothing is written and no file is named.
    if (stored.isEmpty())
        return {Saved::What::AdminPassword, false, QString(), QString()};
    QString why;
    if (!files::replace(tree::AdminPassword, stored, files::DefaultMode, &why))
        return {Saved::What::AdminPassword, false, tree::AdminPassword, why};
    return {Saved::What::AdminPassword, true, QString(), QString()};
}

} // namespace connection
