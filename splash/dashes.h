#pragma once

#include <cstdint>
#include <string>

// The splash's line of dashes, one timer tick at a time: a dash more on every tick, and after the 18th
// tick back to a single dash. The counter counts ticks, not dashes; it stays in step with the caption
// only because both start in step ("-" and 0).
struct DashLine {
    std::string caption;
    std::uint8_t count;
};

inline DashLine nextDashLine(DashLine line)
{
    line.caption += "-";
    ++line.count;
    if (line.count == 18) {
        line.caption = "-";
        line.count = 0;
    }
    return line;
}
