#pragma once
// What every test of the manager's window shares: the window as the administrator meets it
// after the login, the folder listings and argv read-backs the checks use, and the capture of
// standard error.
#include "commandrunner.h"
#include "exampleapp.h"
#include "printed.h"
#include "recordingrunner.h"
#include "scripteddialogs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace fixture {

// The package's admin password, as a fresh installation holds it.
inline const QString AdminPassword = QStringLiteral("40918273");

// The window after a start-up with the package's admin password, shown (laid out, so that a
// click lands on the widget it is aimed at). The start-up's own commands and the login stay
// in the runner's and the dialogs' records unless `forgetStartup`.
inline std::unique_ptr<ExampleApp> loggedIn(CommandRunner &runner, ScriptedDialogs &dialogs, bool forgetStartup = false)
{
    dialogs.then(AdminPassword);
    auto w = std::make_unique<ExampleApp>(runner, &dialogs);
    w->show();
    if (forgetStartup) {
        if (auto *recording = dynamic_cast<RecordingRunner *>(&runner))
            recording->forget();
        dialogs.shown.clear();
    }
    return w;
}

// One operation in a process of its own (for a test that kills it half-way or runs it beside
// the night): logs in, lets `act` start the operation through the window as the administrator
// would, and prints every box and question it showed, one per line. 1 if the start-up ended
// the program.
inline int operationInChild(const std::function<void(ExampleApp &, ScriptedDialogs &)> &act)
{
    ScriptedDialogs d;
    SystemRunner runner;
    try {
        auto w = loggedIn(runner, d, true);
        act(*w, d);
    } catch (const ProgramEnd &end) {
        std::printf("start-up ended: %d\n", end.status);
        return 1;
    }
    std::printf("%s\n", d.transcript().join(QLatin1Char('\n')).toUtf8().constData());
    return 0;
}

// The names in a folder, hidden ones too, sorted.
inline QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// The argv of a line of the sandbox host's calls log: bash reads its %q form back.
inline QStringList argvOf(const QString &line)
{
    SystemRunner r;
    const Outcome o = r.capture({QStringLiteral("bash"),
                                 {QStringLiteral("-c"),
                                  QStringLiteral("eval \"args=($1)\" && printf '%s\\0' \"${args[@]}\""),
                                  QStringLiteral("argv"), line}});
    QStringList argv;
    for (const QByteArray &a : o.output.split('\0'))
        argv << QString::fromUtf8(a);
    argv.removeLast(); // after the last NUL
    return argv;
}

// What each call of a spied program got on its standard input, in the order of the calls: a
// spy in front of the program (gbak) keeps them in `spy` as stdin.1, stdin.2 ...
inline QList<QByteArray> gbakInputs(const QString &spy)
{
    QList<QByteArray> inputs;
    for (int n = 1;; ++n) {
        QFile f(spy + QStringLiteral("stdin.%1").arg(n));
        if (!f.open(QIODevice::ReadOnly))
            return inputs;
        inputs << f.readAll();
    }
}

// Standard error of the process (and of what it starts) into a file while it lives; what was
// caught is passed on to the real standard error by take().
class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        saved_ = ::dup(2);
        file_ = std::tmpfile();
        ::dup2(fileno(file_), 2);
    }
    ~StderrCapture()
    {
        if (file_)
            take();
    }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    QString take()
    {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        std::rewind(file_);
        QByteArray all;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0)
            all.append(buf, int(n));
        std::fclose(file_);
        file_ = nullptr;
        std::fwrite(all.constData(), 1, size_t(all.size()), stderr);
        return QString::fromUtf8(all);
    }

private:
    int saved_ = -1;
    std::FILE *file_ = nullptr;
};

} // namespace fixture
