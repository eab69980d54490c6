#include "operationslog.h"
#include "fileops.h"
#include "settingstree.h"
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
    // A log that cannot be written leaves the operation's box as its report.
    notExamined(files::append(tree::Logs, openLine ? QLatin1Char('\n') + line : line));
}

} // namespace oplog
