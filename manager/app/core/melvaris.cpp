#include "melvaris.h"
#include "fileops.h"

namespace melvaris {

bool installed()
{
    return files::exists(QString::fromLatin1(Program));
}

bool running()
{
    return files::exists(QString::fromLatin1(ProcessId));
}

} // namespace melvaris
