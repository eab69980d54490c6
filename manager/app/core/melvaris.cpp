/*
 * Judges the service's state only by which files exist and by the watchdog's mode bits.
 */
#include "melvaris.h"
#include "fileops.h"

#include <sys/stat.h>

namespace melvaris {

bool installed()
{
    return files::exists(Program);
}

bool running()
{
    return files::exists(ProcessId);
}

bool watchdogSuspended()
{
    struct stat st;
    // Any execute bit taken counts; a missing or non-regular file does not.
    return ::stat(Watchdog.toUtf8().constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0111;
}

Seen see()
{
    return {installed(), running(), files::exists(SettingsIni), files::exists(LogsDir)};
}

Command editor(const QString &file)
{
    return {QStringLiteral("gedit"), {file}};
}

} // namespace melvaris
