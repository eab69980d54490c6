#pragma once
#include "commandrunner.h"
#include "settingstree.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The manager's self-update: the check for a newer version on the update server and its
// installation, as two jobs between which the administrator is asked; and their rules, the
// addresses on the server, the redirects followed, the version as it is compared, the
// package that may be installed and dpkg's word on what is. The probe of the server needs Qt
// Network and stays with the window.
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

// What dpkg's database says of a package, as `dpkg-query -W -f '${Status} ${Version}' NAME`
// prints it: the three status words (selection, error flag, state), a blank, the version.
struct PackageState {
    QString status;  // e.g. "install ok installed", "install ok unpacked"
    QString version; // empty for a package whose files are not there

    // Unpacked and configured, with no error: whatever the selection, the files are there and
    // the maintainer scripts have run.
    bool configured() const;
};
// Nothing when the output holds no status of three words.
std::optional<PackageState> packageState(const QByteArray &dpkgQueryOutput);

// The offered keldorn is what dpkg has installed and configured.
bool isInstalledOffer(const std::optional<PackageState> &state, const QString &offered);

// ---- The jobs ----------------------------------------------------------------------------

// A fresh folder that only root can enter, for the downloads of one check and its
// installation, removed with what is left in it when it goes. Anything that a local user
// leaves in /tmp under the names of the downloads is never looked at.
class DownloadFolder {
public:
    explicit DownloadFolder(const QString &parent = QStringLiteral("/tmp"));
    ~DownloadFolder();
    DownloadFolder(const DownloadFolder &) = delete;
    DownloadFolder &operator=(const DownloadFolder &) = delete;

    bool made() const { return !path_.isEmpty(); }
    QString file(const QString &name) const { return path_ + QLatin1Char('/') + name; }

private:
    QString path_;
};

// Where the installed version is recorded and the time of the check: the settings tree's
// files, unless a test lays them elsewhere.
struct Paths {
    QString version = tree::Version;
    QString journal = tree::JournalUpgrade;
};

// The update server did not answer the probe.
struct Unreachable {
    QString host;
};

struct CheckReport {
    enum class Result {
        NoFolder,      // the download folder could not be made
        NoVersionFile, // the version file did not come, or could not be read
        Latest,        // the offered version is the installed one
        Found,         // another version is offered, an older one as well
    };
    Result result = Result::NoVersionFile;
    QString host;      // NoVersionFile: the server asked
    QString offered;   // Found: the version the server offers
    QString lastCheck; // Latest, Found: the time of this check as journal/upgrade holds it now

    // The check time was recorded, and the label shows it.
    bool checked() const { return result == Result::Latest || result == Result::Found; }
};

// The check: the version file downloaded from `host` into `folder`, the installed version
// read, the version file removed, the time of the check recorded, the two compared.
CheckReport check(CommandRunner &runner, const QString &host, const DownloadFolder &folder,
                  const Paths &paths = Paths());

struct InstallReport {
    enum class Result {
        Installed,   // dpkg's database has the offered keldorn configured; its version is recorded
        Missing,     // the package did not come
        NotAPackage, // dpkg-deb could not read the file as a package
        NotOffered,  // the file is another package, or keldorn of another version
        NotInstalled // after dpkg -i and apt, dpkg's database has no configured offered keldorn
    };
    Result result = Result::Missing;
    PackageFields fields; // NotOffered: what the package file says it is
    QString offered;      // NotOffered, NotInstalled: the version the check found
    // NotInstalled: how dpkg -i and apt -y install -f ended, what dpkg's database says of
    // keldorn after them (nothing: dpkg-query gave no answer, `query` says how it ended),
    // and where the package lies on the server, for an installation by hand.
    Outcome dpkg;
    Outcome apt;
    Outcome query;
    std::optional<PackageState> state;
    QString package;
};

// The installation of the version `offered` that a check found, with the progress window up:
// the package downloaded into `folder`, its own fields checked, dpkg -i, then apt -y install
// -f whatever dpkg said (a package that needs what is not yet installed is left unpacked by
// dpkg, and apt installs what it needs), the package file removed; then dpkg's database says
// whether the offered keldorn is installed, and only then is its version recorded.
InstallReport install(CommandRunner &runner, const QString &host, const QString &offered, const DownloadFolder &folder,
                      const Paths &paths = Paths());

} // namespace selfupdate
