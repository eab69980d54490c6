#pragma once
#include <QString>

// The system's reason for a failed call, in Russian, for the texts the administrator reads.
// An error the table does not know is "системная ошибка N": a box never shows the system's
// own text, which is English on the server.
QString sysError(int errnum);

// `line` with the system's own text after each "системная ошибка N" in it, for the
// operations log: whoever reads the log later still learns what the system said.
QString withSystemTexts(const QString &line);
