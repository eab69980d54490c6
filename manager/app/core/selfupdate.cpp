#include "selfupdate.h"
#include "commandrunner.h"
#include "fileops.h"
#include "localtime.h"
#include "switches.h"
#include "unchecked.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QUrl>
#include <cstdlib>

namespace selfupdate {

std::optional<QString> address(const QString &host, const QString &path)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host, QUrl::StrictMode);
    url.setPath(path, QUrl::StrictMode);
    // setHost refuses what is not a host name; an empty host would leave "https:" alone.
    if (host.isEmpty() || !url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url.toString(QUrl::FullyEncoded);
}

QString versionOf(const QString &content)
{
    const QChar lf = QLatin1Char('\n');
    int begin = 0;
    int end = content.size();
    while (begin < end && content[begin] == lf)
        ++begin;
    while (end > begin && content[end - 1] == lf)
        --end;
    const int firstEnd = content.indexOf(lf, begin);
    return content.mid(begin, (firstEnd < 0 || firstEnd > end ? end : firstEnd) - begin);
}

std::optional<QString> redirectTarget(const QString &from, const QByteArray &serverResponse)
{
    // wget prints each answer's status line and headers indented by two blanks; a retry
    // prints another answer after the first, and only the last one counts.
    static const QRegularExpression statusLine(QStringLiteral("^  HTTP/[0-9.]+ ([0-9]{3})\\b"));
    static const QRegularExpression locationLine(QStringLiteral("^  location:[ \t]*(.*)$"),
                                                 QRegularExpression::CaseInsensitiveOption);
    int status = 0;
    QString location;
    for (QByteArray line : serverResponse.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString text = QString::fromUtf8(line);
        const QRegularExpressionMatch s = statusLine.match(text);
        if (s.hasMatch()) {
            status = s.captured(1).toInt();
            location.clear();
            continue;
        }
        const QRegularExpressionMatch l = locationLine.match(text);
        if (l.hasMatch() && location.isEmpty())
            location = l.captured(1).trimmed();
    }
    // The redirects that wget itself would follow.
    if (!QList<int> {301, 302, 303, 307, 308}.contains(status) || location.isEmpty())
        return std::nullopt;

    const QUrl to = QUrl(from).resolved(QUrl(location, QUrl::TolerantMode));
    if (!to.isValid() || to.scheme() != QLatin1String("https") || to.host().isEmpty())
        return std::nullopt;
    return to.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

PackageFields packageFields(const QByteArray &dpkgDebOutput)
{
    PackageFields fields;
    for (const QByteArray &line : dpkgDebOutput.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon <= 0 || line.startsWith(' ') || line.startsWith('\t'))
            continue; // no field, or a continuation line
        const QString name = QString::fromUtf8(line.left(colon)).trimmed();
        const QString value = QString::fromUtf8(line.mid(colon + 1)).trimmed();
        if (name.compare(QLatin1String("Package"), Qt::CaseInsensitive) == 0 && fields.name.isEmpty())
            fields.name = value;
        else if (name.compare(QLatin1String("Version"), Qt::CaseInsensitive) == 0 && fields.version.isEmpty())
            fields.version = value;
    }
    return fields;
}

QString packageVersionOf(const QString &offered)
{
    int end = offered.size();
    while (end > 0 && (offered[end - 1] == QLatin1Char('\r') || offered[end - 1] == QLatin1Char(' ') ||
                       offered[end - 1] == QLatin1Char('\t')))
        --end;
    return offered.left(end);
}

bool isOfferedPackage(const PackageFields &fields, const QString &offered)
{
    const QString version = packageVersionOf(offered);
    return fields.name == QLatin1String("keldorn") && !version.isEmpty() && fields.version == version;
}

bool PackageState::configured() const
{
    const QStringList words = status.split(QLatin1Char(' '));
    return words.size() == 3 && words[1] == QLatin1String("ok") && words[2] == QLatin1String("installed");
}

std::optional<PackageState> packageState(const QByteArray &dpkgQueryOutput)
{
    // "WANT FLAG STATE VERSION": the version is what follows the third blank, whatever it holds.
    const QString text = QString::fromUtf8(dpkgQueryOutput);
    int at = -1;
    for (int word = 0; word < 3; ++word) {
        const int blank = text.indexOf(QLatin1Char(' '), at + 1);
        if (blank <= at + 1)
            return std::nullopt; // fewer than three words, or an empty one
        at = blank;
    }
    PackageState state;
    state.status = text.left(at);
    state.version = text.mid(at + 1);
    if (state.status.contains(QLatin1Char('\n')) || state.version.contains(QLatin1Char('\n')))
        return std::nullopt; // more than the one package asked for
    return state;
}

bool isInstalledOffer(const std::optional<PackageState> &state, const QString &offered)
{
    const QString version = packageVersionOf(offered);
    return state && state->configured() && !version.isEmpty() && state->version == version;
}

// ---- The jobs ----------------------------------------------------------------------------

DownloadFolder::DownloadFolder(const QString &parent)
{
    QByteArray name = parent.toUtf8() + "/keldorn-update.XXXXXX";
    if (mkdtemp(name.data())) // mode 0700
        path_ = QString::fromUtf8(name);
}

DownloadFolder::~DownloadFolder()
{
    if (!path_.isEmpty())
        QDir(path_).removeRecursively();
}

