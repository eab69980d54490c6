// The manager's update of itself from the update server, over verified HTTPS only.
#include "exampleapp.h"
#include "fileops.h"
#include "localtime.h"
#include "selfupdate.h"
#include "settingstree.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <cstdlib>

namespace {

// The longest the probe waits for the connection or for the next piece of an answer.
constexpr int ProbeTimeoutMs = 100 * 1000;

// A fresh folder that only root can enter, for the downloads of one check. Anything that a
// local user leaves in /tmp under the names of the downloads is never looked at.
class DownloadFolder {
public:
    DownloadFolder()
    {
        QByteArray name("/tmp/keldorn-update.XXXXXX");
        if (mkdtemp(name.data())) // mode 0700
            path_ = QString::fromUtf8(name);
    }
    ~DownloadFolder()
    {
        if (!path_.isEmpty())
            QDir(path_).removeRecursively();
    }
    DownloadFolder(const DownloadFolder &) = delete;
    DownloadFolder &operator=(const DownloadFolder &) = delete;

    bool made() const { return !path_.isEmpty(); }
    QString file(const QString &name) const { return path_ + QLatin1Char('/') + name; }

private:
    QString path_;
};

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
    for (int redirects = 0; redirects <= selfupdate::MaxRedirects; ++redirects) {
        const Outcome got = runner.capture(wget(at, file), true);
        if (got.ok())
            return true;
        const std::optional<QString> next = selfupdate::redirectTarget(at, got.output);
        if (!next)
            break;
        at = *next;
    }
    QFile::remove(file);
    return false;
}

// What the package file says it is; nothing when dpkg-deb cannot read it as a package.
std::optional<selfupdate::PackageFields> packageFieldsOf(CommandRunner &runner, const QString &package)
{
    const Outcome read = runner.capture({QStringLiteral("dpkg-deb"),
                                         {QStringLiteral("-f"), package, QStringLiteral("Package"), QStringLiteral("Version")}});
    if (!read.ok())
        return std::nullopt;
    return selfupdate::packageFields(read.output);
}

QString notOffered(const std::optional<selfupdate::PackageFields> &fields, const QString &offered)
{
    if (!fields)
        return QStringLiteral("Обновление не установлено!\nФайл обновления не является пакетом Debian (dpkg-deb не прочитал его).");
    return QStringLiteral("Обновление не установлено!\nФайл обновления содержит пакет «%1» версии «%2» вместо keldorn версии «%3».")
        .arg(fields->name, fields->version, selfupdate::packageVersionOf(offered));
}

QString fileName(const QString &p)
{
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

// An address on the server; empty (which wget refuses) for a host setting that is no host name.
QString addressOn(const QString &host, const QString &path)
{
    return selfupdate::address(host, path).value_or(QString());
}

} // namespace

QString ExampleApp::updateHost()
{
    return files::readWhole(tree::UpdateHost).value_or(QString());
}

bool ExampleApp::internet_on()
{
    const std::optional<QString> root = selfupdate::address(updateHost());
    if (!root)
        return false;

    QNetworkAccessManager manager;
    QNetworkRequest request {QUrl(*root)};
    // Qt's defaults stand: the system's trusted certificates and the host name are checked.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = manager.get(request);

    bool answered = false;
    QEventLoop loop;
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setInterval(ProbeTimeoutMs);
    auto heard = [&quiet] { quiet.start(); };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &quiet, heard);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &quiet, heard);
    QObject::connect(reply, &QNetworkReply::redirected, &quiet, heard);
    // The page itself is not wanted: the first data of a good answer settles it.
    QObject::connect(reply, &QNetworkReply::readyRead, &quiet, [&] {
        quiet.start();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 200 && status < 300) {
            answered = true;
            reply->abort();
        }
    });
    QObject::connect(&quiet, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    quiet.start();
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!answered)
        answered = reply->isFinished() && reply->error() == QNetworkReply::NoError;
    if (!reply->isFinished())
        reply->abort();
    delete reply;
    return answered;
}

void ExampleApp::upgrade()
{
    Operation op = operation();
    const bool wanted = op.confirm(QStringLiteral("Проверить обновление приложения?"));

    // The server is asked before the answer is looked at, so a dead link shows on No too.
    const QString host = updateHost();
    if (!internet_on()) {
        dialogs_.warning(QStringLiteral("Отсутствует подключение к ") + host + QLatin1Char('!'), Dialogs::errorTitle());
        return;
    }
    if (!wanted)
        return;

    DownloadFolder folder;
    if (!folder.made()) {
        op.warn(QStringLiteral("Не удалось проверить обновление!\nНе создана папка для загрузки в /tmp."));
        return;
    }

    // The version file. A file that did not come leaves no version to compare.
    const QString versionFile = folder.file(fileName(selfupdate::VersionPath));
    const bool fetched = download(runner_, addressOn(host, selfupdate::VersionPath), versionFile);
    const QString installed = selfupdate::versionOf(files::readWhole(tree::Version).value_or(QString()));
    const std::optional<QString> offeredText = fetched ? files::readWhole(versionFile) : std::nullopt;
    QFile::remove(versionFile);
    if (!offeredText) {
        op.warn(QStringLiteral("Не удалось проверить обновление!\nФайл версии не получен с ") + host + QLatin1Char('!'));
        return;
    }
    const QString offered = selfupdate::versionOf(*offeredText);

    files::replaceLine(tree::JournalUpgrade, Moment::now().dayFirst());
    LblLastUpdate->setText(QStringLiteral("Последняя проверка: ") +
                           files::readFirstLine(tree::JournalUpgrade).value_or(QString()));

    if (offered == installed) {
        op.inform(QStringLiteral("Обновление отсутствует!"));
        return;
    }
    // Any other version is offered, an older one as well.
    if (!op.confirm(QStringLiteral("Обнаружено обновление! Обновить?")))
        return;

    switches_.showProgress();
    const QString package = folder.file(fileName(selfupdate::PackagePath));
    const bool downloaded = download(runner_, addressOn(host, selfupdate::PackagePath), package);
    if (!downloaded || !files::exists(package)) {
        switches_.endProgress();
        op.inform(QStringLiteral("Файл обновления отсутствует!"));
        return;
    }
    // Only the offered keldorn is installed, as the file itself says before dpkg runs any of it:
    // another package would run its scripts as root and leave a version recorded that is not.
    const std::optional<selfupdate::PackageFields> fields = packageFieldsOf(runner_, package);
    if (!fields || !selfupdate::isOfferedPackage(*fields, offered)) {
        switches_.endProgress();
        op.warn(notOffered(fields, offered));
        return;
    }
    // Only the file that wget has just written into the private folder is installed.
    if (!runner_.run({QStringLiteral("dpkg"), {QStringLiteral("-i"), package}}).ok()) {
        switches_.endProgress();
        op.warn(QStringLiteral("Обновление не установлено!\nОшибка установки пакета обновления (dpkg)."));
        return;
    }
    runner_.run({QStringLiteral("apt"), {QStringLiteral("-y"), QStringLiteral("install"), QStringLiteral("-f")}});
    files::replace(tree::Version, offered);
    switches_.endProgress();
    op.inform(QStringLiteral("Обновление установлено!\nПерезапустите приложение!"));
    op.endsProgram();
    endProgram(0);
}
