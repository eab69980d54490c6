#include "melvaris.h"
#include "fileops.h"

#include <sys/stat.h>

namespace melvaris {

bool installed()
{
    return files::exists(QString::fromLatin1(Program));
}

bool running()
{
    return files::exists(QString::fromLatin1(ProcessId));
}

bool watchdogSuspended()
{
    struct stat st;
    return ::stat(Watchdog, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0111;
}

} // namespace melvaris
