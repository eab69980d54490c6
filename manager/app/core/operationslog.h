#pragma once
#include <QString>

// The operations log /root/keldorn/settings/logs: the manager's marker lines and gbak's
// standard output; the progress window's terminal follows it, and every warning of backup
// and restore points to it.
namespace oplog {

// A line of the manager's own. It stands on a line of its own, also after a gbak that ended
// in mid-line (a cut-short backup file leaves "ERROR: Backup incomplete" without a line end).
// Each "системная ошибка N" in it is followed by the system's own text, in parentheses.
void add(const QString &line);

} // namespace oplog
