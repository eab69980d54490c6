#include "logexport.h"
#include "melvaris.h"
#include "places.h"
#include "unchecked.h"

namespace logexport {

Report exportLogs(const QString &folder)
{
    // The chosen folder may be another account's: the copy is made through descriptors, each
    // entry fresh and no link there followed.
    QString why;
    const std::optional<places::Folder> into = places::Folder::open(folder, &why);
    if (!into || !places::copyTree(melvaris::LogsDir, *into, QStringLiteral("logs"), &why))
        return {false, why};
    // The copy is there whatever the modes became; they are not looked at.
    notExamined(places::chmodTree(*into, QStringLiteral("logs"), 0777));
    return {true, QString()};
}

} // namespace logexport
