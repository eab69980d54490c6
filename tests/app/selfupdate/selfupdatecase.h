#pragma once
// The update server of the sandbox host (server.sh, server.py) and a started window, for the
// self-update tests.
#include "commandrunner.h"
#include "exampleapp.h"
#include "fixture.h"
#include "hosttest.h"
#include "recordingrunner.h"
#include "scripteddialogs.h"
#include "shellquote.h"

#include <QDir>
#include <QtTest>
#include <memory>
#include <optional>

namespace selfupdatecase {

inline const QString Server = QStringLiteral("/var/tmp/updserver/");
inline const QString Www = Server + QStringLiteral("www/1.8/");
inline const QString Packages = Server + QStringLiteral("pkg/");
inline const QString Planted = QStringLiteral("/tmp/keldorn.deb");
inline const QString Ran = Server + QStringLiteral("ran"); // left by the test packages' preinst

inline const QString CheckQuestion = QStringLiteral("question: Проверить обновление приложения?");
inline const QString FoundQuestion = QStringLiteral("question: Обнаружено обновление! Обновить?");

// What the server offers: the version file's bytes (none: 404), which package (none: 404),
// and the paths that detour.tavrinel.test sends elsewhere ("PATH LOCATION" lines).
inline void serve(const std::optional<QByteArray> &versionFile, const QString &package = QString(),
                  const QStringList &detours = QStringList())
{
    QFile::remove(Www + QStringLiteral("version.txt"));
    QFile::remove(Www + QStringLiteral("keldorn.deb"));
    if (versionFile)
        host::write(Www + QStringLiteral("version.txt"), *versionFile);
    if (!package.isEmpty())
        QVERIFY(QFile::copy(Packages + package, Www + QStringLiteral("keldorn.deb")));
    host::write(Server + QStringLiteral("detours"), detours.isEmpty() ? QByteArray() : (detours.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

// Lines of a record of the server: "requests" or "folders" (server.py tells their forms).
inline QStringList record(const char *name)
{
    return QString::fromUtf8(host::read(Server + QString::fromLatin1(name))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// What the downloads of a check could leave in /tmp (the rest of it belongs to others: the
// host's /tmp shows the real machine's through its overlay).
inline QStringList tmpEntries()
{
    return QDir(QStringLiteral("/tmp")).entryList({QStringLiteral("keldorn*"), QStringLiteral("version.txt*")},
                                                  QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

inline QString installedPackageVersion()
{
    SystemRunner r;
    return QString::fromUtf8(r.capture({QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("--showformat=${Version}"), QStringLiteral("keldorn")}}).output);
}

// dpkg's "${Status} ${Version}" of a package, e.g. "install ok unpacked 3.99.0"; empty when
// dpkg knows no such package.
inline QString packageStatus(const QString &name)
{
    SystemRunner r;
    return QString::fromUtf8(
        r.capture({QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("--showformat=${Status} ${Version}"), name}}).output);
}

// Between a start of the progress window and its end, in the runner's record.
inline bool progressShown(const QStringList &commands)
{
    for (auto c = commands.crbegin(); c != commands.crend(); ++c) {
        if (*c == QLatin1String("& /usr/bin/kelbusy"))
            return true;
        if (*c == QLatin1String("pkill kelbusy"))
            return false;
    }
    return false;
}

// A window after a good start-up, its commands and boxes from then on in the records.
struct Window {
    RecordingRunner runner;
    ScriptedDialogs dialogs;
    std::unique_ptr<ExampleApp> app = fixture::loggedIn(runner, dialogs, true);
    QList<bool> progressAtBox; // for each box from now on: was the progress window up

    Window()
    {
        dialogs.beforeShown = [this](const QString &) { progressAtBox << progressShown(runner.commands); };
    }
    // Presses "Обновление приложения" with these answers to its questions.
    void update(const QStringList &answers)
    {
        for (const QString &a : answers)
            dialogs.then(a);
        QVERIFY(app->BtnUpdateApp->isEnabled());
        app->BtnUpdateApp->click();
        QCOMPARE(dialogs.missing, 0);
    }
    QStringList shown() const { return dialogs.transcript(); }
    const ScriptedDialogs::Shown &last() const { return dialogs.last(); }
};

// Starts the update server; the host has no way out, so a proxy setting of the caller would
// only send wget astray.
inline bool startServer()
{
    for (const char *v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(v);
    return host::sh(singleQuoted(QStringLiteral(SERVER_SH)) + QLatin1Char(' ') + singleQuoted(QStringLiteral(KELDORN_DEB))) == 0;
}

} // namespace selfupdatecase
