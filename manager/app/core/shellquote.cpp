/*
 * Puts a value between single quotes for the shell: it's becomes 'it'\''s'.
 */
#include "shellquote.h"

QString singleQuoted(const QString &value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
