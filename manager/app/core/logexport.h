#pragma once
#include <QString>

// The export of Melvaris's log folder into a folder the administrator chose.
namespace logexport {

struct Report {
    bool exported;
    QString why;   // when not exported: the whole path that failed, and the system's reason
    QString check = {}; // and the folder to look at before trying again: Melvaris's logs or the chosen one
    bool reading = false; // the failure was in Melvaris's logs, not in the copy
};

// The copy lands as the folder "logs" inside `folder`, merged into an earlier copy, with the
// modes, owners and times of the originals; then the copy and all in it are opened to
// everyone, and nothing else in `folder` changes.
Report exportLogs(const QString &folder);

} // namespace logexport
