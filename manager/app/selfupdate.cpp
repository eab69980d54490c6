// The manager's update of itself from the update server, over verified HTTPS only.
#include "boxes.h"
#include "exampleapp.h"
#include "fileops.h"
#include "selfupdate.h"
#include "settingstree.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

// The longest the probe waits for the connection or for the next piece of an answer.
constexpr int ProbeTimeoutMs = 100 * 1000;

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
        op.show(boxes::of(selfupdate::Unreachable {host}));
        return;
    }
    if (!wanted)
        return;

    const selfupdate::DownloadFolder folder;
    const selfupdate::CheckReport check = selfupdate::check(runner_, host, folder);
    if (check.checked())
        LblLastUpdate->setText(QStringLiteral("Последняя проверка: ") + check.lastCheck);
    if (check.result != selfupdate::CheckReport::Result::Found) {
        op.show(boxes::of(check));
        return;
    }
    if (!op.confirm(QStringLiteral("Обнаружено обновление! Обновить?")))
        return;

    if (!op.holdServer(QStringLiteral("Обновление не установлено!")))
        return;
    const selfupdate::InstallReport installed = selfupdate::install(runner_, host, check.offered, folder);
    op.show(boxes::of(installed));
    if (installed.result == selfupdate::InstallReport::Result::Installed) {
        op.endsProgram();
        endProgram(0);
    }
}
