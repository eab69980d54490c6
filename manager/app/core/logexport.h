#pragma once
#include <QString>

// The export of Melvaris's log folder into a folder the administrator chose.
namespace logexport {

struct Report {
    bool exported;
    QString why; // when not exported: what stood in the way, and where
};

// The copy lands as the folder "logs" inside `folder`, merged into an earlier copy, with the
// modes, owners and times of the originals; then the copy and all in it are opened to
// everyone, and nothing else in `folder` changes.
Report exportLogs(const QString &folder);

} // namespace logexport
