// The line of dashes as a function of the timer's ticks.

#include "check.h"
#include "dashes.h"

#include <algorithm>
#include <cstdint>

int main()
{
    struct Row {
        int ticks;
        std::size_t dashes;
        int count;
    };
    // From the start: "-" and 0. The 18th tick appends a 19th dash and falls back to one in the same step.
    const Row rows[] = {
        {0, 1, 0},  {1, 2, 1},  {2, 3, 2},   {9, 10, 9},  {17, 18, 17}, {18, 1, 0},
        {19, 2, 1}, {35, 18, 17}, {36, 1, 0}, {37, 2, 1},  {18 * 14, 1, 0},
    };
    checkCase() = "sequence";
    for (const Row& row : rows) {
        DashLine line{"-", 0};
        std::size_t longest = 1;
        for (int t = 0; t < row.ticks; ++t) {
            line = nextDashLine(line);
            longest = std::max(longest, line.caption.size());
        }
        CHECK_MSG(line.caption == std::string(row.dashes, '-'), "after " << row.ticks << " ticks: \"" << line.caption << "\"");
        CHECK_MSG(line.count == row.count, "after " << row.ticks << " ticks: COUNT " << int(line.count));
        CHECK_MSG(longest <= 18, "after " << row.ticks << " ticks a caption of " << longest << " dashes was left");
    }

    // The step itself: the 18th tick's 19 dashes never outlive the handler.
    checkCase() = "eighteenth tick";
    DashLine last = nextDashLine({std::string(18, '-'), 17});
    CHECK_EQ(last.caption, std::string("-"));
    CHECK_EQ(int(last.count), 0);

    // It counts ticks, not dashes: a caption out of step still falls back when COUNT reaches 18.
    checkCase() = "counts ticks";
    DashLine odd = nextDashLine(nextDashLine({"---", 16}));
    CHECK_EQ(odd.caption, std::string("-"));
    CHECK_EQ(int(odd.count), 0);

    return checkSummary();
}
