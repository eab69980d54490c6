#pragma once
#include <QByteArray>
#include <QString>

// The database update and the Melvaris update: versions read from the archives' names, the
// edition folders of a database distribution, and the edits that make the installers ask
// nothing.
namespace updates {

// tavrinel_3.25.06.16.linux.zip -> 3.25.06.16: the name cut before ".linux", then the 10
// characters after the product word and its separator.
QString databaseVersion(const QString &archivePath);
// melvaris-install-1.25.06.16.tar.bz2 -> 1.25.06.16: the name cut before ".tar", then at most
// 11 characters after "melvaris-install-".
QString melvarisVersion(const QString &archivePath);

// A database distribution unpacks into one of these folders of /home/; the first that exists
// decides the edition and the update script that installs it.
struct Edition {
    QString name;
    QString script;
    QString folderIn(const QString &home) const { return home + name + QLatin1Char('/'); }
};
extern const Edition Editions[3];
const Edition *firstUnpackedEdition(const QString &home); // nullptr when none of the folders exists

// Each edition folder at the top of `unpackFolder` (where the archive was unpacked), made
// root's alone (0700, nothing below writable by others or set-ID), is moved into `home`
// under its own name; a folder of that name left there by an interrupted update is
// replaced. What else the archive held stays behind. False when one could not be settled or
// moved.
[[nodiscard]] bool moveEditionsHome(const QString &unpackFolder, const QString &home);

inline const QString DistributionTarget = QStringLiteral("/home/");
inline const QString DatabaseInstaller = QStringLiteral("install_server.sh");

inline const QString ScratchFolder = QStringLiteral("/home/ZQ/");
inline const QString MelvarisInstaller = QStringLiteral("/home/ZQ/melvaris-install.sh");

// In every line of `text`, the first occurrence of `what` becomes `with`; the rest of the
// line, the inserted text included, is left as it is.
QByteArray replaceFirstInEachLine(const QByteArray &text, const QByteArray &what, const QByteArray &with);

// The installer's answers written into it: choice 1 for `read set`, and for `read -s password`
// the SYSDBA password in single quotes, which the shell reads back character for character.
QByteArray answerDatabaseQuestions(const QByteArray &installer, const QString &password);
// The Melvaris installer no longer asks for an instance name.
QByteArray dropInstanceQuestion(const QByteArray &installer);

// The same edits made on the file in place, its bytes otherwise untouched and its mode kept.
// The password never leaves the manager's memory but into this file. False when the file
// exists but could not be read or written, or is not a plain file (a link is never written
// through); a missing installer has nothing to change.
[[nodiscard]] bool patchDatabaseInstaller(const QString &path, const QString &password);
[[nodiscard]] bool patchMelvarisInstaller(const QString &path);

} // namespace updates