namespace {

// wget saving into `file`, stopped at every redirect so that the manager decides which to
// follow, with the server's answers on its output; the certificate checked also when a wgetrc
// would switch that off, and a stalled server given up after 100 s.
Command wget(const QString &address, const QString &file)
{
    return {QStringLiteral("wget"),
            {QStringLiteral("--quiet"), QStringLiteral("--server-response"), QStringLiteral("--max-redirect=0"),
             QStringLiteral("--check-certificate"), QStringLiteral("--timeout=100"), QStringLiteral("--tries=3"),
             QStringLiteral("-O"), file, address}};
}

// The file at `address`, following redirects one at a time and only while they stay on HTTPS:
// a plain HTTP address is never asked for, so nothing from it can be installed. Nothing is
// left in `file` when the download failed.
bool download(CommandRunner &runner, const QString &address, const QString &file)
{
    QString at = address;
    for (int redirects = 0; redirects <= MaxRedirects; ++redirects) {
        const Outcome got = runner.capture(wget(at, file), true);
        if (got.ok())
            return true;
        const std::optional<QString> next = redirectTarget(at, got.output);
        if (!next)
            break;
        at = *next;
    }
    QFile::remove(file);
    return false;
}

// An address on the server; empty (which wget refuses) for a host setting that is no host name.
QString addressOn(const QString &host, const QString &path)
{
    return address(host, path).value_or(QString());
}

// The downloaded file's name in the folder: the last part of its path on the server.
QString downloadOf(const DownloadFolder &folder, const QString &path)
{
    return folder.file(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

// What the package file says it is; nothing when dpkg-deb cannot read it as a package.
std::optional<PackageFields> packageFieldsOf(CommandRunner &runner, const QString &package)
{
    const Outcome read = runner.capture(
        {QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), package, QStringLiteral("Package"), QStringLiteral("Version")}});
    if (!read.ok())
        return std::nullopt;
    return packageFields(read.output);
}

// dpkg's own word on the installed keldorn.
Command keldornState()
{
    return {QStringLiteral("dpkg-query"),
            {QStringLiteral("-W"), QStringLiteral("-f"), QStringLiteral("${Status} ${Version}"), QStringLiteral("keldorn")}};
}

} // namespace

CheckReport check(CommandRunner &runner, const QString &host, const DownloadFolder &folder, const Paths &paths)
{
    CheckReport report;
    if (!folder.made()) {
        report.result = CheckReport::Result::NoFolder;
        return report;
    }

    // A version file that did not come leaves no version to compare.
    const QString versionFile = downloadOf(folder, VersionPath);
    const bool fetched = download(runner, addressOn(host, VersionPath), versionFile);
    const QString installed = versionOf(files::readWhole(paths.version).value_or(QString()));
    const std::optional<QString> offeredText = fetched ? files::readWhole(versionFile) : std::nullopt;
    QFile::remove(versionFile);
    if (!offeredText) {
        report.result = CheckReport::Result::NoVersionFile;
        report.host = host;
        return report;
    }
    report.offered = versionOf(*offeredText);

    // The label shows what the journal holds, read back, so a write that failed shows as the
    // older time.
    notExamined(files::replaceLine(paths.journal, Moment::now().dayFirst()));
    report.lastCheck = files::readFirstLine(paths.journal).value_or(QString());

    report.result = report.offered == installed ? CheckReport::Result::Latest : CheckReport::Result::Found;
    return report;
}

InstallReport install(CommandRunner &runner, const QString &host, const QString &offered, const DownloadFolder &folder,
                      const Paths &paths)
{
    Switches switches(runner);
    InstallReport report;
    switches.showProgress();
    const auto ended = [&](InstallReport::Result result) {
        switches.endProgress();
        report.result = result;
        return report;
    };

    const QString package = downloadOf(folder, PackagePath);
    if (!download(runner, addressOn(host, PackagePath), package) || !files::exists(package))
        return ended(InstallReport::Result::Missing);

    // Only the offered keldorn is installed, as the file itself says before dpkg runs any of it:
    // another package would run its scripts as root and leave a version recorded that is not.
    const std::optional<PackageFields> fields = packageFieldsOf(runner, package);
    if (!fields)
        return ended(InstallReport::Result::NotAPackage);
    if (!isOfferedPackage(*fields, offered)) {
        report.fields = *fields;
        report.offered = offered;
        return ended(InstallReport::Result::NotOffered);
    }

    // Only the file that wget has just written into the private folder is installed. dpkg
    // leaves a package that needs what is not yet installed unpacked, not configured, and
    // fails: apt installs what it needs and configures it. So neither exit status decides.
    report.dpkg = runner.run({QStringLiteral("dpkg"), {QStringLiteral("-i"), package}});
    report.apt = runner.run({QStringLiteral("apt"), {QStringLiteral("-y"), QStringLiteral("install"), QStringLiteral("-f")}});
    QFile::remove(package);

    // dpkg's database says what is installed now; only the offered keldorn, configured, is.
    report.query = runner.capture(keldornState());
    if (report.query.ok())
        report.state = packageState(report.query.output);
    if (!isInstalledOffer(report.state, offered)) {
        report.offered = offered;
        report.package = addressOn(host, PackagePath);
        return ended(InstallReport::Result::NotInstalled);
    }
    // The package is in; a version not recorded would only offer the same update again.
    notExamined(files::replace(paths.version, offered));
    return ended(InstallReport::Result::Installed);
}

} // namespace selfupdate
