#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// The rules of the manager's self-update that need no network: the addresses on the update
// server, the redirects followed, the version as it is compared and the package that may be
// installed.
namespace selfupdate {

inline const QString VersionPath = QStringLiteral("/1.8/version.txt");
inline const QString PackagePath = QStringLiteral("/1.8/keldorn.deb");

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

// The fields of a package file as `dpkg-deb -f FILE Package Version` prints them; a field the
// package lacks stays empty.
struct PackageFields {
    QString name;
    QString version;
};
PackageFields packageFields(const QByteArray &dpkgDebOutput);

// The offered version as a package states it: carriage returns and blanks at its end dropped
// (a version file written elsewhere may carry them), nothing else.
QString packageVersionOf(const QString &offered);

// The one package the update installs: keldorn, of the offered version.
bool isOfferedPackage(const PackageFields &fields, const QString &offered);

} // namespace selfupdate
