/*
 * Keeps the failure count and the current case name in function-local statics of inline functions,
 * so every file that includes this shares one counter. Each failing check prints file, line, case
 * name, the condition text and any streamed detail to stderr. main returns checkSummary().
 */
#pragma once

// A few lines of test harness: CHECK records a failure and goes on, so one run shows every broken case.

#include <cstdio>
#include <sstream>
#include <string>

inline int& checkFailures()
{
    static int failures = 0;
    return failures;
}

inline std::string& checkCase()
{
    // Set by the caller before a group of checks; it appears in brackets in each failure line.
    static std::string name;
    return name;
}

#define CHECK(condition) CHECK_MSG(condition, "")

#define CHECK_MSG(condition, message)                                                                     \
    do {                                                                                                  \
        if (!(condition)) {                                                                               \
            std::ostringstream detail_;                                                                   \
            detail_ << message;                                                                           \
            std::fprintf(stderr, "%s:%d: [%s] failed: %s %s\n", __FILE__, __LINE__, checkCase().c_str(),  \
                         #condition, detail_.str().c_str());                                              \
            ++checkFailures();                                                                            \
        }                                                                                                 \
    } while (0)

// Both arguments are evaluated again for the message and must be streamable: CHECK_EQ(2 + 2, 5)
// prints (got 4, want 5).
#define CHECK_EQ(actual, expected)                                                                        \
    CHECK_MSG((actual) == (expected), "(got " << (actual) << ", want " << (expected) << ")")

inline int checkSummary()
{
    if (checkFailures())
        std::fprintf(stderr, "%d check(s) failed\n", checkFailures());
    else
        std::printf("all checks passed\n");
    // Gives 1 if any check failed and 0 otherwise, to be used as the exit code.
    return checkFailures() ? 1 : 0;
}
