#include "operationslog.h"
#include "fileops.h"
#include "settingstree.h"
#include "syserror.h"
#include "unchecked.h"

#include <QFile>

namespace oplog {

void add(const QString &line)
{
    QFile log(tree::Logs);
    bool openLine = false;
    if (log.open(QIODevice::ReadOnly) && log.size() > 0 && log.seek(log.size() - 1)) {
        char last = '\n';
        openLine = log.getChar(&last) && last != '\n';
    }
    // A reason the manager has no words for keeps the system's own text here, in one place
    // for every line, while the box says only its number.
    const QString kept = withSystemTexts(line);
    // A log that cannot be written leaves the operation's box as its report.
    notExamined(files::append(tree::Logs, openLine ? QLatin1Char('\n') + kept : kept));
}

} // namespace oplog
