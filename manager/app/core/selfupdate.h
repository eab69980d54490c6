#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// The rules of the manager's self-update that need no network: the addresses on the update
// server, the redirects followed and the version as it is compared.
namespace selfupdate {

constexpr const char *VersionPath = "/1.8/version.txt";
constexpr const char *PackagePath = "/1.8/keldorn.deb";

// https://HOST and the path; nothing when the setting is not a host name (a blank, a slash,
// an "@" or a line end in it would make it another address).
std::optional<QString> address(const QString &host, const QString &path = QStringLiteral("/"));

// The version a version file states: line feeds dropped at both ends of the content, then
// its first line. Every other character counts, a blank or a carriage return too.
QString versionOf(const QString &content);

// wget stops at every redirect and the manager follows only those that stay on HTTPS, as many
// as wget itself would follow.
constexpr int MaxRedirects = 20;

// Where a download goes after wget stopped at a redirect, from wget's log of the server's
// answers (--server-response): the Location of the last answer, resolved against `from`.
// Nothing when that answer was no redirect, named no place, or leads anywhere but HTTPS.
std::optional<QString> redirectTarget(const QString &from, const QByteArray &serverResponse);

} // namespace selfupdate
