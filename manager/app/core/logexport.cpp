#include "logexport.h"
#include "melvaris.h"
#include "places.h"

namespace logexport {

Report exportLogs(const QString &folder)
{
    // The chosen folder may be another account's, or a USB stick: the copy is made through
    // descriptors, each entry fresh and no link there followed, and only what it makes is
    // opened to everyone; the account's own entries in an earlier copy stay as they are.
    QString why;
    bool reading = false;
    const std::optional<places::Folder> into = places::Folder::open(folder, &why);
    if (!into || !places::copyTree(melvaris::LogsDir, *into, QStringLiteral("logs"), 0777, &why, &reading))
        return {false, why, reading ? melvaris::LogsDir : folder, reading};
    return {true, QString(), QString()};
}

} // namespace logexport
