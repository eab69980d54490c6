/*
 * Reads the clock once and formats that moment as local time.
 */
#include "localtime.h"

Moment Moment::now()
{
    return Moment(std::time(nullptr));
}

QString Moment::format(const char *pattern) const
{
    std::tm tm {};
    localtime_r(&t_, &tm);
    char buf[128];
    // A result over 127 bytes makes n zero, giving an empty string.
    const size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
    return QString::fromUtf8(buf, int(n));
}
