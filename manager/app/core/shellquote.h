#pragma once
#include <QString>

// A value written into a shell script or a cron line: between single quotes, each single
// quote inside written as '\'' so that the shell reads the value back unchanged.
QString singleQuoted(const QString &value);
