// keldorn-bench-driver backup TARGET | restore FOLDER
//
// Runs one manual backup of all four databases, or one restore, through the manager's own
// window class and its real command runner, with the login and the folder dialog answered
// from a script, and prints how many seconds the handler took (start-up not counted), then
// the manager's resident memory in kB when the handler starts (idle, its window built) and
// the most it held during the handler: "SECONDS IDLE PEAK". Exits non-zero unless the
// manager reported success. Only for the sandbox host: the handler runs the manager's real
// commands.
#include "commandrunner.h"
#include "exampleapp.h"
#include "scripteddialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// A "VmRSS:" or "VmHWM:" line of /proc/self/status, in kB; -1 when not there.
long statusKb(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, field.size(), field) == 0)
            return std::strtol(line.c_str() + field.size(), nullptr, 10);
    }
    return -1;
}

// From here on the peak (VmHWM) counts what this process holds now and later, not what its
// start-up once took.
bool resetPeak()
{
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.flush();
    return bool(refs);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3 || (std::strcmp(argv[1], "backup") != 0 && std::strcmp(argv[1], "restore") != 0)) {
        std::fprintf(stderr, "usage: %s backup TARGET | restore FOLDER\n", argv[0]);
        return 2;
    }
    if (!std::getenv("KELHOST")) {
        std::fprintf(stderr, "%s: runs the manager's commands: only inside the sandbox host\n", argv[0]);
        return 2;
    }
    const bool backup = std::strcmp(argv[1], "backup") == 0;
    const QString folder = QString::fromLocal8Bit(argv[2]);

    // As the program itself starts.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    if (!gui::loadScreenSize()) {
        std::fprintf(stderr, "%s: no display\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);

    const QString password = qEnvironmentVariableIsSet("BENCH_ADMIN_PASSWORD")
        ? qEnvironmentVariable("BENCH_ADMIN_PASSWORD")
        : QStringLiteral("40918273");
    ScriptedDialogs dialogs;
    dialogs.then(password).then(folder);
    SystemRunner runner;
    try {
        ExampleApp window(runner, &dialogs);
        if (backup)
            window.CheckAllBase->click();
        // Where the start-up's commands end in the host's record of calls and the handler's begin.
        const char *record = std::getenv("KELHOST_CALLS");
        if (FILE *calls = record ? std::fopen(record, "a") : nullptr) {
            std::fputs("bench: the handler starts\n", calls);
            std::fclose(calls);
        }
        if (!resetPeak()) {
            std::fprintf(stderr, "%s: cannot reset the peak of resident memory\n", argv[0]);
            return 2;
        }
        const long idle = statusKb("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        if (backup)
            window.createbackup();
        else
            window.restorebackup();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const long peak = statusKb("VmHWM:");

        const QString wanted = backup ? QStringLiteral("Архивация баз данных выполнена успешно!")
                                      : QStringLiteral("Восстановление указанных баз данных\nвыполнено успешно!");
        const ScriptedDialogs::Shown &last = dialogs.last();
        if (last.kind != QLatin1String("information") || last.text != wanted || dialogs.missing) {
            std::fprintf(stderr, "%s: the manager did not report success:\n%s\n", argv[0],
                         dialogs.transcript().join(QLatin1Char('\n')).toUtf8().constData());
            return 1;
        }
        std::printf("%.3f %ld %ld\n", seconds, idle, peak);
    } catch (const ProgramEnd &end) {
        std::fprintf(stderr, "%s: start-up ended with status %d:\n%s\n", argv[0], end.status,
                     dialogs.transcript().join(QLatin1Char('\n')).toUtf8().constData());
        return 1;
    }
    return 0;
}
