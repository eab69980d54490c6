#pragma once
#include <QString>

// The system's reason for a failed call, in Russian, for the texts the administrator reads;
// the system's own text only for an error the table does not know.
QString sysError(int errnum);
